// The Bluetooth module link on COM5: port, reader and writer threads, the
// send buffer, the event dispatcher and the start-up and keep-alive timer.
#include "GhostBlueTooth.h"

#include <string.h>

#include "BackstageDef.h"
#include "buyercode.h"
#include "gpio.h"
#include "kvo_messages.h"
#include "sysapi.h"

CGhostBlueTooth::CGhostBlueTooth() = default;

CGhostBlueTooth::~CGhostBlueTooth() { StopLink(); }

namespace {

// Waits for a thread to end while still taking the messages other threads
// send to this one (the reader sends records to windows of this thread).
void WaitForThreadEnd(HANDLE thread) {
  for (;;) {
    DWORD rc = MsgWaitForMultipleObjects(1, &thread, FALSE, 5000, QS_SENDMESSAGE);
    if (rc != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE);
  }
}

}  // namespace

void CGhostBlueTooth::StartLink() {
  SetGpioOutput(LINE_BT_RESET, 1);
  Sleep(10);
  SetGpioOutput(LINE_BT_RESET, 0);
  Sleep(100);
  m_bPortOpen = FALSE;
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    memset(&m_Status, 0, sizeof(m_Status));
  }
  m_dwDialCount = 0;
  m_nSelectedSlot = 0;
  m_dwInitAttempts = 0;
  m_byStage = 0;
  m_dwMisses = 0;
  m_dwLastDisconnect = 0;
  m_dwLastReady = 0;
  m_byIntMic = 0xFF;
  m_byAwaited = 0xFF;
  m_nListSelector = 0;
  ReloadPhonebooks();
  {
    std::lock_guard<std::mutex> lock(m_ListLock);
    LoadPairInfo(&m_PairInfo);
  }
  if (!OpenPort()) RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:CONNECT FAIL! \r\n")));
  // Also without a port: its recovery retries the open.
  SetTimer(GetSafeHwnd(), TIMER_BT_LINK, 1000, NULL);
}

void CGhostBlueTooth::StopLink() {
  HWND hwnd = GetSafeHwnd();
  if (hwnd) {
    for (UINT id : {TIMER_BT_LINK, TIMER_BT_AUTOCONNECT, TIMER_BT_PAIRLIST, TIMER_BT_UPDATE}) KillTimer(hwnd, id);
  }
  if (m_bPortOpen.load() || m_hPort != INVALID_HANDLE_VALUE) ClosePort();
  for (HANDLE* thread : {&m_hReader, &m_hWriter}) {
    if (!*thread) continue;
    WaitForThreadEnd(*thread);
    CloseHandle(*thread);
    *thread = NULL;
  }
  for (HANDLE* event : {&m_hWriteEvent, &m_hReadEvent}) {
    if (*event) CloseHandle(*event);
    *event = NULL;
  }
}

BOOL CGhostBlueTooth::OpenPort() {
  m_hPort = CreateFile(TEXT("COM5:"), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, NULL);
  if (m_hPort == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Connection FAILED!! - INVALID_HANDLE_VALUE \r\n")));
    StopLink();
    return FALSE;
  }
  SetCommMask(m_hPort, EV_RXCHAR | EV_TXEMPTY);
  SetupComm(m_hPort, 91820, 91820);
  PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  COMMTIMEOUTS timeouts = {4096, 0, 0, 0, 0};
  SetCommTimeouts(m_hPort, &timeouts);
  DCB dcb = {};
  dcb.DCBlength = sizeof(dcb);
  GetCommState(m_hPort, &dcb);
  dcb.BaudRate = CBR_115200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  if (!SetCommState(m_hPort, &dcb)) {
    m_bPortOpen = FALSE;
    CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Connection FAILED!! \r\n")));
    return FALSE;
  }
  m_bPortOpen = TRUE;
  m_hWriteEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  m_hReadEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  {
    std::lock_guard<std::mutex> lock(m_SendLock);
    m_dwSendWrite = m_dwSendRead = 0;
  }
  m_Receive.Reset();
  m_hReader = CreateThread(NULL, 0, ReaderThread, this, 0, NULL);
  if (!m_hReader) {
    StopLink();
    return FALSE;
  }
  m_hWriter = CreateThread(NULL, 0, WriterThread, this, 0, NULL);
  return TRUE;
}

