// The tuning task's machine: each wake (a message or the end of the wait)
// runs one step; the step's wait is the time-out of the next read.
#pragma once

#include <functional>

#include "dmb_ioctl.h"
#include "nx_chip.h"

class RxCtrl {
 public:
  RxCtrl(NxChip* chip, DMB_SYS_INFO* sys, std::function<void(const DmbMsg&)> post_main);

  // One wake: msg is the message read, or null after a time-out. Returns
  // false after MSG_QUIT.
  bool Wake(const DmbMsg* msg);
  DWORD Wait() const { return wait_; }  // INFINITE: no time-out
  int State() const { return state_; }
  bool Stopped() const { return stop_; }
  DWORD FreqIdx() const { return freq_idx_; }
  DWORD Request() const { return request_; }

 private:
  void Accept(const DmbMsg& m);
  int Step();
  int StartRx(int limit, int self);
  int LockCheck();
  int Locked();
  int NotLocked();
  int Monitor();
  int ServiceReady();
  int EnsembleData();
  int AppData();
  void Post(DWORD id, DWORD param, DWORD param_ext, void* obj = nullptr);
  void ReportLevel();

  NxChip* chip_;
  DMB_SYS_INFO* sys_;
  std::function<void(const DmbMsg&)> post_main_;
  DWORD freq_idx_ = 0;
  DWORD request_ = 0;
  void* service_ = nullptr;
  int state_ = 0;
  DWORD wait_ = INFINITE;
  int a_ = 0, b_ = 0;
  bool stop_ = false;
};
