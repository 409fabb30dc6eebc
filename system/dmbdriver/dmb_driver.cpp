// DMB0:: the stream-driver entry points, the start-up and shut-down order,
// and the three worker threads (interrupt, tuning task, main task) with
// their queues. The device manager loads this library under the prefix DMB
// and routes every process's calls to the one instance.
#include <devload.h>
#include <msgqueue.h>
#include <nkintr.h>
#include <pkfuncs.h>
#include <windows.h>

#include <memory>

#include "board_port.h"
#include "dmb_boundary.h"
#include "dmb_config.h"
#include "dmb_db_file.h"
#include "main_task.h"
#include "rx_ctrl.h"

namespace {

#define DMB_CHIP_IRQ 63
// When the slots are full, a post with a zero timeout loses its message, while one with the wait
// limit blocks until there is room.
#define DMB_MAIN_QUEUE_SLOTS 10
#define DMB_TUNING_QUEUE_SLOTS 5
// How long an entry point waits for room in a queue, or for the main task
// to finish the work it handed over, before giving up.
#define DMB_WAIT_LIMIT_MS 120000u

// Owns the state, the chip, the boundary and the tasks, and gives the boundary its way to the
// queues and locks. Locks are taken in the order cs_seq_, cs_drv_, then the state lock; the worker
// threads use the state lock without the first two.
class DmbDriver : public DmbTasks {
 public:
  // The members take each other's addresses, so st_ and port_ are declared before the objects that
  // use them. The tuning side's posts to the main queue don't wait for room, so a full main queue
  // can't hold up the tuning task. main_w_ is read at the time of the post, after StartTasks has
  // set it.
  DmbDriver() : nx_(&port_, &st_.sys), boundary_(&st_, this), main_(&st_, this, &boundary_),
                rx_(&nx_, &st_.sys, [this](const DmbMsg& m) { Write(main_w_, m, 0); }) {
    InitializeCriticalSection(&cs_drv_);
    InitializeCriticalSection(&cs_seq_);
  }
  ~DmbDriver() override {
    DeleteCriticalSection(&cs_seq_);
    DeleteCriticalSection(&cs_drv_);
  }

  bool Init();
  void Deinit();

  DmbOpenContext* Open();
  void Close(DmbOpenContext* ctx);
  BOOL IoControl(DWORD code, const BYTE* in, DWORD in_len, BYTE* out, DWORD out_len);
  DWORD Read(DmbOpenContext* ctx, BYTE* buf, DWORD n);
  DWORD Write(DmbOpenContext* ctx, const BYTE* buf, DWORD n);
  DWORD Seek(DmbOpenContext* ctx, LONG amount, DWORD method);

  // DmbTasks: the entry points' posts wait for room; their waits poll
  // sys_flag every 5 ms, both bounded.
  void PostMain(const DmbMsg& m) override { Post(main_w_, m, TEXT("main")); }
  void PostTuning(const DmbMsg& m) override { Post(rx_w_, m, TEXT("tuning")); }
  bool WaitFlag(DWORD bit, bool want_set) override;
  // Leaves cs_drv_ alone. A sequence keeps cs_seq_ during the wait, so reading codes get in and a
  // second sequence doesn't.
  void LeaveEntry() override { LeaveCriticalSection(&cs_drv_); }
  void EnterEntry() override { EnterCriticalSection(&cs_drv_); }

 private:
  struct Locked {
    explicit Locked(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~Locked() { LeaveCriticalSection(cs_); }
    CRITICAL_SECTION* cs_;
  };

  bool WaitForFolder();
  bool StartTasks();
  void StopTasks();
  bool StartIsr();
  void StopIsr();
  static bool MakeQueue(LPCWSTR name, DWORD slots, HANDLE* rd, HANDLE* wr);
  // A null queue gives FALSE, which covers posts made before the queues exist or after they are
  // closed. The cast is needed because WriteMsgQueue takes a non-const pointer.
  static BOOL Write(HANDLE q, const DmbMsg& m, DWORD timeout) {
    return q && WriteMsgQueue(q, const_cast<DmbMsg*>(&m), sizeof(m), timeout, 0);
  }
  void Post(HANDLE q, const DmbMsg& m, LPCWSTR which);
  void Notify(DWORD code, DWORD lparam);

