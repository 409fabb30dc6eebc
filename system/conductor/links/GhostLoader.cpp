/*
 * Drives a disc deck over a serial line from a hidden window. Commands arrive as WM_COPYDATA,
 * including those the class sends itself, so the window's thread alone fills the queue; the send
 * thread empties it, frames each command and repeats it for decks that acknowledge. The reader
 * thread cuts status frames from the ring, stores them in m_DeckState under m_StateLock, acts on
 * them and relays them to the player and setup windows. Timers open the port, walk through the
 * set-up stages and reset a silent deck. Both sides meet in m_nSilence: statuses clear it, and
 * faults raise it to bring on the reset.
 */
#include "GhostLoader.h"

#include <string.h>

#include "GhostAVCom.h"
#include "MainFrm.h"
#include "buyercode.h"
#include "gpio.h"
#include "keybeep.h"
#include "kvo_messages.h"
#include "statusdraw.h"

namespace {

// The send thread asks the window's thread to restart timer 124: a timer
// belongs to the thread of its window.
const UINT WM_DECK_RESTART_TV = WM_APP + 0x107;

// One status code's place in DECK_STATE. Offsets count bytes from the start of that record, so a
// change to its layout must be matched in kSlots.
struct SLOT {
  WORD offset;  // in DECK_STATE; 0: no slot
  WORD size;    // data bytes; 0: variable (0xD5)
};

// Status codes 0xC1-0xDF.
const SLOT kSlots[0xDF - 0xC1 + 1] = {
    {2, 1},  {3, 1},  {4, 7},  {11, 9}, {19, 4}, {23, 7},  {30, 1},  {31, 3},  {34, 4},  {38, 4},
    {42, 2}, {44, 3}, {47, 2}, {49, 4}, {53, 13}, {66, 6}, {72, 1},  {73, 7},  {80, 1},  {81, 1},
    {82, 0}, {0, 0},  {337, 5}, {342, 2}, {0, 0}, {344, 2}, {0, 0},  {0, 0},   {0, 0},   {0, 0},
    {0, 0},
};

// The table begins at 0xC1, so 0xC3 reads entry 2, {4, 7}: seven bytes at offset 4. A code outside
// the table gives the same {0, 0} as an unused entry, so callers need to test only the offset.
SLOT SlotOf(BYTE code) {
  if (code < 0xC1 || code > 0xDF) return {0, 0};
  return kSlots[code - 0xC1];
}

// The sum wraps at 8 bits and is then inverted. For the frame 03 82 0A the sum is 0x8F, so the
// checksum byte is 0x70.
BYTE NotSum(const BYTE* bytes, DWORD n) {
  BYTE sum = 0;
  for (DWORD i = 0; i < n; i++) sum = static_cast<BYTE>(sum + bytes[i]);
  return static_cast<BYTE>(~sum);
}

// Whether a status that carries a checksum starts `at` bytes after the read
// index, whole and right among the `waiting` bytes, as the status handler
// would take it.
BOOL CheckedStatusAt(const RECEIVE_RING* ring, DWORD at, DWORD waiting) {
  const DWORD length = ring->At(at);
  // The length byte counts itself, the code and the data but not the checksum, so a whole frame
  // takes length + 1 bytes.
  if (length < 2 || length > 144 || at + length + 1 > waiting) return FALSE;
  const BYTE code = ring->At(at + 1);
  const SLOT slot = SlotOf(code);
  // Codes 0xC2 to 0xCA are refused because OnStatus does not verify their checksum, so they prove
  // nothing about where a frame starts. The variable slot accepts any length in range.
  if (!slot.offset || (code >= 0xC2 && code <= 0xCA) || (slot.size && length != slot.size + 2u)) return FALSE;
  BYTE sum = 0;
  for (DWORD i = 0; i < length; i++) sum = static_cast<BYTE>(sum + ring->At(at + i));
  return ring->At(at + length) == static_cast<BYTE>(~sum);
}

// The deck sends its frames whole, one after the other: a whole, checked
// status behind a length byte means that length byte began no frame.
BOOL CheckedStatusBehind(const RECEIVE_RING* ring, DWORD waiting) {
  // Three bytes, length, code and checksum, are the least a frame can have, so the search stops
  // when fewer remain.
  for (DWORD at = 1; at + 3 <= waiting; at++)
    if (CheckedStatusAt(ring, at, waiting)) return TRUE;
  return FALSE;
}

HWND Find(LPCWSTR title) { return FindWindow(NULL, title); }

// Reads a plain, non-atomic settings field atomically. The const_cast is there because atomic_ref
// is given the non-const type; the load itself changes nothing.
template <class T>
T Load(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load();
}

}  // namespace

// --- Queue ----------------------------------------------------------------------------

void CDeckQueue::Init() {
  m_nWrite.store(0);
  m_nRead.store(0);
}

// The ring has one slot more than it may hold, and that slot stays empty: equal indexes mean
// empty, and a write index just behind the read index means full. The caller must pass a whole
// DECK_COMMAND_PARAMS, since all of it is copied whatever the command uses.
BOOL CDeckQueue::Push(BYTE command, const BYTE* params) {
  DWORD w = m_nWrite.load(), next = (w + 1) % (DECK_QUEUE_ENTRIES + 1);
  if (next == m_nRead.load()) return FALSE;
  m_Entries[w].command = command;
  memcpy(m_Entries[w].params, params, sizeof(m_Entries[w].params));
  // The index moves only after the entry is filled; the other way round, the send thread could pop
  // a half-written command.
  m_nWrite.store(next);
  return TRUE;
}

