/*
 * Keeps a link to an attached iPod running with four threads and a window that handles timers and
 * requests. The reader polls the device, cuts frames out of the bytes and hands them to the
 * handlers under m_Lock; the writer empties the send queue; the attach thread follows the driver's
 * install and removal events. A timer steps the start-up sequence from opening the device to
 * regular polling. Handlers only queue messages for other windows, and Flush delivers them once
 * m_Lock is released. Where locks nest, m_Lock is taken first and the send, device or session lock
 * inside it.
 */
#include "GhostIpod.h"

#include <stdio.h>
#include <string.h>

#include "BackstageDef.h"
#include "ThreadEndWait.h"
#include "gpio.h"
#include "keybeep.h"
#include "kvo_messages.h"
#include "sysapi.h"

#define IPOD_LOG(...) RETAILMSG(1, (__VA_ARGS__))

namespace {

// Upper limit in bytes, not frames, of what may wait in the send queue; Send drops a frame that
// would pass it.
constexpr DWORD kSendLimit = 65536;

}  // namespace

CGhostIpod::CGhostIpod() : m_Receive(std::make_unique<CIpodReceiveBuffer>()), m_Scratch(65536) {
  memset(&m_Status, 0, sizeof(m_Status));
}

CGhostIpod::~CGhostIpod() { StopLink(); }

IPOD_STATUS CGhostIpod::Status() const {
  std::lock_guard<std::recursive_mutex> g(m_Lock);
  return m_Status;
}
BOOL CGhostIpod::IsConnected() const {
  std::lock_guard<std::recursive_mutex> g(m_Lock);
  return (m_Status.flags & IPOD_FLAG_CONNECTED) != 0;
}
BYTE CGhostIpod::PlayState() const {
  std::lock_guard<std::recursive_mutex> g(m_Lock);
  return m_Status.playState;
}
BOOL CGhostIpod::HasTitle() const {
  std::lock_guard<std::recursive_mutex> g(m_Lock);
  return m_Status.title[0] != 0;
}
// The model number is the upper half of modelId: 0x00150000 gives 0x15, the form OnGeneral
// compares with.
WORD CGhostIpod::ModelNumber() const {
  std::lock_guard<std::recursive_mutex> g(m_Lock);
  return static_cast<WORD>(m_Status.modelId >> 16);
}
BYTE CGhostIpod::InitState() const {
  std::lock_guard<std::recursive_mutex> g(m_Lock);
  return m_byInitState;
}

// PlayControl needs m_Lock, and Flush must run without it, hence the inner block.
void CGhostIpod::SendPlayControlToggle() {
  {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    PlayControl(1);
  }
  Flush();
}

// --- start and stop --------------------------------------------------------------

void CGhostIpod::StartLink() {
  // A second start while the link runs does nothing. After a stop, each start builds a new session
  // with its own events.
  if (m_bRun.load()) return;
  m_bDeviceOpen = FALSE;
  m_bRun = TRUE;
  m_dwEdition = GetBuyerCode(1);
  m_dwRegion = GetLCIDNumber();
  {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    Reset();
  }
  auto session = std::make_shared<LinkSession>();
  session->ipod = this;
  // Write and list events reset themselves, so one signal wakes their thread once. The stop event
  // is manual-reset: it stays set, so that every thread waiting on it sees it, whenever it gets
  // there.
  session->writeEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  session->listEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  session->stopEvent = CreateEvent(NULL, TRUE, FALSE, NULL);
  session->attachedEvent = CreateEvent(NULL, TRUE, FALSE, NULL);
  session->install = CreateEvent(NULL, FALSE, FALSE, IPOD_INSTALL_EVENT);
  session->removal = CreateEvent(NULL, FALSE, FALSE, IPOD_REMOVAL_EVENT);
  // The driver keeps the events: a removal signalled while the link was
  // stopped must not undo the attach that the power brings now.
  if (session->install) ResetEvent(session->install);
  if (session->removal) ResetEvent(session->removal);
  {
    std::lock_guard<std::mutex> g(m_SessionLock);
    m_Session = session;
  }
  // Detached before the power and the attach waiter: an attach the power
  // brings at once must not be undone here afterwards.
  SetAttached(*session, FALSE);
  SetGpioOutput(LINE_IPOD_POWER, 1);
  // Each thread gets its own heap-allocated shared_ptr to the session, which RunLinkThread deletes
  // when the loop returns. If CreateThread fails, nobody else will free it, so it is deleted here,
  // and StopLink ends the threads already started.
  struct {
    HANDLE* handle;
    LPTHREAD_START_ROUTINE proc;
  } const threads[] = {
      {&m_hReader, ReaderThread}, {&m_hWriter, WriterThread}, {&m_hList, ListThread}, {&m_hAttach, AttachThread}};
  for (const auto& t : threads) {
    auto* hold = new std::shared_ptr<LinkSession>(session);
    *t.handle = CreateThread(NULL, 0, t.proc, hold, 0, NULL);
    if (!*t.handle) {
      delete hold;
      StopLink();
      return;
    }
  }
  // The power is on again, so a USB iPod that is missing from now on counts as detached, not as
  // switched off by us.
  m_bUsbPowerCut = FALSE;
  Flush();
}

