/*
 * Turns the control codes, seeks, reads and writes of the driver's callers into answers from the
 * shared state or into messages for the main and tuning tasks. IoControl checks the code, takes
 * the state lock and hands the index to Handle. Queries are answered on the spot; changes of
 * service, list or mode post messages and often wait for a status flag. Posting, waiting and slow
 * chip work give the lock up through Outside, so list pointers have to be looked up again
 * afterwards. Seek picks what a later Read or Write on the same context acts on.
 */
#include "dmb_boundary.h"

#include <string.h>

#include "debug_view.h"
#include "dmb_config.h"
#include "dmb_db_file.h"
#include "dmb_time.h"

// Maps the row numbers a caller seeks to onto register addresses. The addresses have gaps: row 5
// is 0x05 and row 6 is 0x10. Callers see row numbers, so inserting an entry would shift the
// meaning of the rows after it, and the 76 is repeated as the limit in Read.
const BYTE kDmbRegisterRows[76] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
    0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x20, 0x21, 0x22, 0x23, 0x24, 0x30, 0x31, 0x32, 0x33, 0x34, 0x40,
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x50, 0x51, 0x52, 0x53, 0x54, 0x60, 0x61,
    0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x71, 0x73, 0x74, 0x75, 0x76, 0x77,
    0x78, 0x79, 0x7A, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x98, 0x99, 0x9A,
};

// The first seven rows are irregular and come from a table; from row 7 on the registers go up in
// twos, so row 7 is 0x30 and row 10 is 0x36. There is no upper limit here: Read and Write hold the
// row below DMB_VDAC_ROWS.
DWORD DmbVDacRegister(DWORD row) {
  static const BYTE kFirst[7] = {0x00, 0x02, 0x04, 0x06, 0x26, 0x28, 0x2E};
  if (row < 7) return kFirst[row];
  return 0x30 + 2 * (row - 7);
}

namespace {

// Copies by bytes because a caller's output buffer need not be aligned for a 32-bit store.
void PutU32(BYTE* p, DWORD v) { memcpy(p, &v, 4); }

bool Param(const void* buf, DWORD len, DWORD need) { return buf != nullptr && len >= need; }

}  // namespace

// Refreshes the reference fields of the system record from the real pointers. List slots 0 to 3
// are main, scan, direct and edit, and an absent list gives 0. It runs after each handled control
// call and before each read, so a copied record does not show references from before the last
// change.
void DmbState::SyncRefs() {
  sys.ctrl = DmbRef(&ctrl);
  for (int i = 0; i < 4; i++) {
    DWORD r = lists[i] ? DmbRef(lists[i].get()) : 0;
    if (i == 0) sys.dmb_db = r;
    if (i == 1) sys.dmb_scan = r;
    if (i == 2) sys.dmb_dirtune = r;
    if (i == 3) sys.dmb_edit = r;
  }
  sys.dmb_ptr = DmbRef(Active());
  sys.cur_esb = DmbRef(cur_esb);
  sys.cur_svc = DmbRef(cur_svc);
}

// Compares addresses and never follows the given pointer, so it can be asked about an ensemble
// that may no longer exist.
bool DmbState::Holds(const DmbList* list, const DmbEnsemble* esb) {
  if (!list || !esb) return false;
  for (const DmbEnsemble& e : list->esb) {
    if (&e == esb) return true;
  }
  return false;
}

// Classifies by index whether a code leaves the state alone. Refused codes count as reading, since
// IoControl turns them away before it takes the lock. The list has to be kept in step with the
// cases in Handle: a case that starts to post messages or change a list no longer belongs here.
bool DmbBoundary::OnlyReads(DWORD code) {
  DWORD i = DMB_CODE_INDEX(code);
  if (DMB_CODE_DEVICE(code) != 0x8001 || i >= 56) return true;  // refused at once
  return i == 2 || i == 3 || i == 6 || i == 8 || (i >= 15 && i <= 28) || (i >= 36 && i <= 39) || i == 42 ||
         i == 43 || (i >= 49 && i <= 54);
}

// Builds the path from little-endian byte pairs, so 5C 00 41 00 becomes \A, and works on an
// unaligned buffer. It stops at a zero character, at the end of the input or one short of the
// array, so the result is terminated. An odd last byte is ignored, and an empty path returns
// false.
bool DmbBoundary::TakePath(const BYTE* in, DWORD in_len, WCHAR* out) {
  memset(out, 0, DMB_PATH_BYTES);
  if (!in || in_len < 2) return false;
  DWORD chars = in_len / 2;
  DWORD n = 0;
  for (; n < chars && n < DMB_PATH_CHARS - 1; n++) {
    WCHAR c = static_cast<WCHAR>(in[2 * n] | (in[2 * n + 1] << 8));
    if (!c) break;
    out[n] = c;
  }
  out[n] = 0;
  return n > 0;
}

// Accepts a .dmb file that sits directly in the list folder. Case is ignored and a slash counts as
// a backslash in the folder part, so \NAND Flash/APP/APPLS/a.dmb passes. A further separator or a
// colon in the name fails, as does a name that starts with a dot.
bool DmbBoundary::ListFilePathOk(const WCHAR* path) {
  static const char kFolder[] = "\\nand flash\\app\\appls\\";
  size_t len = wcslen(path);
  size_t flen = sizeof(kFolder) - 1;
  // Leaves at least one character for the name besides the four of the extension, which also keeps
  // the indexing below inside the string.
  if (len <= flen + 4) return false;
  for (size_t i = 0; i < flen; i++) {
    WCHAR c = path[i] == '/' ? '\\' : path[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c + 32);
    if (c != static_cast<WCHAR>(kFolder[i])) return false;
  }
  for (size_t i = flen; i < len; i++) {
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') return false;
  }
  if (path[flen] == '.') return false;
  const WCHAR* ext = path + len - 4;
  return ext[0] == '.' && (ext[1] | 32) == 'd' && (ext[2] | 32) == 'm' && (ext[3] | 32) == 'b';
}

// Gives up the state lock and then the task entry for the length of a scope, and takes them back
// in the reverse order, entry first. Other threads may change the lists in between, so pointers
// found before the scope are not to be relied on after it. The lock must be held exactly once on
// entry: one release of a nested hold would keep the others out.
DmbBoundary::Outside::Outside(DmbBoundary* b) : b_(b) {
  LeaveCriticalSection(&b_->st_->cs_db);
  b_->tasks_->LeaveEntry();
}

DmbBoundary::Outside::~Outside() {
  b_->tasks_->EnterEntry();
  EnterCriticalSection(&b_->st_->cs_db);
}

// Packs the arguments into a message. The second object is also put into param_ext as its 32-bit
// reference.
void DmbBoundary::Post(bool main, DWORD id, DWORD param, void* obj, void* obj_ext) {
  DmbMsg m;
  m.id = id;
  m.param = param;
  m.obj = obj;
  m.obj_ext = obj_ext;
  m.param_ext = DmbRef(obj_ext);
  Post(main, m);
}

// True sends to the main task and false to the tuning task. Even a plain post drops the lock, so
// callers have to treat the lists as possibly changed when it returns.
void DmbBoundary::Post(bool main, const DmbMsg& m) {
  // A full queue waits for the task, which may need the lock meanwhile.
  Outside o(this);
  if (main) {
    tasks_->PostMain(m);
  } else {
    tasks_->PostTuning(m);
  }
}

