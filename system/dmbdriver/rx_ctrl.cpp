/*
 * Steps the tuner from starting reception, through lock checks, to a selected service, an
 * ensemble's data or level monitoring. Accept turns a message into a state, a wait and a request;
 * Step runs the handler of that state, whose return value is the next state. The request kept from
 * the tune message decides which way a lock leads and which result Post sends to the main task.
 * The counter a_ runs on between StartRx and LockCheck and starts again from 0 in the later
 * phases.
 */
#include "rx_ctrl.h"

RxCtrl::RxCtrl(NxChip* chip, DMB_SYS_INFO* sys, std::function<void(const DmbMsg&)> post_main)
    : chip_(chip), sys_(sys), post_main_(std::move(post_main)) {}

void RxCtrl::Post(DWORD id, DWORD param, DWORD param_ext, void* obj) {
  DmbMsg m;
  m.id = id;
  m.param = param;
  m.param_ext = param_ext;
  m.obj = obj;
  if (post_main_) post_main_(m);
}

void RxCtrl::Accept(const DmbMsg& m) {
  switch (m.id) {
    case MSG_RESET:
      RETAILMSG(1, (TEXT("rxctrl_task : MSG_RESET\r\n")));
      state_ = 0;
      wait_ = INFINITE;
      stop_ = false;
      return;
    case MSG_NOOP:
      RETAILMSG(1, (TEXT("rxctrl_task : MSG_NOOP\r\n")));
      state_ = 0;
      wait_ = INFINITE;
      return;
    case MSG_ERROR_REPORT:
      RETAILMSG(1, (TEXT("rxctrl_task : MSG_ERROR_REPORT\r\n")));
      // Only MSG_RESET clears this; until then Wake forces the machine back to idle, even after a
      // tune message.
      stop_ = true;
      state_ = 0;
      wait_ = INFINITE;
      return;
    case MSG_TUNE_SERVICE:
    case IOCTL_DMB_DIRDMB_TUNE:
    case MSG_SCAN_PROGRESS:
      // A scan step still queued after the scan flag was cleared must not retune the chip.
      if (m.id == MSG_SCAN_PROGRESS && !(DmbGet(&sys_->sys_flag) & DMB_SF_SCAN)) return;
      freq_idx_ = m.param;
      request_ = m.id;
      service_ = m.obj_ext;
      a_ = b_ = 0;
      wait_ = 20;
      state_ = 1;
      return;
    case MSG_MONITOR:
      wait_ = 450;
      a_ = 0;
      state_ = 6;
      return;
    case IOCTL_DMB_DIRDMB_DISABLE:
    case IOCTL_DMB_SCAN_STOP:
    case IOCTL_DMB_SCAN_CANCEL:
      state_ = 0;
      wait_ = INFINITE;
      // The machine is already idle here, so no later time-out continues the old request; the
      // message goes on unchanged.
      if (post_main_) post_main_(m);
      return;
    case IOCTL_DMB_RSSI_CTRL:
      return;
    default:
      RETAILMSG(1, (TEXT("rxctrl_msg_decoding : unkown message\r\n")));
      RETAILMSG(1, (TEXT("msg_dat.id = 0x%x\r\n"), m.id));
      RETAILMSG(1, (TEXT("func_code = 0x%x\r\n"), (m.id >> 2) & 0x3FFF));
      RETAILMSG(1, (TEXT("msg_dat.param = 0x%x\r\n"), m.param));
      RETAILMSG(1, (TEXT("msg_dat.param_ext = 0x%x\r\n"), m.param_ext));
      return;
  }
}

bool RxCtrl::Wake(const DmbMsg* msg) {
  if (msg && msg->id == MSG_QUIT) {
    RETAILMSG(1, (TEXT("rxctrl_task : quit\r\n")));
    return false;
  }
  // The step below runs in the same wake, so a tune starts reception at once and its wait of 20
  // applies from the next step.
  if (msg) Accept(*msg);
  if (stop_) {
    state_ = 0;
    wait_ = INFINITE;
    return true;
  }
  int next = Step();
  if (next >= 10) {
    RETAILMSG(1, (TEXT("rxctrl_msg_process - fsm = 0x%x\r\n"), next));
    next = 0;
  }
  state_ = next;
  return true;
}

int RxCtrl::Step() {
  switch (state_) {
    case 0: return 0;
    case 1: return StartRx(3, 1);
    case 2: return StartRx(200, 2);
    case 3: return LockCheck();
    case 4: return Locked();
    case 5: return NotLocked();
    case 6: return Monitor();
    case 7: return ServiceReady();
    case 8: return EnsembleData();
    case 9: return AppData();
    default: return state_;
  }
}

// An index outside the table gives 0 kHz and counts as a failed start. With limit 3 and a_ at 0,
// four failures stay in this state and the fifth leads to NotLocked. Success leaves a_ alone, so
// the limit in LockCheck covers restarts too.
int RxCtrl::StartRx(int limit, int self) {
  chip_->Stop_Rx();
  DmbPut(&sys_->dmb_arch, 0);
  DmbPut(&sys_->dmb_tuning_state, 0);
  DWORD khz = DmbFrequencyKhz(freq_idx_);
  if (khz && chip_->Start_Rx(khz) == 0) return 3;
  if (a_ > limit) return 5;
  a_++;
  return self;
}