BOOL CDeckQueue::Pop(BYTE* command, BYTE* params) {
  DWORD r = m_nRead.load();
  if (r == m_nWrite.load()) return FALSE;
  *command = m_Entries[r].command;
  memcpy(params, m_Entries[r].params, sizeof(m_Entries[r].params));
  // The slot is given back only after it has been copied out, or Push could overwrite it during
  // the copy.
  m_nRead.store((r + 1) % (DECK_QUEUE_ENTRIES + 1));
  return TRUE;
}

// --- Window ---------------------------------------------------------------------------

CGhostLoader::CGhostLoader()
    : m_bAccPaused(0),
      m_nTvCountdown(0),
      m_nTvPhase(0),
      m_nSilence(0),
      m_nJunk(0),
      m_nCheckStage(0),
      m_bLinkOpen(0),
      m_nIdleCount(0),
      m_nErrorCount(0),
      m_nDiscMode(0),
      m_bAudioParam(0),
      m_bAudioMode(0xFF),
      m_bDiscAudioMode(0xFF),
      m_nDiscKind(0),
      m_hSendThread(NULL),
      m_hStop(NULL),
      m_hWork(NULL),
      m_hAck(NULL),
      m_DeckState(),
      m_nSetupStage(0),
      m_nWantedTv(0),
      m_Reader() {
  // The reader thread calls the static Extract with this object as its link, so the object must
  // outlive the open port.
  m_Reader.ring = &m_Ring;
  m_Reader.extract = Extract;
  m_Reader.link = this;
  m_Reader.name = "ThreadWatchComm";
}

CGhostLoader::~CGhostLoader() {}

LRESULT CGhostLoader::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      SetGpioOutput(DECK_RESET_LINE, 0);
      m_Queue.Init();
      // The stop event is manual-reset so that it stays set for whichever wait the send thread
      // reaches next. The work event resets itself, and the acknowledge event is cleared by
      // WriteFrame before each frame.
      m_hStop = CreateEvent(NULL, TRUE, FALSE, NULL);
      m_hWork = CreateEvent(NULL, FALSE, FALSE, NULL);
      m_hAck = CreateEvent(NULL, TRUE, FALSE, NULL);
      m_hSendThread = CreateThread(NULL, 0, ThreadSendComm, this, 0, NULL);
      SetTimer(hWnd, TIMER_DECK_OPEN, 1000, NULL);
      SetTimer(hWnd, TIMER_DECK_SILENCE, 1000, NULL);
      return 0;
    case WM_DESTROY:
      // The send thread ends before the port closes, because it writes to that port. The loop
      // below relies on the deck timer ids being consecutive.
      StopSendThread();
      for (UINT id = TIMER_DECK_SETUP; id <= TIMER_DECK_TV; id++) KillTimer(hWnd, id);
      ClosePort();
      break;
    case WM_COPYDATA: return OnDeckCommand(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_KEYUP:
      OnKeyUp(wParam);
      return 0;
    // Keys act on release; the press is swallowed here so that the base class does not handle it
    // as well.
    case WM_KEYDOWN: return 0;
    case WM_TIMER:
      if (wParam >= TIMER_DECK_SETUP && wParam <= TIMER_DECK_TV) {
        OnTimer(hWnd, static_cast<UINT>(wParam));
        return 0;
      }
      break;
    case WM_ACC_STATE:
      OnAcc(wParam);
      return 0;
    case WM_DECK_RESTART_TV:
      // Starts the TV system check from its first phase. Ten ticks of 200 ms give the set-up about
      // two seconds to reach stage 3 before the check goes on without it.
      m_nTvPhase = 0;
      m_nTvCountdown = 10;
      SetTimer(hWnd, TIMER_DECK_TV, 200, NULL);
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

BOOL CGhostLoader::OpenPort() {
  BOOL ok = m_Port.Open(DECK_PORT, DECK_BAUD, &m_Reader);
  // Until this flag is set, Extract throws away what arrives and OnDeckCommand refuses commands.
  m_bLinkOpen.store(ok ? 1 : 0);
  if (!ok) RETAILMSG(1, (TEXT("Loader UART PORT CONNECT NG!!\n")));
  return ok;
}

int CGhostLoader::ClosePort() {
  // The flag falls first, so that no command is queued and no status is acted on while the port is
  // closing.
  m_bLinkOpen.store(0);
  m_Port.Close();
  return 1;
}

BYTE CGhostLoader::StateByte(DWORD offset) const {
  std::lock_guard<std::mutex> g(m_StateLock);
  // The offset counts from the start of DECK_STATE, as in kSlots. An offset past the record reads
  // as 0, the same as a status that has not come yet.
  return offset < sizeof(m_DeckState) ? reinterpret_cast<const BYTE*>(&m_DeckState)[offset] : 0;
}

LRESULT CGhostLoader::OnDeckCommand(const COPYDATASTRUCT* cds) {
  // The size must match exactly because Push copies a full parameter block. Commands above 191
  // have no parameter count and could not be framed.
  if (!cds || cds->dwData < 1 || cds->dwData > 191 || cds->cbData != sizeof(DECK_COMMAND_PARAMS) || !cds->lpData ||
      !m_bLinkOpen.load())
    return 0;
  if (!m_Queue.Push(static_cast<BYTE>(cds->dwData), static_cast<const BYTE*>(cds->lpData))) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:Loader: command queue full, command %d dropped \r\n"),
                  static_cast<int>(cds->dwData)));
    return 0;
  }
  SetEvent(m_hWork);
  return 1;
}

