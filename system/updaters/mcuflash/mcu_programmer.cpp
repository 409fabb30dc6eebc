/*
 * Takes the micom's boot loader through one reprogramming: Run calls Connect, Erase, Program and
 * Verify and stops at the first error code. A step sends a frame and waits in WaitAck, while
 * another thread appends the answer to m_parse through TakeReceived, under m_lock, and signals
 * m_hReceived. Connect must come first, since it fills m_signature, whose last address gives the
 * later steps their range, block count and image size. The port stays behind Send and SetBaud,
 * which a derived class supplies.
 */
#include "mcu_programmer.h"

#include <string.h>

#include "gpio.h"

namespace {

const int kResetTries = 17;
// Tries at the programming speed, for a boot loader that an earlier run
// left there: it answers the first when it is there at all.
const int kFastResetTries = 3;
const int kEraseWaits = 10;
const int kRetransfers = 5;

}  // namespace

CMcuProgrammer::CMcuProgrammer() : m_parseCount(0), m_status1(0), m_status2(0), m_progress(0) {
  memset(&m_signature, 0, sizeof(m_signature));
  InitializeCriticalSection(&m_lock);
  m_hReceived = CreateEvent(NULL, FALSE, FALSE, NULL);
}

CMcuProgrammer::~CMcuProgrammer() {
  CloseHandle(m_hReceived);
  DeleteCriticalSection(&m_lock);
}

void CMcuProgrammer::TakeReceived(const BYTE* bytes, int count) {
  if (count <= 0) return;
  EnterCriticalSection(&m_lock);
  // Old unparsed bytes are dropped in favour of the new ones when both together would pass the
  // limit. MCU_PARSE_RESET_AT must not exceed the size of m_parse, since bytes are appended up to
  // that count.
  if (m_parseCount + count > MCU_PARSE_RESET_AT) {
    RETAILMSG(1, (TEXT("- Buffer Full : Reset!! %d %d \n"), m_parseCount, count));
    m_parseCount = 0;
  }
  if (count > MCU_PARSE_MAX) count = MCU_PARSE_MAX;
  memcpy(m_parse + m_parseCount, bytes, static_cast<size_t>(count));
  m_parseCount += count;
  LeaveCriticalSection(&m_lock);
  SetEvent(m_hReceived);
}

BOOL CMcuProgrammer::WaitReceived(DWORD ms) { return WaitForSingleObject(m_hReceived, ms) == WAIT_OBJECT_0; }

void CMcuProgrammer::ClearParse() {
  EnterCriticalSection(&m_lock);
  m_parseCount = 0;
  LeaveCriticalSection(&m_lock);
}

void CMcuProgrammer::SendCommand(BYTE command, const BYTE* data, int count) {
  BYTE frame[MCU_FRAME_MAX];
  Send(frame, BuildCommandFrame(command, data, count, frame));
}

// `ms` limits the gap between arrivals, not the whole wait, because an arrival that completes no
// answer starts it afresh. A whole frame that does not acknowledge is not accepted either: the
// wait runs out and its status bytes are kept for StatusError. keepRest leaves what follows the
// acknowledge in the buffer.
BOOL CMcuProgrammer::WaitAck(DWORD ms, BOOL keepRest) {
  for (;;) {
    if (!WaitReceived(ms)) {
      EnterCriticalSection(&m_lock);
      m_status1 = m_parseCount > 2 ? m_parse[2] : 0;
      m_status2 = m_parseCount > 3 ? m_parse[3] : 0;
      m_parseCount = 0;
      LeaveCriticalSection(&m_lock);
      return FALSE;
    }
    EnterCriticalSection(&m_lock);
    const int len = AcceptedAnswer(m_parse, m_parseCount);
    if (len > 0) {
      m_status1 = m_parse[2];
      // A single status byte makes a frame of 5, where m_parse[3] would be the sum.
      m_status2 = len > 5 ? m_parse[3] : 0;
      if (keepRest) {
        memmove(m_parse, m_parse + len, static_cast<size_t>(m_parseCount - len));
        m_parseCount -= len;
      } else {
        m_parseCount = 0;
      }
    }
    LeaveCriticalSection(&m_lock);
    if (len > 0) return TRUE;
  }
}