void CGhostBlueTooth::ClosePort() {
  m_bPortOpen = FALSE;
  if (m_hPort != INVALID_HANDLE_VALUE) {
    // Clearing the mask releases the reader's wait.
    SetCommMask(m_hPort, 0);
    EscapeCommFunction(m_hPort, CLRDTR);
    PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  }
  if (m_hWriteEvent) SetEvent(m_hWriteEvent);
  // The threads may still use the handle: it is closed once they ended.
  for (HANDLE* thread : {&m_hReader, &m_hWriter}) {
    if (!*thread) continue;
    WaitForThreadEnd(*thread);
    CloseHandle(*thread);
    *thread = NULL;
  }
  if (m_hPort != INVALID_HANDLE_VALUE) CloseHandle(m_hPort);
  m_hPort = INVALID_HANDLE_VALUE;
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Disconnected!! \r\n")));
}

BOOL CGhostBlueTooth::SendCommand(BYTE code, const BYTE* payload, DWORD length) {
  BYTE frame[BT_FRAME_SIZE];
  if (!BuildBtFrame(code, payload, length, frame)) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Command 0x%02X refused: %u payload bytes \r\n"), code, length));
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(m_SendLock);
    if (m_dwSendWrite == m_dwSendRead) m_dwSendWrite = m_dwSendRead = 0;
    if (m_dwSendWrite + BT_FRAME_SIZE > sizeof(m_SendBuffer)) {
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Send buffer full, command 0x%02X dropped \r\n"), code));
      return FALSE;
    }
    memcpy(m_SendBuffer + m_dwSendWrite, frame, BT_FRAME_SIZE);
    m_dwSendWrite += BT_FRAME_SIZE;
  }
  if (m_hWriteEvent) SetEvent(m_hWriteEvent);
  return TRUE;
}

DWORD WINAPI CGhostBlueTooth::WriterThread(LPVOID param) {
  static_cast<CGhostBlueTooth*>(param)->WriterLoop();
  return 0;
}

void CGhostBlueTooth::WriterLoop() {
  while (m_bPortOpen.load()) {
    WaitForSingleObject(m_hWriteEvent, INFINITE);
    for (;;) {
      if (!m_bPortOpen.load()) return;
      BYTE frame[BT_FRAME_SIZE];
      DWORD read = 0, write = 0;
      {
        std::lock_guard<std::mutex> lock(m_SendLock);
        if (m_dwSendWrite - m_dwSendRead < BT_FRAME_SIZE) break;
        read = m_dwSendRead;
        write = m_dwSendWrite;
        memcpy(frame, m_SendBuffer + read, BT_FRAME_SIZE);
      }
      DWORD sent = 0;
      BOOL failed = FALSE;
      while (sent < BT_FRAME_SIZE) {
        DWORD n = 0;
        if (!WriteFile(m_hPort, frame + sent, BT_FRAME_SIZE - sent, &n, NULL)) {
          RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Send Fail!! (Wr)0x%x (Rd)0x%x \n"), write, read));
          failed = TRUE;
          break;
        }
        sent += n;
        if (sent < BT_FRAME_SIZE)
          RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Send Retry!! (Wr)0x%x (Rd)0x%x (SD)%d \n"), write, read, n));
      }
      if (failed) break;
      {
        std::lock_guard<std::mutex> lock(m_SendLock);
        m_dwSendRead += BT_FRAME_SIZE;
      }
      Sleep(30);
    }
  }
}