// Works from any thread: the command is sent as a message to the class's own window, so Push runs
// on the window's thread and the queue keeps its single producer. The call blocks until that
// thread has handled it, so never call it while holding m_StateLock, which StateByte takes.
void CGhostLoader::SendCommand(int command, int argument) {
  DECK_COMMAND_PARAMS p = {};
  BYTE* b = p.param;
  switch (command) {
    case 1:
    case 64:
    case 79:
    case 80: break;
    case 3:
      // Command 3 rewrites the whole settings block, so it starts from the bytes the deck last
      // reported and replaces only the low four bits of the first. With 0x21 stored and argument
      // 2, the deck gets 0x22 and the other five bytes unchanged.
      for (int i = 0; i < 6; i++) b[i] = StateByte(DECK_SLOT_C3 + i);
      b[0] = static_cast<BYTE>((b[0] & 0xF0) | (argument & 0x0F));
      break;
    case 65:
      // Command 65 never goes out under its own number: it becomes 68 or 74 according to the disc
      // and play states, or nothing is sent.
      if (StateByte(DECK_SLOT_CB + 1) == 1) command = 68;
      else if (g_MainFrm.m_nDeckPlayState.load() == 3) command = 74;
      else return;
      break;
    case 66:
      // Mode 1 stands for disc states 3, 5 and 9; in other modes the command is dropped without a
      // log line.
      if (m_nDiscMode.load() != 1) return;
      b[0] = 1;
      break;
    case 69:
    case 70:
    case 74:
      if (m_nDiscMode.load() != 1) return;
      break;
    case 81:
    case 82:
    case 88: b[0] = static_cast<BYTE>(argument); break;
    case 94:
      b[0] = 2;
      b[1] = static_cast<BYTE>(argument);
      break;
    case 102: b[0] = 8; break;
    case 130: {
      // The set-up stage picks the request: stage 0 sends 10, stage 1 sends 2 and stage 2 sends 3.
      // From stage 3 on nothing is sent.
      static const BYTE kByStage[3] = {10, 2, 3};
      int stage = m_nSetupStage.load();
      if (stage < 0 || stage > 2) return;
      b[0] = kByStage[stage];
      break;
    }
    default: return;
  }
  HWND w = GetSafeHwnd();
  if (!w) return;
  COPYDATASTRUCT cds = {static_cast<ULONG_PTR>(command), sizeof(p), &p};
  SendMessageW(w, WM_COPYDATA, reinterpret_cast<WPARAM>(w), reinterpret_cast<LPARAM>(&cds));
}

// --- Sending ----------------------------------------------------------------------------

int CGhostLoader::ParamCount(int command) {
  switch (command) {
    case 2: case 7: case 66: case 73: case 77: case 78: case 81: case 82: case 83: case 84: case 85: case 86:
    case 88: case 89: case 90: case 91: case 92: case 93: case 95: case 96: case 97: case 98: case 99:
    case 101: case 104: case 106: case 112: case 130: case 141:
      return 1;
    case 8: case 94: case 100: case 103: return 2;
    case 71: case 139: case 140: return 3;
    case 5: case 72: return 4;
    case 87: return 5;
    case 3: return 6;
    case 6: return 7;
    case 4: return 9;
  }
  // Commands not listed above go out without parameters. The largest count is 9, for command 4,
  // which makes a frame of 12 bytes.
  return command >= 192 || command < 0 ? -1 : 0;
}

DWORD CGhostLoader::BuildFrame(BYTE command, const BYTE* params, BYTE* frame) {
  int n = ParamCount(command);
  if (n < 0) return 0;
  // The length covers itself, the command and the parameters. Command 3 has 6 parameters, so the
  // byte is 8 and the frame takes 9 bytes with its checksum.
  frame[0] = static_cast<BYTE>(n + 2);
  frame[1] = command;
  memcpy(frame + 2, params, n);
  frame[2 + n] = NotSum(frame, 2 + n);
  return static_cast<DWORD>(n + 3);
}

DWORD WINAPI CGhostLoader::ThreadSendComm(LPVOID param) {
  static_cast<CGhostLoader*>(param)->SendLoop();
  return 0;
}

void CGhostLoader::WriteFrame(const BYTE* frame, DWORD length) {
  // The acknowledgement of this frame may come back before Write returns:
  // the flag is cleared before the frame leaves, never after.
  ResetEvent(m_hAck);
  // With the port closed the frame is lost, yet SendAndWait still goes through its waits and
  // resends.
  if (m_Port.IsOpen()) m_Port.Write(frame, length);
}

