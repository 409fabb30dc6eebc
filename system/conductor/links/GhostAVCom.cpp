/*
 * Runs the serial link to the micom: commands leave through a queue, reports arrive through a
 * ring. The Send functions only queue; the thread started at WM_CREATE pops the commands and
 * writes them as frames, pausing after each. Coming in, Extract cuts checked frames out of the
 * ring and Dispatch acts on them, updating g_MainFrm, messaging other windows or driving the audio
 * and board lines. A command is queued only while the port is open, and WM_DESTROY stops the send
 * thread before it closes the port.
 */
#include "GhostAVCom.h"

#include <string.h>

#include <atomic>

#include "GhostLoader.h"
#include "MainFrm.h"
#include "audiomgr.h"
#include "gpio.h"
#include "keybeep.h"
#include "kvo_messages.h"
#include "sysapi.h"

namespace {

// Data bytes of each command the conductor sends.
int CommandDataCount(BYTE command) {
  switch (command) {
    case MICOM_CMD_LINK_CHECK: return 2;
    case MICOM_CMD_LED_COLOUR: return 3;
    case MICOM_CMD_CLOCK: return 2;
    case MICOM_CMD_POWER: return 2;
    case MICOM_CMD_AUDIO_STATE: return 2;
    case MICOM_CMD_DECK_STATE: return 2;
    case MICOM_CMD_EJECT_TEST: return 1;
    case MICOM_CMD_ETC: return 1;
    case MICOM_CMD_SWC_LEARN: return 2;
    case MICOM_CMD_SWC_MODE: return 1;
    case MICOM_CMD_CAN_BLOCK: return 1;
    default: return -1;
  }
}

// Data bytes each report of the micom must carry at least.
int ReportDataCount(BYTE command) {
  switch (command) {
    case MICOM_RPT_KEY: return 2;
    case MICOM_RPT_LED_COLOUR: return 3;
    case MICOM_RPT_CLOCK: return 2;
    case MICOM_RPT_POWER: return 2;
    case MICOM_RPT_DISC_KEY: return 1;
    case MICOM_RPT_VERSION: return 5;
    case MICOM_RPT_EJECT_TEST: return 1;
    case MICOM_RPT_AV_PORT: return 1;
    case MICOM_RPT_AUDIO_RESET: return 1;
    case MICOM_RPT_DISPLAY_LINE: return 1;
    case MICOM_RPT_AMP_POWER: return 1;
    case MICOM_RPT_SWC_KEYS: return 16;
    case MICOM_RPT_SWC_MODE: return 1;
    case MICOM_RPT_CAN_BLOCK: return 1;
    // Reports that land here pass Dispatch's size check with no data at all, so a case that reads
    // their data must check the size itself.
    default: return 0;
  }
}

// Whether a report with `command` can carry `count` data bytes: the sizes
// the micom sends (a beep with no byte or one, a vehicle-bus block of up to
// 251 bytes).
BOOL ReportCanCarry(BYTE command, DWORD count) {
  int most;
  switch (command) {
    case MICOM_RPT_BEEP: most = 1; break;
    case MICOM_RPT_CAN_REPLY: most = 5; break;
    case MICOM_RPT_CAN_BLOCK: most = MICOM_FRAME_MAX - 5; break;
    default: most = ReportDataCount(command); break;
  }
  // A report that falls to the default above passes at its exact size only: power at 2 bytes, not
  // 1 or 3. An unknown command has most 0 and is refused.
  return most > 0 && count <= static_cast<DWORD>(most) && count >= static_cast<DWORD>(ReportDataCount(command));
}

BYTE ToBcd(int v) { return static_cast<BYTE>((v / 10) << 4 | (v % 10)); }

// A BCD byte in decimal; -1 when a digit is no decimal digit.
int FromBcd(BYTE b) {
  if ((b >> 4) > 9 || (b & 0x0F) > 9) return -1;
  return (b >> 4) * 10 + (b & 0x0F);
}

void SetBoardLine69(int on) {
  int out = 0;
  CmdIssueMM(MM_CMD_SET_BOARD_LINE69, on, &out);
}

}  // namespace