// Must be called without m_Lock: the reader takes that lock for each frame, and waiting here with
// it held would keep the reader from ending. A repeated call finds no session and no thread
// handles, and so waits for nothing.
void CGhostIpod::StopLink() {
  if (m_bDeviceOpen.load()) {
    m_bDeviceOpen = FALSE;
    CloseDevice();
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Disconnected!! \r\n"));
  }
  // The exchange makes sure that only a stop of a running link switches the power off.
  const BOOL wasRunning = m_bRun.exchange(FALSE);
  if (wasRunning) SetGpioOutput(LINE_IPOD_POWER, 0);
  std::shared_ptr<LinkSession> session;
  {
    std::lock_guard<std::mutex> g(m_SessionLock);
    session = std::move(m_Session);
  }
  // The threads see their run flag cleared and the stop event set, and end.
  if (session) {
    // The run flag goes down before the events are set, so a woken thread finds it cleared. The
    // writer sleeps on its own event without a timeout and would not notice the stop event alone.
    session->run = FALSE;
    for (HANDLE e : {session->stopEvent, session->writeEvent, session->listEvent})
      if (e) SetEvent(e);
  }
  // Five seconds in all: a thread held elsewhere (a front end that does not
  // answer) must not stop this window's thread, and so every timer of
  // backstage, for good.
  const DWORD start = GetTickCount();
  for (HANDLE* h : {&m_hReader, &m_hWriter, &m_hList, &m_hAttach}) {
    if (!*h) continue;
    if (!WaitForThreadEnd(*h, start, kThreadEndWaitMs))
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Link thread did not end in %u ms \r\n"), kThreadEndWaitMs);
    // Closing the handle does not end the thread. One that outlasted the wait goes on with its own
    // session until it sees the cleared run flag.
    CloseHandle(*h);
    *h = NULL;
  }
  // Cleared only after the waits, because the attach thread can still set it while it runs.
  m_bAttached = FALSE;
  // The events close with the last holder of the session.
  CloseDevice();
  KillTimers();
}

// Runs when the last holder lets go, be it the window or a late thread, so no thread waits on a
// handle already closed.
CGhostIpod::LinkSession::~LinkSession() {
  for (HANDLE e : {writeEvent, listEvent, stopEvent, install, removal, attachedEvent})
    if (e) CloseHandle(e);
}

// Returns a counted copy: the events stay open for the caller even if StopLink drops the session
// at the same moment.
std::shared_ptr<CGhostIpod::LinkSession> CGhostIpod::RunningSession() const {
  std::lock_guard<std::mutex> g(m_SessionLock);
  return m_Session;
}

void CGhostIpod::WakeList() {
  std::shared_ptr<LinkSession> s = RunningSession();
  if (s && s->listEvent) SetEvent(s->listEvent);
}

void CGhostIpod::KillTimers() {
  if (!GetSafeHwnd()) return;
  // Covers the ids 800 to 805, including 802, which has no timer here; KillTimer on an id that is
  // not set merely fails.
  for (UINT_PTR t = TIMER_IPOD_INIT; t <= TIMER_IPOD_SHUFFLE; t++) KillTimer(GetSafeHwnd(), t);
}

// Back to "NOT CONNECTED": the start, every attach, and the failures.
void CGhostIpod::Reset() {
  // The caller holds m_Lock and calls Flush afterwards. State 0 makes the next timer tick start
  // again with opening the device; a device that is still open is kept and only identified anew.
  m_byInitState = 0;
  m_byConnStep = 0;
  memset(&m_Status, 0, sizeof(m_Status));
  m_Status.shuffle = m_Status.repeat = 0xFF;
  m_Status.notifyTrack = m_Status.notifyType5 = 0xFFFFFFFF;
  SetStatusText(TEXT("NOT CONNECTED"));
  // 0xFFFF means that no list request is pending; OnCopyData accepts a new one only then.
  m_wListRequest = m_wListIndex = 0xFFFF;
  m_byListStep = 0;
  m_dwChecksumErrors = 0;
  m_byRecovery = 0;
  {
    // Frames of the old connection must not reach a newly attached iPod. The byte count is cleared
    // with the queue, or Send would count frames that are gone.
    std::lock_guard<std::mutex> g(m_SendLock);
    m_SendQueue.clear();
    m_dwQueued = 0;
  }
  m_bBusy = FALSE;
  m_byNoFrameLimit = 2;
  m_byLastState = 0xFF;
  m_dwLastLength = 0;
  m_bTrackChange = FALSE;
  m_byArtInFlight = 0;
  m_Ack = {0, 0xFF, 0};
  // The flags are zero after the memset above, so this tells the conductor that nothing is
  // connected. The status record itself is not queued here; callers that want the front end to
  // know add QueueStatus.
  QueueConductor(Outgoing::CONDUCTOR_POST, m_Status.flags);
  // Setting the same timer id again also replaces the 200 ms period of the later start-up states.
  if (GetSafeHwnd()) SetTimer(GetSafeHwnd(), TIMER_IPOD_INIT, 1000, NULL);
}