void CGhostLoader::SendAndWait(BYTE command, const BYTE* frame, DWORD length) {
  WriteFrame(frame, length);
  // Older decks, command 1 and commands from 128 up are written once with no wait for an
  // acknowledgement.
  if (g_MainFrm.m_nDeckVersion.load() < DECK_VERSION_ACKED || command == 1 || command >= 128) return;
  HANDLE waits[2] = {m_hStop, m_hAck};
  for (int resend = 0; resend < 3; resend++) {
    DWORD rc = WaitForMultipleObjects(2, waits, FALSE, 200);
    // A set stop event also ends the wait; SendLoop then notices it in its own wait at the end of
    // the round.
    if (rc != WAIT_TIMEOUT) return;  // acknowledged, or the link ends
    WriteFrame(frame, length);
  }
}

void CGhostLoader::SendLoop() {
  HANDLE waits[2] = {m_hStop, m_hWork};
  for (;;) {
    BYTE command, params[sizeof(DECK_COMMAND_PARAMS)];
    // The queue is emptied before waiting, so several pushes that set the event only once are all
    // served. A push between this Pop and the wait leaves the event set, and the wait returns at
    // once.
    if (!m_Queue.Pop(&command, params)) {
      // The stop event comes first in the array, so it wins when both are set.
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
      continue;
    }
    BYTE frame[16];
    if (command == DECK_CMD_RESET) {
      // A reset is announced by a special frame 20 ms ahead of it; the reset command itself is
      // then framed below like any other.
      const BYTE special[7] = {'e', 'n', 'e', 'n', 0, 0, params[0]};
      DWORD n = BuildFrame(DECK_CMD_SPECIAL, special, frame);
      WriteFrame(frame, n);
      if (WaitForSingleObject(m_hStop, 20) != WAIT_TIMEOUT) return;
      HWND w = GetSafeHwnd();
      // Posted, not sent: StopSendThread makes the window's thread wait for this one, and a sent
      // message would leave each waiting for the other.
      if (w) PostMessageW(w, WM_DECK_RESTART_TV, 0, 0);
    }
    DWORD n = BuildFrame(command, params, frame);
    if (n) {
      // Noted here, where each queued command passes, so that a TV system chosen by another
      // program also counts as the wanted one when the set-up compares it with the deck's.
      if (command == DECK_CMD_TV_SYSTEM) m_nWantedTv.store(params[0] & 0x0F);
      SendAndWait(command, frame, n);
    }
    // Leaves at least 10 ms between commands and serves as the loop's exit when the queue never
    // runs empty.
    if (WaitForSingleObject(m_hStop, 10) != WAIT_TIMEOUT) return;
  }
}

void CGhostLoader::StopSendThread() {
  // The thread must end before the events are closed, because it waits on them.
  if (m_hStop) SetEvent(m_hStop);
  if (m_hSendThread) {
    WaitForSingleObject(m_hSendThread, 1000);
    CloseHandle(m_hSendThread);
    m_hSendThread = NULL;
  }
  for (HANDLE* h : {&m_hStop, &m_hWork, &m_hAck}) {
    if (*h) CloseHandle(*h);
    *h = NULL;
  }
}

// --- Receiving ---------------------------------------------------------------------------

void CGhostLoader::LogFrame(int kind, const RECEIVE_RING* ring) {
  RETAILMSG(1, (TEXT("%d ## %02X, %02X, %02X, %02X : %d, %d \r\n"), kind, ring->At(0), ring->At(1), ring->At(2),
                ring->At(3), ring->read, ring->write));
}

void CGhostLoader::Extract(RECEIVE_RING* ring, void* link) {
  CGhostLoader* self = static_cast<CGhostLoader*>(link);
  if (!self->m_bLinkOpen.load()) {
    // Bytes that arrive while the link is closed are dropped, so that a later opening does not
    // start with stale ones.
    ring->Consume(ring->Waiting());
    return;
  }
  for (;;) {
    DWORD waiting = ring->Waiting();
    if (!waiting) return;
    DWORD length = ring->At(0);
    if (length < 2 || length > 144) {
      // Only bytes above 0xE0 count as junk. The sixth without a plausible length byte in between
      // raises the silence count to the fault level; bytes from 145 to 0xE0 are skipped but
      // neither count nor clear the tally.
      if (length > 0xE0 && self->m_nSilence.load() < DECK_SILENCE_FAULT) {
        if (++self->m_nJunk > 5) self->m_nSilence.store(DECK_SILENCE_FAULT);
        RETAILMSG(1, (TEXT("#### LD COM ERROR : cnt = %d \r\n"), self->m_nJunk));
      }
      self->LogFrame(1, ring);
      ring->Consume(1);
      continue;
    }
    self->m_nJunk = 0;
    if (waiting < 2) return;
    // A code that no status has is known as soon as it is there: a frame
    // it cannot begin is not waited for.
    const BYTE code = ring->At(1);
    if (code < 0xC1 || code > 0xDF) {
      self->LogFrame(2, ring);
      ring->Consume(1);
      continue;
    }
    if (waiting < length + 1) {
      // The rest is on its way, unless what follows shows otherwise: then
      // the length byte costs itself, not the statuses behind it.
      if (!CheckedStatusBehind(ring, waiting)) return;
      RETAILMSG(1, (TEXT("::CONDUCTOR:Loader: length 0x%02X without its frame dropped \r\n"), length));
      ring->Consume(1);
      continue;
    }
    // The longest frame let through has length byte 144 and takes 145 bytes, so DECK_FRAME_MAX
    // must not be smaller than that.
    BYTE frame[DECK_FRAME_MAX];
    for (DWORD i = 0; i <= length; i++) frame[i] = ring->At(i);
    ring->Consume(length + 1);
    self->OnStatus(frame, length + 1);
  }
}

