// The main task's handlers: restarts, service selection and stop, scan
// bookkeeping, direct mode, level reports, chip error counting and the DLS
// notifications, one message at a time in arrival order.
#pragma once

#include <functional>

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
  void Restart(DWORD with_path);
  void CheckInitError();
  void Select(DmbService* svc);
  void Disable(DmbService* svc);
  void ErrorReport(DWORD value);
  void ScanStart(DWORD hwnd);
  void ScanResult(DWORD idx, DWORD result);
  void ScanEnd(bool keep);
  void DirTuneResult(DWORD idx, DWORD result);
  void DirLeave();

  DmbState* st_;
  DmbTasks* tasks_;
  DmbBoundary* boundary_;
};

// The service's select and disable modes by its kind.
DWORD DmbSelectMode(const SERVICE_INFO& s);
DWORD DmbDisableMode(const SERVICE_INFO& s);
