// CDmb_ictrl: the one way dmb and dmbwatch talk to DMB0:. It loads the
// driver when the system has not, opens the handle, wraps each I/O control,
// reads and writes the driver's contexts, and turns status words into the
// tests and tuning verdicts the programs' timer chains use.
//
// Methods answer 0 on success and 1 on failure unless noted; "result"
// methods answer non-zero when the driver took the call.
#pragma once

#include <windows.h>

#include "dmb_ioctl.h"
#include "dmb_records.h"

#define DMB_APPLS_FOLDER TEXT("\\NAND Flash\\APP\\Appls\\")
#define DMB_DRIVER_DLL TEXT("\\Nand Flash\\APP\\DMBDRIVER.DLL")

// Tuning verdicts.
#define DMB_TUNE_OK 0
#define DMB_TUNE_FAIL 1
#define DMB_TUNE_WAIT 2
#define DMB_TUNE_EMERGENCY 3

#define DMB_ARCH_DMB 0
#define DMB_ARCH_TPEG 1

class CDmb_ictrl {
 public:
  CDmb_ictrl();
  ~CDmb_ictrl();

  // --- device --------------------------------------------------------------
  DWORD LoadDevice();
  DWORD UnLoadDevice();
  DWORD OpenDevice(DWORD* err);
  void CloseDevice();
  void Driver_Kill();
  BOOL IsOpen() const { return hDevice != INVALID_HANDLE_VALUE; }
  // LoadDevice registered the driver (this program, not the system).
  BOOL IsRegistered() const { return hRegistered != nullptr; }
  HANDLE Handle() const { return hDevice; }

  // --- status tests --------------------------------------------------------
  DWORD Get_Status(DWORD* buf, DWORD len);
  BOOL Check_Boot_State(DWORD arch);
  BOOL Check_Service_State(DWORD arch);
  BOOL Check_Tune_State(DWORD arch);
  BOOL Check_Dual_Chip();
  BOOL Check_Emergency();
  BOOL Check_Tpeg_Unzip();
  void Set_State_Flag(DWORD arch);

  // --- verdicts and bars ---------------------------------------------------
  DWORD Check_Tuning_State(DWORD arch, DWORD ok_max, DWORD fail_max);
  DWORD Check_Tuning_State_Moniter(DWORD arch, DWORD ok_max, DWORD fail_max);
  DWORD Get_Rx_Level_Bar(DWORD arch);