// Extract is static, so the reader carries this object in link. INVALID_HANDLE_VALUE in
// m_hSendThread stands for no thread.
CGhostAVCom::CGhostAVCom()
    : m_SwcKeys(), m_hSendThread(INVALID_HANDLE_VALUE), m_hStop(NULL), m_bAvPort(0), m_Reader() {
  m_Reader.ring = &m_Ring;
  m_Reader.extract = Extract;
  m_Reader.link = this;
  m_Reader.name = "ThreadWatchCommAV";
}

CGhostAVCom::~CGhostAVCom() {}

LRESULT CGhostAVCom::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      OpenPort();
      m_Queue.Init();
      // Manual reset keeps the event set, so a stop that cuts short the wait in SendOne is seen
      // again by SendLoop. Event and queue must exist before the thread starts, which copies both
      // handles once.
      m_hStop = CreateEvent(NULL, TRUE, FALSE, NULL);
      m_hSendThread = CreateThread(NULL, 0, ThreadSendCommAV, this, 0, NULL);
      if (!m_hSendThread) m_hSendThread = INVALID_HANDLE_VALUE;
      return 0;
    case WM_DESTROY:
      StopSendThread();
      KillTimer(hWnd, TIMER_DISPLAY_LINE);
      ClosePort();
      break;
    case WM_TIMER:
      if (wParam == TIMER_DISPLAY_LINE) {
        KillTimer(hWnd, TIMER_DISPLAY_LINE);
        m_bDisplayLineDue.store(FALSE);
        // The state may have changed during the second: line and busy flag are restored only at
        // power state 3 with the screen on.
        if (g_MainFrm.m_nPowerState.load() == 3 && !g_MainFrm.m_bScreenOff.load()) {
          SetBoardLine69(1);
          g_MainFrm.m_bBusy.store(0);
        }
        return 0;
      }
      break;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

// --- Port ------------------------------------------------------------------------------

int CGhostAVCom::OpenPort() {
  if (!m_Port.Open(MICOM_PORT, MICOM_BAUD, &m_Reader)) RETAILMSG(1, (TEXT("AV COM PORT CONNECT NG!!\n")));
  return 1;
}

int CGhostAVCom::ClosePort() {
  // A command counts until its pause after the write is over, so that the
  // last frame has left before the line is purged and closed.
  for (int i = 0; i < 99 && !m_Queue.IsIdle(); i++) Sleep(10);
  m_Port.Close();
  return 1;
}

void CGhostAVCom::ReleasePort(BOOL release) {
  if (release) {
    if (!m_Port.IsOpen()) return;
    g_GhostLoader.SendCommand(DECK_CMD_POWER_OFF, 0);
    AudiomgrSet(CTL_DeInit, NULL, 0);
    AudiomgrClose();
    SendMessage(g_MainFrm.GetSafeHwnd(), WM_MICOM_SWITCH, MICOM_SWITCH_AUDIO, 0);
    // Closed last: QueueCommand refuses commands once the port is shut, so whatever the steps
    // above queue has to be queued by now.
    ClosePort();
  } else if (!m_Port.IsOpen()) {
    OpenPort();
  }
}

// --- Sending -----------------------------------------------------------------------------

BOOL CGhostAVCom::QueueCommand(BYTE command, const BYTE* data, DWORD length, const CAN_BLOCK* block) {
  // TRUE means queued, not sent: the send thread writes the command later, and SendOne drops it if
  // the port has closed by then.
  if (!m_Port.IsOpen()) return FALSE;
  if (!m_Queue.Push(command, data, length, block)) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:AVCom: command queue full, command %d dropped \r\n"), command));
    return FALSE;
  }
  return TRUE;
}