// Waits without the lock, since the tasks may need it to reach the point where they change the
// flag. The result says whether the wanted state was reached; the scan calls pass it on to their
// callers.
bool DmbBoundary::Wait(DWORD bit, bool want_set) {
  Outside o(this);
  return tasks_->WaitFlag(bit, want_set);
}

// Ends the playing service and returns once its flag has gone or the wait has given up. The tuning
// task gets its message before the main task gets the disable request. With no service running it
// does nothing and keeps the lock; otherwise the lock is dropped several times, and callers look
// their service up again.
void DmbBoundary::StopService() {
  if (!(st_->Flag() & DMB_SF_SERVICE)) return;
  Post(false, MSG_NOOP);
  Post(true, IOCTL_DMB_DISABLE_SERVICE, 0, st_->cur_svc);
  Wait(DMB_SF_SERVICE, false);
}

// Has to run before a list is emptied or freed, or the current pointers would be left on ensembles
// that no longer exist. It does nothing when the current ensemble belongs to another list.
void DmbBoundary::ForgetCurrentIn(const DmbList* list) {
  if (!DmbState::Holds(list, st_->cur_esb)) return;
  StopService();
  // Asked again because stopping drops the lock, and the main task may have changed the current
  // ensemble meanwhile.
  if (!DmbState::Holds(list, st_->cur_esb)) return;
  ForgetCurrent();
}

void DmbBoundary::ForgetCurrent() {
  // A tune still running holds the service and would hand it to the main
  // task for selection once ready; the main task drops one already handed.
  Post(false, MSG_NOOP);
  st_->ClearFlag(DMB_SF_TUNING);
  st_->cur_esb = nullptr;
  st_->cur_svc = nullptr;
}

// Makes the active list's last service the current one and fills in the tune message without
// sending it, so the caller posts it. False means that the list has no service of the last used
// type, or none at the kept index; the current pointers then stay null and the message must not be
// posted.
bool DmbBoundary::TuneLastService(DmbMsg* tune) {
  st_->cur_esb = nullptr;
  st_->cur_svc = nullptr;
  st_->ClearFlag(DMB_SF_TUNING | DMB_SF_LOCKED | DMB_SF_SERVICE);
  st_->SetFlag(DMB_SF_TUNING);
  DmbList* list = st_->Active();
  DWORD type, idx;
  DmbGetLastService(*list, &type, &idx);
  DmbFound f;
  if (DmbCountOfType(*list, type) == 0 || !DmbFindByType(*list, type, idx, &f)) return false;
  st_->cur_esb = f.esb;
  st_->cur_svc = f.svc;
  *tune = DmbMsg{};
  tune->id = MSG_TUNE_SERVICE;
  tune->param = f.esb->rec.freq_idx;
  tune->obj = f.esb;
  tune->obj_ext = f.svc;
  tune->param_ext = DmbRef(f.svc);
  return true;
}

// The input holds two words, type and index, and callers must have checked that 8 bytes are there.
// The index is held against the header's total, which stops at 255, so 254 is the highest that can
// be reached.
bool DmbBoundary::FindByType(const BYTE* in, DmbFound* f) {
  DmbList* list = st_->Active();
  DWORD type = DmbLoadU32(in), idx = DmbLoadU32(in + 4);
  if (list->esb.empty()) {
    RETAILMSG(1, (TEXT("Err -> DRV_Find_Service_Info - no ensemble data\r\n")));
    return false;
  }
  if (type > DMB_SVC_DATA) {
    RETAILMSG(1, (TEXT("Err -> DRV_Check_Valid_Param - unknown service type - %d\r\n"), type));
    RETAILMSG(1, (TEXT("Err -> DRV_Find_Service_Info - invalid param\r\n")));
    return false;
  }
  if (idx >= DmbCountOfType(*list, type)) {
    RETAILMSG(1, (TEXT("Err -> DRV_Check_Valid_Param - unknown service idx - %d\r\n"), idx));
    RETAILMSG(1, (TEXT("Err -> DRV_Find_Service_Info - invalid param\r\n")));
    return false;
  }
  return DmbFindByType(*list, type, idx, f);
}

// Selects a service of the active list by type and index. A call during a scan, or for the service
// already chosen, succeeds without doing anything. Otherwise the old service is stopped first, and
// the new one is either selected within the locked ensemble or reached by a tune.
BOOL DmbBoundary::SelectService(const BYTE* in) {
  if (st_->Flag() & DMB_SF_SCAN) {
    RETAILMSG(1, (TEXT("Info -> DRV_Select_Service : current scan mode\r\n")));
    return TRUE;
  }
  DmbFound f;
  if (!FindByType(in, &f)) {
    RETAILMSG(1, (TEXT("Err -> DRV_Select_Service : unknown service index\r\n")));
    return FALSE;
  }
  if (f.esb == st_->cur_esb && f.svc == st_->cur_svc) {
    RETAILMSG(1, (TEXT("Info -> DRV_Select_Service : already selected\r\n")));
    return TRUE;
  }
  // The service found above may be gone once this returns, as the lock is released inside; hence
  // the second lookup before the pointers are used.
  StopService();
  // The main task ran meanwhile: the service is looked up again.
  if (!DmbFindByType(*st_->Active(), DmbLoadU32(in), DmbLoadU32(in + 4), &f)) return FALSE;
  st_->cur_svc = f.svc;
  // A locked ensemble already delivers the new service, so a selection by the main task is enough
  // and the tuning task goes on to monitor. Another ensemble, or a lost lock, needs a tune to its
  // frequency; the service travels with that message.
  if (f.esb == st_->cur_esb && (st_->Flag() & DMB_SF_LOCKED)) {
    Post(true, IOCTL_DMB_SELECT_SERVICE, 0, f.svc);
    Post(false, MSG_MONITOR);
  } else {
    st_->ClearFlag(DMB_SF_TUNING | DMB_SF_LOCKED);
    st_->SetFlag(DMB_SF_TUNING);
    Post(false, MSG_TUNE_SERVICE, f.esb->rec.freq_idx, f.esb, f.svc);
    st_->cur_esb = f.esb;
  }
  DmbSetLastService(st_->Active(), DmbLoadU32(in), DmbLoadU32(in + 4));
  // The choice is kept in the active list in any case, but it goes to the file just for the main
  // list outside direct mode, because db_path names the main list's file.
  if (!(st_->Flag() & DMB_SF_DIRECT) && st_->sys.db_mode == DMB_DB_MAIN) {
    DmbWriteLastService(st_->ctrl.db_path, *st_->lists[0]);
  }
  return TRUE;
}