  static DWORD WINAPI IsrThread(LPVOID self);
  static DWORD WINAPI RxThread(LPVOID self);
  static DWORD WINAPI MainThread(LPVOID self);

  DmbState st_;
  DmbBoardPort port_;
  NxChip nx_;
  DmbBoundary boundary_;
  MainTask main_;
  RxCtrl rx_;
  CRITICAL_SECTION cs_drv_;
  // One application's sequence at a time, held also while it waits for the
  // tasks (when cs_drv is left to the others); taken before cs_drv.
  CRITICAL_SECTION cs_seq_;
  LONG drv_cnt_ = 0;

  HANDLE main_r_ = nullptr, main_w_ = nullptr, rx_r_ = nullptr, rx_w_ = nullptr;
  HANDLE main_thread_ = nullptr, rx_thread_ = nullptr, isr_thread_ = nullptr;
  HANDLE isr_event_ = nullptr;
  // Stays 0 until InterruptInitialize has succeeded; StopIsr disables the interrupt only when it
  // is set.
  DWORD sys_intr_ = 0;
  volatile LONG isr_quit_ = 0;
};

// Six looks with five pauses between them give the folder half a second to appear. The
// configuration and the default channel file live in it.
bool DmbDriver::WaitForFolder() {
  for (int i = 0; i < 6; i++) {
    DWORD a = GetFileAttributes(TEXT("\\NAND Flash\\APP\\Appls"));
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return true;
    if (i < 5) Sleep(100);
  }
  RETAILMSG(1, (TEXT("Err -> dmb_init : %s folder is not exist!!\r\n"), TEXT("\\NAND Flash\\APP\\Appls")));
  return false;
}

// Opens both ends of one queue: the second call with the same name attaches to the queue the first
// one made. On failure both handles are null, so StopTasks finds nothing to close.
bool DmbDriver::MakeQueue(LPCWSTR name, DWORD slots, HANDLE* rd, HANDLE* wr) {
  MSGQUEUEOPTIONS o = {};
  o.dwSize = sizeof(o);
  // Lets the write end exist and take messages while no reader is open, as is the case between the
  // two calls below.
  o.dwFlags = MSGQUEUE_ALLOW_BROKEN;
  o.dwMaxMessages = slots;
  // The 12 bytes of a message travel with the objects their references
  // stand for; the queue is the driver's own.
  o.cbMaxMessage = sizeof(DmbMsg);
  o.bReadAccess = FALSE;
  *wr = CreateMsgQueue(name, &o);
  o.bReadAccess = TRUE;
  *rd = *wr ? CreateMsgQueue(name, &o) : nullptr;
  if (*wr && *rd) return true;
  if (*wr) CloseMsgQueue(*wr);
  *wr = *rd = nullptr;
  return false;
}

// The caller isn't told of a lost message. One that then waits for the task's flag finds out when
// WaitFlag runs out.
void DmbDriver::Post(HANDLE q, const DmbMsg& m, LPCWSTR which) {
  if (Write(q, m, DMB_WAIT_LIMIT_MS)) return;
  RETAILMSG(1, (TEXT("Err -> DMB post : %s queue full - id = 0x%x, err_val = %d\r\n"), which, m.id,
                GetLastError()));
}

// Works without an event: a change is seen at the next poll. The flag is tested before the time,
// so a change that comes just at the limit still counts.
bool DmbDriver::WaitFlag(DWORD bit, bool want_set) {
  DWORD start = GetTickCount();
  for (;;) {
    // The task just posted to runs first: whether it is done shows in the
    // flag now, not after one more poll.
    Sleep(0);
    if (!!(st_.Flag() & bit) == want_set) return true;
    // The unsigned difference holds across a wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (GetTickCount() - start >= DMB_WAIT_LIMIT_MS) {
      RETAILMSG(1, (TEXT("Err -> DMB wait : sys_flag 0x%x bit 0x%x did not change\r\n"), st_.Flag(), bit));
      return false;
    }
    Sleep(5);
  }
}

// Posts and doesn't send, so a slow application can't hold up the task that reports. Without a
// registered window the event is dropped.
void DmbDriver::Notify(DWORD code, DWORD lparam) {
  HWND w = reinterpret_cast<HWND>(static_cast<uintptr_t>(st_.ctrl.m_hwnd));
  if (w) PostMessage(w, st_.ctrl.dmb_msg_id, code, lparam);
}

// Obtains the system interrupt and serves it until told to quit. A failure in the set-up ends the
// thread with 1 but doesn't reach StartIsr's result; StopIsr still collects the ended thread.
DWORD WINAPI DmbDriver::IsrThread(LPVOID p) {
  DmbDriver* d = static_cast<DmbDriver*>(p);
  DWORD irq = DMB_CHIP_IRQ, sys_intr = 0;
  if (!KernelIoControl(IOCTL_HAL_REQUEST_SYSINTR, &irq, sizeof(irq), &sys_intr, sizeof(sys_intr), nullptr)) {
    RETAILMSG(1, (TEXT("Err -> nx_event_isr - Request sysintr = 0x%x\r\n"), sys_intr));
    return 1;
  }
  RETAILMSG(1, (TEXT("nx_event_initialize : intr = %d, sys_intr = %d\r\n"), irq, sys_intr));
  if (!InterruptInitialize(sys_intr, d->isr_event_, nullptr, 0)) {
    KernelIoControl(IOCTL_HAL_RELEASE_SYSINTR, &sys_intr, sizeof(sys_intr), nullptr, 0, nullptr);
    RETAILMSG(1, (TEXT("Err -> nx_event_isr - InterruptInitialize fail\r\n")));
    return 1;
  }
  // Published only after the initialisation worked, so that StopIsr doesn't disable an interrupt
  // that was never set up.
  d->sys_intr_ = sys_intr;
  {
    DmbStateLock l(&d->st_);
    d->st_.ctrl.sys_intr = sys_intr;
  }
  // Done once before the first wait, so that an interrupt already pending doesn't leave the line
  // masked.
  InterruptDone(sys_intr);
  for (;;) {
    WaitForSingleObject(d->isr_event_, INFINITE);
    // Looked at after the wake, because StopIsr wakes the thread with the same event the interrupt
    // uses.
    if (d->isr_quit_) break;
    d->nx_.ServiceInterrupt();
    // The interrupt stays masked until this call, so it comes after the chip has been served.
    InterruptDone(sys_intr);
  }
  KernelIoControl(IOCTL_HAL_RELEASE_SYSINTR, &sys_intr, sizeof(sys_intr), nullptr, 0, nullptr);
  RETAILMSG(1, (TEXT("nx_event_isr : quit\r\n")));
  return 0;
}

DWORD WINAPI DmbDriver::RxThread(LPVOID p) {
  DmbDriver* d = static_cast<DmbDriver*>(p);
  for (;;) {
    DmbMsg m;
    DWORD got = 0, flags = 0;
    // The tuning side names its own timeout, asked for anew on each pass. When it runs out, Wake
    // gets a null message, and the task can go on with timed work without a timer.
    bool ok = ReadMsgQueue(d->rx_r_, &m, sizeof(m), &got, d->rx_.Wait(), &flags);
    if (ok && got == sizeof(m)) {
      if (!d->rx_.Wake(&m)) break;
    } else if (!ok && GetLastError() == ERROR_TIMEOUT) {
      d->rx_.Wake(nullptr);
    } else {
      RETAILMSG(1, (TEXT("Err -> rxctrl_task : read msgq - err_val = %d, size = %d\r\n"), GetLastError(), got));
      // A read that keeps failing would otherwise spin at this thread's priority.
      if (!ok && GetLastError() != ERROR_INSUFFICIENT_BUFFER) Sleep(20);
    }
  }
  return 0;
}

// Start runs on this thread before the first read; messages posted meanwhile wait in the queue.
// The loop ends when Handle returns false.
DWORD WINAPI DmbDriver::MainThread(LPVOID p) {
  DmbDriver* d = static_cast<DmbDriver*>(p);
  d->main_.Start();
  for (;;) {
    DmbMsg m;
    DWORD got = 0, flags = 0;
    // A message of the wrong size is dropped and not handled in part.
    if (!ReadMsgQueue(d->main_r_, &m, sizeof(m), &got, INFINITE, &flags) || got != sizeof(m)) {
      RETAILMSG(1, (TEXT("Err -> dmb_mtask : read msgq - err_val = %d\r\n"), GetLastError()));
      Sleep(20);
      continue;
    }
    if (!d->main_.Handle(m)) break;
  }
  return 0;
}

bool DmbDriver::StartIsr() {
  // Auto-reset and not signalled at first: each wake uses up one signal.
  isr_event_ = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!isr_event_) {
    RETAILMSG(1, (TEXT("Err -> nx_isr_init - CreateEvent fail - err_val = %d\r\n"), GetLastError()));
    return false;
  }
  // Created suspended, so that its handles are in the control record before it runs.
  isr_thread_ = CreateThread(nullptr, 0, IsrThread, this, CREATE_SUSPENDED, nullptr);
  if (!isr_thread_) {
    RETAILMSG(1, (TEXT("Err -> nx_isr_init create - err_val = %d\r\n"), GetLastError()));
    CloseHandle(isr_event_);
    isr_event_ = nullptr;
    return false;
  }
  SetThreadPriority(isr_thread_, 3);
  {
    DmbStateLock l(&st_);
    st_.ctrl.isr_handle = DmbRef(isr_thread_);
    st_.ctrl.isr_event = DmbRef(isr_event_);
  }
  ResumeThread(isr_thread_);
  return true;
}

