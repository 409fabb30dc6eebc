// The boundary of DMB0:: the I/O-control handlers and the read, seek and
// write contexts, over the driver's state. The work the tasks do is reached
// through DmbTasks (posts to the two queues and the waits on sys_flag), so
// the boundary runs the same against the tasks or a test's stand-in.
#pragma once

#include <atomic>
#include <memory>

#include "channel_list.h"
#include "dmb_ioctl.h"
#include "nx_chip.h"

class DmbTasks {
 public:
  virtual ~DmbTasks() = default;
  virtual void PostMain(const DmbMsg& m) = 0;
  virtual void PostTuning(const DmbMsg& m) = 0;
  // Polls sys_flag every 5 ms until (flag & bit) is clear (or set, for
  // want_set); false when the wait ran out.
  virtual bool WaitFlag(DWORD bit, bool want_set) = 0;
  // The entry lock (cs_drv) the calling entry point holds: left while it
  // waits for a task or the chip, so that the other applications are
  // answered meanwhile.
  virtual void LeaveEntry() {}
  virtual void EnterEntry() {}
};

// The driver's state: the two records, the four lists, the chip.
struct DmbState {
  DmbState() { InitializeCriticalSection(&cs_db); }
  ~DmbState() { DeleteCriticalSection(&cs_db); }
  DmbState(const DmbState&) = delete;
  DmbState& operator=(const DmbState&) = delete;

  DMB_SYS_INFO sys{};
  DMB_CTRL_INFO ctrl{};
  std::unique_ptr<DmbList> lists[4];  // db, scan, dirtune, edit
  DmbEnsemble* cur_esb = nullptr;
  DmbService* cur_svc = nullptr;
  NxChip* chip = nullptr;
  DWORD power_mode = 0;
  // Ensembles the running scan locked on but could not read.
  DWORD scan_unread = 0;
  // The lists, the current service and the records that refer to them
  // change only under this lock: the entry points hold it while they run
  // (not while they wait for the tasks), the main task while it changes
  // them. The tasks never take cs_drv, so the order is cs_drv, cs_db,
  // cs_nx_api.
  CRITICAL_SECTION cs_db;

  // The active list; an empty one while the list it names is absent (a
  // list that is being replaced has no data to give).
  DmbList* Active() {
    DmbList* l = lists[sys.db_mode & 3].get();
    if (l) return l;
    none_ = DmbList{};
    return &none_;
  }
  void SetFlag(DWORD bits) { __atomic_fetch_or(&sys.sys_flag, bits, __ATOMIC_SEQ_CST); }
  void ClearFlag(DWORD bits) { __atomic_fetch_and(&sys.sys_flag, ~bits, __ATOMIC_SEQ_CST); }
  DWORD Flag() const { return __atomic_load_n(&sys.sys_flag, __ATOMIC_SEQ_CST); }
  // Keeps the record's reference fields in step with the real objects.
  void SyncRefs();
  // Whether the ensemble is one of the list's.
  static bool Holds(const DmbList* list, const DmbEnsemble* esb);

 private:
  DmbList none_;
};

// Holds the state lock for a scope.
class DmbStateLock {
 public:
  explicit DmbStateLock(DmbState* st) : st_(st) { EnterCriticalSection(&st_->cs_db); }
  ~DmbStateLock() { LeaveCriticalSection(&st_->cs_db); }
  DmbStateLock(const DmbStateLock&) = delete;
  DmbStateLock& operator=(const DmbStateLock&) = delete;

 private:
  DmbState* st_;
};

// An open context: the read/write context selected by the last seek.
struct DmbOpenContext {
  DWORD type = 0;
  DWORD offset = 0;
};

class DmbBoundary {
 public:
  DmbBoundary(DmbState* st, DmbTasks* tasks) : st_(st), tasks_(tasks) {}

  BOOL IoControl(DWORD code, const BYTE* in, DWORD in_len, BYTE* out, DWORD out_len);
  DWORD Read(DmbOpenContext* ctx, BYTE* buf, DWORD count);
  DWORD Seek(DmbOpenContext* ctx, LONG amount, DWORD method);
  DWORD Write(DmbOpenContext* ctx, const BYTE* buf, DWORD count);

  // Whether a code only reads what the driver knows. The others make
  // sequences (posts, waits for the tasks, changes of the lists) that run
  // one application's at a time; a reading code answers also while one of
  // them waits.
  static bool OnlyReads(DWORD code);

  // A path given by an application: read within its length, at most 259
  // characters, terminated. False when empty.
  static bool TakePath(const BYTE* in, DWORD in_len, WCHAR* out);
  // List files live only in \NAND Flash\APP\Appls\ and end in .dmb.
  static bool ListFilePathOk(const WCHAR* path);

  // Makes the last service of the active list the current one (after a
  // database switch, a restart, direct mode): true with the tune to post.
  bool TuneLastService(DmbMsg* tune);

 private:
  // Stops a running service and waits for it (select, scan, delete).
  void StopService();
  // Before `list` goes: when the current service is one of its, stops it
  // and its tune and forgets it.
  void ForgetCurrentIn(const DmbList* list);
  // Forgets the current service and ends a tune of it that still runs.
  void ForgetCurrent();
  // Leaves the state lock and the entry lock for a scope (the caller holds
  // both): for a post, a wait for a task, and a chip command.
  class Outside {
   public:
    explicit Outside(DmbBoundary* b);
    ~Outside();
    Outside(const Outside&) = delete;
    Outside& operator=(const Outside&) = delete;

   private:
    DmbBoundary* b_;
  };
  // The tasks' side: a post or a wait runs outside the locks. False when
  // the wait ran out.
  bool Wait(DWORD bit, bool want_set);
  void Post(bool main, const DmbMsg& m);
  BOOL Handle(DWORD i, const BYTE* in, DWORD in_len, BYTE* out, DWORD out_len);
  bool FindByType(const BYTE* in, DmbFound* f);
  BOOL SelectService(const BYTE* in);
  BOOL DeleteService(const BYTE* in);
  BOOL SetDbFile(const WCHAR* path);
  BOOL NewDbFile(const WCHAR* path);
  BOOL OpenDbFile(const WCHAR* path);
  // The edit list closes; dmb_db becomes the active list.
  void CloseEditList();
  BOOL DirEnable(DWORD hwnd);
  BOOL Mute(DWORD on);
  DWORD ReadDls(DWORD index, BYTE* buf, DWORD count);
  void Post(bool main, DWORD id, DWORD param = 0, void* obj = nullptr, void* obj_ext = nullptr);

  DmbState* st_;
  DmbTasks* tasks_;
};

// The 92 registers of the video DAC reached through the chip's I2C port.
DWORD DmbVDacRegister(DWORD row);
#define DMB_VDAC_ROWS 92
#define DMB_VDAC_ADDRESS 0x88
// The 76 rows of the chip register dump.
extern const BYTE kDmbRegisterRows[76];
