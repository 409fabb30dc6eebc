// The baseband chip as the driver sees it: register and memory access over
// SPI0 and the board lines, the command mailbox with its commands, the DLS
// queue the interrupt side fills, the status words and the boot.
#pragma once

#include <windows.h>

#include <functional>

#include "dmb_records.h"

// Board-line requests {operation, pin, value} of IOCTL_HAL_BOARD_GPIO.
#define GPIO_OP_WRITE 6
#define GPIO_OP_DIRECTION 11
#define GPIO_OP_CFG9 9
#define GPIO_OP_CFG10 10
#define GPIO_OP_INT_EDGE 1

// What the chip layer needs of the board: SPI0's registers and the lines.
class DmbChipPort {
 public:
  virtual ~DmbChipPort() = default;
  virtual DWORD SpiRead(DWORD offset) = 0;
  virtual void SpiWrite(DWORD offset, DWORD value) = 0;
  virtual void Gpio(DWORD op, DWORD pin, DWORD value) = 0;
};

// Chip registers.
#define NX_EH2AR_CMD 0x00
#define NX_EH2AR_CMD_VALID 0x01
#define NX_EH2AR_DATA 0x02
#define NX_AR2EH_CMD 0x03
#define NX_AR2EH_CMD_VALID 0x04
#define NX_AR2EH_DATA 0x05
#define NX_PT_CONFIG 0x10
#define NX_PT_STATUS0 0x11
#define NX_PT_STATUS1 0x12
#define NX_INTR_MASK 0x21
#define NX_INTR_EN 0x22
#define NX_SDR_ADDRH 0x30
#define NX_SDR_ADDRL 0x31
#define NX_SDR_CMD 0x32
#define NX_SDR_DATA 0x33
#define NX_SDR_DCNT 0x34

// One DLS text as the interrupt side queued it.
struct DmbDlsSlot {
  DWORD index;
  DWORD header;
  DWORD charset;
  DWORD length;
  DWORD address;
  BYTE text[132];
};

#define DMB_DLS_SLOTS 10

// The ring of DLS texts: one slot stays free, so at most 9 texts; a full
// ring drops its oldest text.
class DmbDlsQueue {
 public:
  DmbDlsQueue();
  ~DmbDlsQueue();
  DmbDlsSlot* Add();  // under the queue lock of the caller (Lock/Unlock)
  void Clear();
  DWORD Count();
  bool Get(DWORD i, DmbDlsSlot* out);
  void State(DWORD* rd, DWORD* wr, DWORD* n);
  void Lock() { EnterCriticalSection(&cs_); }
  void Unlock() { LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
  DmbDlsSlot slots_[DMB_DLS_SLOTS];
  DWORD rd_ = 0, wr_ = 0;
};

class NxChip {
 public:
  NxChip(DmbChipPort* port, DMB_SYS_INFO* sys);
  ~NxChip();

  // Reports of mailbox time-outs (MSG_ERROR_REPORT with the register value)
  // and of DLS texts (MSG_DLS_READY with the slot).
  std::function<void(DWORD reg_value)> on_error_report;
  std::function<void(DmbDlsSlot* slot)> on_dls;

  // --- access layer ------------------------------------------------------
  void Setup();
  void Shutdown();
  void RegWrite(BYTE reg, WORD value);
  WORD RegRead(BYTE reg);
  WORD RegReadLocked(BYTE reg);
  void ResetPulse();
  void Line76(DWORD value);
  bool Detect();
  int MemWrite(DWORD addr, const WORD* values, DWORD n);
  int MemRead(DWORD addr, WORD* values, DWORD n);
  int MemReadBytes(DWORD addr, BYTE* bytes, DWORD n);

  // --- commands (0 success, 1 failure) -----------------------------------
  int Get_SDK_Version(DWORD* version);
  int Set_Standby_Mode();
  int Set_Play_Mode();
  int Set_Sleep_Mode();
  int Set_Volume(DWORD volume);
  int Get_Volume(DWORD* volume);
  int Init_RF();
  int Start_Rx(DWORD khz);
  int Stop_Rx();
  int Get_Ensemble_Info(ENSEMBLE_INFO* e);
  int Get_Ensemble_Label(ENSEMBLE_INFO* e);
  int Get_Service_Info(DWORD idx, SERVICE_INFO* s);
  int Get_Service_Label(DWORD idx, SERVICE_INFO* s);
  int Get_UserApp_Num(DWORD sid, DWORD cmp, COMPONENT_INFO* c);
  int Get_UserApp_Info(DWORD sid, DWORD cmp, COMPONENT_INFO* c);
  int Select_Service(SERVICE_INFO* s, DWORD mode);
  int Disable_Service(const SERVICE_INFO& s, DWORD mode);
  int Ctrl_DLS(DWORD on);
  int Set_RSSI(DWORD on, DWORD period);
  int I2C_Read_1Byte(DWORD dev, DWORD reg, DWORD* value);
  int I2C_Write_1Byte(DWORD dev, DWORD reg, DWORD value);
  int VDac_ReConfig();

  // --- status words -------------------------------------------------------
  DWORD TuningState(bool* ok);
  bool CheckTuningState(DWORD mask);
  int GetRssi(DWORD* level);
  int MeasureLevel(int* level);
  bool ReadTimeBlock(DWORD words[3]);
  DWORD VolumeOrDefault();

  // --- interrupt side: one wake of the interrupt thread -------------------
  void ServiceInterrupt();

  // --- boot ---------------------------------------------------------------
  // Boots from the image file; result 0 or 1, boot_err and the versions
  // updated.
  int Boot(LPCWSTR path);
  int HostbootFile(LPCWSTR path);
  int HostbootMem(const BYTE* buffer, DWORD values);

  DmbDlsQueue& Dls() { return dls_; }
  void SetSysInfo(DMB_SYS_INFO* sys) { sys_ = sys; }
  CRITICAL_SECTION* Lock() { return &cs_nx_api_; }

 private:
  void Exchange(BYTE b);
  WORD Receive16();
  bool CheckWFifo();
  bool CheckRFifo(DWORD n);
  bool BusyCheck();
  bool WaitSlot(DWORD delay);
  bool WaitReply(DWORD delay);
  void LogMailbox();
  // The common command path: parameters, code, optional reply. Returns
  // 0 ok, 1 slot wait failed, 2 reply wait failed, 3 wrong reply code.
  int Command(const char16_t* name, WORD code, const WORD* params, DWORD n, int reply, DWORD delay, WORD* values,
              DWORD nvalues, WORD* got = nullptr);

  DmbChipPort* port_;
  DMB_SYS_INFO* sys_;
  CRITICAL_SECTION cs_nx_api_;
  DmbDlsQueue dls_;
  int last_code_ = -1;
  int repeat_ = 0;
};

// Frequency of an index of the driver's table (0 outside it).
DWORD DmbFrequencyKhz(DWORD index);
// True for the indexes a tune accepts: 0-20 and 22-44.
bool DmbFrequencyIndexValid(DWORD index);