void CGhostIpod::SetStatusText(LPCWSTR text) {
  // Clearing first and copying at most 259 characters leaves the text terminated, and no rest of a
  // longer old text behind it.
  memset(m_Status.statusText, 0, sizeof(m_Status.statusText));
  for (int i = 0; i < 259 && text[i]; i++) m_Status.statusText[i] = text[i];
}

// Called from the start-up timer, which tries again on the next tick if the device could not be
// opened.
void CGhostIpod::OpenDevice() {
  if (!m_bAttached.load()) return;
  HANDLE h = CreateFile(POD_DEVICE, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    m_bDeviceOpen = FALSE;
    return;
  }
  DWORD timer = 50, returned = 0;
  if (!DeviceIoControl(h, IOCTL_POD_SET_IAP_TIMER, &timer, sizeof(timer), NULL, 0, &returned, NULL))
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Set IAP Timer FAILED!! \r\n"));
  {
    // The handle is published only now, after the timer setting, so the reader and writer cannot
    // use it earlier. A handle left from before is closed under the same lock, when no thread is
    // inside a call on it.
    std::lock_guard<std::mutex> g(m_DeviceLock);
    if (m_hDevice != INVALID_HANDLE_VALUE) CloseHandle(m_hDevice);
    m_hDevice = h;
  }
  m_bDeviceOpen = TRUE;
  IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Device is Ready!! \r\n"));
}

void CGhostIpod::CloseDevice() {
  std::lock_guard<std::mutex> g(m_DeviceLock);
  if (m_hDevice != INVALID_HANDLE_VALUE) CloseHandle(m_hDevice);
  m_hDevice = INVALID_HANDLE_VALUE;
}

// --- threads -------------------------------------------------------------------------

namespace {

// The thread's hold on its link session ends with the thread.
template <class Session, class Loop>
DWORD RunLinkThread(LPVOID p, Loop loop) {
  // The unique_ptr frees the hold on return from the loop. The session has only a plain pointer to
  // the window object, which must therefore outlive the thread.
  std::unique_ptr<std::shared_ptr<Session>> hold(static_cast<std::shared_ptr<Session>*>(p));
  ((*hold)->ipod->*loop)(**hold);
  return 0;
}

}  // namespace

DWORD WINAPI CGhostIpod::ReaderThread(LPVOID p) { return RunLinkThread<LinkSession>(p, &CGhostIpod::ReaderLoop); }
DWORD WINAPI CGhostIpod::WriterThread(LPVOID p) { return RunLinkThread<LinkSession>(p, &CGhostIpod::WriterLoop); }
DWORD WINAPI CGhostIpod::ListThread(LPVOID p) { return RunLinkThread<LinkSession>(p, &CGhostIpod::ListLoop); }
DWORD WINAPI CGhostIpod::AttachThread(LPVOID p) { return RunLinkThread<LinkSession>(p, &CGhostIpod::AttachLoop); }

// One pass reads what the driver has, then takes at most one frame. Further frames stay in the
// buffer for the next passes, which call Next even when nothing new was read.
void CGhostIpod::ReaderLoop(LinkSession& s) {
  while (s.run.load()) {
    BOOL polled = FALSE;
    DWORD n = 0;
    if (m_bAttached.load()) {
      std::lock_guard<std::mutex> g(m_DeviceLock);
      if (m_hDevice != INVALID_HANDLE_VALUE) {
        polled = TRUE;
        // Only what the receive buffer has room for: the driver keeps the rest.
        DWORD room = CReceiveBuffer::kSize - m_Receive->Pending();
        // A read is limited by both the free room and the scratch buffer. With no room the device
        // is not asked at all, and n stays 0.
        if (room > m_Scratch.size()) room = static_cast<DWORD>(m_Scratch.size());
        if (!room || !DeviceIoControl(m_hDevice, IOCTL_POD_READ, NULL, 0, m_Scratch.data(), room, &n, NULL)) n = 0;
      }
    }
    if (!polled && !m_bAttached.load()) {
      // Nothing to read until an iPod is attached (or the link stops).
      HANDLE wake[2] = {s.stopEvent, s.attachedEvent};
      // The stop event comes first in the array, so it wins if both are set.
      if (WaitForMultipleObjects(2, wake, FALSE, INFINITE) == WAIT_OBJECT_0) break;
      continue;
    }
    // This wait also paces the loop: 1 ms between reads, 100 ms while an iPod is attached but the
    // device is not open yet.
    if (WaitForSingleObject(s.stopEvent, polled ? 1 : 100) == WAIT_OBJECT_0) break;
    if (!polled) continue;
    // InitModule only raises the flag, since the receive buffer belongs to this thread. The reset
    // comes before Append, so the bytes just read are kept.
    if (m_bClearReceive.exchange(FALSE)) m_Receive->Reset();
    if (n > 0) m_Receive->Append(m_Scratch.data(), n);
    IPOD_FRAME frame;
    IpodExtract r = m_Receive->Next(&frame);
    if (r == IPOD_NEED_MORE) continue;
    {
      std::lock_guard<std::recursive_mutex> g(m_Lock);
      if (r == IPOD_FRAME_OK) {
        OnFrame(frame);
      } else if (r == IPOD_BAD_SUM || r == IPOD_BAD_SUM_LONG) {
        // What was buffered went with it, an artwork packet perhaps.
        m_bBusy = FALSE;
        // The fifth bad sum starts the recovery, and only if none is under way. Long bad frames
        // clear the busy flag but are not counted. Good frames do not lower the count; Reset and a
        // completed connection clear it.
        if (r == IPOD_BAD_SUM && ++m_dwChecksumErrors > 4 && m_byRecovery == 0) {
          m_byRecovery = 1;
          SetTimer(GetSafeHwnd(), TIMER_IPOD_RECOVERY, 100, NULL);
        }
      }
    }
    Flush();
  }
}