BOOL CGhostAVCom::SendLinkCheck(BYTE editionByte) {
  const BYTE d[2] = {0, editionByte};
  return QueueCommand(MICOM_CMD_LINK_CHECK, d, 2);
}

BOOL CGhostAVCom::SendLedColor(DWORD red, DWORD green, DWORD blue) {
  // The wire order is green, red, blue: red 255, green 0, blue 16 goes out as 0, 255, 16.
  const BYTE d[3] = {static_cast<BYTE>(green), static_cast<BYTE>(red), static_cast<BYTE>(blue)};
  return QueueCommand(MICOM_CMD_LED_COLOUR, d, 3);
}

// Hour and minute are checked apart: 24:15 goes out as 0x00 0x15.
BOOL CGhostAVCom::SendClock(int hour, int minute) {
  // A time the clock cannot show goes out as 0.
  const BYTE d[2] = {ToBcd(hour >= 0 && hour < 24 ? hour : 0), ToBcd(minute >= 0 && minute < 60 ? minute : 0)};
  return QueueCommand(MICOM_CMD_CLOCK, d, 2);
}

BOOL CGhostAVCom::SendPowerStatus(BYTE state, BYTE acc) {
  const BYTE d[2] = {state, acc};
  return QueueCommand(MICOM_CMD_POWER, d, 2);
}

BOOL CGhostAVCom::SendAudioState(BYTE id, BYTE on) {
  const BYTE d[2] = {id, on};
  return QueueCommand(MICOM_CMD_AUDIO_STATE, d, 2);
}

BOOL CGhostAVCom::SendDeckState(BYTE a, BYTE b) {
  const BYTE d[2] = {a, b};
  return QueueCommand(MICOM_CMD_DECK_STATE, d, 2);
}

BOOL CGhostAVCom::SendEjectTest(BYTE value) { return QueueCommand(MICOM_CMD_EJECT_TEST, &value, 1); }

BOOL CGhostAVCom::SendEtcSettings(BYTE flags) { return QueueCommand(MICOM_CMD_ETC, &flags, 1); }

BOOL CGhostAVCom::SendSwcLearn(BYTE key, BYTE action) {
  const BYTE d[2] = {key, action};
  return QueueCommand(MICOM_CMD_SWC_LEARN, d, 2);
}

BOOL CGhostAVCom::SendSwcMode(BYTE mode) { return QueueCommand(MICOM_CMD_SWC_MODE, &mode, 1); }

BOOL CGhostAVCom::SendCanBlock(const CAN_BLOCK* block) {
  return QueueCommand(MICOM_CMD_CAN_BLOCK, &block->extra, 1, block);
}

DWORD WINAPI CGhostAVCom::ThreadSendCommAV(LPVOID param) {
  static_cast<CGhostAVCom*>(param)->SendLoop();
  return 0;
}

void CGhostAVCom::SendLoop() {
  // The stop event comes first because the wait reports the lowest signalled index: with both set,
  // the stop wins over new work.
  HANDLE waits[2] = {m_hStop, m_Queue.WorkEvent()};
  for (;;) {
    MICOM_COMMAND cmd;
    if (!m_Queue.Pop(&cmd)) {
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
      continue;
    }
    SendOne(cmd);
    // At most one command every 20 ms.
    DWORD rc = WaitForSingleObject(m_hStop, MICOM_SEND_GAP_MS);
    // Done comes after the pause, on a stop too, so that ClosePort does not find the queue idle
    // while the last bytes may still be leaving.
    m_Queue.Done();
    if (rc != WAIT_TIMEOUT) return;
  }
}

