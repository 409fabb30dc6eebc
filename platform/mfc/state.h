// The framework's state: one module state per process (the application,
// the resource handle, the extension libraries) and, per thread, the
// windows and GDI objects bound to objects, the temporary objects of
// FromHandle and the message being handled.
#pragma once

#include <afxwin.h>

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hu::mfc {

struct ModuleState {
  std::mutex lock;
  CWinApp* app = nullptr;
  HINSTANCE instance = nullptr;
  HINSTANCE resource = nullptr;
  std::vector<CDynLinkLibrary*> libraries;  // load order
};
ModuleState& Module();

struct ThreadState {
  ~ThreadState();
  // Lets go of the temporary objects: they never own their handles.
  void ReleaseTemporaries();
  std::unordered_map<HWND, CWnd*> windows;
  std::unordered_map<HGDIOBJ, CGdiObject*> gdi;
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temp_windows;
  std::map<std::pair<HGDIOBJ, const CRuntimeClass*>, std::unique_ptr<CGdiObject>> temp_gdi;
  std::unordered_map<HDC, std::unique_ptr<CDC>> temp_dcs;
  MSG current{};        // the message being handled (Default)
  CWnd* creating = nullptr;  // bound at the first message of the window being made
  int pump_depth = 0;
  // The modal dialogs whose loops run on this thread, each with the owner
  // its DoModal disabled (null when it found the owner disabled already).
  std::unordered_map<CDialog*, HWND> modal_owners;
};
ThreadState& Thread();

}  // namespace hu::mfc