// Sends the queue in order, one frame at a time. A frame leaves the queue only after a successful
// write, so after a failure it stays at the front until the write event is next set.
void CGhostIpod::WriterLoop(LinkSession& s) {
  while (s.run.load()) {
    WaitForSingleObject(s.writeEvent, INFINITE);
    if (!s.run.load()) break;
    while (m_bAttached.load() && s.run.load()) {
      std::vector<BYTE> frame;
      {
        std::lock_guard<std::mutex> g(m_SendLock);
        if (m_SendQueue.empty()) break;
        frame = m_SendQueue.front();
      }
      BOOL ok;
      {
        std::lock_guard<std::mutex> g(m_DeviceLock);
        if (m_hDevice == INVALID_HANDLE_VALUE) break;
        DWORD returned = 0;
        ok = DeviceIoControl(m_hDevice, IOCTL_POD_WRITE, frame.data(), static_cast<DWORD>(frame.size()), NULL, 0,
                             &returned, NULL);
      }
      if (!ok) {
        std::lock_guard<std::mutex> g(m_SendLock);
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Send Fail!! (Wr)0x%x (Rd)0x%x \n"), m_dwQueued, 0u);
        break;
      }
      {
        std::lock_guard<std::mutex> g(m_SendLock);
        // Reset may have emptied the queue while the write ran without the send lock.
        if (!m_SendQueue.empty()) {
          m_dwQueued -= static_cast<DWORD>(m_SendQueue.front().size());
          m_SendQueue.pop_front();
        }
      }
      if (WaitForSingleObject(s.stopEvent, 10) == WAIT_OBJECT_0) return;
    }
  }
}

void CGhostIpod::SetAttached(LinkSession& s, BOOL attached) {
  // The flag changes before the event is set, so a reader woken by it finds the flag already true
  // and does not go back to sleep.
  m_bAttached = attached;
  if (s.attachedEvent) attached ? SetEvent(s.attachedEvent) : ResetEvent(s.attachedEvent);
}

void CGhostIpod::AttachLoop(LinkSession& s) {
  HANDLE events[3] = {s.install, s.removal, s.stopEvent};
  while (s.run.load()) {
    DWORD w = WaitForMultipleObjects(3, events, FALSE, INFINITE);
    if (w == WAIT_OBJECT_0 + 1) {
      // Only the transport is taken down here. InitModule notices the missing iPod on a later
      // tick, resets the state and tells the front end.
      CloseDevice();
      SetAttached(s, FALSE);
      m_bDeviceOpen = FALSE;
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Device is Removed!! \r\n"));
    } else if (w == WAIT_OBJECT_0) {
      {
        // Reset comes before the attached flag: OpenDevice refuses while the flag is false, so no
        // timer tick can begin the start-up on the old state.
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        Reset();
      }
      SetAttached(s, TRUE);
      Flush();
    } else {
      // Reached on the stop event, and also if the wait itself fails, which would otherwise make
      // this loop spin.
      break;
    }
  }
}

// Frames are built whole here and queued under the lock: three threads send.
void CGhostIpod::Send(BYTE lingo, WORD command, const std::vector<BYTE>& data) {
  std::vector<BYTE> f = BuildIpodFrame(lingo, command, data);
  {
    std::lock_guard<std::mutex> g(m_SendLock);
    // A frame is queued whole or not at all: with 65530 bytes waiting, one of 10 bytes is dropped,
    // one of 6 still fits.
    if (m_dwQueued + f.size() > kSendLimit) {
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Send buffer full, 0x%x dropped \r\n"), command);
      return;
    }
    m_dwQueued += static_cast<DWORD>(f.size());
    m_SendQueue.push_back(std::move(f));
  }
  std::shared_ptr<LinkSession> s = RunningSession();
  // Signalled after the frame is queued, so the woken writer finds it.
  if (s && s->writeEvent) SetEvent(s->writeEvent);
}