void CGhostAVCom::SendOne(const MICOM_COMMAND& cmd) {
  if (!m_Port.IsOpen()) return;
  if (cmd.command == MICOM_CMD_CAN_BLOCK) {
    // The block goes first, in a frame of start, id, count and data with no checksum added here.
    // An extra byte of 2 ends it there; otherwise the command frame follows after a pause.
    BYTE raw[3 + sizeof(cmd.block.data)];
    raw[0] = MICOM_START;
    raw[1] = MICOM_ID_CAN_BLOCK;
    raw[2] = cmd.block.count;
    memcpy(raw + 3, cmd.block.data, cmd.block.count);
    m_Port.Write(raw, cmd.block.count + 3u);
    if (cmd.block.extra == 2) return;
    if (WaitForSingleObject(m_hStop, MICOM_SEND_GAP_MS) != WAIT_TIMEOUT) return;
  }
  int n = CommandDataCount(cmd.command);
  if (n < 0) return;
  BYTE frame[5 + MICOM_PAYLOAD];
  frame[0] = MICOM_START;
  frame[1] = MICOM_ID_CONDUCTOR;
  // The length byte counts the command and its data. A clock of 12:34 has n = 2: length 3, data
  // 0x12 0x34 at frame[4] and frame[5], the XOR of these six bytes at frame[6], and 7 bytes
  // written.
  frame[2] = static_cast<BYTE>(n + 1);
  frame[3] = cmd.command;
  memcpy(frame + 4, cmd.data, n);
  BYTE x = 0;
  for (int i = 0; i < n + 4; i++) x ^= frame[i];
  frame[n + 4] = x;
  m_Port.Write(frame, n + 5);
}

// The event is set before the wait so that the loop can leave, and closed after it because the
// loop waits on that handle. With both members reset, a second call does nothing.
void CGhostAVCom::StopSendThread() {
  if (m_hStop) SetEvent(m_hStop);
  if (m_hSendThread != INVALID_HANDLE_VALUE) {
    WaitForSingleObject(m_hSendThread, 1000);
    CloseHandle(m_hSendThread);
    m_hSendThread = INVALID_HANDLE_VALUE;
  }
  if (m_hStop) CloseHandle(m_hStop);
  m_hStop = NULL;
}

// --- Receiving ---------------------------------------------------------------------------

namespace {

// The length of a frame from the micom whose head lies `at` bytes after the
// read index (its first three bytes are there); 0 when none can start there.
DWORD HeadLength(const RECEIVE_RING* ring, DWORD at) {
  if (ring->At(at) != MICOM_START) return 0;
  const BYTE sender = ring->At(at + 1);
  const DWORD length = ring->At(at + 2);
  if ((sender != MICOM_ID_MICOM && sender != MICOM_ID_MICOM2) || length < 1 || length + 4 > MICOM_FRAME_MAX) return 0;
  // Start, sender, length byte and checksum add 4: a length of 3 makes a frame of 7. The bound
  // above keeps the result within Extract's frame buffer.
  return length + 4;
}

// Whether the n bytes from `at` end with the XOR of the bytes before it.
BOOL Intact(const RECEIVE_RING* ring, DWORD at, DWORD n) {
  BYTE x = 0;
  for (DWORD i = 0; i + 1 < n; i++) x ^= ring->At(at + i);
  return x == ring->At(at + n - 1);
}

// Whether a whole, intact frame waits somewhere behind the head at the read
// index. The micom sends its frames whole, one after the other: a frame
// complete behind a head means that head's own frame is not coming.
BOOL WholeFrameBehind(const RECEIVE_RING* ring, DWORD waiting) {
  for (DWORD at = 1; at + 3 <= waiting; at++) {
    const DWORD n = HeadLength(ring, at);
    if (n && at + n <= waiting && Intact(ring, at, n)) return TRUE;
  }
  return FALSE;
}

}  // namespace