int RxCtrl::LockCheck() {
  // With no status bits set, each check adds 2 and restarts reception; after 101 such checks a_ is
  // 202 and the next one gives up.
  if (a_ > 200) return 5;
  bool ok;
  DWORD st = chip_->TuningState(&ok);
  DmbPut(&sys_->dmb_tuning_state, ok ? st : 0);
  if (!ok) {
    a_ += 2;
    return 3;
  }
  bool l4 = st & 0x4, l8 = st & 0x8;
  if (l4 && l8) {
    // Both bits must be seen three times: b_ goes from 0 to 2 and the third sighting passes. One
    // bit without the other clears the count.
    if (b_ >= 2) {
      b_ = 0;
      a_++;
      return 4;
    }
    b_++;
    a_++;
    return 3;
  }
  if (l4 != l8) {
    b_ = 0;
    a_ += 2;
    return 2;
  }
  if (st & 0x3) {
    a_++;
    return 3;
  }
  a_ += 2;
  return 2;
}

int RxCtrl::Locked() {
  if (request_ == MSG_TUNE_SERVICE) {
    wait_ = 1;
    Post(MSG_TUNE_RESULT, freq_idx_, 0);
    a_ = b_ = 0;
    return 7;
  }
  if (request_ == IOCTL_DMB_DIRDMB_TUNE || request_ == MSG_SCAN_PROGRESS) {
    wait_ = 2;
    a_ = b_ = 0;
    return 8;
  }
  wait_ = INFINITE;
  RETAILMSG(1, (TEXT("Err -> rxctrl_tune_success : unknown msg_id = 0x%x\r\n"), request_));
  a_ = b_ = 0;
  return 0;
}

// Failure is param_ext 1. A direct or service tune then keeps trying in state 2, while a scan step
// goes idle until the next message.
int RxCtrl::NotLocked() {
  a_ = 0;
  if (request_ == IOCTL_DMB_DIRDMB_TUNE) {
    Post(IOCTL_DMB_DIRDMB_TUNE, freq_idx_, 1);
    return 2;
  }
  if (request_ == MSG_TUNE_SERVICE) {
    Post(MSG_TUNE_RESULT, freq_idx_, 1);
    return 2;
  }
  wait_ = INFINITE;
  if (request_ == MSG_SCAN_PROGRESS) {
    Post(MSG_SCAN_RESULT, freq_idx_, 1);
    return 0;
  }
  RETAILMSG(1, (TEXT("Err -> rxctrl_tune_fail : unknown msg_id = 0x%x\r\n"), request_));
  return 0;
}

void RxCtrl::ReportLevel() {
  int level = -1;
  int r = chip_->MeasureLevel(&level);
  // The level travels in the upper 16 bits, so 52 is sent as 0x00340000.
  Post(MSG_RSSI_REPORT, static_cast<DWORD>(level) << 16, r ? 1 : 0);
}

int RxCtrl::Monitor() {
  // Four steps only count and the fifth reports, then the count restarts.
  if (a_ < 4) {
    a_++;
    return 6;
  }
  ReportLevel();
  a_ = 0;
  return 6;
}

int RxCtrl::ServiceReady() {
  if (chip_->CheckTuningState(0x200)) {
    a_ = 0;
    if (request_ == MSG_TUNE_SERVICE) {
      wait_ = 450;
      Post(IOCTL_DMB_SELECT_SERVICE, 0, 0, service_);
      ReportLevel();
      return 6;
    }
    wait_ = INFINITE;
    RETAILMSG(1, (TEXT("Err -> rxctrl_check_service_ready : unknown msg_id = 0x%x\r\n"), request_));
    return 0;
  }
  // Locked has already reported this tune as good, so giving up here starts reception again
  // without a message.
  if (a_ >= 1500) {
    a_ = 0;
    wait_ = 20;
    return 1;
  }
  a_++;
  return 7;
}

int RxCtrl::EnsembleData() {
  if (chip_->CheckTuningState(0x300)) {
    a_ = 0;
    wait_ = 2;
    return 9;
  }
  if (a_ >= 1500) {
    // Called for its failure message alone: the returned state is dropped, so a direct tune ends
    // idle here instead of retrying.
    NotLocked();
    a_ = 0;
    wait_ = INFINITE;
    return 0;
  }
  a_++;
  return 8;
}

int RxCtrl::AppData() {
  // Running out of polls is no failure: after 500 of them the request is still reported with
  // param_ext 0.
  if (!chip_->CheckTuningState(0x4000) && a_ < 500) {
    a_++;
    return 9;
  }
  a_ = 0;
  wait_ = INFINITE;
  if (request_ == IOCTL_DMB_DIRDMB_TUNE) {
    Post(IOCTL_DMB_DIRDMB_TUNE, freq_idx_, 0);
    wait_ = 450;
    return 6;
  }
  if (request_ == MSG_SCAN_PROGRESS) {
    Post(MSG_SCAN_RESULT, freq_idx_, 0);
    return 0;
  }
  RETAILMSG(1, (TEXT("Err -> rxctrl_get_app_info : unknown msg_id = 0x%x\r\n"), request_));
  return 0;
}