// Removes a service from the active list in memory and mends whatever pointed at it or past it:
// the totals, the current service and the last used index. The file is not written here.
BOOL DmbBoundary::DeleteService(const BYTE* in) {
  DmbFound f;
  if (!FindByType(in, &f)) {
    RETAILMSG(1, (TEXT("Err -> DRV_Delete_Service - not find service\r\n")));
    return FALSE;
  }
  // The service that plays stops before its record goes, also when it was
  // chosen from the list being edited.
  if (!(st_->Flag() & DMB_SF_EDIT) || f.svc == st_->cur_svc) {
    StopService();
    // Stopping released the lock, so the position found earlier is looked up again before anything
    // is erased.
    if (!DmbFindByType(*st_->Active(), DmbLoadU32(in), DmbLoadU32(in + 4), &f)) return FALSE;
  }
  DWORD type = DmbLoadU32(in);
  bool cur_deleted = st_->cur_svc == f.svc;
  // The records of an ensemble move down over the deleted one: the current
  // service, when it is one of them, is known by its identifier across the
  // shift. Another list's current service (the one playing while the edit
  // list is active) stays as it is.
  bool cur_moves = !cur_deleted && st_->cur_svc && st_->cur_esb == f.esb;
  DWORD cur_id = st_->cur_svc ? st_->cur_svc->rec.svc_id : 0;
  DmbDeleteService(f.esb, f.svc_pos);
  DmbList* list = st_->Active();
  DmbRecount(list);
  if (cur_deleted) {
    ForgetCurrent();
  } else if (cur_moves) {
    // Cleared before the search, so that an identifier that is not found leaves no pointer to a
    // record that has moved.
    st_->cur_svc = nullptr;
    for (DmbService& s : f.esb->svc) {
      if (s.rec.svc_id == cur_id) {
        st_->cur_svc = &s;
        break;
      }
    }
  }
  // The last service of the type stays the channel it was: a deletion
  // before it moves it down with the others.
  DWORD count = DmbCountOfType(*list, type);
  DWORD was = DmbLastIndexOfType(*list, type), last = was;
  // With five services and last index 3, deleting index 1 gives 2. With last index 4, deleting
  // index 4 leaves four services, and the last becomes 3. An emptied type goes back to 0.
  if (DmbLoadU32(in + 4) < last) last--;
  if (last >= count) last = count ? count - 1 : 0;
  if (last != was) {
    // DmbSetLastService also makes its type the last used one. A deletion must not switch the
    // type, so the old one is put back.
    DWORD keep_type = list->hdr.svc_type;
    DmbSetLastService(list, type, last);
    list->hdr.svc_type = static_cast<BYTE>(keep_type);
  }
  return TRUE;
}

// Makes a file the main list. It is read into a new list first, so a file that cannot be opened
// leaves the present list, the playing service and the saved path as they were. A damaged or
// unknown file is set aside and replaced by an empty list; an old version gets its TPEG total
// worked out.
BOOL DmbBoundary::SetDbFile(const WCHAR* path) {
  RETAILMSG(1, (TEXT("DRV_Set_DB_File - %s\r\n"), path));
  auto list = std::make_unique<DmbList>();
  int r = DmbReadDbFile(path, list.get());
  if (r == DMB_DB_OPEN_FAIL) {
    RETAILMSG(1, (TEXT("Err -> DRV_Set_DB_File - read db file fail\r\n")));
    return FALSE;
  }
  if (r == DMB_DB_BAD_RECORD || r == DMB_DB_BAD_VERSION) {
    RETAILMSG(1, (TEXT("info -> DRV_Set_DB_File - db or version problem, make default\r\n")));
    DmbKeepDamagedFile(path);
    DmbDestroyList(list.get());
    DmbWriteDbFile(path, *list);
  } else if (r == DMB_DB_OLD_VERSION) {
    DmbTpegCount(list.get());
  }
  // Service and current pointers have to go before the slot is overwritten below, because the
  // assignment frees the old list with the ensembles they point into.
  StopService();
  ForgetCurrentIn(st_->lists[0].get());
  st_->cur_esb = nullptr;
  st_->cur_svc = nullptr;
  st_->lists[0] = std::move(list);
  st_->sys.db_mode = DMB_DB_MAIN;
  _snwprintf(st_->ctrl.db_path, ARRAYSIZE(st_->ctrl.db_path), TEXT("%s"), path);
  DmbWriteConfig(st_->ctrl);
  DmbMsg tune;
  // An empty list has no last service to tune, so nothing is posted for it.
  if (TuneLastService(&tune)) Post(false, tune);
  return TRUE;
}

// Starts an empty list for editing and writes it out at once. The main list and its path are not
// touched. An edit list already there is emptied and reused, after the current service has been
// taken out of it.
BOOL DmbBoundary::NewDbFile(const WCHAR* path) {
  if (!st_->lists[3]) st_->lists[3] = std::make_unique<DmbList>();
  ForgetCurrentIn(st_->lists[3].get());
  DmbDestroyList(st_->lists[3].get());
  DmbWriteDbFile(path, *st_->lists[3]);
  st_->sys.db_mode = DMB_DB_EDIT;
  st_->SetFlag(DMB_SF_EDIT);
  return TRUE;
}

// Loads a file into the edit slot. As in SetDbFile, it is read before anything is replaced and a
// damaged file gives an empty list. The main list, its path and the configuration stay as they
// are, and nothing is tuned, so a service from another list plays on.
BOOL DmbBoundary::OpenDbFile(const WCHAR* path) {
  auto list = std::make_unique<DmbList>();
  int r = DmbReadDbFile(path, list.get());
  if (r == DMB_DB_OPEN_FAIL) {
    RETAILMSG(1, (TEXT("Err -> DRV_Open_DB_File - read db file fail\r\n")));
    return FALSE;
  }
  if (r == DMB_DB_BAD_RECORD || r == DMB_DB_BAD_VERSION) {
    RETAILMSG(1, (TEXT("info -> DRV_Open_DB_File - db or version problem, make default\r\n")));
    DmbKeepDamagedFile(path);
    DmbDestroyList(list.get());
    DmbWriteDbFile(path, *list);
  }
  ForgetCurrentIn(st_->lists[3].get());
  st_->lists[3] = std::move(list);
  st_->sys.db_mode = DMB_DB_EDIT;
  st_->SetFlag(DMB_SF_EDIT);
  return TRUE;
}

// Drops the edit list together with changes not yet written by the write call. A service playing
// from it is stopped before the list is freed, and the main list becomes the active one again.
void DmbBoundary::CloseEditList() {
  ForgetCurrentIn(st_->lists[3].get());
  st_->lists[3].reset();
  st_->sys.db_mode = DMB_DB_MAIN;
  st_->ClearFlag(DMB_SF_EDIT);
}

// Changes the volume in three steps 3 ms apart instead of one jump. Volume 20 goes 12, 6, 0 when
// muting and 6, 12, 20 when unmuting; the last step uses the full value, so the division by three
// loses nothing. The muted flag is set before the way down and cleared after the way up, so it
// covers both ramps.
BOOL DmbBoundary::Mute(DWORD on) {
  bool muted = st_->Flag() & DMB_SF_MUTED;
  if (!!on == muted) return TRUE;
  DWORD vol = DmbGet(&st_->sys.dmb_volume);
  DWORD v = vol / 3;
  // The sleeps and chip calls run without the lock; the volume was read before it was given up.
  Outside o(this);
  if (on) {
    st_->SetFlag(DMB_SF_MUTED);
    DWORD steps[3] = {2 * v, v, 0};
    for (int i = 0; i < 3; i++) {
      if (i) Sleep(3);
      if (st_->chip) st_->chip->Set_Volume(steps[i]);
    }
  } else {
    DWORD steps[3] = {v, 2 * v, vol};
    for (int i = 0; i < 3; i++) {
      if (i) Sleep(3);
      if (st_->chip) st_->chip->Set_Volume(steps[i]);
    }
    st_->ClearFlag(DMB_SF_MUTED);
  }
  return TRUE;
}