// Returns at once when the thread was never started, so a failed start-up can call it too. The
// handles are closed only after the thread has ended, since it waits on the event until then.
void DmbDriver::StopIsr() {
  if (!isr_thread_) return;
  if (sys_intr_) InterruptDisable(sys_intr_);
  // The flag must be set before the event: a thread woken first could miss it and go back to
  // waiting for good.
  isr_quit_ = 1;
  SetEvent(isr_event_);
  WaitForSingleObject(isr_thread_, INFINITE);
  CloseHandle(isr_thread_);
  CloseHandle(isr_event_);
  isr_thread_ = isr_event_ = nullptr;
  DmbStateLock l(&st_);
  st_.ctrl.isr_handle = st_.ctrl.isr_event = 0;
  st_.ctrl.isr_quit = 1;
}

// On failure it leaves what was already made; Init calls StopTasks to take it down.
bool DmbDriver::StartTasks() {
  if (!MakeQueue(TEXT("RXTASK_DMB_MSGQ"), DMB_TUNING_QUEUE_SLOTS, &rx_r_, &rx_w_)) {
    RETAILMSG(1, (TEXT("Err -> dmb_init : rxctrl_task_init fail\r\n")));
    return false;
  }
  rx_thread_ = CreateThread(nullptr, 0, RxThread, this, CREATE_SUSPENDED, nullptr);
  if (!rx_thread_) {
    RETAILMSG(1, (TEXT("Err -> dmb_init : rxctrl_task_init fail\r\n")));
    return false;
  }
  SetThreadPriority(rx_thread_, 3);
  if (!MakeQueue(TEXT("MTASK_DMB_MSGQ"), DMB_MAIN_QUEUE_SLOTS, &main_r_, &main_w_)) {
    RETAILMSG(1, (TEXT("Err -> dmb_mtask_init : write msgq create fail - err_val = %d\r\n"), GetLastError()));
    RETAILMSG(1, (TEXT("Err -> dmb_init : dmb_mtask_init fail\r\n")));
    return false;
  }
  main_thread_ = CreateThread(nullptr, 0, MainThread, this, CREATE_SUSPENDED, nullptr);
  if (!main_thread_) {
    RETAILMSG(1, (TEXT("Err -> dmb_mtask_init : task create fail - err_val = %d\r\n"), GetLastError()));
    RETAILMSG(1, (TEXT("Err -> dmb_init : dmb_mtask_init fail\r\n")));
    return false;
  }
  SetThreadPriority(main_thread_, 3);
  {
    DmbStateLock l(&st_);
    st_.ctrl.mtask_handle = DmbRef(main_thread_);
    st_.ctrl.mtask_qwr = DmbRef(main_w_);
    st_.ctrl.mtask_qrd = DmbRef(main_r_);
    st_.ctrl.rxtask_handle = DmbRef(rx_thread_);
    st_.ctrl.rxtask_qwr = DmbRef(rx_w_);
    st_.ctrl.rxtask_qrd = DmbRef(rx_r_);
  }
  // Both threads start only now, when both queues exist and the record is filled, so neither task
  // can post to a queue still to be made.
  ResumeThread(rx_thread_);
  ResumeThread(main_thread_);
  return true;
}