DWORD CMcuProgrammer::StatusError() const {
  // An answer that never came, or one that acknowledged, names no fault:
  // the step still failed.
  return m_status1 == 0 || m_status1 == MCU_ACK ? MCU_ERR_NO_ANSWER : m_status1;
}

// MCU_LINE_FLASH goes up while MCU_LINE_RESET is low and stays up for 200 ms after that line is
// raised again, so the order of the writes matters as much as the pauses.
void CMcuProgrammer::EnterFlashMode() {
  SetGpioOutput(MCU_LINE_MODE, 1);
  SetGpioOutput(MCU_LINE_FLASH, 0);
  SetGpioOutput(MCU_LINE_RESET, 0);
  Sleep(100);
  SetGpioOutput(MCU_LINE_FLASH, 1);
  Sleep(100);
  SetGpioOutput(MCU_LINE_RESET, 1);
  Sleep(200);
  SetGpioOutput(MCU_LINE_FLASH, 0);
  Sleep(10);
}

BOOL CMcuProgrammer::ResetCommand(int tries) {
  for (int i = 0; i < tries; i++) {
    if (i > 0) RETAILMSG(1, (TEXT("## MResetCmdIssue() : Retry!!\r\n")));
    SendCommand(MCU_CMD_RESET, NULL, 0);
    // A timeout empties m_parse, so the next try starts on an empty buffer; with no answer at all,
    // 17 tries wait about 8.5 seconds.
    if (WaitAck(500)) return TRUE;
  }
  return FALSE;
}

BOOL CMcuProgrammer::SyncAndReset(int tries) {
  const BYTE sync = 0x00;
  Send(&sync, 1);
  Sleep(2);
  Send(&sync, 1);
  Sleep(2);
  return ResetCommand(tries);
}

DWORD CMcuProgrammer::Connect() {
  m_progress = 0;
  EnterFlashMode();
  Sleep(200);
  BOOL found = SyncAndReset(kResetTries);
  if (!found) {
    // The micom stays in its programming mode until the upgrader restarts
    // the system: after a failed run ("Restart Update") its boot loader may
    // be where that run's frequency command put it.
    RETAILMSG(1, (TEXT("## No answer at 9600: the boot loader at 115200? \r\n")));
    // Bytes that came in at the other speed would stand before the answer and hide it, as a frame
    // is looked for only at the start of m_parse.
    ClearParse();
    found = SetBaud(115200) && SyncAndReset(kFastResetTries);
  }
  if (!found) {
    RETAILMSG(1, (TEXT("- Fail : MSyncDetect_Process() \r\n")));
    return MCU_ERR_CONNECT;
  }
  Sleep(10);
  static const BYTE kFrequency[] = {0x02, 0x00, 0x00, 0x05};
  SendCommand(MCU_CMD_FREQUENCY, kFrequency, 4);
  Sleep(8);
  if (!SetBaud(115200)) {
    RETAILMSG(1, (TEXT("- Fail : MOsc_Freq_Setting() \r\n")));
    return MCU_ERR_CONNECT;
  }
  Sleep(1000);
  ClearParse();
  Sleep(10);
  SendCommand(MCU_CMD_SIGNATURE, NULL, 0);
  Sleep(10);
  // The signature frame follows the acknowledge and may already have arrived with it, so the rest
  // of the buffer is kept and parsed before any further wait.
  BOOL ok = WaitAck(1000, TRUE);
  while (ok) {
    EnterCriticalSection(&m_lock);
    const BOOL whole = ParseSignature(m_parse, m_parseCount, &m_signature);
    if (whole) m_parseCount = 0;
    LeaveCriticalSection(&m_lock);
    if (whole) break;
    ok = WaitReceived(1000);
  }
  if (!ok || m_signature.bVendor != MCU_VENDOR) {
    ClearParse();
    RETAILMSG(1, (TEXT("- Fail : MSiliconSignatureCmd() \r\n")));
    return MCU_ERR_CONNECT;
  }
  TCHAR device[11];
  for (int i = 0; i < 11; i++) device[i] = static_cast<unsigned char>(m_signature.szDevice[i]);
  RETAILMSG(1, (TEXT("$ DEVICE : %s, $ LAST ADD : %x \r\n"), device, m_signature.dwLastAddress));
  Sleep(10);
  return 0;
}