// Refuses codes of another device or with an index past 55 before it takes the lock. The
// references are refreshed after Handle, whether it succeeded or not, since a refused call may
// still have changed pointers on its way.
BOOL DmbBoundary::IoControl(DWORD code, const BYTE* in, DWORD in_len, BYTE* out, DWORD out_len) {
  DWORD i = DMB_CODE_INDEX(code);
  if (DMB_CODE_DEVICE(code) != 0x8001 || i >= 56) {
    RETAILMSG(1, (TEXT("Err -> DRV_Check_dwCode : dwCode = 0x%x, device = 0x%x, func = 0x%x\r\n"), code,
                  DMB_CODE_DEVICE(code), (code >> 2) & 0xFFF));
    RETAILMSG(1, (TEXT("Err -> DMB_IOControl : dwCode = 0x%x, func = 0x%x\r\n"), code, (code >> 2) & 0xFFF));
    return FALSE;
  }
  DmbStateLock l(st_);
  BOOL r = Handle(i, in, in_len, out, out_len);
  st_->SyncRefs();
  return r;
}

// Leaves the enclosing function with FALSE after logging. The do-while wrapper makes it one
// statement, so it can follow an if, as the two name queries need.
#define NEED(cond, text)             \
  do {                               \
    if (!(cond)) {                   \
      RETAILMSG(1, (TEXT(text)));    \
      return FALSE;                  \
    }                                \
  } while (0)