// There is one slot, so a new wait replaces the previous one. The result 0xFF stands for no answer
// yet. Calling this after Send loses no answer, because m_Lock is held and the reader needs it to
// deliver one.
void CGhostIpod::AwaitAck(WORD command) {
  m_Ack.command = command;
  m_Ack.result = 0xFF;
  m_Ack.waiting = 1;
}

// --- to other windows ----------------------------------------------------------------

void CGhostIpod::QueueStatus(DWORD code) {
  // Copies the record as it is now; later changes to m_Status do not alter a message already
  // queued.
  m_Out.push_back({Outgoing::COPYDATA, code, 0, std::make_shared<IPOD_STATUS>(m_Status)});
}

void CGhostIpod::QueueConductor(UINT kind, LPARAM value) {
  m_Out.push_back({static_cast<Outgoing::Kind>(kind), 0, value, nullptr});
}

// Must be called without m_Lock. The mutex is recursive, so with an outer hold the inner release
// would not free it, and SendMessage would run with the state locked. Each message is taken out
// under the lock and sent outside it.
void CGhostIpod::Flush() {
  for (;;) {
    Outgoing o;
    {
      std::lock_guard<std::recursive_mutex> g(m_Lock);
      if (m_Out.empty()) return;
      o = m_Out.front();
      m_Out.erase(m_Out.begin());
    }
    if (o.kind == Outgoing::COPYDATA) {
      HWND front = FindWindow(NULL, TEXT("KVO_Ipod"));
      // Without a front end window the record is dropped and the next message is tried.
      if (!front) continue;
      COPYDATASTRUCT cds = {o.code, sizeof(IPOD_STATUS), o.status.get()};
      SendMessage(front, WM_COPYDATA, reinterpret_cast<WPARAM>(GetSafeHwnd()), reinterpret_cast<LPARAM>(&cds));
    } else if (o.kind == Outgoing::CONDUCTOR_POST) {
      HWND conductor = FindWindow(CONDUCTOR_WND, NULL);
      if (conductor) PostMessage(conductor, WM_IPOD_STATE, static_cast<WPARAM>(o.value), 0);
    } else {
      HWND conductor = FindWindow(NULL, CONDUCTOR_WND);
      if (conductor) SendMessage(conductor, WM_AUDIO_INPUT_SET, 3, o.value);
    }
  }
}

// --- received frames -----------------------------------------------------------------

void CGhostIpod::OnFrame(const IPOD_FRAME& f) {
  // Any frame with a correct sum ends the silence that InitModule counts, even one too short to be
  // handled.
  m_dwNoFrameTicks = 0;
  // The length covers the lingo and command bytes: General has a one-byte command, Extended a
  // two-byte one, hence at least 2 and 3.
  if (f.length < 2) return;
  if (f.payload[0] == IPOD_LINGO_GENERAL) {
    OnGeneral(f);
  } else if (f.payload[0] == IPOD_LINGO_EXTENDED && f.length >= 3) {
    OnExtended(f);
  } else {
    IPOD_LOG(TEXT("\r\n::BACKSTAGE:GHOSTIPOD:ResProcessLingo():Not Used Lingo(0x%x) \r\n"), f.payload[0]);
  }
}

void CGhostIpod::OnGeneral(const IPOD_FRAME& f) {
  // From here d and n describe only the data after lingo and command, and each case checks n
  // before it reads.
  const BYTE* d = f.payload + 2;
  const DWORD n = f.length - 2;
  switch (f.payload[1]) {
    case 0x02:
      if (n < 2) break;
      // Only the awaited command's: a late ACK of another must not pass.
      if (m_Ack.waiting && m_Ack.command == d[1]) m_Ack.result = d[0];
      if (d[0] != 0 && d[0] != 6)
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:ResProcessCmdGeneral():GEN_ACK:ERROR!:Result(0x%x),ID(0x%x) \r\n"), d[0],
                 d[1]);
      break;
    case 0x04:
      if (n >= 1) m_byRemote = d[0] != 0;
      break;
    case 0x10:
      if (n >= 3)
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:GEN_ReturnLingoProtocolVersion:%d.%d(0x%x)) \r\n"), d[1], d[2], d[0]);
      break;
    case 0x25: {
      // The last of eight option bytes is used: bit 0 for video, bit 1 for line-out. Two models
      // need newer firmware for video: 0x15 with first byte 1 gets none and with 2 does; 0x11 gets
      // none with 2.0 but does with 2.1.
      if (n < 8) break;
      const BYTE bits = d[7];
      const WORD model = static_cast<WORD>(m_Status.modelId >> 16);
      const BYTE* fw = m_Status.firmware;
      BOOL video = FALSE;
      if (bits & 1) {
        if (model == 0x15) {
          video = fw[0] >= 2;
        } else if (model == 0x11) {
          video = fw[0] >= 2 && fw[1] != 0;
        } else {
          video = TRUE;
        }
      }
      if (video) m_Status.flags |= IPOD_FLAG_VIDEO;
      if (bits & 2) m_Status.flags |= IPOD_FLAG_LINEOUT;
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:GEN_RetiPodOptions():VIDEO(%d), Line-out(%d) \r\n"), video ? 1 : 0,
               (bits & 2) ? 1 : 0);
      break;
    }
    case 0x27:
      OnAccessoryInfo(f);
      break;
    case 0x2A:
      if (n >= 2)
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:GEN_RetiPodPreferences():ClassID(0x%x) SettingID(0x%x) \r\n"), d[0],
                 d[1]);
      break;
    default:
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:ResProcessCmdGeneral():Not Used Message(0x%x) \r\n"), f.payload[1]);
      break;
  }
}

