/*
 * Handles the main task's messages, one per call of Handle: chip commands first, outside the state
 * lock, then the bookkeeping of HandleLocked under it, then the posts to the tuning task. A scan
 * is a round trip: ScanStart posts index 0, and ScanResult adds what was found and posts the next
 * index until ScanEnd puts the list in place. The current ensemble and service are pointers into
 * the lists, so ending a scan or leaving direct mode clears them, and code that gave up the lock
 * compares its service with cur_svc before using it.
 */
#include "main_task.h"

#include <string.h>

#include "dmb_config.h"
#include "dmb_db_file.h"
#include "scan_info.h"

DWORD DmbSelectMode(const SERVICE_INFO& s) {
  switch (DmbServiceKind(s)) {
    case DMB_SVC_AUDIO: return 5;
    case DMB_SVC_VIDEO: return 4;
    default: return 6;
  }
}

// The mode that stops a service is its select mode plus 32: 36 for video, 37 for audio, 38 for the
// rest.
DWORD DmbDisableMode(const SERVICE_INFO& s) { return DmbSelectMode(s) + 32; }

MainTask::MainTask(DmbState* st, DmbTasks* tasks, DmbBoundary* boundary)
    : st_(st), tasks_(tasks), boundary_(boundary) {}

// Without a window or a callback the notification is dropped, not kept for later.
void MainTask::Notify(DWORD code, DWORD lparam) {
  if (st_->ctrl.m_hwnd && notify) notify(code, lparam);
}

// Start itself boots nothing: it posts the restart, so the slow boot runs in Handle. The missing
// interrupt handler is flagged before that, because CheckInitError reads the flag after the boot.
void MainTask::Start() {
  {
    DmbStateLock l(st_);
    st_->sys.dmb_rssi = static_cast<DWORD>(-1);
    st_->sys.dmb_snr = 0;
    if (!st_->ctrl.isr_handle) st_->SetFlag(DMB_SF_NO_ISR);
  }
  DmbMsg m;
  m.id = IOCTL_DMB_RESTART_DMB;
  tasks_->PostMain(m);
}

// Builds DMB_SF_INIT_ERROR afresh after each boot, so an earlier failure does not outlast a good
// restart. A missing interrupt handler still counts as an error when the chip has booted. Restart
// calls this with the state lock held.
void MainTask::CheckInitError() {
  st_->ClearFlag(DMB_SF_INIT_ERROR);
  if (st_->Flag() & DMB_SF_NO_ISR) st_->SetFlag(DMB_SF_INIT_ERROR);
  if (DmbGet(&st_->sys.boot_err) & DMB_BE_BOOTED) {
    st_->SetFlag(DMB_SF_BOOTED);
  } else {
    st_->ClearFlag(DMB_SF_BOOTED);
    st_->SetFlag(DMB_SF_INIT_ERROR);
  }
  if (st_->Flag() & DMB_SF_INIT_ERROR) {
    RETAILMSG(1, (TEXT("Err -> check_init_error : sys_flag : 0x%x, boot_state : 0x%x\r\n"), st_->Flag(),
                  DmbGet(&st_->sys.boot_err)));
  }
}

// Detection is skipped once it has succeeded. A nonzero with_path saves the configuration, but
// only after a good boot outside direct mode, so a path that failed to boot is not written. In
// direct mode the window gets 0 or 1 as the result instead, and no last service is tuned.
void MainTask::Restart(DWORD with_path) {
  NxChip* chip = st_->chip;
  if (!(st_->Flag() & DMB_SF_DETECTED)) {
    if (chip->Detect()) {
      st_->SetFlag(DMB_SF_DETECTED);
    } else {
      st_->ClearFlag(DMB_SF_DETECTED);
    }
  }
  // Boot works from a copy, since ctrl may change while the lock is free.
  WCHAR path[DMB_PATH_CHARS];
  {
    DmbStateLock l(st_);
    memcpy(path, st_->ctrl.dmb_path, sizeof(path));
  }
  // The boot takes seconds; the entry points answer meanwhile.
  int r = chip->Boot(path);
  DmbStateLock l(st_);
  CheckInitError();
  bool direct = st_->Flag() & DMB_SF_DIRECT;
  if (r == 0 && !direct) {
    DmbMsg tune;
    if (boundary_->TuneLastService(&tune)) PostTuningLater(tune);
    if (with_path) DmbWriteConfig(st_->ctrl);
  }
  if (direct) Notify(IOCTL_DMB_RESTART_DMB, r == 0 ? 0 : 1);
}