// Carries out one control code; IoControl has checked the index and holds the lock. The list
// pointer below is taken at entry, so a case that posts or waits must ask Active() again instead
// of using it.
BOOL DmbBoundary::Handle(DWORD i, const BYTE* in, DWORD in_len, BYTE* out, DWORD out_len) {
  DmbList* list = st_->Active();
  WCHAR path[DMB_PATH_CHARS];
  switch (i) {
    case 0:
      NEED(Param(in, in_len, 4), "Err -> DRV_Reset - invalid param\r\n");
      Post(false, MSG_NOOP);
      Post(true, MSG_RESET);
      return TRUE;
    case 1: {
      // The path is optional: without one the stored image path stays, and the 0 in the message
      // tells the main task that no new path came.
      bool with_path = in && in_len && TakePath(in, in_len, path);
      if (with_path) {
        _snwprintf(st_->ctrl.dmb_path, ARRAYSIZE(st_->ctrl.dmb_path), TEXT("%s"), path);
        RETAILMSG(1, (TEXT("DRV_ReStart - file : %s\r\n"), path));
      }
      Post(false, MSG_NOOP);
      // A scan or an open list ends first, as their own ends would.
      if (st_->Flag() & DMB_SF_SCAN) {
        Post(true, IOCTL_DMB_SCAN_CANCEL);
        Wait(DMB_SF_SCAN, false);
      }
      if (st_->Flag() & DMB_SF_EDIT) CloseEditList();
      st_->ClearFlag(DMB_SF_RESTART_CLEAR);
      DmbClearBits(&st_->sys.boot_err, 0xFFFFu);
      Post(true, IOCTL_DMB_RESTART_DMB, with_path ? 1 : 0);
      return TRUE;
    }
    case 2:
      return TRUE;
    case 3:
      return FALSE;
    case 4: {
      if (!Param(in, in_len, 4)) return FALSE;
      DWORD mode = DmbLoadU32(in);
      // Without a chip, or for a mode above 2, the call succeeds and the recorded power mode stays
      // unchanged.
      if (!st_->chip || mode > 2) return TRUE;
      {
        Outside o(this);
        int r = mode == 0 ? st_->chip->Set_Standby_Mode() : mode == 1 ? st_->chip->Set_Play_Mode()
                                                                      : st_->chip->Set_Sleep_Mode();
        (void)r;
      }
      // The recorded value is the mode plus 0x80, so mode 2 is kept as 0x82.
      st_->power_mode = 0x80 + mode;
      return TRUE;
    }
    case 5:
      NEED(Param(in, in_len, 4), "Err -> DRV_Set_Hwnd - invalid param\r\n");
      Post(true, IOCTL_DMB_SET_HWND, DmbLoadU32(in));
      return TRUE;
    case 6:
      NEED(Param(out, out_len, 4), "Err -> DRV_Get_DB_Mode - invalid param\r\n");
      PutU32(out, st_->sys.db_mode);
      return TRUE;
    case 7: {
      NEED(Param(in, in_len, 4), "Err -> DRV_Set_DB_Mode - invalid param\r\n");
      DWORD sel = DmbLoadU32(in);
      if (sel > 3) {
        RETAILMSG(1, (TEXT("Err -> DMB_Set_DB_Mode : sel = %d\r\n"), sel));
        return TRUE;
      }
      // Other cases use the active list without a null test, so a mode that names a list not yet
      // created has to be turned down.
      if (!st_->lists[sel]) {
        RETAILMSG(1, (TEXT("Err -> DMB_Set_DB_Mode : sel = %d\r\n"), sel));
        return FALSE;
      }
      st_->sys.db_mode = sel;
      return TRUE;
    }
    case 8: {
      NEED(Param(out, out_len, 1), "Err -> DRV_Get_DB_File - invalid param\r\n");
      DWORD bytes = static_cast<DWORD>((wcslen(st_->ctrl.db_path) + 1) * 2);
      // The length includes the terminator: ten characters take 22 bytes. A smaller buffer gets
      // the beginning of the path and no terminator.
      memcpy(out, st_->ctrl.db_path, bytes < out_len ? bytes : out_len);
      return TRUE;
    }
    case 9:
    case 10:
    case 11:
    case 13: {
      // Indexed by the code minus 9. The null entry stands for code 12, which has its own case and
      // never gets here.
      static const char16_t* const kInvalid[] = {u"Err -> DRV_Set_DB_File - invalid param\r\n",
                                                 u"Err -> DRV_New_DB_File - invalid param\r\n",
                                                 u"Err -> DRV_Open_DB_File - invalid param\r\n", nullptr,
                                                 u"Err -> DRV_Write_DB_File - invalid param\r\n"};
      if (!TakePath(in, in_len, path) || !ListFilePathOk(path)) {
        RETAILMSG(1, (kInvalid[i - 9]));
        return FALSE;
      }
      // A scan fills its own list and then replaces the database: another
      // list put in place meanwhile would leave the scan without its steps.
      if (i != 13 && (st_->Flag() & DMB_SF_SCAN)) {
        static const char16_t* const kScanning[] = {u"Err -> DRV_Set_DB_File : current scan mode\r\n",
                                                    u"Err -> DRV_New_DB_File : current scan mode\r\n",
                                                    u"Err -> DRV_Open_DB_File : current scan mode\r\n"};
        RETAILMSG(1, (kScanning[i - 9]));
        return FALSE;
      }
      if (i == 9) return SetDbFile(path);
      if (i == 10) return NewDbFile(path);
      if (i == 11) return OpenDbFile(path);
      // The edit list is what gets written, whichever list is active. With no list open for
      // editing the call succeeds and leaves the file alone.
      if (!(st_->Flag() & DMB_SF_EDIT) || !st_->lists[3]) return TRUE;
      RETAILMSG(1, (TEXT("DRV_Write_DB_File - %s\r\n"), path));
      return DmbWriteDbFile(path, *st_->lists[3]) == 0;
    }
    case 12:
      if (st_->Flag() & DMB_SF_EDIT) CloseEditList();
      return TRUE;
    case 14: {
      NEED(Param(in, in_len, 8), "Err -> DRV_Write_Last_Service - invalid param\r\n");
      DWORD type = DmbLoadU32(in), idx = DmbLoadU32(in + 4);
      // Works on the main list even while another one is active, since that is the list stored at
      // db_path.
      DmbList* db = st_->lists[0].get();
      if (type > DMB_SVC_DATA) {
        RETAILMSG(1, (TEXT("Err -> DRV_Check_Valid_Param - unknown service type - %d\r\n"), type));
        RETAILMSG(1, (TEXT("Err -> DRV_Write_Last_Service - type, index error\r\n")));
        return FALSE;
      }
      if (idx > DmbCountOfType(*db, type)) {
        RETAILMSG(1, (TEXT("Err -> DRV_Check_Valid_Param - unknown service idx - %d\r\n"), idx));
        RETAILMSG(1, (TEXT("Err -> DRV_Write_Last_Service - type, index error\r\n")));
        return FALSE;
      }
      DmbSetLastService(db, type, idx);
      if (DmbWriteLastService(st_->ctrl.db_path, *db)) {
        RETAILMSG(1, (TEXT("Err -> DRV_Write_Dmb_Info - wriet last service fail\r\n")));
        return FALSE;
      }
      return TRUE;
    }
    case 15:
      NEED(Param(out, out_len, 8), "Err -> DRV_Get_Status - invalid param\r\n");
      PutU32(out, st_->Flag());
      PutU32(out + 4, DmbGet(&st_->sys.boot_err));
      return TRUE;
    case 16:
      NEED(Param(out, out_len, 8), "Err -> DRV_Get_Version - invalid param\r\n");
      PutU32(out, DmbGet(&st_->sys.dmb_sdk_ver));
      PutU32(out + 4, 0);
      return TRUE;
    case 17:
      NEED(Param(in, in_len, 4) && Param(out, out_len, 4), "Err -> DRV_Get_Service_Number - invalid param\r\n");
      PutU32(out, DmbCountOfType(*list, DmbLoadU32(in)));
      return TRUE;
    case 18:
      NEED(Param(out, out_len, 4), "Err -> DRV_Get_Ensemble_Number - invalid param\r\n");
      PutU32(out, static_cast<DWORD>(list->esb.size()));
      return TRUE;
    case 19: {
      NEED(Param(in, in_len, 4) && Param(out, out_len, 4), "Err -> DRV_GetEx_Service_Number - invalid param\r\n");
      DmbFound f;
      // The lookup of service 0 also fails for an ensemble without services. The second test tells
      // that case apart, so an empty ensemble answers 0 and just a bad index is refused.
      if (!DmbFindByIndex(*list, DmbLoadU32(in), 0, &f) && DmbLoadU32(in) >= list->esb.size()) {
        RETAILMSG(1, (TEXT("Err -> DRV_GetEx_Service_Number - not find ensemble\r\n")));
        return FALSE;
      }
      PutU32(out, static_cast<DWORD>(std::next(list->esb.begin(), DmbLoadU32(in))->svc.size()));
      return TRUE;
    }
    case 20:
      NEED(Param(out, out_len, 4), "Err -> DRV_Get_Last_Service_Type - invalid param\r\n");
      PutU32(out, list->hdr.svc_type);
      return TRUE;
    case 21:
      NEED(Param(in, in_len, 4) && Param(out, out_len, 4), "Err -> DRV_Get_Last_Service_Idx : invalid param\r\n");
      PutU32(out, DmbLastIndexOfType(*list, DmbLoadU32(in)));
      return TRUE;
    case 22: {
      NEED(Param(out, out_len, 8), "Err -> DRV_Get_Last_Service - invalid param\r\n");
      DWORD type, idx;
      DmbGetLastService(*list, &type, &idx);
      PutU32(out, type);
      PutU32(out + 4, idx);
      // The count of that type is an extra word, given to callers whose buffer has room for it.
      if (out_len >= 12) PutU32(out + 8, DmbCountOfType(*list, type));
      return TRUE;
    }
    case 23: {
      NEED(Param(out, out_len, 12), "Err -> DRV_GetEx_Last_Service - invalid param\r\n");
      DWORD type, idx;
      DmbGetLastService(*list, &type, &idx);
      DmbFound f;
      bool found = DmbFindByType(*list, type, idx, &f);
      PutU32(out, type);
      // The kept index may name no service, as in an empty list. Both positions are then
      // 0xFFFFFFFF, and the call still succeeds.
      PutU32(out + 4, found ? f.svc_pos : 0xFFFFFFFFu);
      PutU32(out + 8, found ? f.esb_pos : 0xFFFFFFFFu);
      return TRUE;
    }
    case 24:
    case 26: {
      if (i == 24) NEED(Param(in, in_len, 8) && Param(out, out_len, 1), "Err -> DRV_Get_Service_Name : invalid param\r\n");
      if (i == 26) NEED(Param(in, in_len, 8) && Param(out, out_len, 1), "Err -> DRV_Get_Ensemble_Name : invalid param\r\n");
      DmbFound f;
      if (!FindByType(in, &f)) {
        if (i == 24) RETAILMSG(1, (TEXT("Err -> DRV_Get_Service_Name - not find service\r\n")));
        if (i == 26) RETAILMSG(1, (TEXT("Err -> DRV_Get_Ensemble_Name - not find service\r\n")));
        return FALSE;
      }
      const BYTE* label = i == 24 ? f.svc->rec.label : f.esb->rec.label;
      // The stored label may use its 16 bytes without a terminator, so it is ended in a copy of
      // 17. A shorter output buffer receives the first bytes and possibly no terminator.
      BYTE name[17];
      memcpy(name, label, 16);
      name[16] = 0;
      memcpy(out, name, out_len < 17 ? out_len : 17);
      return TRUE;
    }
    case 25: {
      NEED(Param(in, in_len, 8) && Param(out, out_len, 1), "Err -> DRV_GetEx_Service_Name : invalid param\r\n");
      DmbFound f;
      if (!DmbFindByIndex(*list, DmbLoadU32(in), DmbLoadU32(in + 4), &f)) {
        RETAILMSG(1, (TEXT("Err -> DRV_GetEx_Service_Name : not find service - esb_idx = %d, svc_idx = %d\r\n"),
                      DmbLoadU32(in), DmbLoadU32(in + 4)));
        return FALSE;
      }
      BYTE name[17];
      memcpy(name, f.svc->rec.label, 16);
      name[16] = 0;
      memcpy(out, name, out_len < 17 ? out_len : 17);
      return TRUE;
    }
    case 27: {
      NEED(Param(in, in_len, 4) && Param(out, out_len, 1), "Err -> DRV_GetEx_Ensemble_Name : invalid param\r\n");
      if (DmbLoadU32(in) >= list->esb.size()) {
        RETAILMSG(1, (TEXT("Err -> DRV_GetEx_Ensemble_Name : not find ensemble\r\n")));
        return FALSE;
      }
      BYTE name[17];
      memcpy(name, std::next(list->esb.begin(), DmbLoadU32(in))->rec.label, 16);
      name[16] = 0;
      memcpy(out, name, out_len < 17 ? out_len : 17);
      return TRUE;
    }
    case 28:
      NEED(Param(out, out_len, 8), "Err -> DRV_Get_CurFreq_Idx : invalid param\r\n");
      PutU32(out, st_->cur_esb ? st_->cur_esb->rec.freq_idx : 0xFFFFFFFFu);
      PutU32(out + 4, 0xFFFFFFFFu);
      return TRUE;
    case 29:
      NEED(Param(in, in_len, 8), "Err -> DRV_Select_Service : invalid param\r\n");
      return SelectService(in);
    case 30:
      if (st_->Flag() & DMB_SF_SERVICE) {
        StopService();
        // The current ensemble is kept, so selecting another of its services while the lock holds
        // needs no new tune.
        st_->cur_svc = nullptr;
      }
      return TRUE;
    case 31:
      NEED(Param(in, in_len, 8), "Err -> DRV_Delete_Service : invalid param\r\n");
      return DeleteService(in);
    case 32:
      // A tune would take the tuning task off the scan's steps.
      if (st_->Flag() & DMB_SF_SCAN) {
        RETAILMSG(1, (TEXT("Info -> DRV_Channel_Retuning : current scan mode\r\n")));
        return TRUE;
      }
      // A scan's end or a list put in place left no current service: the
      // list in use tunes its last service, as after a boot.
      if (!st_->cur_esb || !st_->cur_svc) {
        DmbMsg tune;
        if ((st_->Flag() & DMB_SF_BOOTED) && st_->sys.db_mode == DMB_DB_MAIN && TuneLastService(&tune)) {
          Post(false, tune);
        }
        return TRUE;
      }
      // A tune already under way is left to finish rather than started over.
      if (st_->Flag() & DMB_SF_TUNING) return TRUE;
      StopService();
      // Checked a second time because stopping the service dropped the lock, and the current
      // service may have been forgotten meanwhile.
      if (!st_->cur_esb || !st_->cur_svc) return TRUE;
      st_->ClearFlag(DMB_SF_TUNING | DMB_SF_LOCKED);
      st_->SetFlag(DMB_SF_TUNING);
      Post(false, MSG_TUNE_SERVICE, st_->cur_esb->rec.freq_idx, st_->cur_esb, st_->cur_svc);
      return TRUE;
    case 33: {
      NEED(Param(in, in_len, 4), "Err -> DRV_Scan_Start : invalid param\r\n");
      // A scan that runs is not this caller's: its notices go to the window
      // that started it.
      if (st_->Flag() & DMB_SF_SCAN) {
        RETAILMSG(1, (TEXT("Err -> DRV_Scan_Start : current scan mode\r\n")));
        return FALSE;
      }
      if (DmbLoadU32(in) == 0) {
        RETAILMSG(1, (TEXT("Err -> DRV_Scan_Start : invalid hwnd\r\n")));
        return FALSE;
      }
      // A list open for editing closes first: the scan replaces the lists.
      if (st_->Flag() & DMB_SF_EDIT) CloseEditList();
      StopService();
      Post(true, IOCTL_DMB_SCAN_START, DmbLoadU32(in));
      // Started when this returns: a stop or cancel that follows at once
      // finds the scan to end, and the calls refused during a scan see it.
      return Wait(DMB_SF_SCAN, true) ? TRUE : FALSE;
    }
    case 34:
    case 35:
      if (st_->Flag() & DMB_SF_SCAN) {
        Post(false, i == 34 ? IOCTL_DMB_SCAN_STOP : IOCTL_DMB_SCAN_CANCEL);
        // A scan that has not ended is not reported stopped.
        if (!Wait(DMB_SF_SCAN, false)) return FALSE;
      }
      return TRUE;
    case 36:
      NEED(Param(out, out_len, 8), "Err -> DRV_Scan_Status : invalid param\r\n");
      PutU32(out, st_->sys.scan_freq_idx);
      PutU32(out + 4, 21);
      return TRUE;
    case 37:
      NEED(Param(out, out_len, 4), "Err -> DRV_Get_Rf_Level : invalid param\r\n");
      // The top bit is set on the level, so 0x32 is returned as 0x80000032. The flags and the
      // tuning state follow when the buffer has room for them.
      PutU32(out, st_->sys.dmb_rssi | 0x80000000u);
      if (out_len >= 8) PutU32(out + 4, st_->Flag());
      if (out_len >= 12) PutU32(out + 8, DmbGet(&st_->sys.dmb_tuning_state));
      return TRUE;
    case 38:
      NEED(Param(out, out_len, 16), "Err -> DRV_GetEx_Rf_Level : invalid param\r\n");
      PutU32(out, DmbGet(&st_->sys.dmb_tuning_state));
      PutU32(out + 4, st_->sys.dmb_rssi | 0x80000000u);
      PutU32(out + 8, st_->sys.dmb_snr);
      PutU32(out + 12, st_->Flag());
      return TRUE;
    case 39: {
      NEED(Param(out, out_len, 8), "Err -> DRV_Get_Time_Info : invalid param\r\n");
      DWORD w[3];
      bool read = false;
      if (st_->chip) {
        // The scope ends before the result is used, so the lock is held again while the answer is
        // written. With no chip, or after a failed read, the output is zeroed and the call fails.
        Outside o(this);
        read = st_->chip->ReadTimeBlock(w);
      }
      if (!read) {
        RETAILMSG(1, (TEXT("Err -> DMB_Get_Date_Time_Info : sdram read fail\r\n")));
        RETAILMSG(1, (TEXT("Err -> DRV_Get_Time_Info : date & time read fail\r\n")));
        memset(out, 0, 8);
        return FALSE;
      }
      DMB_DATE_TIME t = DmbDecodeDateTime(w[0], w[1], w[2]);
      memcpy(out, &t, 8);
      return TRUE;
    }
    case 40: {
      NEED(Param(in, in_len, 8), "Err -> DRV_Rssi_Ctrl : invalid param\r\n");
      DWORD on = DmbLoadU32(in + 4) ? 1 : 0;
      // The request is posted just when it differs from the present flag, and other nonzero values
      // count as 1, so asking twice for the same state sends nothing new.
      if (on != ((st_->Flag() & DMB_SF_RSSI) ? 1u : 0u)) Post(true, IOCTL_DMB_RSSI_CTRL, on);
      return TRUE;
    }
    case 41:
      NEED(Param(in, in_len, 4), "Err -> DRV_Mute_Ctrl : invalid param\r\n");
      return Mute(DmbLoadU32(in));
    case 42:
      NEED(Param(out, out_len, 4), "Err -> DRV_Get_DLS_Length : invalid param\r\n");
      PutU32(out, st_->chip ? st_->chip->Dls().Count() : 0);
      return TRUE;
    case 43:
      // IoControl refreshes the references after Handle returns, too late for this print, so they
      // are brought up to date here first.
      st_->SyncRefs();
      DmbDebugView(st_);
      return TRUE;
    case 44:
      NEED(Param(in, in_len, 4), "Err -> DRV_DirDMB_Enable : invalid param\r\n");
      return DirEnable(DmbLoadU32(in));
    case 45:
      if (!(st_->Flag() & DMB_SF_DIRECT)) return TRUE;
      StopService();
      Post(false, IOCTL_DMB_DIRDMB_DISABLE);
      // Direct mode has to be over before the last service is looked up, because that lookup makes
      // a service of the active list current and its tune would compete with direct mode.
      Wait(DMB_SF_DIRECT, false);
      if (st_->Flag() & DMB_SF_BOOTED) {
        DmbMsg tune;
        if (TuneLastService(&tune)) Post(false, tune);
      }
      return TRUE;
    case 46: {
      NEED(Param(in, in_len, 8), "Err -> DRV_DirDMB_Tune : invalid param\r\n");
      if (!(st_->Flag() & DMB_SF_DIRECT)) return FALSE;
      DWORD idx = DmbLoadU32(in + 4);
      if (!DmbFrequencyIndexValid(idx)) return FALSE;
      // The running service ends before the frequency changes. This and the next two direct calls
      // wait for the flag for the same reason: the next request should find no service running.
      if (st_->Flag() & DMB_SF_SERVICE) {
        Post(true, IOCTL_DMB_DIRDMB_DISABLE_SERVICE);
        Wait(DMB_SF_SERVICE, false);
      }
      Post(false, IOCTL_DMB_DIRDMB_TUNE, idx);
      return TRUE;
    }
    case 47:
      NEED(Param(in, in_len, 8), "Err -> DRV_DirDMB_Select_Service : invalid param\r\n");
      if (!(st_->Flag() & DMB_SF_DIRECT)) return FALSE;
      if (st_->Flag() & DMB_SF_SERVICE) {
        Post(true, IOCTL_DMB_DIRDMB_DISABLE_SERVICE);
        Wait(DMB_SF_SERVICE, false);
      }
      Post(true, IOCTL_DMB_DIRDMB_SELECT_SERVICE, DmbLoadU32(in + 4));
      return TRUE;
    case 48:
      NEED(Param(in, in_len, 4), "Err -> DRV_DirDMB_Disable_Service : invalid param\r\n");
      if (!(st_->Flag() & DMB_SF_DIRECT)) return FALSE;
      if (st_->Flag() & DMB_SF_SERVICE) {
        Post(true, IOCTL_DMB_DIRDMB_DISABLE_SERVICE);
        Wait(DMB_SF_SERVICE, false);
      }
      return TRUE;
    case 49:
      if (out && out_len >= 4) PutU32(out, 0);
      return TRUE;
    case 55: {
      if (!st_->chip) return FALSE;
      Outside o(this);
      return st_->chip->VDac_ReConfig() == 0;
    }
    default:  // 50-54: TPEG controls of a separate chip, absent here
      return TRUE;
  }
}