void CGhostLoader::OnStatus(const BYTE* f, DWORD length) {
  // The length passed in includes the checksum, so it must be one more than the frame's own length
  // byte.
  if (length < 3 || f[0] + 1u != length) return;
  const BYTE code = f[1];
  const SLOT slot = SlotOf(code);
  if (!slot.offset) return;
  // A fixed slot takes a frame of exactly its size; another length would
  // leave part of the slot stale or run past it.
  DWORD count = slot.size ? slot.size : length - 3;
  if (slot.size && f[0] != slot.size + 2) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:Loader: status 0x%02X with length %d dropped \r\n"), code, f[0]));
    return;
  }
  // Statuses 0xC2 to 0xCA are accepted without a checksum test. CheckedStatusAt leaves out the
  // same range, so the two must change together.
  if (code < 0xC2 || code > 0xCA) {
    if (f[2 + count] != NotSum(f, 2 + count)) {
      // Each byte prints as five characters, such as "0x3F ", and the other 60 hold the heading
      // and the line end. _snwprintf returns a negative value when the text does not fit, which
      // ends the dump.
      WCHAR line[DECK_FRAME_MAX * 5 + 60];
      int n = _snwprintf(line, ARRAYSIZE(line), TEXT("######### ParsingLdData : CRC Error !! \r\n"));
      for (DWORD i = 0; i < length && n >= 0; i++) {
        const int k = _snwprintf(line + n, ARRAYSIZE(line) - n, TEXT("0x%02X "), f[i]);
        if (k < 0) break;
        n += k;
      }
      if (n >= 0) _snwprintf(line + n, ARRAYSIZE(line) - n, TEXT(" \r\n"));
      OutputDebugString(line);
      return;
    }
  }
  const BYTE* d = f + 2;
  {
    std::lock_guard<std::mutex> g(m_StateLock);
    BYTE* s = reinterpret_cast<BYTE*>(&m_DeckState);
    memcpy(s + slot.offset, d, count);
    m_DeckState.code = code;
    // The frame's L + 1 bytes less 2: one more than its data count. The
    // disc player reads the variable slot's length from it.
    m_DeckState.length = static_cast<BYTE>(f[0] - 1);
  }
  // Any accepted status shows that the deck is alive. Once the count is at the fault level it is
  // left alone, so a late frame cannot call off the reset.
  if (m_nSilence.load() < DECK_SILENCE_FAULT) m_nSilence.store(0);

  switch (code) {
    case 0xC1:
      // A 0 is the acknowledgement. It names no command, so it releases whatever SendAndWait is
      // waiting for. A 4 is an error: the sixth in a row raises the fault, and any other value
      // starts the tally again.
      if (d[0] == 0) {
        if (m_hAck) SetEvent(m_hAck);
        m_nErrorCount = 0;
      } else if (d[0] == 4) {
        if (m_nSilence.load() < DECK_SILENCE_FAULT && ++m_nErrorCount > 5) {
          m_nErrorCount = 0;
          m_nSilence.store(DECK_SILENCE_FAULT);
        }
      } else {
        m_nErrorCount = 0;
      }
      break;
    case 0xC3: {
      // Until a command 3 has gone out, the deck's own TV system is the one
      // wanted: the set-up's check must not move it to a system nobody chose.
      int unknown = 0;
      if (d[0] & 0x0F) m_nWantedTv.compare_exchange_strong(unknown, d[0] & 0x0F);
      // Only a settings status that answers the stage 2 request completes the set-up; one that
      // comes at an earlier stage is stored and relayed but does not advance it.
      if (m_nSetupStage.load() == 2) m_nSetupStage.store(3);
      break;
    }
    case 0xCA: OnVersion(d); break;
    case 0xCB:
      if (!OnDiscState(d)) return;
      break;
    case 0xCC: OnPlayState(d[0]); break;
    case 0xCD: OnDiscType(d[0]); break;
    case 0xD2: OnAudio(d); break;
  }
  Relay(code);
}