void MainTask::Select(DmbService* svc) {
  SERVICE_INFO rec;
  {
    DmbStateLock l(st_);
    st_->sys.dmb_cmd_err = 0;
    if (!svc) return;
    // A selection handed over by a tune or an entry point that the current
    // service has since replaced (its list may be gone) is not made.
    if (svc != st_->cur_svc) {
      RETAILMSG(1, (TEXT("Err -> DMB_select_service : svc = 0x%x is not the current service\r\n"), DmbRef(svc)));
      return;
    }
    rec = svc->rec;
  }
  Play(svc, rec);
}

// Takes the record by value because svc may be gone once the lock is free. The chip call works on
// that copy, and its arch is written back only if the service is still the current one.
void MainTask::Play(DmbService* svc, SERVICE_INFO rec) {
  if (st_->chip->Select_Service(&rec, DmbSelectMode(rec))) {
    RETAILMSG(1, (TEXT("Err -> DMB_select_service : svc = 0x%x, op_mode=0x%x\r\n"), DmbRef(svc),
                  DmbSelectMode(rec)));
  }
  bool kept;
  {
    DmbStateLock l(st_);
    // The pointer is compared first, so svc is read only while it is current. The svc_id check
    // catches another service that now sits at the same address.
    kept = svc == st_->cur_svc && svc->rec.svc_id == rec.svc_id;
    if (kept) {
      svc->rec.arch = rec.arch;
      if (DmbServiceKind(rec) == DMB_SVC_AUDIO) st_->chip->Dls().Clear();
      st_->SetFlag(DMB_SF_SERVICE);
    }
    st_->SyncRefs();
  }
  // The service was given up while the chip took it (its list replaced, the
  // service deleted): nobody would stop it later.
  if (!kept && st_->chip->Disable_Service(rec, DmbDisableMode(rec))) {
    RETAILMSG(1, (TEXT("Err -> DMB_disable_service : svc = 0x%x, op_mode = 0x%x\r\n"), DmbRef(svc),
                  DmbDisableMode(rec)));
  }
}

// A service that is no longer current gets no chip command, but the service flag and the DLS text
// are cleared all the same.
void MainTask::Disable(DmbService* svc) {
  SERVICE_INFO rec;
  {
    DmbStateLock l(st_);
    if (svc != st_->cur_svc) svc = nullptr;  // its list may be gone
    if (svc) rec = svc->rec;
  }
  if (svc && st_->chip->Disable_Service(rec, DmbDisableMode(rec))) {
    RETAILMSG(1, (TEXT("Err -> DMB_disable_service : svc = 0x%x, op_mode = 0x%x\r\n"), DmbRef(svc),
                  DmbDisableMode(rec)));
  }
  DmbStateLock l(st_);
  st_->ClearFlag(DMB_SF_SERVICE);
  st_->chip->Dls().Clear();
  st_->SyncRefs();
}

void MainTask::DirSelect(DWORD index) {
  DmbService* svc;
  SERVICE_INFO rec;
  {
    DmbStateLock l(st_);
    // The index is checked under the same lock that makes the service current, as a tune result
    // can replace the ensemble's services.
    if (!(st_->Flag() & DMB_SF_DIRECT) || !st_->cur_esb || index >= st_->cur_esb->svc.size()) return;
    st_->sys.dmb_cmd_err = 0;
    svc = st_->cur_svc = &st_->cur_esb->svc[index];
    rec = svc->rec;
    st_->SyncRefs();
  }
  Play(svc, rec);
}

void MainTask::DirDisable() {
  DmbService* svc = nullptr;
  {
    DmbStateLock l(st_);
    if (!(st_->Flag() & DMB_SF_DIRECT)) return;
    if (!(st_->Flag() & DMB_SF_SERVICE) || !st_->cur_svc) {
      st_->ClearFlag(DMB_SF_SERVICE);
      return;
    }
    svc = st_->cur_svc;
  }
  Disable(svc);
}

// A request for the state already set does nothing. If the chip refuses, the flag stays as it was,
// so the same request can be tried again; the tuning task hears of the change only after the chip
// took it.
void MainTask::RssiCtrl(const DmbMsg& m) {
  DWORD on = m.param ? 1 : 0;
  if (on == ((st_->Flag() & DMB_SF_RSSI) ? 1u : 0u)) return;
  if (st_->chip->Set_RSSI(on, 100)) {
    RETAILMSG(1, (TEXT("Err -> mtask_rssi_ctrl - rssi ctrl fail\r\n")));
    return;
  }
  tasks_->PostTuning(m);
  if (on) {
    st_->SetFlag(DMB_SF_RSSI);
  } else {
    st_->ClearFlag(DMB_SF_RSSI);
  }
}