// --- the start-up sequence (timer 800) -------------------------------------------------

void CGhostIpod::InitModule() {
  // Runs one state per timer tick with m_Lock held: 0 opens the device, 1 to 3 identify, 4 and 5
  // ask for and set options, 6 and 7 enter remote mode, 8 and 9 check it and then keep polling.
  HWND hWnd = GetSafeHwnd();
  switch (m_byInitState) {
    case 0:
      if (!m_bDeviceOpen.load()) OpenDevice();
      if (!m_bDeviceOpen.load()) break;
      m_byInitState = 1;
      break;
    case 1:
    case 2: {
      if (m_byInitState == 1) m_bClearReceive = TRUE;
      static const BYTE kIdentify[12] = {0x00, 0x00, 0x00, 0x11};  // General and Extended Interface
      SendGeneral(0x13, std::vector<BYTE>(kIdentify, kIdentify + 12));
      AwaitAck(0x13);
      m_byInitState = 3;
      break;
    }
    case 3:
      if (m_Ack.command == 0x13 && m_Ack.result == 0) {
        m_Ack.command = 0;
        SetStatusText(TEXT("CONNECTING..."));
        QueueStatus(CD_IPOD_STATUS);
        m_byRetry = 0;
        m_byInitState = 4;
      } else {
        // No acknowledgement yet: identify again at once.
        m_byInitState = 1;
        // Goes one level deep: state 1 sends the identification again and leaves state 3, so the
        // next tick checks the answer. This repeats, without a limit, until the result is 0.
        InitModule();
      }
      break;
    case 4:
      SendGeneral(0x0F, {0});
      SendGeneral(0x24);
      m_byInitState = 5;
      break;
    case 5:
      // The flags come from the answer to the 0x24 sent one tick earlier; without such an answer
      // no option is set here.
      if (m_Status.flags & IPOD_FLAG_LINEOUT) SendGeneral(0x2B, {3, 1, 1});
      if (m_Status.flags & IPOD_FLAG_VIDEO) {
        SendGeneral(0x2B, {0, 1, 1});
        SendGeneral(0x2B, {8, 1, 1});
        SendGeneral(0x2B, {10, 0, 1});
      }
      m_byInitState = 6;
      break;
    case 6:
      SendGeneral(0x05);
      AwaitAck(0x05);
      m_byRetry = 0;
      // Shorter ticks for the rest of the start-up. State 7 gives up at its eleventh miss, roughly
      // two seconds after the request.
      SetTimer(hWnd, TIMER_IPOD_INIT, 200, NULL);
      m_byInitState = 7;
      break;
    case 7:
      if (m_Ack.command == 0x05 && m_Ack.result == 0) {
        m_Ack.command = 0;
        SendGeneral(0x0F, {4});
        m_byConnStep = 0;
        m_byInitState = 8;
      } else if (++m_byRetry >= 11) {
        Reset();
        QueueStatus(CD_IPOD_STATUS);
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:InitModule:iPod!!:RemoteUI Mode Retry!! \r\n"));
      }
      break;
    case 8:
      // Cleared before asking, so state 9 goes on only after a fresh answer, which OnGeneral
      // stores on command 0x04.
      m_byRemote = 0;
      SendGeneral(0x03);
      AwaitAck(0x05);
      m_dwNoFrameTicks = 0;
      m_byInitState = 9;
      break;
    case 9:
      // An attached iPod is asked on past the no-frame limit: only an answer
      // to a question ends its silence, and bad frames, or a reply the
      // receiver lost, would otherwise stop the polling for good.
      if (m_byRemote == 1 && (m_dwNoFrameTicks <= m_byNoFrameLimit || m_bAttached.load())) {
        if (!(m_Status.flags & IPOD_FLAG_COMPLETE)) {
          if (m_byConnStep == 0) {
            m_byConnStep = 1;
          } else if (m_byConnStep == 1) {
            SendExtended(0x0014);
            SendExtended(0x000E);
            m_byConnStep = 2;
          } else if (m_byConnStep == 2) {
            SendExtended(0x002F);
            SendExtended(0x002C);
            // The connection is complete: the list thread is woken, the timer goes back to one
            // second, and state 8 asks for the remote mode once more. From then on state 9 finds
            // the complete flag and takes the polling branch.
            m_Status.flags |= IPOD_FLAG_CONNECTED | IPOD_FLAG_COMPLETE;
            m_Status.listState = 0;
            m_Status.page = 0;
            m_byListStep = 0;
            m_dwChecksumErrors = 0;
            SetTimer(hWnd, TIMER_IPOD_INIT, 1000, NULL);
            m_byConnStep = 3;
            WakeList();
            QueueConductor(Outgoing::CONDUCTOR_POST, m_Status.flags);
            m_byInitState = 8;
          }
        } else {
          // OnFrame sets this back to 0. After a removal the limit of 2 lets ticks 0, 1 and 2
          // pass, and the next one resets the link.
          m_dwNoFrameTicks++;
          if (!m_bBusy) SendExtended(0x001C);
        }
      } else if (!m_bAttached.load()) {
        DWORD ticks = m_dwNoFrameTicks;
        Reset();
        QueueStatus(CD_IPOD_STATUS);
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:InitModule:iPod!!:No Response!! (%d/%d) \r\n"), ticks,
                 m_byNoFrameLimit);
      }
      break;
  }
}