// Copes with a partial start: threads and queues that don't exist are skipped. Each thread gets
// its quit message and is waited for before the next, so messages queued ahead of it are handled
// first.
void DmbDriver::StopTasks() {
  DmbMsg quit;
  quit.id = MSG_QUIT;
  for (HANDLE* t : {&rx_thread_, &main_thread_}) {
    if (!*t) continue;
    Write(t == &rx_thread_ ? rx_w_ : main_w_, quit, DMB_WAIT_LIMIT_MS);
    ResumeThread(*t);  // one that never ran still ends on its first message
    WaitForSingleObject(*t, INFINITE);
    CloseHandle(*t);
    *t = nullptr;
  }
  // The queues go after both threads have ended, because until then the main task may still post
  // to the tuning queue.
  for (HANDLE* q : {&rx_r_, &rx_w_, &main_r_, &main_w_}) {
    if (*q) CloseMsgQueue(*q);
    *q = nullptr;
  }
  DmbStateLock l(&st_);
  st_.ctrl.mtask_handle = st_.ctrl.mtask_qwr = st_.ctrl.mtask_qrd = 0;
  st_.ctrl.rxtask_handle = st_.ctrl.rxtask_qwr = st_.ctrl.rxtask_qrd = 0;
}

// Brings the driver up in order of need: folder, port, chip, lists, callbacks, configuration,
// channels, then the threads. A failure takes down what was started before it and returns false,
// after which DMB_Init deletes the object.
bool DmbDriver::Init() {
  st_.sys = DMB_SYS_INFO{};
  st_.ctrl = DMB_CTRL_INFO{};
  st_.chip = &nx_;
  // The two assignments above wiped the reference fields too, so they are filled again here.
  st_.SyncRefs();
  if (!WaitForFolder()) return false;
  if (!port_.Map()) return false;
  nx_.Setup();
  if (nx_.Detect()) {
    st_.SetFlag(DMB_SF_DETECTED);
  } else {
    st_.ClearFlag(DMB_SF_DETECTED);
    RETAILMSG(1, (TEXT("Err -> DMB_Init : Nx3k Detect Error - sys_flag : 0x%x\r\n"), st_.Flag()));
    // No lists or threads exist yet, so the chip and the port are all there is to undo.
    nx_.Shutdown();
    port_.Unmap();
    return false;
  }
  // dmb_init
  st_.lists[DMB_DB_MAIN] = std::make_unique<DmbList>();
  // The scan and edit lists stay null for now; Active answers with its empty list if the mode
  // names one of them.
  st_.lists[DMB_DB_DIRTUNE] = std::make_unique<DmbList>();
  st_.sys.db_mode = DMB_DB_MAIN;
  // The callbacks are set before any worker thread exists, so none can find them empty or half
  // assigned.
  main_.notify = [this](DWORD code, DWORD lparam) { Notify(code, lparam); };
  nx_.on_error_report = [this](DWORD v) {
    DmbMsg m;
    m.id = MSG_ERROR_REPORT;
    m.param = v;
    // Doesn't wait: a full main queue costs this report and doesn't stop the code that raised it.
    Write(main_w_, m, 0);
  };
  nx_.on_dls = [this](DmbDlsSlot* s) {
    DmbMsg m;
    m.id = MSG_DLS_READY;
    // The message refers to the slot and carries no copy of its text, so the slot has to last
    // until the main task has handled it.
    m.obj = s;
    Write(main_w_, m, 0);
  };
  bool ok = true;
  if (!DmbLoadConfig(&st_.ctrl)) {
    RETAILMSG(1, (TEXT("Err -> dmb_init : load_dmb_config_data fail\r\n")));
    ok = false;
  }
  // The result isn't needed: a missing or damaged file leaves an empty list, and the driver starts
  // with that. No thread runs yet, so the list is filled without the state lock.
  if (ok) DmbLoadStartDatabase(st_.ctrl.db_path, st_.lists[DMB_DB_MAIN].get());
  if (ok && !StartIsr()) {
    RETAILMSG(1, (TEXT("Err -> dmb_init : nx_isr_init fail\r\n")));
    ok = false;
  }
  if (ok && !StartTasks()) ok = false;
  if (!ok) {
    // Either call does nothing for parts that were never started, so one path serves each failure
    // above.
    StopTasks();
    StopIsr();
    for (auto& l : st_.lists) l.reset();
    nx_.Shutdown();
    port_.Unmap();
    return false;
  }
  DmbRegWriteString(TEXT("VER_DRV"), TEXT("DMBDRIVER - V0.0.7.0"));
  // The parent comes first, since CreateDirectory makes one level at a time.
  for (LPCWSTR dir : {TEXT("/dmb"), TEXT("/dmb/tmp"), TEXT("/dmb/dat")}) {
    if (GetFileAttributes(dir) == INVALID_FILE_ATTRIBUTES) CreateDirectory(dir, nullptr);
  }
  return true;
}