// Collects messages while the state lock is held; Handle sends them through FlushTuning once it is
// released.
void MainTask::PostTuningLater(const DmbMsg& m) { to_tuning_.push_back(m); }

void MainTask::FlushTuning() {
  // A full queue waits for the tuning task, which must not find the state
  // lock held meanwhile.
  std::vector<DmbMsg> posts;
  posts.swap(to_tuning_);
  for (const DmbMsg& m : posts) tasks_->PostTuning(m);
}

// Counts failed commands in dmb_cmd_err: errors one to four raise it from 0 to 4, and the fifth
// enters emergency mode. The first of a run is also written to the registry. A reset or a new
// selection sets the count back to 0, and once in emergency mode further reports are only logged.
void MainTask::ErrorReport(DWORD value) {
  RETAILMSG(1, (TEXT("mtask_dmb_error - cnt = %d, cmd = 0x%x\r\n"), st_->sys.dmb_cmd_err, value));
  if (DmbGet(&st_->sys.boot_err) & DMB_BE_EMERGENCY) return;
  if (st_->sys.dmb_cmd_err < 4) {
    if (st_->sys.dmb_cmd_err == 0) DmbRegWriteDword(TEXT("DMB_ERR"), value);
    st_->sys.dmb_cmd_err++;
    return;
  }
  st_->SetFlag(DMB_SF_EMERGENCY);
  DmbSetBits(&st_->sys.boot_err, DMB_BE_EMERGENCY);
  RETAILMSG(1, (TEXT("mtask_dmb_error - emergency mode enter\r\n")));
  DmbMsg m;
  m.id = MSG_ERROR_REPORT;
  PostTuningLater(m);
  if (st_->Flag() & DMB_SF_SCAN) Notify(MSG_ERROR_REPORT, 0);
}

void MainTask::ScanStart(DWORD hwnd) {
  if (st_->Flag() & DMB_SF_SCAN) return;
  st_->SetFlag(DMB_SF_SCAN);
  st_->ctrl.m_hwnd = hwnd;
  st_->sys.scan_freq_idx = 0;
  st_->scan_unread = 0;
  // Results gather in a list of their own, so the main list stays whole until ScanEnd decides
  // between them.
  st_->lists[1] = std::make_unique<DmbList>();
  st_->sys.db_mode = DMB_DB_SCAN;
  DmbMsg m;
  m.id = MSG_SCAN_PROGRESS;
  m.param = 0;
  PostTuningLater(m);
  // The high half is the index, the low half the total of 21: index 3 goes out as 0x00030015.
  Notify(MSG_SCAN_PROGRESS, (0 << 16) | 21);
}

// A nonzero result adds no ensemble but still moves the scan on. Indexes 0 to 20 are tried, and
// the result that brings the count to 21 ends the scan.
void MainTask::ScanResult(DWORD idx, DWORD result) {
  std::list<DmbEnsemble> read;
  bool unread = false;
  if (result == 0 && (st_->Flag() & DMB_SF_SCAN)) {
    // The chip is read outside the lock (it takes up to seconds); the list
    // the entry points read gets the ensemble whole.
    read.emplace_back();
    if (!DmbReadScanChannelInfo(st_->chip, idx, &read.back())) {
      RETAILMSG(1, (TEXT("Err -> DMB_Add_Scan_Channel_Info : get channel info fail\r\n")));
      read.clear();
      unread = true;
    }
  }
  DmbStateLock l(st_);
  // Checked again under the lock, since the first look at the flag was made without it. A result
  // that arrives after a stop or cancel ends here, too.
  if (!(st_->Flag() & DMB_SF_SCAN) || !st_->lists[1]) return;
  if (unread) st_->scan_unread++;
  DmbList* scan = st_->lists[1].get();
  if (!read.empty()) {
    read.back().rec.index = static_cast<BYTE>(scan->esb.size());
    // Splicing moves the list node without copying the ensemble.
    scan->esb.splice(scan->esb.end(), read);
    scan->hdr.no_esb = static_cast<WORD>(scan->esb.size());
    DmbRecount(scan);
    Notify(MSG_ENSEMBLE_FOUND, static_cast<DWORD>(scan->esb.size() - 1));
  }
  DWORD next = ++st_->sys.scan_freq_idx;
  if (next < 21) {
    DmbMsg m;
    m.id = MSG_SCAN_PROGRESS;
    m.param = next;
    PostTuningLater(m);
    Notify(MSG_SCAN_PROGRESS, (next << 16) | 21);
    return;
  }
  // Taken before ScanEnd, which moves the scan list away and may drop it.
  DWORD found = static_cast<DWORD>(scan->esb.size());
  ScanEnd(true);
  Notify(MSG_SCAN_DONE, found);
}