// No acknowledge within the wait counts as not blank. Before the erase this costs at most an erase
// that was not needed; after it, Erase reports a failure.
BOOL CMcuProgrammer::BlankCheck() {
  RETAILMSG(1, (TEXT("$ Blank Check Block : ")));
  BYTE frame[MCU_FRAME_MAX];
  Send(frame, BuildRangeFrame(MCU_CMD_BLANK_CHECK, m_signature.dwLastAddress, frame));
  Sleep(10);
  if (WaitAck(1000)) {
    RETAILMSG(1, (TEXT("OK.. \r\n")));
    return TRUE;
  }
  RETAILMSG(1, (TEXT("Not Blank. Erase is needed.\r\n")));
  return FALSE;
}

// Checks what can be known of the file before the micom is connected; the exact size waits for
// ImageFits, which needs the signature. The result is the end of a sentence for the user, or NULL
// when no problem is found. A file of 1000 bytes is refused because 1000 % 256 is 232.
LPCTSTR MicomImageProblem(LPCTSTR image, DWORD* size) {
  *size = 0;
  HANDLE h = CreateFile(image, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return TEXT("cannot be read");
  *size = GetFileSize(h, NULL);
  CloseHandle(h);
  if (*size == 0 || *size == INVALID_FILE_SIZE) return TEXT("is empty");
  if (*size % MCU_BLOCK_SIZE != 0) return TEXT("is not made of whole 256-byte blocks");
  if (*size > MCU_FLASH_MAX) return TEXT("is larger than any micom flash");
  return NULL;
}

namespace {

// The image must fill this micom's flash exactly.
BOOL ImageFits(LPCTSTR image, DWORD lastAddress) {
  HANDLE h = CreateFile(image, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("ERROR : CreateFile Failed\r\n")));
    return FALSE;
  }
  const DWORD size = GetFileSize(h, NULL);
  CloseHandle(h);
  if (size != lastAddress + 1) {
    RETAILMSG(1, (TEXT("ERROR : Micom.bin holds %u bytes, the flash %u\r\n"), size, lastAddress + 1));
    return FALSE;
  }
  return TRUE;
}

}  // namespace

DWORD CMcuProgrammer::Erase(LPCTSTR image) {
  // Before anything is erased: an image that cannot be written whole would
  // leave the micom without firmware.
  if ((m_signature.dwLastAddress + 1) % MCU_BLOCK_SIZE != 0 || !ImageFits(image, m_signature.dwLastAddress))
    return MCU_ERR_IMAGE;
  if (BlankCheck()) return 0;
  RETAILMSG(1, (TEXT("$ Erase : ")));
  Sleep(100);
  SendCommand(MCU_CMD_CHIP_ERASE, NULL, 0);
  // The command goes out once and only the wait is repeated, about ten seconds in all for a silent
  // micom.
  for (int i = 0; i < kEraseWaits; i++) {
    if (WaitAck(1000)) {
      RETAILMSG(1, (TEXT("OK!")));
      return 0;
    }
    RETAILMSG(1, (TEXT("%x "), MCU_CMD_CHIP_ERASE));
  }
  // With no answer the flash itself decides: if it is blank by now, the erase worked.
  return BlankCheck() ? 0 : MCU_ERR_ERASE;
}