// Stops the interrupt before the tasks, so that it no longer posts to a queue about to close. The
// lists go once the tasks that use them have ended, and the chip and port last.
void DmbDriver::Deinit() {
  DmbMsg noop;
  noop.id = MSG_NOOP;
  Write(rx_w_, noop, 0);
  Write(main_w_, noop, DMB_WAIT_LIMIT_MS);
  StopIsr();
  StopTasks();
  for (auto& l : st_.lists) l.reset();
  // These pointed into the lists just freed.
  st_.cur_esb = nullptr;
  st_.cur_svc = nullptr;
  nx_.Shutdown();
  port_.Unmap();
}

// The context is allocated before the locks are taken, so running out of memory changes no count.
DmbOpenContext* DmbDriver::Open() {
  DmbOpenContext* ctx = new (std::nothrow) DmbOpenContext();
  if (!ctx) {
    RETAILMSG(1, (TEXT("Err -> DMB_Open - drv_context allocation fail\r\n")));
    return nullptr;
  }
  Locked l(&cs_drv_);
  DmbStateLock s(&st_);
  // Runs again whenever the count comes back from 0. The system gives the same number for the same
  // text, so applications that register it themselves get the matching message. A failure leaves 0
  // and the open still succeeds.
  if (++drv_cnt_ == 1) {
    UINT id = RegisterWindowMessage(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));
    if (!id) RETAILMSG(1, (TEXT("Err -> RegisterWindowMessage Fail - err_val = %d\r\n"), GetLastError()));
    st_.ctrl.dmb_msg_id = id & 0xFFFF;
  }
  st_.ctrl.drv_cnt = static_cast<DWORD>(drv_cnt_);
  return ctx;
}