// Needs the state lock. With keep, the scan list replaces the main list and is written to the
// channel file; otherwise it is dropped and the main list stays.
void MainTask::ScanEnd(bool keep) {
  st_->sys.scan_freq_idx = 0;
  // Ensembles were there but none could be read (a chip that answers
  // wrongly): an empty list would only lose the one the user had.
  if (keep && st_->lists[1] && st_->lists[1]->esb.empty() && st_->scan_unread) {
    RETAILMSG(1, (TEXT("Err -> dmb_mtask - scan end : %d ensembles not read, dmb_db kept\r\n"), st_->scan_unread));
    keep = false;
  }
  if (keep && st_->lists[1]) {
    std::unique_ptr<DmbList> scan = std::move(st_->lists[1]);
    // The scan list starts without the user's service type, so it is carried over from the list
    // about to be replaced.
    scan->hdr.svc_type = st_->lists[0]->hdr.svc_type;
    scan->hdr.no_esb = static_cast<WORD>(scan->esb.size());
    DmbRecount(scan.get());
    DmbTpegCount(scan.get());
    // Cleared before the old main list is freed by the move below, as both may point into it.
    st_->cur_esb = nullptr;
    st_->cur_svc = nullptr;
    st_->lists[0] = std::move(scan);
    DmbWriteDbFile(st_->ctrl.db_path, *st_->lists[0]);
  } else {
    st_->lists[1].reset();
    st_->cur_esb = nullptr;
    st_->cur_svc = nullptr;
  }
  st_->sys.db_mode = DMB_DB_MAIN;
  st_->ClearFlag(DMB_SF_SCAN);
}

void MainTask::DirTuneResult(DWORD idx, DWORD result) {
  if (!(st_->Flag() & DMB_SF_DIRECT) || result != 0) return;
  // Read outside the lock, then put in place of the direct ensemble's.
  DmbEnsemble read;
  DWORD r = 0;
  if (!DmbReadScanChannelInfo(st_->chip, idx, &read)) {
    RETAILMSG(1, (TEXT("Err -> dirdmb_result_process : get_scan_channel info fail\r\n")));
    r = 1;
  }
  DmbStateLock l(st_);
  if (!(st_->Flag() & DMB_SF_DIRECT) || !st_->cur_esb) return;
  DmbEnsemble* e = st_->cur_esb;
  // Must go before the services are replaced, because cur_svc points into the old ones.
  st_->cur_svc = nullptr;
  e->svc = std::move(read.svc);
  e->rec = read.rec;
  Notify(IOCTL_DMB_DIRDMB_TUNE, r);
  DmbRecount(st_->lists[2].get());
}

void MainTask::DirLeave() {
  st_->sys.db_mode = DMB_DB_MAIN;
  st_->ctrl.m_hwnd = 0;
  // The current records live in the list being emptied.
  st_->cur_esb = nullptr;
  st_->cur_svc = nullptr;
  if (st_->lists[2]) DmbDestroyList(st_->lists[2].get());
  st_->ClearFlag(DMB_SF_DIRECT);
}

// Returns false only for MSG_QUIT, which also skips the locked part and the flush. A message may
// act in both halves: MSG_RESET pulses the chip here and clears the error count in HandleLocked.
bool MainTask::Handle(const DmbMsg& m) {
  // Chip commands run outside the state lock, so that the entry points
  // answer meanwhile; what they find is put in place under it.
  switch (m.id) {
    case MSG_QUIT:
      RETAILMSG(1, (TEXT("dmb_mtask : quit\r\n")));
      return false;
    case MSG_RESET:
      st_->chip->ResetPulse();
      break;
    case IOCTL_DMB_RESTART_DMB:
      Restart(m.param);
      break;
    case MSG_SCAN_RESULT:
      ScanResult(m.param, m.param_ext);
      break;
    case IOCTL_DMB_DIRDMB_TUNE:
      DirTuneResult(m.param, m.param_ext);
      break;
    case IOCTL_DMB_SELECT_SERVICE:
      Select(static_cast<DmbService*>(m.obj));
      break;
    case IOCTL_DMB_DISABLE_SERVICE:
      Disable(static_cast<DmbService*>(m.obj));
      break;
    case IOCTL_DMB_DIRDMB_SELECT_SERVICE:
      DirSelect(m.param);
      break;
    case IOCTL_DMB_DIRDMB_DISABLE_SERVICE:
      DirDisable();
      break;
    case IOCTL_DMB_RSSI_CTRL:
      RssiCtrl(m);
      break;
    default:
      break;
  }
  {
    DmbStateLock l(st_);
    HandleLocked(m);
    st_->SyncRefs();
  }
  FlushTuning();
  return true;
}

