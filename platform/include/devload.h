// The device manager: stream drivers loaded by the unit's device host.
//
// A driver is a shared library with the stream entry points XXX_Init,
// XXX_Deinit, XXX_Open, XXX_Close, XXX_Read, XXX_Write, XXX_Seek,
// XXX_IOControl, XXX_PowerUp and XXX_PowerDown (XXX: the device prefix).
// One instance serves every process of the unit.
#pragma once

#include <windef.h>

#define DEVICENAMESIZE 6
#define DEVKEY_LEN 260

// Device handles are unit-wide numbers issued by the device host. They fit
// the 32-bit fields of the device-information record, which keeps its
// platform size.
struct DEVICE_HANDLE32 {
  DWORD value;
  operator HANDLE() const { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)); }
  DEVICE_HANDLE32& operator=(HANDLE h) {
    value = static_cast<DWORD>(reinterpret_cast<uintptr_t>(h));
    return *this;
  }
};

typedef struct _DEVMGR_DEVICE_INFORMATION {
  DWORD dwSize;  // set by the caller to sizeof(DEVMGR_DEVICE_INFORMATION)
  DEVICE_HANDLE32 hDevice;
  DEVICE_HANDLE32 hParentDevice;
  WCHAR szLegacyName[DEVICENAMESIZE];  // "DMB0:"
  WCHAR szDeviceKey[MAX_PATH];         // the registry key it was activated from, or ""
  WCHAR szDeviceName[MAX_PATH];        // "$device\DMB0"
  WCHAR szBusName[MAX_PATH];
} DEVMGR_DEVICE_INFORMATION, *PDEVMGR_DEVICE_INFORMATION, *LPDEVMGR_DEVICE_INFORMATION;
static_assert(sizeof(DEVMGR_DEVICE_INFORMATION) == 1584, "DEVMGR_DEVICE_INFORMATION");

typedef struct _REGINI {
  LPCWSTR lpszVal;
  LPBYTE pData;
  DWORD dwLen;
  DWORD dwType;
} REGINI, *LPREGINI;

// Loads `lpszLib` (a CE path) as the driver of "<lpszType><dwIndex>:" and
// calls its Init with dwInfo. Returns the device handle, or NULL.
HANDLE RegisterDevice(LPCWSTR lpszType, DWORD dwIndex, LPCWSTR lpszLib, DWORD dwInfo);
BOOL DeregisterDevice(HANDLE hDevice);
// Loads the driver named by the values Prefix, Dll and Index of
// HKEY_LOCAL_MACHINE\<lpszDevKey> and calls its Init with the key's
// "\Drivers\Active" path. lpReg/cReg add values to that key.
HANDLE ActivateDeviceEx(LPCWSTR lpszDevKey, LPCVOID lpReg, DWORD cReg, LPVOID lpvParam);
HANDLE ActivateDevice(LPCWSTR lpszDevKey, DWORD dwClientInfo);
// Runs the driver's Deinit even while handles are open; later calls on
// those handles fail with ERROR_INVALID_HANDLE.
BOOL DeactivateDevice(HANDLE hDevice);
BOOL GetDeviceInformationByFileHandle(HANDLE hFile, PDEVMGR_DEVICE_INFORMATION pdi);

// The stream entry points as the device host calls them. Device and open
// contexts are pointer-sized here (a driver may return a pointer as its
// context); 0 from XXX_Init or XXX_Open is a failure. XXX_Read, XXX_Write
// and XXX_Seek return (DWORD)-1 on failure with the error set by
// SetLastError, which reaches the caller. XXX_Seek's move method is passed
// on as the caller gave it.
typedef DWORD_PTR (*PFN_DEV_INIT)(LPCWSTR pContext, LPCVOID lpvBusContext);
typedef BOOL (*PFN_DEV_DEINIT)(DWORD_PTR hDeviceContext);
typedef DWORD_PTR (*PFN_DEV_OPEN)(DWORD_PTR hDeviceContext, DWORD AccessCode, DWORD ShareMode);
typedef BOOL (*PFN_DEV_CLOSE)(DWORD_PTR hOpenContext);
typedef DWORD (*PFN_DEV_READ)(DWORD_PTR hOpenContext, LPVOID pBuffer, DWORD Count);
typedef DWORD (*PFN_DEV_WRITE)(DWORD_PTR hOpenContext, LPCVOID pBuffer, DWORD Count);
typedef DWORD (*PFN_DEV_SEEK)(DWORD_PTR hOpenContext, LONG Amount, DWORD Type);
typedef BOOL (*PFN_DEV_IOCONTROL)(DWORD_PTR hOpenContext, DWORD dwCode, PBYTE pBufIn, DWORD dwLenIn, PBYTE pBufOut,
                                  DWORD dwLenOut, PDWORD pdwActualOut);
typedef void (*PFN_DEV_POWER)(DWORD_PTR hDeviceContext);
