/*
 * Exports one process-wide CDShow_DMB as plain functions that turn its HRESULTs into BOOLs. The
 * named mutex guards start and end rather than the whole life of the graph: COM_Init takes it and
 * DShow_Init gives it back, then DShow_Deinit takes it and COM_Deinit gives it back. The control
 * functions in between run without it and depend only on g_dmb being set.
 */
#include "graphwrap.h"

#include <new>

#include "DShowDMB.h"

static CDShow_DMB* g_dmb = NULL;
static HANDLE g_mutex = NULL;
static BOOL g_mutex_waited = FALSE;
// Whether this thread's CoInitializeEx succeeded, so that COM_Deinit
// undoes only an initialisation that happened.
static BOOL g_com_ok = FALSE;

static BOOL Wait_Mutex(HANDLE h, DWORD ms) {
  DWORD r = WaitForSingleObject(h, ms);
  if (r == WAIT_OBJECT_0) return TRUE;
  if (r == WAIT_ABANDONED) {
    // The last owner ended without giving it back: the wait owns it now.
    RETAILMSG(1, (TEXT("Err -> Wait_Mutex - abandoned, taken\r\n")));
    return TRUE;
  }
  RETAILMSG(1, (TEXT("Err -> Wait_Mutex - err_val : %d\r\n"), GetLastError()));
  return FALSE;
}

// Takes VIDEC_MANAGER for COM_Init or DShow_Deinit; FALSE after a time-out.
static BOOL Take_Mutex(const WCHAR* timeout_line) {
  // TRUE makes this thread the owner only if the call creates the mutex. If the name already
  // exists, ownership has to be waited for, up to 4000 ms. GetLastError must be read before any
  // other call can change it.
  g_mutex = CreateMutex(NULL, TRUE, VIDEC_MANAGER_NAME);
  if (g_mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    if (!Wait_Mutex(g_mutex, VIDEC_MUTEX_WAIT_MS)) {
      RETAILMSG(1, (timeout_line));
      ReleaseMutex(g_mutex);
      CloseHandle(g_mutex);
      g_mutex = NULL;
      return FALSE;
    }
    g_mutex_waited = TRUE;
  }
  return g_mutex != NULL;
}

// Does nothing without a mutex, so callers need not know whether Take_Mutex succeeded.
static void Give_Mutex() {
  if (!g_mutex) return;
  ReleaseMutex(g_mutex);
  if (g_mutex_waited) ReleaseMutex(g_mutex);
  g_mutex_waited = FALSE;
  CloseHandle(g_mutex);
  g_mutex = NULL;
}

// Returns from the calling function, so it fits only functions for which 0 is a valid result.
#define CHECK_DMB()                                                 \
  do {                                                              \
    if (!g_dmb) {                                                   \
      RETAILMSG(1, (TEXT("graphwrap.dll -> DMB Pointer Valid Err\r\n"))); \
      return 0;                                                     \
    }                                                               \
  } while (0)

// On success the mutex stays held until DShow_Init. The result speaks for the mutex alone; a
// CoInitializeEx failure shows in the log and in g_com_ok.
BOOL COM_Init(void) {
  if (!Take_Mutex(TEXT("Err -> COM_Init : mutex time out\r\n"))) return 0;
  HRESULT hr = CoInitializeEx(NULL, COINIT_MULTITHREADED);
  g_com_ok = SUCCEEDED(hr);
  if (hr == E_OUTOFMEMORY)
    RETAILMSG(1, (TEXT("Err -> COM_Init : E_OUTOFMEMORY\r\n")));
  else if (hr == E_INVALIDARG)
    RETAILMSG(1, (TEXT("Err -> COM_Init : E_INVALIDARG\r\n")));
  else if (FAILED(hr))
    RETAILMSG(1, (TEXT("Err -> CoInitializeEx failed : err_code = %d\r\n"), hr));
  return 1;
}

// Every path gives back the mutex taken by COM_Init, also when a graph already exists and is kept.
BOOL DShow_Init(HWND hwnd, const RECT* rect, DWORD wmsg, DWORD port) {
  if (g_dmb) {
    Give_Mutex();
    return 1;
  }
  RECT pos = {0, 0, 0, 0};
  // bottom is a height, doubled here as in CDShow_DMB::Change_Dmb_Size.
  if (rect) pos = {rect->left, rect->top, rect->right, rect->bottom * 2};
  g_dmb = new (std::nothrow) CDShow_DMB(hwnd, &pos, wmsg);
  if (!g_dmb) {
    RETAILMSG(1, (TEXT("Err -> DShow_Init -> mem allocation err\r\n")));
    Give_Mutex();
    return 0;
  }
  BOOL ok = SUCCEEDED(g_dmb->Start(port));
  if (!ok) {
    // Teardown has to come before delete: the CDShow_DMB destructor releases only filter pointers
    // and does not look at m_init_step.
    g_dmb->Teardown();
    delete g_dmb;
    g_dmb = NULL;
  }
  Give_Mutex();
  return ok;
}