void MainTask::HandleLocked(const DmbMsg& m) {
  switch (m.id) {
    case MSG_RESET:
      st_->sys.dmb_cmd_err = 0;
      break;
    // These were dealt with in Handle before the lock; they are listed to keep them out of the
    // error log of the default case.
    case IOCTL_DMB_RESTART_DMB:
    case MSG_SCAN_RESULT:
    case IOCTL_DMB_DIRDMB_TUNE:
    case IOCTL_DMB_SELECT_SERVICE:
    case IOCTL_DMB_DISABLE_SERVICE:
    case IOCTL_DMB_DIRDMB_SELECT_SERVICE:
    case IOCTL_DMB_DIRDMB_DISABLE_SERVICE:
    case IOCTL_DMB_RSSI_CTRL:
      break;
    case IOCTL_DMB_SET_HWND:
      st_->ctrl.m_hwnd = m.param;
      break;
    case IOCTL_DMB_SCAN_START:
      ScanStart(m.param);
      break;
    case IOCTL_DMB_SCAN_STOP:
      // A stop keeps what was found so far as the new main list, while a cancel throws it away.
      if (st_->Flag() & DMB_SF_SCAN) ScanEnd(true);
      break;
    case IOCTL_DMB_SCAN_CANCEL:
      if (st_->Flag() & DMB_SF_SCAN) ScanEnd(false);
      break;
    case MSG_RSSI_REPORT:
      // A good report packs the RSSI in the high half and the SNR in the low half: 0x00500012
      // gives 0x50 and 0x12. Otherwise the RSSI becomes -1, the same value Start sets.
      if (m.param_ext == 0) {
        st_->SetFlag(DMB_SF_LOCKED);
        st_->sys.dmb_rssi = m.param >> 16;
        st_->sys.dmb_snr = m.param & 0xFFFF;
      } else {
        st_->ClearFlag(DMB_SF_LOCKED);
        st_->sys.dmb_snr = 0;
        st_->sys.dmb_rssi = static_cast<DWORD>(-1);
      }
      break;
    case IOCTL_DMB_DIRDMB_ENABLE:
      if (!(st_->Flag() & DMB_SF_DIRECT)) {
        st_->ctrl.m_hwnd = m.param;
        st_->sys.db_mode = DMB_DB_DIRTUNE;
        st_->SetFlag(DMB_SF_DIRECT);
      }
      break;
    case IOCTL_DMB_DIRDMB_DISABLE:
      if (st_->Flag() & DMB_SF_DIRECT) DirLeave();
      break;
    // Brings the task back to idle: a running scan is cancelled, direct mode is left, and the
    // current service and window are forgotten.
    case MSG_NOOP: {
      DWORD old = st_->Flag();
      if (st_->Flag() & DMB_SF_SCAN) ScanEnd(false);
      if (st_->Flag() & DMB_SF_DIRECT) DirLeave();
      st_->cur_esb = nullptr;
      st_->cur_svc = nullptr;
      st_->ctrl.m_hwnd = 0;
      RETAILMSG(1, (TEXT("mtask_noop_process - old = 0x%x, new = 0x%x\r\n"), old, st_->Flag()));
      break;
    }
    case MSG_ERROR_REPORT:
      ErrorReport(m.param);
      break;
    case MSG_TUNE_RESULT:
      if (m.param_ext == 0) {
        st_->ClearFlag(DMB_SF_TUNING | DMB_SF_LOCKED);
        st_->SetFlag(DMB_SF_LOCKED);
      } else {
        st_->ClearFlag(DMB_SF_LOCKED);
      }
      break;
    case MSG_DLS_READY:
      // Text that arrives when no service is playing is not announced. The window gets the slot's
      // index, not its text.
      if ((st_->Flag() & DMB_SF_SERVICE) && m.obj) Notify(MSG_DLS_READY, static_cast<DmbDlsSlot*>(m.obj)->index);
      break;
    default:
      RETAILMSG(1, (TEXT("Err - mtask_msg_process -> msg->id = 0x%x, func = 0x%x\r\n"), m.id, DMB_CODE_INDEX(m.id)));
      RETAILMSG(1, (TEXT("msg->param = 0x%x, msg->param_ext = 0x%x\r\n"), m.param, m.param_ext));
      break;
  }
}
