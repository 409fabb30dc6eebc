// What a process keeps of its windows: the classes it registered, and for
// each window it created the procedure, GWL_USERDATA and the extra bytes.
// Everything else about a window lives in the unit server.
//
// The state belongs to the unit the process is in: a test that starts a new
// unit starts with no classes and no windows.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/window.h"
#include "protocol/wire.h"

namespace hu::win {

struct WindowClass {
  WNDCLASSW wc{};
  std::u16string name;
  ATOM atom = 0;
  bool system = false;  // a standard class every process has
};

// Built-in controls keep their state here.
class ControlState {
 public:
  virtual ~ControlState() = default;
};

struct LocalWindow {
  HWND hwnd = nullptr;
  uint32_t tid = 0;
  WNDPROC proc = nullptr;
  LONG_PTR userdata = 0;
  std::vector<uint8_t> extra;
  std::shared_ptr<WindowClass> cls;
  HINSTANCE instance = nullptr;
  std::unique_ptr<ControlState> control;
  bool destroying = false;
  HFONT font = nullptr;        // WM_SETFONT of the standard controls and dialogs
  HFONT owned_font = nullptr;  // a dialog's template font, freed with it
  // Dialogs.
  bool dialog_ended = false;
  INT_PTR dialog_result = 0;
  HWND dialog_focus = nullptr;  // the control that had the focus when the dialog lost it
  bool dialog_modal = false;
  HWND dialog_owner = nullptr;  // the owner a modal dialog disabled
};

// The process's windows and classes (under one lock).
std::mutex& StateLock();
std::shared_ptr<LocalWindow> FindLocal(HWND hwnd);
void AddLocal(std::shared_ptr<LocalWindow> w);
void RemoveLocal(HWND hwnd);
std::shared_ptr<WindowClass> FindClass(LPCWSTR name_or_atom);
ATOM AddClass(std::shared_ptr<WindowClass> cls);  // 0 when the name is taken
bool RemoveClass(LPCWSTR name_or_atom);
void EnsureSystemClasses();

// Standard classes, registered in every process (controls.cpp, dialogs.cpp).
void RegisterStandardClasses();
void RegisterSystemClass(LPCWSTR name, WNDPROC proc, int extra, UINT style, ATOM atom = 0);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);

inline HWND ToHwnd(uint32_t h) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(h)); }
inline uint32_t FromHwnd(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// The window's procedure, called on the caller's thread.
LRESULT CallProc(const std::shared_ptr<LocalWindow>& w, UINT msg, WPARAM wp, LPARAM lp);

// Server calls of this area: sets the last error from a failed reply.
WireMessage Call(uint16_t op, const WireWriter& w);
bool Failed(const WireMessage& r);
// A request of a window and a number whose reply is a window (NULL on failure).
HWND AskWindow(uint16_t op, HWND hwnd, uint32_t arg);

// A window's text of `n` characters is taken; a longer one than a window
// holds is refused with ERROR_NOT_ENOUGH_MEMORY, as an allocation that fails.
bool WindowTextFits(size_t n);
// Stores a window's text in the server (SetWindowText, WM_SETTEXT).
bool StoreWindowText(HWND hwnd, std::u16string_view text);
// Copies a window's text as WM_GETTEXT answers: cut to `max` - 1
// characters and ended with a zero; the characters copied.
int CopyWindowText(std::u16string_view text, LPWSTR out, WPARAM max);
// The text the server keeps for a window, whatever its procedure answers
// to WM_GETTEXT (DefWindowProc's answer).
int StoredWindowText(HWND hwnd, LPWSTR out, WPARAM max);
int StoredWindowTextLength(HWND hwnd);

// Handles the system's notifications the last request queued for this
// thread (activation, focus, capture): the reply's last byte says so.
void AfterNotified(const WireMessage& r);
// Handles every message sent to this thread that is waiting now.
void HandleSentNow();

// Window facts from the server; false (ERROR_INVALID_WINDOW_HANDLE) for no window.
struct WindowFacts {
  op::WindowInfo info{};
  std::u16string cls;
  std::u16string title;
};
bool Facts(HWND hwnd, WindowFacts* out);

// Where the window table's changes stand (WindowStamp::changes): an
// answer about a window, got while it stood here, holds while it does.
// False when the stamp cannot be read (then nothing can be reused).
bool WindowTableChanges(uint64_t* now);

HWND DesktopHandle();
HWND CurrentCapture();
HWND ChangeCapture(HWND hwnd);  // NULL releases

}  // namespace hu::win