// Enters direct mode on a private copy of the current ensemble in slot 2, so later direct tuning
// works on a list of its own. With no current ensemble the list holds one blank entry. The current
// pointers move to the copy before the main task is told, and the call then waits for the mode
// flag.
BOOL DmbBoundary::DirEnable(DWORD hwnd) {
  if (st_->Flag() & DMB_SF_DIRECT) return TRUE;
  // Direct mode takes the tuning task and the notices over from a scan.
  if (st_->Flag() & DMB_SF_SCAN) {
    RETAILMSG(1, (TEXT("Err -> DRV_DirDMB_Enable : current scan mode\r\n")));
    return FALSE;
  }
  if (!st_->lists[2]) st_->lists[2] = std::make_unique<DmbList>();
  DmbList* dir = st_->lists[2].get();
  DmbDestroyList(dir);
  dir->esb.emplace_back();
  DmbEnsemble* e = &dir->esb.back();
  DmbService* svc = nullptr;
  if (st_->cur_esb) {
    e->rec = st_->cur_esb->rec;
    e->svc = st_->cur_esb->svc;
    if (st_->cur_svc) {
      DmbFound f;
      // The current service pointer belongs to the original ensemble, so its counterpart in the
      // copy is found by identifier.
      if (!DmbFindById(*dir, st_->cur_svc->rec.svc_id, &f)) {
        RETAILMSG(1, (TEXT("Err -> DRV_DirDMB_Enable : dmb service find fail\r\n")));
        DmbDestroyList(dir);
        return FALSE;
      }
      svc = f.svc;
    }
  }
  st_->cur_esb = e;
  st_->cur_svc = svc;
  dir->hdr.no_esb = 1;
  DmbRecount(dir);
  Post(true, IOCTL_DMB_DIRDMB_ENABLE, hwnd);
  Wait(DMB_SF_DIRECT, true);
  return TRUE;
}