// Each pass takes at least one byte out of the ring or returns, so the loop ends. An unfinished
// frame stays in the ring for the next call.
void CGhostAVCom::Extract(RECEIVE_RING* ring, void* link) {
  for (;;) {
    // Everything before a start byte is noise: skip it all at once.
    while (ring->Waiting() && ring->At(0) != MICOM_START) ring->Consume(1);
    DWORD waiting = ring->Waiting();
    if (waiting < 3) return;
    const DWORD n = HeadLength(ring, 0);
    if (!n) {
      ring->Consume(1);  // no frame starts here
      continue;
    }
    // A power head with length 3 gives n = 7 and 2 data bytes, which ReportCanCarry accepts, so it
    // is waited for. Length 9 would claim 8 data bytes: that head is dropped once a whole frame
    // lies behind it.
    if (waiting < n) {
      // A head that claims one of the micom's reports at a size it can have
      // is waited for whole: its data may hold anything, a whole frame too
      // (a vehicle-bus block). Any other head is still on its way unless a
      // frame behind says otherwise: a bad head then costs itself, not the
      // keys that follow it.
      if (waiting >= 4 && ReportCanCarry(ring->At(3), n - 5)) return;
      if (!WholeFrameBehind(ring, waiting)) return;
      RETAILMSG(1, (TEXT("::CONDUCTOR:AVCom: frame head 0x%02X 0x%02X 0x%02X without its frame dropped \r\n"),
                    ring->At(0), ring->At(1), ring->At(2)));
      ring->Consume(1);
      continue;
    }
    if (!Intact(ring, 0, n)) {
      // Only the start byte goes: a real frame may begin inside the bytes this head claimed.
      ring->Consume(1);
      continue;
    }
    BYTE frame[MICOM_FRAME_MAX];
    for (DWORD i = 0; i < n; i++) frame[i] = ring->At(i);
    ring->Consume(n);
    static_cast<CGhostAVCom*>(link)->Dispatch(frame, n);
  }
}