void DmbDriver::Close(DmbOpenContext* ctx) {
  delete ctx;
  Locked l(&cs_drv_);
  DmbStateLock s(&st_);
  // The count stops at 0, so a surplus close can't make it negative and spoil the test for the
  // first open.
  if (drv_cnt_ > 0) drv_cnt_--;
  st_.ctrl.drv_cnt = static_cast<DWORD>(drv_cnt_);
}

// Reading codes take the entry lock alone and so get their answer while another application's
// sequence waits for a task.
BOOL DmbDriver::IoControl(DWORD code, const BYTE* in, DWORD in_len, BYTE* out, DWORD out_len) {
  if (DmbBoundary::OnlyReads(code)) {
    Locked l(&cs_drv_);
    return boundary_.IoControl(code, in, in_len, out, out_len);
  }
  // The order matters: a sequence that waits keeps cs_seq_ and later takes cs_drv_ back. A caller
  // that held cs_drv_ while waiting for cs_seq_ would block it, and neither could go on.
  Locked seq(&cs_seq_);
  Locked l(&cs_drv_);
  return boundary_.IoControl(code, in, in_len, out, out_len);
}

// Read, write and seek take no sequence lock, so they can run between the steps of a sequence
// whenever it leaves cs_drv_.
DWORD DmbDriver::Read(DmbOpenContext* ctx, BYTE* buf, DWORD n) {
  Locked l(&cs_drv_);
  return boundary_.Read(ctx, buf, n);
}