// Does not move a file position: the method selects the kind of data, 0 to 14, and the amount is
// the row or index within it for the next Read or Write. It returns 1 on success. A negative
// amount turns into a very large offset, which the range checks of the indexed kinds refuse.
DWORD DmbBoundary::Seek(DmbOpenContext* ctx, LONG amount, DWORD method) {
  if (!ctx || method >= 15) {
    RETAILMSG(1, (TEXT("Err -> DMB_Seek - Invalid Param - type : %d, hOpenContext = 0x%x\r\n"), method,
                  DmbRef(ctx)));
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  ctx->type = method;
  ctx->offset = static_cast<DWORD>(amount);
  return 1;
}

// Delivers one stored text message as 16-bit characters. Charset 4 already has two bytes per
// character, high byte first, and is swapped; charsets 0 and 6 are converted through the system
// code page. An index with no message, or a missing chip, fails with -1.
DWORD DmbBoundary::ReadDls(DWORD index, BYTE* buf, DWORD count) {
  DmbDlsSlot s;
  if (!st_->chip || !st_->chip->Dls().Get(index, &s)) {
    RETAILMSG(1, (TEXT("Err -> DRV_Read_DLS_Data : Invalid Index = %d\r\n"), index));
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  // A length that does not fit the slot's text is taken as no text at all.
  DWORD len = s.length < sizeof(s.text) ? s.length : 0;
  if (s.charset == 4) {
    DWORD n = len < count ? len : count;
    // Rounds down to whole characters, so 7 bytes of room carry 6. The loop can then swap pairs
    // without going past the end: 00 41 becomes 41 00.
    n &= ~1u;
    for (DWORD i = 0; i < n; i += 2) {
      buf[i] = s.text[i + 1];
      buf[i + 1] = s.text[i];
    }
    return n;
  }
  if (s.charset == 0 || s.charset == 6) {
    // Converted whole, then cut to the caller's room: a text longer than
    // the room is shown cut, not dropped.
    WCHAR text[sizeof(s.text)];
    int n = len ? MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(s.text), static_cast<int>(len), text,
                                      static_cast<int>(ARRAYSIZE(text)))
                : 0;
    // The caller's count is in bytes and the converted text in 16-bit units; a count of 10 has
    // room for five characters.
    DWORD room = count / 2;
    DWORD units = n > 0 ? static_cast<DWORD>(n) : 0;
    memcpy(buf, text, (units < room ? units : room) * sizeof(WCHAR));
    return count;
  }
  return count;
}

// Reads what the last Seek selected. The return value depends on the kind: the number of rows for
// registers, the record size for the plain records, 1 for list data and 0 when the offset or the
// size does not suit. Missing pointers give -1 with the last error set.
DWORD DmbBoundary::Read(DmbOpenContext* ctx, BYTE* buf, DWORD count) {
  if (!buf || !ctx) {
    RETAILMSG(1, (TEXT("Err -> DMB_Read - Invalid Param : pBuff = 0x%x, hOpenContext = 0x%x\r\n"), DmbRef(buf),
                  DmbRef(ctx)));
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  DmbStateLock l(st_);
  st_->SyncRefs();
  DmbList* list = st_->Active();
  switch (ctx->type) {
    case 0:
      return ReadDls(ctx->offset, buf, count);
    case 1: {
      if (ctx->offset >= 76) {
        RETAILMSG(1, (TEXT("Err -> DRV_Read_Reg_Info : invalid offset\r\n")));
        RETAILMSG(1, (TEXT("type = %d, offset = %d\r\n"), ctx->type, ctx->offset));
        return 0;
      }
      // Each row fills four bytes. From row 70 with a 40-byte buffer the end would be 80; it is
      // cut to 76, and six rows are returned.
      DWORD end = ctx->offset + count / 4;
      if (end > 76) end = 76;
      DWORD n = 0;
      Outside o(this);
      for (DWORD r = ctx->offset; r < end; r++, n++) {
        PutU32(buf + 4 * n, st_->chip ? st_->chip->RegReadLocked(kDmbRegisterRows[r]) : 0);
      }
      return n;
    }
    case 2:
    case 5:
    case 10:
    case 13:
      return 1;
    case 3:
    {
      if (count < sizeof(DMB_SYS_INFO)) return 0;
      DMB_SYS_INFO sys = DmbCopySys(st_->sys);
      memcpy(buf, &sys, sizeof(DMB_SYS_INFO));
      return sizeof(DMB_SYS_INFO);
    }
    case 4:
      if (count < sizeof(DMB_CTRL_INFO)) return 0;
      memcpy(buf, &st_->ctrl, sizeof(DMB_CTRL_INFO));
      return sizeof(DMB_CTRL_INFO);
    case 6:
    case 7: {
      DmbList* l = st_->lists[ctx->type == 6 ? 0 : 2].get();
      if (count < sizeof(DMB_INFO)) return 0;
      DMB_INFO h = l ? l->hdr : DMB_INFO{};
      // The number of ensembles is put into the copy here, as the list itself keeps it in the
      // container. A list that does not exist reads as a zeroed header.
      if (l) h.no_esb = static_cast<WORD>(l->esb.size());
      memcpy(buf, &h, sizeof(h));
      return sizeof(DMB_INFO);
    }
    case 8: {
      if (count != sizeof(ENSEMBLE_INFO)) {
        RETAILMSG(1, (TEXT("Err -> DRV_Read_Ensemble_Info : invalid param - pBuff = 0x%x, dwNum = %d\r\n"),
                      DmbRef(buf), count));
        return 0;
      }
      if (ctx->offset >= list->esb.size()) {
        RETAILMSG(1, (TEXT("Err -> DRV_Read_Ensemble_Info : Not Find  - offset : %d\r\n"), ctx->offset));
        return 0;
      }
      ENSEMBLE_INFO e = std::next(list->esb.begin(), ctx->offset)->rec;
      // Sealing works on the copy, so the record in the list stays as it is.
      DmbSeal(&e);
      memcpy(buf, &e, sizeof(e));
      return 1;
    }
    case 9: {
      if (ctx->offset >= list->esb.size()) {
        RETAILMSG(1, (TEXT("Err -> DRV_Read_Service_Info : Not Find  - offset : %d\r\n"), ctx->offset));
        return 0;
      }
      const DmbEnsemble& e = *std::next(list->esb.begin(), ctx->offset);
      // The services of the ensemble are returned together or not at all. One with three services
      // needs room for three records, while an empty one succeeds without writing anything.
      if (count < sizeof(SERVICE_INFO) * e.svc.size()) {
        RETAILMSG(1, (TEXT("Err -> DRV_Read_Service_Info : invalid param - pBuff = 0x%x, dwNum = %d, val = %d\r\n"),
                      DmbRef(buf), count, count / 40));
        return 0;
      }
      for (size_t k = 0; k < e.svc.size(); k++) {
        SERVICE_INFO s = e.svc[k].rec;
        DmbSeal(&s);
        memcpy(buf + k * sizeof(SERVICE_INFO), &s, sizeof(s));
      }
      return 1;
    }
    case 11: {
      if (count < 12) {
        RETAILMSG(1, (TEXT("Err -> DRV_Read_Tpeg_Info - insufficient buff size - dwNum = %d\r\n"), count));
        return 0;
      }
      if (ctx->offset != 0) {
        RETAILMSG(1, (TEXT("DRV_Read_Queue_Info - Not Support\r\n")));
        RETAILMSG(1, (TEXT("Err -> DRV_Read_Queue_Info : invalid offset - %d\r\n"), ctx->offset));
        return 0;
      }
      // Start values of zero are what the caller sees when there is no chip.
      DWORD rd = 0, wr = 0, n = 0;
      if (st_->chip) st_->chip->Dls().State(&rd, &wr, &n);
      PutU32(buf, rd);
      PutU32(buf + 4, wr);
      PutU32(buf + 8, n);
      return 1;
    }
    case 12:
      RETAILMSG(1, (TEXT("Info -> DRV_Read_Fci_Info : under develop\r\n")));
      return 1;
    case 14: {
      if (ctx->offset >= DMB_VDAC_ROWS) {
        RETAILMSG(1, (TEXT("Err -> DRV_Read_VDac_Info - offset = 0x%x, dwNum = %d\r\n"), ctx->offset, count));
        return 0;
      }
      DWORD end = ctx->offset + count / 4;
      if (end > DMB_VDAC_ROWS) end = DMB_VDAC_ROWS;
      DWORD n = 0;
      Outside o(this);
      for (DWORD r = ctx->offset; r < end; r++, n++) {
        // Set to 0 for each row, so a row without a chip reads as 0 instead of the value before
        // it.
        DWORD v = 0;
        if (st_->chip) st_->chip->I2C_Read_1Byte(DMB_VDAC_ADDRESS, DmbVDacRegister(r), &v);
        PutU32(buf + 4 * n, v & 0xFF);
      }
      return n;
    }
    default:
      RETAILMSG(1, (TEXT("Err -> DMB_Read : Invalid Context Type - %d\r\n"), ctx->type));
      return 0;
  }
}

// Writes to the converter registers, the one kind that stores anything; kinds 12 and 13 are
// accepted without effect. Rows and limits are those of Read, so a block read from an offset can
// be written back to the same offset.
DWORD DmbBoundary::Write(DmbOpenContext* ctx, const BYTE* buf, DWORD count) {
  if (!buf || !ctx) {
    RETAILMSG(1, (TEXT("Err -> DMB_Write - Invalid Param : pBuff = 0x%x, hOpenContext = 0x%x\r\n"), DmbRef(buf),
                  DmbRef(ctx)));
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  DmbStateLock l(st_);
  switch (ctx->type) {
    case 12:
    case 13:
      return 1;
    case 14: {
      if (ctx->offset >= DMB_VDAC_ROWS) {
        RETAILMSG(1, (TEXT("Err -> DRV_Write_VDac_Info - offset = 0x%x, dwNum = %d\r\n"), ctx->offset, count));
        return 0;
      }
      DWORD end = ctx->offset + count / 4;
      if (end > DMB_VDAC_ROWS) end = DMB_VDAC_ROWS;
      DWORD n = 0;
      Outside o(this);
      for (DWORD r = ctx->offset; r < end; r++, n++) {
        // Each row takes four bytes of input but just the first of them is sent, the low byte of a
        // little-endian word. Eight bytes at offset 8 set registers 0x32 and 0x34.
        if (st_->chip) st_->chip->I2C_Write_1Byte(DMB_VDAC_ADDRESS, DmbVDacRegister(r), buf[4 * n]);
      }
      return n;
    }
    default:
      RETAILMSG(1, (TEXT("Err -> DMB_Write : Invalid Context Type - %d\r\n"), ctx->type));
      return 0;
  }
}
