// The steps that reprogram the micom's flash through its boot loader:
// connect (programming mode, sync, reset, line speed, signature), erase,
// program, verify. They run on their own thread; the answers arrive through
// TakeReceived from the thread that reads the port.
#pragma once

#include <atomic>

#include <windows.h>

#include "mcu_frames.h"

#define MCU_PARSE_MAX 1000
#define MCU_PARSE_RESET_AT 900
#define MCU_PROGRESS_DONE 240

// Step error codes besides an answer's status byte.
#define MCU_ERR_CONNECT 9
#define MCU_ERR_ERASE 10
#define MCU_ERR_IMAGE 11     // Micom.bin missing, short or not this flash's size
#define MCU_ERR_NO_ANSWER 0xFF  // a wait without an answer that names its fault

// The board lines of the micom's programming mode and reset.
#define MCU_LINE_MODE 87
#define MCU_LINE_RESET 88
#define MCU_LINE_FLASH 89

// The largest flash the boot loader's signature can name: three 7-bit
// bytes of its last address.
#define MCU_FLASH_MAX 0x200000

// What keeps a card's firmware image from being written, judged from the
// file alone (NULL when nothing does): the micom's own size is known only
// in its boot loader, so this is what can be refused before it is entered.
LPCTSTR MicomImageProblem(LPCTSTR image, DWORD* size);

class CMcuProgrammer {
 public:
  CMcuProgrammer();
  virtual ~CMcuProgrammer();

  // The whole update: each step in turn, the progress codes posted, the
  // result 0 or the failing step's error.
  DWORD Run(LPCTSTR image);
  DWORD Connect();
  DWORD Erase(LPCTSTR image);
  DWORD Program(LPCTSTR image);
  DWORD Verify(LPCTSTR image);

  // Bytes read from the port, appended to the parse buffer.
  void TakeReceived(const BYTE* bytes, int count);
  // The block number being sent (0 before and between), for the progress.
  int Progress() const { return m_progress; }

  MCU_SIGNATURE m_signature;

 protected:
  // The line: a frame or a raw byte, written whole before this returns.
  virtual void Send(const BYTE* bytes, int count) = 0;
  virtual BOOL SetBaud(DWORD baud) = 0;
  // WM_MCU_PROGRESS codes.
  virtual void PostProgress(WPARAM code) = 0;
  // Waits for bytes to arrive; FALSE after `ms` without.
  virtual BOOL WaitReceived(DWORD ms);

  HANDLE m_hReceived;

 private:
  void EnterFlashMode();
  // The two sync bytes, then the reset command, up to `tries` times.
  BOOL SyncAndReset(int tries);
  BOOL ResetCommand(int tries);
  // Waits for an acknowledging answer; the parse buffer is emptied (all of
  // it, or up to the answer when keepRest). m_status1/2 hold its status.
  BOOL WaitAck(DWORD ms, BOOL keepRest = FALSE);
  BOOL BlankCheck();
  DWORD StatusError() const;
  DWORD SendImage(BYTE command, LPCTSTR image);
  void ClearParse();
  void SendCommand(BYTE command, const BYTE* data, int count);

  CRITICAL_SECTION m_lock;
  BYTE m_parse[MCU_PARSE_MAX];
  int m_parseCount;
  BYTE m_status1, m_status2;
  std::atomic<int> m_progress;  // read by the write thread
};