DWORD DmbDriver::Write(DmbOpenContext* ctx, const BYTE* buf, DWORD n) {
  Locked l(&cs_drv_);
  return boundary_.Write(ctx, buf, n);
}

DWORD DmbDriver::Seek(DmbOpenContext* ctx, LONG amount, DWORD method) {
  Locked l(&cs_drv_);
  return boundary_.Seek(ctx, amount, method);
}

DmbDriver* g_driver = nullptr;

// The handle passed in isn't looked at: it may be a device or an open context, and both belong to
// the single instance. The result is null before DMB_Init and after DMB_Deinit.
DmbDriver* Of(DWORD_PTR) { return g_driver; }

}  // namespace

extern "C" {

HU_EXPORT DWORD_PTR DMB_Init(LPCWSTR, LPCVOID) {
  if (g_driver) return 0;  // one device instance
  auto* d = new (std::nothrow) DmbDriver();
  if (!d) return 0;
  if (!d->Init()) {
    delete d;
    return 0;
  }
  // Set only after Init has succeeded, so the other entry points don't find a driver half started.
  g_driver = d;
  return reinterpret_cast<DWORD_PTR>(d);
}

HU_EXPORT BOOL DMB_Deinit(DWORD_PTR dev) {
  DmbDriver* d = reinterpret_cast<DmbDriver*>(dev);
  // A null or foreign handle is answered with TRUE and changes nothing.
  if (!d || d != g_driver) return TRUE;
  d->Deinit();
  // Forgotten before the delete, so that Of doesn't hand out an object already freed.
  g_driver = nullptr;
  delete d;
  return TRUE;
}

// The context's address serves as the open handle; 0 means there is no driver or no memory.
HU_EXPORT DWORD_PTR DMB_Open(DWORD_PTR dev, DWORD, DWORD) {
  DmbDriver* d = Of(dev);
  return d ? reinterpret_cast<DWORD_PTR>(d->Open()) : 0;
}

HU_EXPORT BOOL DMB_Close(DWORD_PTR open) {
  if (DmbDriver* d = Of(open)) d->Close(reinterpret_cast<DmbOpenContext*>(open));
  return TRUE;
}

HU_EXPORT BOOL DMB_IOControl(DWORD_PTR open, DWORD code, PBYTE in, DWORD in_len, PBYTE out, DWORD out_len,
                             PDWORD) {
  // The driver never writes the caller's bytes-returned.
  DmbDriver* d = Of(open);
  // A null buffer gets length 0, whatever the caller gave, so a test of the length also covers the
  // pointer.
  return d ? d->IoControl(code, in, in ? in_len : 0, out, out ? out_len : 0) : FALSE;
}

HU_EXPORT DWORD DMB_Read(DWORD_PTR open, LPVOID buf, DWORD n) {
  DmbDriver* d = Of(open);
  // Without a driver the count returned is 0xFFFFFFFF, which sets the failure apart from a
  // transfer of 0 bytes.
  if (!d) return static_cast<DWORD>(-1);
  return d->Read(reinterpret_cast<DmbOpenContext*>(open), static_cast<BYTE*>(buf), n);
}

HU_EXPORT DWORD DMB_Write(DWORD_PTR open, LPCVOID buf, DWORD n) {
  DmbDriver* d = Of(open);
  if (!d) return static_cast<DWORD>(-1);
  return d->Write(reinterpret_cast<DmbOpenContext*>(open), static_cast<const BYTE*>(buf), n);
}

HU_EXPORT DWORD DMB_Seek(DWORD_PTR open, LONG amount, DWORD method) {
  DmbDriver* d = Of(open);
  if (!d) return static_cast<DWORD>(-1);
  return d->Seek(reinterpret_cast<DmbOpenContext*>(open), amount, method);
}

// Both power calls do nothing here: neither the chip nor the state is touched.
HU_EXPORT void DMB_PowerUp(DWORD_PTR) {}
HU_EXPORT void DMB_PowerDown(DWORD_PTR) {}

}  // extern "C"