// Too many bad frames: the module is stopped, and started again 500 ms later.
void CGhostIpod::OnRecoveryTimer() {
  if (m_byRecovery == 1) {
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Emergency Recovery! ## Stop Module ## \r\n"));
    // StopLink waits for threads that may need m_Lock, so it is released around the call. That
    // works only because ProcessMessage holds the recursive lock exactly once here.
    m_Lock.unlock();
    StopLink();
    m_Lock.lock();
    SetGpioOutput(LINE_MODULE_87, 0);
    SetGpioIntEnable(LINE_IPOD_POWER_GOOD, 1);
    m_byRecovery = 2;
    // Must come after StopLink, which kills every timer of the window, this one included.
    SetTimer(GetSafeHwnd(), TIMER_IPOD_RECOVERY, 500, NULL);
  } else if (m_byRecovery == 2) {
    // StartLink calls Reset, which sets m_byRecovery back to 0, so that later checksum errors can
    // start a recovery again.
    m_Lock.unlock();
    StartLink();
    m_Lock.lock();
    KillTimer(GetSafeHwnd(), TIMER_IPOD_RECOVERY);
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Emergency Recovery! ## Restart Module ## \r\n"));
  }
}

// --- an iPod on USB instead of the dock ---------------------------------------------------

void CGhostIpod::OnDeviceChange(WPARAM event) {
  // Only a change that contradicts the present state arms the timer: an arrival with no USB iPod
  // known, or a removal with one.
  const BOOL usb = (m_Status.flags & IPOD_FLAG_USB) != 0;
  if ((event == DBT_DEVICEARRIVAL && !usb) || (event == DBT_DEVICEREMOVECOMPLETE && usb)) {
    SetTimer(GetSafeHwnd(), TIMER_IPOD_USB, 2000, NULL);
    m_byUsbArmed = 10;
  }
}

void CGhostIpod::OnUsbTimer() {
  // An iPod attached through the link ends the USB watch. Otherwise the timer keeps running after
  // a find, and so notices the detaching too.
  if (m_bAttached.load() || !m_byUsbArmed) {
    KillTimer(GetSafeHwnd(), TIMER_IPOD_USB);
    return;
  }
  const BOOL exists = GetFileAttributes(IPOD_USB_DEVICE) != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    if (!(m_Status.flags & IPOD_FLAG_USB)) {
      m_Status.flags |= IPOD_FLAG_USB | IPOD_FLAG_CONNECTED;
      SetStatusText(TEXT("Unsupported iPod is connected!"));
      QueueStatus(CD_IPOD_STATUS);
      QueueConductor(Outgoing::CONDUCTOR_POST, m_Status.flags);
      IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Unsuppored USB iPod is attached! \r\n"));
    }
  } else if (m_bUsbPowerCut) {
    // The device vanished because REQ_IPOD_STATUS switched its power off. That is no detach, so
    // the flags and the text stay as they are.
    KillTimer(GetSafeHwnd(), TIMER_IPOD_USB);
    m_bUsbPowerCut = FALSE;
  } else if (m_Status.flags & IPOD_FLAG_USB) {
    m_Status.flags &= static_cast<BYTE>(~(IPOD_FLAG_USB | IPOD_FLAG_CONNECTED));
    SetStatusText(TEXT("NOT CONNECTED"));
    QueueStatus(CD_IPOD_STATUS);
    QueueConductor(Outgoing::CONDUCTOR_POST, m_Status.flags);
    IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:Unsuppored USB iPod is detached! \r\n"));
  }
}

// --- the window ----------------------------------------------------------------------------