  // --- I/O controls ----------------------------------------------------------
  DWORD Reset_Ctrl(DWORD value);
  DWORD Restart_Dmb(LPCWSTR path, DWORD len);
  DWORD Restart_Tpeg(LPCWSTR path, DWORD len);
  DWORD Set_Hwnd(HWND hwnd);
  DWORD Get_Last_Service_Type(DWORD* type);
  DWORD Get_Last_Service_Idx(DWORD type, DWORD* idx);
  DWORD Get_Last_Service(DWORD* type, DWORD* idx);
  DWORD Get_Last_Service(DWORD* type, DWORD* idx, DWORD* count);
  DWORD GetEx_Last_Service(DWORD* type, DWORD* svc, DWORD* esb);
  DWORD GetEx_Last_Service2(DWORD* a, DWORD* b, DWORD* c);
  DWORD Get_Ensemble_Number(DWORD* n);
  DWORD GetEx_Service_Number(DWORD esb, DWORD* n);
  DWORD Get_Service_Number(DWORD type, DWORD* n);
  DWORD GetEx_Ensemble_Name(DWORD esb, LPWSTR text, DWORD chars);
  DWORD Get_Service_Name(DWORD type, DWORD idx, LPWSTR text, DWORD chars);
  DWORD GetEx_Service_Name(DWORD esb, DWORD svc, LPWSTR text, DWORD chars);
  DWORD Get_CurFreq_Index(DWORD* a, DWORD* b);
  DWORD Scan_Start(HWND hwnd);
  DWORD Scan_Stop();
  DWORD Scan_Cancel();
  DWORD Get_Scan_Status(DWORD* buf, DWORD len);
  DWORD Select_Service(DWORD type, DWORD idx);
  DWORD Disable_Service();
  DWORD Delete_Service(DWORD type, DWORD idx);
  DWORD Channel_Retuning();
  DWORD Get_Rx_Level(DWORD arch, DWORD* buf, DWORD len);
  DWORD GetEx_Rf_Level(DWORD arch, DWORD* buf, DWORD len);
  DWORD Get_DB_File(LPWSTR path, DWORD bytes);
  DWORD Set_DB_File(LPCWSTR name);
  DWORD New_DB_File(LPCWSTR name);
  DWORD Open_DB_File(LPCWSTR name);
  DWORD Write_DB_File(LPCWSTR name);
  DWORD Close_DB_File();
  DWORD Delete_DB_File(LPCWSTR name);
  DWORD Get_DB_Name(LPWSTR name, DWORD chars);
  DWORD Write_Last_Service(DWORD type, DWORD idx);
  DWORD Get_Date_Time_Info(BYTE out[8]);
  BOOL Mute_Ctrl(DWORD arch, DWORD on);  // RSSI_CTRL
  BOOL Mute_Ctrl(DWORD on);              // soft mute
  BOOL Tpeg_Ctrl(DWORD on, HWND hwnd);
  BOOL Tpeg_Moniter_Ctrl(DWORD on, HWND hwnd);
  BOOL DirDMB_Enable(HWND hwnd);
  BOOL DirDMB_Tune(DWORD arch, DWORD index);
  BOOL DirDMB_Select_Service(DWORD arch, DWORD index);
  BOOL DirDMB_Disable_Service(DWORD arch);
  BOOL DirDMB_Disable();
  DWORD Get_Tpeg_Info(DWORD* index, DWORD* count);
  DWORD Get_Tpeg_Name(DWORD index, LPWSTR text, DWORD chars);
  DWORD Tpeg_Select_Service(DWORD index, HWND hwnd);
  DWORD Get_Dls_Length(DWORD* n);
  BOOL VideoDac_ReConfig();

  // --- contexts ------------------------------------------------------------
  DWORD Read_Dls_Text(DWORD index, BYTE* buf, DWORD len);
  DWORD Read_Register_Table(DWORD which, DWORD index, BYTE* buf, DWORD len);
  DWORD Read_Context(DWORD context, BYTE* buf, DWORD len);
  DWORD Read_Ensemble(DWORD index, ENSEMBLE_INFO* esb, SERVICE_INFO* svc, DWORD count);
  DWORD Read_Tpeg_Data(DWORD index, BYTE* buf, DWORD len);
  void Read_Queue_Info(DWORD* rd, DWORD* wr, DWORD* n);
  DWORD Read_VDac(DWORD index, BYTE* buf, DWORD len);
  DWORD Write_VDac(DWORD index, const BYTE* buf, DWORD len);

  DWORD dmb_fail = 0, dmb_ok = 0, tpeg_fail = 0, tpeg_ok = 0;
  DWORD arch = DMB_ARCH_DMB;
  // The driver's sys_flag as the last status or level read gave it.
  DWORD last_sys_flag = 0;

 private:
  // One I/O control; false (with the method's log line) when it failed.
  bool Io(LPCWSTR name, DWORD code, const void* in, DWORD in_len, void* out, DWORD out_len);
  bool Seek(DWORD context, DWORD index);
  DWORD Read(DWORD context, DWORD index, void* buf, DWORD len, bool zero);
  DWORD Name(LPCWSTR method, DWORD code, const void* in, DWORD in_len, LPWSTR text, DWORD chars, bool trim);
  DWORD ListPath(LPCWSTR method, DWORD code, LPCWSTR name);
  DWORD Count(DWORD* fail, DWORD* ok, DWORD ok_max, DWORD fail_max);
  DWORD Verdict(DWORD a, DWORD ok_max, DWORD fail_max, bool level_test);

  HANDLE hDevice = INVALID_HANDLE_VALUE;
  HANDLE hRegistered = nullptr;
  DWORD mask_boot = 0x1, mask_tuning = 0x2, mask_locked = 0x4, mask_service = 0x8;
  DWORD* fail_ref = &dmb_fail;
  DWORD* ok_ref = &dmb_ok;
};

// Trailing spaces of a label become zeros, from its end to its first other
// byte.
void Trim_Trailing_Spaces(BYTE* label, DWORD len);