BOOL DShow_Deinit(void) {
  // A time-out still ends the graph: left alive behind COM_Deinit it would
  // make the next DShow_Init keep a graph that no longer works.
  BOOL taken = Take_Mutex(TEXT("Err -> DShow_Deinit : mutex time out\r\n"));
  if (g_dmb) {
    g_dmb->Teardown();
    delete g_dmb;
    g_dmb = NULL;
  }
  return taken ? 1 : 0;
}

void COM_Deinit(void) {
  // Comes after DShow_Deinit, because the graph's interfaces must be released while COM is still
  // up.
  if (g_com_ok) CoUninitialize();
  g_com_ok = FALSE;
  Give_Mutex();
}

BOOL DShow_Valid(void) { return g_dmb != NULL; }

BOOL DShow_Run(BOOL visible) {
  CHECK_DMB();
  // Gives the input up to about a second to lock; the graph is run whatever the outcome.
  g_dmb->Check_Video_Sync();
  return SUCCEEDED(g_dmb->DShow_Run(visible));
}

BOOL DShow_Pause(BOOL visible) {
  CHECK_DMB();
  g_dmb->Check_Video_Sync();
  return SUCCEEDED(g_dmb->DShow_Pause(visible));
}

BOOL DShow_Stop(BOOL visible) {
  CHECK_DMB();
  return SUCCEEDED(g_dmb->DShow_Stop(visible));
}

BOOL Change_Dmb_Size(const RECT* rect, BOOL store) {
  CHECK_DMB();
  return SUCCEEDED(g_dmb->Change_Dmb_Size(rect, store));
}

BOOL toggle_fullscreen(void) {
  CHECK_DMB();
  return SUCCEEDED(g_dmb->Win_Toggle_FullScreen());
}

BOOL Change_Screen_Mode(DWORD mode) {
  CHECK_DMB();
  return SUCCEEDED(g_dmb->Win_Change_Screen_Mode(mode));
}

BOOL Change_Screen_Mode_Ex(DWORD mode) {
  CHECK_DMB();
  return SUCCEEDED(g_dmb->Win_Change_Screen_Mode_Ex(mode));
}

// Empties the queue, since one notify message can stand for several events. Each event is handed
// to Free_Event with its own parameters. An empty queue counts as success.
BOOL graph_event_process(void) {
  CHECK_DMB();
  LONG code;
  LONG_PTR p1, p2;
  HRESULT last = S_OK;
  while (SUCCEEDED(g_dmb->Get_Event(&code, &p1, &p2))) last = g_dmb->Free_Event(code, p1, p2);
  return SUCCEEDED(last);
}

BOOL Set_Aspect_Ratio(BOOL en) {
  CHECK_DMB();
  return SUCCEEDED(g_dmb->Set_Aspect_Ratio(en));
}

BOOL Set_VideoRender_Display(DWORD idev, BOOL enable) {
  CHECK_DMB();
  return SUCCEEDED(g_dmb->Set_VideoRender_Display(idev, enable));
}

BOOL DShow_Set_Visible(BOOL visible) {
  CHECK_DMB();
  return SUCCEEDED(g_dmb->Win_Visible_Ctrl(visible));
}

DWORD DShow_Get_Visible(void) {
  CHECK_DMB();
  return g_dmb->m_visible;
}

DWORD Get_Fullscr_State(void) {
  CHECK_DMB();
  return g_dmb->m_fullscr;
}

// Changes only the recorded state; the window is not touched.
BOOL Change_Fullscr_State(DWORD state) {
  CHECK_DMB();
  g_dmb->m_fullscr = state;
  return 1;
}

// 0 means either no graph or DSHOW_RUN_INITIAL; DShow_Valid tells them apart.
DWORD Get_Run_State(void) {
  CHECK_DMB();
  return g_dmb->m_run;
}

// Stores the rectangle as given, without doubling the height or moving the window.
BOOL Set_Dmb_Window_Size(RECT* rect) {
  CHECK_DMB();
  if (rect) g_dmb->m_pos = *rect;
  return 1;
}

static BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) {
    // Stops further thread notifications, so later threads do not log here.
    DisableThreadLibraryCalls((HMODULE)hinst);
    RETAILMSG(1, (TEXT("graphwrap.dll Initializing !\r\n")));
  } else if (reason == DLL_PROCESS_DETACH) {
    RETAILMSG(1, (TEXT("graphwrap.dll Terminating !\r\n")));
  }
  return TRUE;
}
HU_DLL_MAIN(DllMain)
