// The main task's handlers: restarts, service selection and stop, scan
// bookkeeping, direct mode, level reports, chip error counting and the DLS
// notifications, one message at a time in arrival order.
#pragma once

#include <functional>
#include <vector>

#include "dmb_boundary.h"

class MainTask {
 public:
  MainTask(DmbState* st, DmbTasks* tasks, DmbBoundary* boundary);

  // Posts DMBDRIVER_INTERFACE_MESSAGE {code, lparam} to m_hwnd (set by the
  // driver; tests catch the notices here).
  std::function<void(DWORD code, DWORD lparam)> notify;

  // The first work of the task: a boot.
  void Start();
  // One message. False for MSG_QUIT.
  bool Handle(const DmbMsg& m);

 private:
  void Notify(DWORD code, DWORD lparam);
  void HandleLocked(const DmbMsg& m);
  void Restart(DWORD with_path);
  void CheckInitError();
  // The service selections and stops: each takes the state lock only
  // around what it reads and puts in place, not around the chip command.
  void Select(DmbService* svc);
  void Play(DmbService* svc, SERVICE_INFO rec);
  void Disable(DmbService* svc);
  void DirSelect(DWORD index);
  void DirDisable();
  void RssiCtrl(const DmbMsg& m);
  // Posts to the tuning task made under the state lock go after it.
  void PostTuningLater(const DmbMsg& m);
  void FlushTuning();
  void ErrorReport(DWORD value);
  void ScanStart(DWORD hwnd);
  void ScanResult(DWORD idx, DWORD result);
  void ScanEnd(bool keep);
  void DirTuneResult(DWORD idx, DWORD result);
  void DirLeave();

  DmbState* st_;
  DmbTasks* tasks_;
  DmbBoundary* boundary_;
  std::vector<DmbMsg> to_tuning_;
};

// The service's select and disable modes by its kind.
DWORD DmbSelectMode(const SERVICE_INFO& s);
DWORD DmbDisableMode(const SERVICE_INFO& s);