LRESULT CGhostIpod::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      m_hWnd = hWnd;
      StartLink();
      return 0;
    case WM_DESTROY:
      StopLink();
      PostQuitMessage(0);
      break;
    case WM_COPYDATA:
      if (lParam) {
        {
          std::lock_guard<std::recursive_mutex> g(m_Lock);
          OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        }
        Flush();
      }
      return 1;
    case WM_DEVICECHANGE: {
      // No Flush is needed, since OnDeviceChange only arms a timer and queues nothing.
      std::lock_guard<std::recursive_mutex> g(m_Lock);
      OnDeviceChange(wParam);
      return 1;
    }
    case WM_KEYUP:
      if (wParam >= 0xB0 && wParam <= 0xB3) {
        BOOL ok;
        {
          // A current track, playing or paused, whatever its tags: an
          // untagged file has no artist.
          std::lock_guard<std::recursive_mutex> g(m_Lock);
          ok = m_Status.playState == 1 || m_Status.playState == 2;
        }
        if (ok) {
          // Maps the media keys 0xB0 to 0xB3 (next, previous, stop, play/pause) to play codes:
          // 0xB0 gives 3 and 0xB3 gives 1, the code that SendPlayControlToggle uses.
          static const BYTE kCodes[4] = {3, 4, 2, 1};
          RequestKeyBeep(0);
          {
            std::lock_guard<std::recursive_mutex> g(m_Lock);
            PlayControl(kCodes[wParam - 0xB0]);
          }
          Flush();
        }
      }
      return 0;
    case WM_KEYDOWN:
      return 0;
    case WM_TIMER: {
      {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        switch (wParam) {
          case TIMER_IPOD_INIT: InitModule(); break;
          case TIMER_IPOD_ARTWORK: OnArtworkTimer(); break;
          case TIMER_IPOD_USB: OnUsbTimer(); break;
          case TIMER_IPOD_RECOVERY: OnRecoveryTimer(); break;
          case TIMER_IPOD_SHUFFLE:
            // Killed at the first tick, so the timer fires once per setting.
            KillTimer(hWnd, TIMER_IPOD_SHUFFLE);
            if (m_Status.shuffle == 1) SendExtended(0x002E, {1, 1});
            break;
        }
      }
      Flush();
      return 0;
    }
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void CGhostIpod::OnCopyData(const COPYDATASTRUCT* cds) {
  DWORD value = 0;
  const BYTE* p = static_cast<const BYTE*>(cds->lpData);
  // Builds the value from at most four bytes, lowest first: 34 12 gives 0x1234. Missing data
  // leaves 0, so the cases that need a full value check cbData themselves.
  for (DWORD i = 0; p && i < cds->cbData && i < 4; i++) value |= static_cast<DWORD>(p[i]) << (8 * i);
  HWND hWnd = GetSafeHwnd();
  switch (cds->dwData) {
    case REQ_IPOD_STATUS:
      QueueStatus(CD_IPOD_STATUS);
      if (m_Status.flags & IPOD_FLAG_USB) {
        SetGpioOutput(LINE_IPOD_POWER, 0);
        m_bUsbPowerCut = TRUE;
      }
      break;
    case REQ_IPOD_PLAY_CONTROL:
      if (!m_bBusy && cds->cbData >= 1) PlayControl(static_cast<BYTE>(value));
      break;
    case REQ_IPOD_SHUFFLE_REPEAT:
      if (m_bBusy || cds->cbData < 4) break;
      // Bit 31 marks a shuffle value in the upper half, bit 15 a repeat value in the lower:
      // 0x80018002 sets shuffle 1 and repeat 2. Each setting is followed by a request that reads
      // it back.
      if (value & 0x80000000u) {
        SendExtended(0x002E, {static_cast<BYTE>(value >> 16), 1});
        SendExtended(0x002C);
      }
      if (value & 0x8000u) {
        SendExtended(0x0031, {static_cast<BYTE>(value), 1});
        SendExtended(0x002F);
      }
      break;
    case REQ_IPOD_LIST:
      if (m_bBusy || m_wListRequest != 0xFFFF || cds->cbData < 4) {
        IPOD_LOG(TEXT("::BACKSTAGE:GHOSTIPOD:REQ_IPOD_LIST refused(0x%x) \r\n"), value);
        break;
      }
      // The upper half is the request and the lower the index: 0x00020005 is request 2, index 5.
      // The list thread does the work, as its steps may wait for the iPod.
      m_wListRequest = static_cast<WORD>(value >> 16);
      m_wListIndex = static_cast<WORD>(value);
      WakeList();
      break;
    case REQ_IPOD_POWER_ON:
      if (m_Status.flags & IPOD_FLAG_USB) {
        SetGpioOutput(LINE_IPOD_POWER, 1);
        SetTimer(hWnd, TIMER_IPOD_USB, 2000, NULL);
        m_byUsbArmed = 10;
      }
      break;
    case REQ_IPOD_LIST_CANCEL:
      // A cancel does not interrupt a request already accepted; it only takes effect while none is
      // pending.
      if (m_bBusy || m_wListRequest != 0xFFFF) break;
      m_Status.listState = 0;
      m_byListStep = 0;
      WakeList();
      break;
  }
}