void CGhostLoader::Relay(BYTE code) {
  HWND w = Find(LOADER_WND);
  if (w) {
    DECK_STATE copy;
    {
      // The record is copied under the lock and sent after it is released, because SendMessageW
      // waits for the receiving window and would hold up StateByte meanwhile.
      std::lock_guard<std::mutex> g(m_StateLock);
      copy = m_DeckState;
    }
    COPYDATASTRUCT cds = {CD_DECK_STATE, sizeof(copy), &copy};
    SendMessageW(w, WM_COPYDATA, reinterpret_cast<WPARAM>(GetSafeHwnd()), reinterpret_cast<LPARAM>(&cds));
  }
  // Setup gets only the settings statuses 0xC3 to 0xC6, each in a smaller packet. The longest of
  // these slots is 9 bytes, which p.data must be able to hold.
  if (code >= 0xC3 && code <= 0xC6 && (w = Find(SETUP_WND))) {
    DECK_SETTINGS_PACKET p = {};
    p.code = code;
    SLOT slot = SlotOf(code);
    {
      std::lock_guard<std::mutex> g(m_StateLock);
      memcpy(p.data, reinterpret_cast<const BYTE*>(&m_DeckState) + slot.offset, slot.size);
    }
    COPYDATASTRUCT cds = {CD_DECK_STATE, sizeof(p), &p};
    SendMessageW(w, WM_COPYDATA, reinterpret_cast<WPARAM>(GetSafeHwnd()), reinterpret_cast<LPARAM>(&cds));
  }
}

void CGhostLoader::OnVersion(const BYTE* d) {
  CMainFrm& main = g_MainFrm;
  main.SetDeckVersion(d);
  m_nSetupStage.store(1);
  // This compares characters, not the number, so a letter passes as well as the digits 6 to 9.
  if (d[1] > '5') SendCommand(DECK_CMD_SETTING_94, 16);
  auto digit = [](BYTE b, int otherwise) { return b >= '0' && b <= '9' ? b - '0' : otherwise; };
  // The characters 5, 7 and 2 give 572. A first character that is not a digit counts as 3, and the
  // later ones count as 0.
  int number = digit(d[1], 3) * 100 + digit(d[2], 0) * 10 + digit(d[3], 0);
  main.m_nDeckVersion.store(number);
  HWND w = Find(LOADER_WND);
  if (w) SendMessageW(w, WM_SOURCE_PARAM, number, 0);
}

BOOL CGhostLoader::OnDiscState(const BYTE* d) {
  CMainFrm& main = g_MainFrm;
  const int before = m_nDiscMode.load();
  int mode;
  switch (d[0]) {
    case 3: case 5: case 9: mode = 1; break;
    case 4: mode = 3; break;
    case 6: case 7: mode = 0; break;
    case 8: mode = 2; break;
    default: return FALSE;  // stored, not relayed
  }
  // The old mode was read before this store because the change from 1 to 3 is tested further down.
  m_nDiscMode.store(mode);
  if (main.m_nDeckVersion.load() >= DECK_VERSION_ACKED) {
    // From such a deck, ten state 6 reports in a row count as a fault: the micom is sent 0xFF
    // twice and the icon handling is skipped. Any other known state restarts the count.
    if (d[0] == 6) m_nIdleCount++;
    else m_nIdleCount = 0;
    if (m_nIdleCount >= 10) {
      m_nIdleCount = 0;
      m_nSilence.store(DECK_SILENCE_FAULT);
      g_GhostAVCom.SendDeckState(0xFF, 0xFF);
      return TRUE;
    }
  }
  g_GhostAVCom.SendDeckState(d[0], d[1]);
  // Bit 0 of the mode, set in modes 1 and 3, says whether a disc is shown as present. Icons are
  // redrawn only when that changes, and the resume file is deleted when the disc goes.
  if (!main.m_bDiscState.load() && (mode & 1)) {
    main.m_bDiscState.store(1);
    SetStatusdraw_DISC(1);
    main.RedrawStatusIcons(NULL);
  } else if (main.m_bDiscState.load() && !(mode & 1)) {
    main.m_bDiscState.store(0);
    SetStatusdraw_DISC(0);
    main.RedrawStatusIcons(NULL);
    DeleteFile(LOADER_RESUME_FILE);
  }
  // Runs once, on the step from mode 1 to mode 3, when the player window is not open and the rear
  // zone is not on source 6. Setup is closed first if it is running, then the main window gets the
  // deck's button event.
  if (before == 1 && mode == 3 && !Find(LOADER_WND) &&
      !(Load(main.m_MainSetting.rearZoneOn) && Load(main.m_MainSetting.rearSource) == 6)) {
    HWND setup = Find(SETUP_WND);
    if (main.m_bRunning[SRC_SETUP].load() && setup) SendMessageW(setup, WM_CLOSE, 0, 0);
    HWND w = main.GetSafeHwnd();
    if (w) SendMessageW(w, WM_BUTTON_EVENT, 0x30002, BUTTON_FROM_DECK);
  }
  return TRUE;
}

// Folds the deck's codes into fewer states: 2 and 3 both become 3, the state OnKeyUp and OnAcc
// treat as playing. An unlisted code keeps the previous state.
void CGhostLoader::OnPlayState(BYTE p) {
  int state;
  switch (p) {
    case 0: case 1: case 11: case 12: case 13: state = 1; break;
    case 2: case 3: state = 3; break;
    case 4: case 5: case 6: case 7: state = p; break;
    case 8: case 9: state = 2; break;
    case 10: state = 0; break;
    default: return;
  }
  g_MainFrm.m_nDeckPlayState.store(state);
}