DWORD WINAPI CGhostBlueTooth::ReaderThread(LPVOID param) {
  static_cast<CGhostBlueTooth*>(param)->ReaderLoop();
  return 0;
}

void CGhostBlueTooth::ReaderLoop() {
  while (m_bPortOpen.load()) {
    DWORD events = 0;
    if (!WaitCommEvent(m_hPort, &events, NULL)) {
      if (!m_bPortOpen.load()) break;
      continue;
    }
    if (!m_bPortOpen.load()) break;
    if (events & EV_RXCHAR) {
      DWORD errors = 0;
      COMSTAT stat = {};
      if (ClearCommError(m_hPort, &errors, &stat) && stat.cbInQue) {
        DWORD got = 0;
        DWORD want = stat.cbInQue < sizeof(m_Scratch) ? stat.cbInQue : sizeof(m_Scratch);
        if (ReadFile(m_hPort, m_Scratch, want, &got, NULL) && got) m_Receive.Append(m_Scratch, got);
      }
    }
    // Every whole frame at once: frames that came together (a call's state
    // and number, a phonebook transfer) do not wait for the next port event.
    BYTE frame[BT_FRAME_SIZE];
    while (m_Receive.Pending() >= BT_FRAME_SIZE && m_bPortOpen.load())
      if (m_Receive.Next(frame)) Dispatch(frame);
  }
}

// --- Start-up and keep-alive ------------------------------------------------------------

void CGhostBlueTooth::WriteLocalName() {
  BYTE name[16] = {};
  LPCSTR model = BUYERCODE_MODELS[m_dwEditionIndex < BUYERCODE_COUNT ? m_dwEditionIndex : BUYERCODE_COUNT];
  // The name fills the 16 bytes; a shorter one is followed by zeros.
  if (model) memcpy(name, model, strnlen(model, sizeof(name)));
  SendCommand(0x0C, name, sizeof(name));
}

void CGhostBlueTooth::OnLinkTimer() {
  BYTE flags;
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    flags = m_Status.flags;
  }
  if (!(flags & 0x01)) {
    if (m_dwInitAttempts.load() < 5) {
      if (m_bPortOpen.load()) {
        if (m_byIntMic.load() == 0xFF) {
          m_byAwaited = 0x42;
          SendCommand(0x70);
        } else {
          BYTE zero = 0;
          SendCommand(0x02, &zero, 1);
        }
      }
      m_dwInitAttempts++;
      return;
    }
    Recover();
    return;
  }
  HWND hwnd = GetSafeHwnd();
  switch (m_byStage.load()) {
    case 0:
      SetTimer(hwnd, TIMER_BT_LINK, 250, NULL);
      SendCommand(0x04);
      m_byStage = 1;
      break;
    case 1: {
      BYTE p[2] = {0, 0x0E};
      SendCommand(0x36, p, 2);
      m_byStage = 2;
      break;
    }
    case 2:
      WriteLocalName();
      m_byStage = 3;
      break;
    case 3:
      SetTimer(hwnd, TIMER_BT_LINK, 1000, NULL);
      SendCommand(0x0B);
      break;
    case 10:
      SetTimer(hwnd, TIMER_BT_AUTOCONNECT, 3000, NULL);
      SetTimer(hwnd, TIMER_BT_LINK, 5000, NULL);
      m_byStage = 20;
      m_bFrameSeen = TRUE;
      break;
    case 20:
      if (flags & 0x02) break;
      if (m_bFrameSeen.exchange(FALSE)) {
        SendCommand(0x04);
      } else {
        DWORD misses = ++m_dwMisses;
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Emergency! - No response from module (%d) \r\n"), misses));
        if (misses >= 3) Recover();
      }
      break;
  }
}

void CGhostBlueTooth::Recover() {
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Emergency! - Open port Retry (%d) \r\n"), m_dwInitAttempts.load()));
  StopLink();
  Sleep(10);
  StartLink();
}