// Program and Verify share this path, a range command and then the whole image block by block, and
// differ here only in the command byte.
DWORD CMcuProgrammer::SendImage(BYTE command, LPCTSTR image) {
  HANDLE h = CreateFile(image, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("ERROR : CreateFile Failed\r\n")));
    return MCU_ERR_IMAGE;
  }
  BYTE frame[MCU_FRAME_MAX];
  Send(frame, BuildRangeFrame(command, m_signature.dwLastAddress, frame));
  if (!WaitAck(300)) {
    CloseHandle(h);
    return StatusError();
  }
  // The division is exact because Erase has already refused a flash that is not made of whole
  // blocks; a last address of 0x1FFFF gives 512.
  const int blocks = static_cast<int>((m_signature.dwLastAddress + 1) / MCU_BLOCK_SIZE);
  // The allowance is shared by the whole image: five repeats in total, and the sixth missing
  // acknowledge ends the transfer.
  int retransfers = kRetransfers;
  for (int i = 0; i < blocks; i++) {
    BYTE block[MCU_BLOCK_SIZE];
    DWORD got = 0;
    if (!ReadFile(h, block, MCU_BLOCK_SIZE, &got, NULL) || got != MCU_BLOCK_SIZE) {
      RETAILMSG(1, (TEXT("ERROR : Micom.bin short at block %d\r\n"), i));
      CloseHandle(h);
      return MCU_ERR_IMAGE;
    }
    if (i % 24 == 0) RETAILMSG(1, (TEXT("00 ")));
    m_progress = i;
    const int n = BuildDataFrame(block, MCU_BLOCK_SIZE, i == blocks - 1, frame);
    for (;;) {
      Send(frame, n);
      if (WaitAck(500)) break;
      if (retransfers-- == 0) {
        RETAILMSG(1, (TEXT("FAIL!\r\n")));
        CloseHandle(h);
        return StatusError();
      }
      RETAILMSG(1, (TEXT("Re-Transfer! \r\n")));
    }
    // The first status byte accepted the frame; a second one other than ACK ends the transfer
    // without a repeat.
    if (m_status2 != MCU_ACK) {
      RETAILMSG(1, (TEXT("FAIL!\r\n")));
      CloseHandle(h);
      return m_status2 ? m_status2 : MCU_ERR_NO_ANSWER;
    }
  }
  CloseHandle(h);
  m_progress = MCU_PROGRESS_DONE;
  RETAILMSG(1, (TEXT("OK!\r\n")));
  return 0;
}

DWORD CMcuProgrammer::Program(LPCTSTR image) {
  RETAILMSG(1, (TEXT("\r\n$ Write : ")));
  DWORD error = SendImage(MCU_CMD_PROGRAM, image);
  if (error) return error;
  RETAILMSG(1, (TEXT("$ Internal Verify : ")));
  // One more acknowledge is awaited after the last block's own, and without it the write counts as
  // failed.
  if (!WaitAck(2000)) return StatusError();
  RETAILMSG(1, (TEXT("OK!\r\n")));
  return 0;
}

DWORD CMcuProgrammer::Verify(LPCTSTR image) {
  RETAILMSG(1, (TEXT("$ Verify : ")));
  return SendImage(MCU_CMD_VERIFY, image);
}

// A step's code is posted only once the step before it has succeeded, so the status line stays at
// the step that failed. The run ends with either 0x4000 or 0x4001, which the dialog needs to show
// the result and close itself.
DWORD CMcuProgrammer::Run(LPCTSTR image) {
  PostProgress(0x8000);
  DWORD error = Connect();
  if (!error) PostProgress(0x8001);
  if (!error) error = Erase(image);
  if (!error) PostProgress(0x8002);
  if (!error) error = Program(image);
  if (!error) PostProgress(0x8003);
  if (!error) error = Verify(image);
  if (!error) PostProgress(0x8004);
  if (error) {
    RETAILMSG(1, (TEXT("??? Error code : %x \r\n"), error));
    RETAILMSG(1, (TEXT("$$ End of Update Process : Fail! \r\n")));
    PostProgress(0x4001);
  } else {
    RETAILMSG(1, (TEXT("$$ End of Update Process : Success! \r\n")));
    PostProgress(0x4000);
  }
  return error;
}
