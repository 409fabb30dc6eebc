// The application object, the message pump shared by CWinApp::Run and the
// modal loop, the module state and the resource search over extension
// libraries.
#include <afxwin.h>

#include <algorithm>

#include "hu/thread_lasting.h"
#include "state.h"

using hu::mfc::Module;
using hu::mfc::Thread;

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)
IMPLEMENT_DYNAMIC(CDynLinkLibrary, CCmdTarget)

namespace hu::mfc {

ModuleState& Module() {
  static ModuleState* state = new ModuleState;  // lives through the libraries' own unloading
  return *state;
}

void ThreadState::ReleaseTemporaries() {
  // The handles are taken from the objects first, so that their destructors
  // look nothing up in the maps being emptied.
  for (auto& [h, w] : temp_windows) w->m_hWnd = nullptr;
  for (auto& [key, o] : temp_gdi) o->m_hObject = nullptr;
  for (auto& [h, dc] : temp_dcs) dc->m_hDC = nullptr;
  temp_windows.clear();
  temp_gdi.clear();
  temp_dcs.clear();
}

ThreadState::~ThreadState() {
  ReleaseTemporaries();
  windows.clear();
  gdi.clear();
}

ThreadState& Thread() { return ThreadLasting<ThreadState>::Get(); }

}  // namespace hu::mfc

// ---- The application ----

CWinApp::CWinApp(LPCWSTR app_name) : m_pszAppName(app_name) {
  std::lock_guard<std::mutex> g(Module().lock);
  Module().app = this;
}

CWinApp::~CWinApp() {
  std::lock_guard<std::mutex> g(Module().lock);
  if (Module().app == this) Module().app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_msgQuitCode; }

BOOL CWinApp::OnIdle(LONG) { return FALSE; }

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  HWND stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  return CWnd::WalkPreTranslateTree(stop, msg);
}

int CWinApp::Run() {
  for (;;) {
    int quit = 0;
    if (!AfxPumpMessage(&quit)) {
      m_msgQuitCode = quit;
      return ExitInstance();
    }
  }
}

CWinApp* AfxGetApp() { return Module().app; }

CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  auto& m = Module();
  std::lock_guard<std::mutex> g(m.lock);
  if (!m.instance) m.instance = GetModuleHandle(nullptr);
  return m.instance;
}

void AfxIdle() {
  auto& t = Thread();
  if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
  // Only the outermost pump runs with no handler on the stack that could
  // still hold a temporary object.
  if (t.pump_depth <= 1) AfxDeleteTempMaps();
}

BOOL AfxPumpMessage(int* quit_code) {
  auto& t = Thread();
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(t.pump_depth);
  MSG msg;
  BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
  if (got <= 0) {
    if (quit_code) *quit_code = static_cast<int>(msg.wParam);
    return FALSE;
  }
  // The walk from the target up through its parents comes first (a dialog
  // among them does its own pre-translation); then the application's.
  bool taken = false;
  if (msg.hwnd && CWnd::WalkPreTranslateTree(nullptr, &msg)) taken = true;
  if (!taken && !msg.hwnd) {
    CWinApp* app = AfxGetApp();
    taken = app && app->PreTranslateMessage(&msg);
  }
  if (!taken) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  MSG next;
  if (!::PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE)) AfxIdle();
  return TRUE;
}

int AfxWinMain(HINSTANCE inst, HINSTANCE, LPWSTR cmdline, int show) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  {
    std::lock_guard<std::mutex> g(Module().lock);
    Module().instance = inst;
  }
  app->m_hInstance = inst;
  app->m_lpCmdLine = cmdline;
  app->m_nCmdShow = show;
  int code;
  if (!app->InitInstance()) {
    // A dialog program ends here after its main dialog.
    code = app->ExitInstance();
  } else {
    code = app->Run();
  }
  AfxDeleteTempMaps();
  return code;
}

// ---- Resources ----

HINSTANCE AfxGetResourceHandle() {
  auto& m = Module();
  {
    std::lock_guard<std::mutex> g(m.lock);
    if (m.resource) return m.resource;
  }
  return AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE h) {
  std::lock_guard<std::mutex> g(Module().lock);
  Module().resource = h;
}

HINSTANCE AfxFindResourceHandle(LPCWSTR name, LPCWSTR type) {
  HINSTANCE current = AfxGetResourceHandle();
  if (FindResource(current, name, type)) return current;
  std::vector<HMODULE> chain;
  {
    std::lock_guard<std::mutex> g(Module().lock);
    for (CDynLinkLibrary* lib : Module().libraries) chain.push_back(lib->m_hResource);
  }
  for (HMODULE h : chain)
    if (h != current && FindResource(h, name, type)) return h;
  return current;
}

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
  if (!module) return FALSE;
  state.hModule = module;
  state.hResource = module;
  state.bInitialized = TRUE;
  return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL) {
  std::vector<CDynLinkLibrary*> mine;
  {
    std::lock_guard<std::mutex> g(Module().lock);
    for (CDynLinkLibrary* lib : Module().libraries)
      if (lib->m_hModule == state.hModule) mine.push_back(lib);
  }
  for (CDynLinkLibrary* lib : mine) delete lib;
  state.bInitialized = FALSE;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(system) {
  std::lock_guard<std::mutex> g(Module().lock);
  Module().libraries.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  std::lock_guard<std::mutex> g(Module().lock);
  auto& libs = Module().libraries;
  libs.erase(std::remove(libs.begin(), libs.end(), this), libs.end());
}