void CGhostLoader::OnDiscType(BYTE t) {
  int kind = 0;
  if (t == 9 || (t >= 0x80 && t <= 0x84)) kind = 2;
  else if (t == 1 || t == 2) kind = 1;
  else if (t == 3 || t == 4 || t == 0x13 || t == 0x31 || t == 0x32) kind = 4;
  else if (t == 5 || t == 6) kind = 3;
  else if (t == 7 || t == 8) kind = 5;
  else if (t == 0x30) kind = 6;
  // Setup hears of the kind only when it changes, so a repeated type status sends it nothing.
  if (kind != m_nDiscKind.load()) {
    HWND w = Find(SETUP_WND);
    if (w) SendMessageW(w, WM_SETUP_VIDEO_STATE, kind, 0);
    m_nDiscKind.store(kind);
  }
  BYTE mode = 0;
  if ((t >= 3 && t <= 9) || t == 0x13 || (t >= 0x30 && t <= 0x32) || (t >= 0x80 && t <= 0x84)) mode = 0x10;
  else if (t == 1 || t == 2) mode = 0x20;
  m_bDiscAudioMode.store(mode);
  // Mode 0x20 is held back while the audio parameter is 0 and is applied later by OnAudio. After a
  // reset m_bAudioMode is 0xFF, which equals none of these modes, so the next type counts as new.
  if (mode != m_bAudioMode.load() && !(mode == 0x20 && m_bAudioParam.load() == 0)) {
    m_bAudioMode.store(mode);
    g_MainFrm.SetMultiZoneMode(mode, m_bAudioParam.load());
  }
}

void CGhostLoader::OnAudio(const BYTE* d) {
  if (g_MainFrm.m_nDeckVersion.load() >= DECK_VERSION_ACKED && m_nDiscKind.load() == 1 && d[2] == 3)
    SendCommand(DECK_CMD_AUDIO_88, 0);
  // A DVD's mode that waited for the parameter comes with it: the deck tells
  // the disc's type once, before its audio, and the disc would stay muted
  // until it was asked for its type again.
  const BYTE mode = m_bDiscAudioMode.load() == 0x20 ? 0x20 : m_bAudioMode.load();
  // In mode 0x20 a value of 10 gives 5 and a value of 9 gives 2; 0xFF gives 0 in any mode. A
  // change to 0 is stored but does not call SetMultiZoneMode.
  BYTE param = d[3] == 0xFF ? 0 : (mode == 0x20 && d[3] > 9) ? 5 : 2;
  if (param != m_bAudioParam.load()) {
    m_bAudioParam.store(param);
    if (param) {
      m_bAudioMode.store(mode);
      g_MainFrm.SetMultiZoneMode(mode, param);
    }
  }
}

// --- Timers, keys, ACC ---------------------------------------------------------------------

void CGhostLoader::ResetState() {
  m_nCheckStage = 0;
  m_nDiscMode.store(0);
  m_bAudioParam.store(0);
  m_bAudioMode.store(0xFF);
  m_bDiscAudioMode.store(0xFF);
  // Setup shows what it was told last: it learns that the kind is unknown
  // again, or a disc gone during the reset would keep its picture there.
  if (m_nDiscKind.exchange(0) != 0) {
    HWND w = Find(SETUP_WND);
    if (w) SendMessageW(w, WM_SETUP_VIDEO_STATE, 0, 0);
  }
  m_nSetupStage.store(0);
  m_nIdleCount = 0;
  m_nErrorCount = 0;
}