void CGhostAVCom::Dispatch(const BYTE* f, DWORD length) {
  // Repeats Extract's checks, so a frame from any other caller is held to the same form. The
  // minimum of 5 also keeps length - 5 from wrapping.
  if (length < 5 || f[0] != MICOM_START || (f[1] != MICOM_ID_MICOM && f[1] != MICOM_ID_MICOM2)) return;
  BYTE x = 0;
  for (DWORD i = 0; i + 1 < length; i++) x ^= f[i];
  if (x != f[length - 1]) return;
  BYTE command = f[3];
  const BYTE* d = f + 4;
  DWORD count = length - 5;  // data bytes
  // This minimum lets a case read d up to its listed size without a check of its own; surplus
  // bytes are let through.
  if (count < static_cast<DWORD>(ReportDataCount(command))) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:AVCom: command %d with %d data bytes dropped \r\n"), command, count));
    return;
  }
  CMainFrm& main = g_MainFrm;
  switch (command) {
    case MICOM_RPT_KEY: {
      HWND w = FindWindow(NULL, CONDUCTOR_WND);
      // Posted, not sent, so receiving does not wait for the key to be handled. The key is the low
      // word, the event the high one: 0x34 and 1 give 0x10034.
      if (w) PostMessageW(w, WM_SHELL_KEY, d[0] | d[1] << 16, 0);
      break;
    }
    case MICOM_RPT_LED_COLOUR:
      main.SetLedColour({d[0], d[1], d[2]});
      main.m_bLinkCheckBits.fetch_or(LINK_BIT_LED);
      break;
    case MICOM_RPT_CLOCK: {
      // Any clock report answers the link check; only a time the clock
      // can show is taken.
      main.m_bLinkCheckBits.fetch_or(LINK_BIT_CLOCK);
      // 0x23 0x59 gives 23:59; an hour byte of 0x24 gives 24 and one of 0x1A gives -1, and both
      // are refused.
      int hour = FromBcd(d[0]), minute = FromBcd(d[1]);
      if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        RETAILMSG(1, (TEXT("::CONDUCTOR:AVCom: clock 0x%02X:0x%02X not applied \r\n"), d[0], d[1]));
        break;
      }
      main.m_nHour.store(hour);
      main.m_nMinute.store(minute);
      main.m_bClockValid.store(1);
      break;
    }
    case MICOM_RPT_POWER:
      main.SendPowerState(d[0], d[1]);
      break;
    case MICOM_RPT_DISC_KEY: {
      BYTE params[DECK_COMMAND_PARAMS_SIZE] = {};
      COPYDATASTRUCT cds = {0, DECK_COMMAND_PARAMS_SIZE, params};
      if (d[0] == 1) {
        if (!main.m_bDiscState.load()) break;
        cds.dwData = DECK_CMD_EJECT;
      } else if (d[0] == 2) {
        cds.dwData = DECK_CMD_KEY;
        params[0] = 14;
      } else {
        break;
      }
      HWND w = FindWindow(NULL, GHOST_LOADER_WND);
      if (w) SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
      break;
    }
    case MICOM_RPT_VERSION:
      main.SetMicomVersion(d);
      main.m_bLinkCheckBits.fetch_or(LINK_BIT_VERSION);
      break;
    case MICOM_RPT_BEEP:
      RequestKeyBeep(0);
      break;
    case MICOM_RPT_EJECT_TEST: {
      HWND w = FindWindow(NULL, SETUP_WND);
      if (w) SendMessageW(w, WM_EJECT_TEST, d[0], 0);
      break;
    }
    case MICOM_RPT_AV_PORT: {
      // XOR leaves the bits that changed. m_bAvPort starts at 0, so a first report with the
      // illumination bit set counts as a change. The value is stored before ApplyDimmer so that
      // the new state is already in place.
      if ((d[0] ^ m_bAvPort.load()) & AVPORT_ILLUMINATION) {
        m_bAvPort.store(d[0]);
        main.ApplyDimmer();
      }
      m_bAvPort.store(d[0]);
      HWND w = FindWindow(NULL, CONDUCTOR_WND);
      if (w) SendMessageW(w, WM_AV_PORT_INFO, d[0], 0);
      main.BroadcastToShells(WM_AV_PORT_INFO, d[0], 0);
      main.m_bLinkCheckBits.fetch_or(LINK_BIT_AV_PORT);
      break;
    }
    case MICOM_RPT_AUDIO_RESET:
      if (d[0]) {
        AudiomgrSet(CTL_AudioReset, NULL, 0);
        HWND w = FindWindow(NULL, RADIOSHELL_WND);
        if (w) SendMessageW(w, WM_RADIO_AUDIO_RESET, 0, 0);
      }
      break;
    case MICOM_RPT_DISPLAY_LINE:
      OnDisplayLine(d[0]);
      break;
    case MICOM_RPT_AMP_POWER:
      OnAmplifierPower(d[0]);
      break;
    case MICOM_RPT_SWC_KEYS:
      OnLearnedKeys(d);
      break;
    case MICOM_RPT_SWC_MODE: {
      HWND w = FindWindow(NULL, SETUP_WND);
      if (w) SendMessageW(w, WM_SWC_MODE, d[0], 0);
      break;
    }
    case MICOM_RPT_CAN_REPLY:
      // 10 is 5 frame bytes and 5 data bytes. ReportDataCount sets no minimum for this report, so
      // its size is checked here.
      if (length == 10) SendCanToUpdater(d, 5);
      break;
    case MICOM_RPT_CAN_BLOCK:
      SendCanToUpdater(d, count);
      break;
    default: {
      // Each byte prints as five characters, such as 0x0A and a space; 40 more are for the closing
      // count. A negative result means the text did not fit.
      WCHAR line[MICOM_FRAME_MAX * 5 + 40];
      int n = 0;
      for (DWORD i = 0; i < length; i++) {
        const int k = _snwprintf(line + n, ARRAYSIZE(line) - n, TEXT("0x%02X "), f[i]);
        if (k < 0) break;
        n += k;
      }
      _snwprintf(line + n, ARRAYSIZE(line) - n, TEXT(" == Receive Count %d \r\n"), length);
      OutputDebugString(line);
      break;
    }
  }
}