void CGhostLoader::OnTimer(HWND hWnd, UINT id) {
  // Zero until the deck has sent its first 0xCB status; the check and set-up timers do nothing
  // until then.
  const BYTE discState = StateByte(DECK_SLOT_CB);
  switch (id) {
    case TIMER_DECK_OPEN:
      // Tried again every second until the port opens; only then does the check timer start.
      if (OpenPort()) {
        SetTimer(hWnd, TIMER_DECK_CHECK, 3000, NULL);
        KillTimer(hWnd, TIMER_DECK_OPEN);
      }
      break;
    case TIMER_DECK_SILENCE: {
      int n = m_nSilence.load() + 1;
      m_nSilence.store(n);
      // At the twentieth silent second the reset line goes up and the port closes. The next tick
      // lowers the line and starts opening again, so the pulse lasts about a second. If the second
      // byte of status 0xCC is 11, the count starts over and there is no reset.
      if (n == 20) {
        if (StateByte(DECK_SLOT_CC + 1) == 11) {
          m_nSilence.store(0);
        } else {
          SetGpioOutput(DECK_RESET_LINE, 1);
          ClosePort();
        }
      } else if (n >= 21) {
        SetGpioOutput(DECK_RESET_LINE, 0);
        SetTimer(hWnd, TIMER_DECK_OPEN, 1000, NULL);
        m_nSilence.store(0);
        ResetState();
      }
      break;
    }
    case TIMER_DECK_CHECK:
      if (!discState) break;
      // The first useful tick starts the set-up timer. By the next, 3 seconds later, a version
      // status must have brought the stage to 1 or more; if not, the port is reopened and the
      // check begins again.
      if (m_nCheckStage == 1 && m_nSetupStage.load() >= 1) {
        m_nCheckStage = 2;
        KillTimer(hWnd, TIMER_DECK_CHECK);
      } else if (m_nCheckStage == 0) {
        m_nCheckStage = 1;
        SetTimer(hWnd, TIMER_DECK_SETUP, 300, NULL);
      } else if (m_nCheckStage == 1) {
        RETAILMSG(1, (TEXT(" CONDUCTOR : LD COM Emergency !!! \r\n")));
        m_nCheckStage = 0;
        ClosePort();
        Sleep(20);
        OpenPort();
      }
      break;
    case TIMER_DECK_SETUP:
      if (!discState) break;
      // Until stage 3 the request is repeated every 300 ms. At stage 3 the TV system is corrected
      // once if it differs from the wanted one, and the timer stops.
      if (m_nSetupStage.load() == 3) {
        if ((StateByte(DECK_SLOT_C3) & 0x0F) != m_nWantedTv.load()) SendCommand(DECK_CMD_TV_SYSTEM, m_nWantedTv.load());
        KillTimer(hWnd, TIMER_DECK_SETUP);
      } else {
        SendCommand(DECK_CMD_SETUP, 0);
      }
      break;
    case TIMER_DECK_TV: {
      if (m_nTvCountdown > 0) m_nTvCountdown--;
      if (m_nTvPhase == 0) {
        // Waits for the set-up to finish, or for ten ticks to pass, then returns to stage 2 so
        // that the settings are asked for afresh.
        if (m_nTvCountdown > 0 && m_nSetupStage.load() < 3) break;
        m_nSetupStage.store(2);
        SendCommand(DECK_CMD_SETUP, 0);
        m_nTvPhase = 1;
        m_nTvCountdown = 10;
      } else if (m_nTvPhase == 1) {
        if (m_nTvCountdown > 0 && StateByte(DECK_SLOT_C3) == 0) {
          m_nSetupStage.store(2);
          SendCommand(DECK_CMD_SETUP, 0);
          break;
        }
        const int region = g_MainFrm.m_nRegion;
        // A region outside the table counts as format 0. Formats 3 to 6 want TV system 2 and the
        // others 1.
        const DWORD format = region >= 0 && region < LCID_COUNT ? LCID_CVBS_FORMAT[region] : 0;
        const int wanted = format >= 3 && format <= 6 ? 2 : 1;
        // After a correction the check goes back to phase 0 and reads the settings again; it moves
        // on to stop the timer only when the deck reports the wanted system.
        if ((StateByte(DECK_SLOT_C3) & 0x0F) != wanted) {
          SendCommand(DECK_CMD_TV_SYSTEM, wanted);
          m_nTvPhase = 0;
          m_nTvCountdown = 10;
        } else {
          m_nTvPhase = 2;
        }
      } else {
        m_nTvPhase = 0;
        m_nTvCountdown = 0;
        KillTimer(hWnd, TIMER_DECK_TV);
      }
      break;
    }
  }
}

void CGhostLoader::PlayCommand() {
  SendCommand(m_nDiscKind.load() == 6 ? DECK_CMD_PLAY_69 : DECK_CMD_PLAY, 0);
}

void CGhostLoader::OnKeyUp(WPARAM key) {
  switch (key) {
    // Command 81 takes 1 to 4 for up, down, left and right, 5 for enter and 6 for escape.
    case VK_RETURN: SendCommand(81, 5); break;
    case VK_ESCAPE: SendCommand(81, 6); break;
    case VK_LEFT: SendCommand(81, 3); break;
    case VK_UP: SendCommand(81, 1); break;
    case VK_RIGHT: SendCommand(81, 4); break;
    case VK_DOWN: SendCommand(81, 2); break;
    case VK_MEDIA_NEXT_TRACK: SendCommand(DECK_CMD_NEXT, 0); break;
    case VK_MEDIA_PREV_TRACK: SendCommand(DECK_CMD_PREV, 0); break;
    case VK_MEDIA_STOP: SendCommand(DECK_CMD_STOP, 0); break;
    case VK_MEDIA_PLAY_PAUSE:
      if (g_MainFrm.m_nDeckPlayState.load() == 3) SendCommand(DECK_CMD_PAUSE, 0);
      else PlayCommand();
      break;
    default:
      if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
        SendCommand(DECK_CMD_NUMBER, static_cast<int>(key - VK_NUMPAD0));
        break;
      }
      // A key with no meaning here leaves without a beep. The known ones beep even if SendCommand
      // drops the command.
      return;
  }
  RequestKeyBeep(0);
}

// A non-zero argument means the accessory supply went off. m_bAccPaused records that the pause
// came from here, so a disc the user had already paused does not start by itself when the supply
// returns.
void CGhostLoader::OnAcc(WPARAM off) {
  const int play = g_MainFrm.m_nDeckPlayState.load();
  if (off) {
    if (play == 3) {
      SendCommand(DECK_CMD_PAUSE, 0);
      m_bAccPaused.store(1);
    } else if (play >= 4 && play <= 7) {
      // From play states 4 to 7 the deck is first put back to normal play and paused 50 ms later,
      // so that the PlayCommand at the supply's return resumes from a plain pause.
      PlayCommand();
      Sleep(50);
      SendCommand(DECK_CMD_PAUSE, 0);
      m_bAccPaused.store(1);
    } else {
      m_bAccPaused.store(0);
    }
  } else if (m_bAccPaused.load()) {
    PlayCommand();
    m_bAccPaused.store(0);
  }
}