void CGhostAVCom::OnDisplayLine(BYTE on) {
  CMainFrm& main = g_MainFrm;
  if (on == 0 && !main.m_bScreenOff.load()) {
    m_bDisplayLineDue.store(TRUE);
    SetTimer(GetSafeHwnd(), TIMER_DISPLAY_LINE, 1000, NULL);
    SetBoardLine69(0);
    main.m_bBusy.store(1);
  } else if (on == 1 && main.m_bScreenOff.load()) {
    SetBoardLine69(0);
  }
}

void CGhostAVCom::ResumeDisplayLine() {
  // While the restore is still due, the full second starts again; once the timer has fired, the
  // flag is clear and nothing happens.
  if (m_bDisplayLineDue.load()) SetTimer(GetSafeHwnd(), TIMER_DISPLAY_LINE, 1000, NULL);
}

void CGhostAVCom::OnAmplifierPower(BYTE on) {
  // m_bMute is read but not changed here: the mute sent when the amplifier goes off is lifted on
  // the way up only if m_bMute is clear, so a muted unit stays muted.
  CMainFrm& main = g_MainFrm;
  if (on == 0) {
    BYTE mute = 1;
    if (!main.m_bMute.load()) AudiomgrSet(CTL_Mute, &mute, 1);
    SendAudioState(MICOM_SWITCH_AMP_A, 0);
    SendAudioState(MICOM_SWITCH_AMP_B, 0);
    SendAudioState(MICOM_SWITCH_AUDIO, 0);
    SetBoardLine69(0);
    main.m_bBusy.store(1);
    KillTimer(main.GetSafeHwnd(), TIMER_POWER_ON);
    SetGpioOutput(82, 0);
    return;
  }
  if (!main.m_bMute.load()) {
    BYTE mute = 0;
    AudiomgrSet(CTL_Mute, &mute, 1);
    // At volume 0 the audio switch is not turned on, even when unmuted.
    if (main.m_nVolume.load() > 0) SendAudioState(MICOM_SWITCH_AUDIO, 1);
  }
  SendAudioState(MICOM_SWITCH_AMP_A, 1);
  SendAudioState(MICOM_SWITCH_AMP_B, 1);
  if (main.m_nPowerState.load() == 3) {
    SetBoardLine69(1);
    main.m_bBusy.store(0);
  } else {
    main.m_bBusy.store(1);
  }
  SetGpioOutput(82, 1);
}

void CGhostAVCom::OnLearnedKeys(const BYTE* d) {
  // Cleared first, so a key missing from this report loses its mark. The table is kept even when
  // no setup window is there to receive it.
  memset(&m_SwcKeys, 0, sizeof(m_SwcKeys));
  for (int c = 0; c < 2; c++)
    for (int i = 0; i < 8; i++) {
      // Two groups of eight key numbers: d[9] = 4 is c = 1, i = 1 and marks learned[1][4]. Values
      // of 10 and up mark nothing.
      BYTE k = d[c * 8 + i];
      if (k < 10) m_SwcKeys.learned[c][k] = 1;
    }
  HWND w = FindWindow(NULL, SETUP_WND);
  if (!w) return;
  COPYDATASTRUCT cds = {CD_SWC_KEYS, sizeof(m_SwcKeys), &m_SwcKeys};
  SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

void CGhostAVCom::SendCanToUpdater(const BYTE* data, DWORD count) {
  HWND w = FindWindow(NULL, CAN_UPDATE_WND);
  if (!w) return;
  CAN_BLOCK block = {};
  block.count = static_cast<BYTE>(count);
  memcpy(block.data, data, count);
  // The record goes at its full size whatever the count, with the unused data zero; OnCopyData
  // asks the same full size of a CAN_BLOCK.
  COPYDATASTRUCT cds = {CD_CAN_BLOCK, sizeof(block), &block};
  SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}
