/*
 * Keeps the process's tables of windows and classes, and wraps the server calls that the window
 * functions share. The tables are reached through Current() with StateLock() held, and it empties
 * them when the unit's generation changes. A class lookup first makes sure that the standard
 * classes are registered. Entries are shared pointers, so a window or class that was found stays
 * alive after the lock is released, even if it is removed meanwhile. Server failures become the
 * last error in Call, and the helpers built on it return null or false.
 */
#include "win/state.h"

#include <map>

#include "core/client.h"
#include "core/slot_sleep.h"
#include "core/unit.h"
#include "core/utf.h"

namespace hu::win {
namespace {

// Folds only a to z, so class names match without regard to case for ASCII letters alone.
std::u16string Key(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& ch : out)
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
  return out;
}

// `classes` and `atoms` point to the same objects, so a class must be added to and removed from
// both.
struct ProcessState {
  uint32_t generation = 0;
  std::map<HWND, std::shared_ptr<LocalWindow>> windows;
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by upper-case name
  std::map<ATOM, std::shared_ptr<WindowClass>> atoms;
  ATOM next_atom = 0xC000;
  bool standard_done = false;
};

ProcessState& State() {
  static ProcessState* s = new ProcessState();
  return *s;
}

// Held during the whole registration, so other threads wait until the standard classes exist. It
// is recursive because a lookup made during registration enters EnsureSystemClasses again on the
// same thread. Take it before StateLock(), never after.
std::recursive_mutex g_standard_lock;

// The caller holds StateLock(). A process that joined another unit starts
// over: its old windows and classes belonged to the old one.
ProcessState& Current() {
  ProcessState& s = State();
  uint32_t gen = UnitGeneration();
  if (s.generation != gen) {
    s.windows.clear();
    s.classes.clear();
    s.atoms.clear();
    s.next_atom = 0xC000;
    s.standard_done = false;
    s.generation = gen;
  }
  return s;
}

}  // namespace

std::mutex& StateLock() {
  static std::mutex* m = new std::mutex();
  return *m;
}

std::shared_ptr<LocalWindow> FindLocal(HWND hwnd) {
  std::lock_guard<std::mutex> g(StateLock());
  auto& w = Current().windows;
  auto it = w.find(hwnd);
  return it == w.end() ? nullptr : it->second;
}

void AddLocal(std::shared_ptr<LocalWindow> w) {
  std::lock_guard<std::mutex> g(StateLock());
  Current().windows[w->hwnd] = std::move(w);
}

void RemoveLocal(HWND hwnd) {
  // Declared before the guard, so it is destroyed after it: a control's destructor may then use
  // functions that take StateLock(), which is not recursive.
  std::shared_ptr<LocalWindow> keep;  // freed outside the lock
  std::lock_guard<std::mutex> g(StateLock());
  auto& w = Current().windows;
  auto it = w.find(hwnd);
  if (it != w.end()) {
    keep = std::move(it->second);
    w.erase(it);
    if (keep->tid == ServerThreadId()) ThreadWindowsChanged(-1);
  }
}

void EnsureSystemClasses() {
  std::lock_guard<std::recursive_mutex> g(g_standard_lock);
  {
    std::lock_guard<std::mutex> s(StateLock());
    if (Current().standard_done) return;
    // Set before the registration, so that a nested call returns here instead of registering
    // again. The inner scope ends first because AddClass takes StateLock() itself.
    Current().standard_done = true;
  }
  RegisterStandardClasses();
}

std::shared_ptr<WindowClass> FindClass(LPCWSTR name_or_atom) {
  if (!name_or_atom) return nullptr;
  EnsureSystemClasses();
  std::lock_guard<std::mutex> g(StateLock());
  ProcessState& s = Current();
  // A value that fits in 16 bits is an atom, not a pointer to a name.
  if (IS_INTRESOURCE(name_or_atom)) {
    auto it = s.atoms.find(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name_or_atom)));
    return it == s.atoms.end() ? nullptr : it->second;
  }
  auto it = s.classes.find(Key(Str16(name_or_atom)));
  return it == s.classes.end() ? nullptr : it->second;
}

ATOM AddClass(std::shared_ptr<WindowClass> cls) {
  // The standard classes go in first, so that an application's class of the same name replaces
  // theirs and not the other way round.
  if (!cls->system) EnsureSystemClasses();
  std::lock_guard<std::mutex> g(StateLock());
  ProcessState& s = Current();
  std::u16string key = Key(cls->name);
  auto it = s.classes.find(key);
  // Only a system class may be covered by a new one. The name then finds the new class, while the
  // atom of the system class still finds the old one.
  if (it != s.classes.end() && !it->second->system) return 0;
  // A preset atom is kept; the others are numbered upwards from 0xC000.
  if (!cls->atom) cls->atom = s.next_atom++;
  s.atoms[cls->atom] = cls;
  ATOM atom = cls->atom;
  s.classes[key] = std::move(cls);
  return atom;
}

bool RemoveClass(LPCWSTR name_or_atom) {
  std::shared_ptr<WindowClass> cls = FindClass(name_or_atom);
  // System classes cannot be removed. Windows of a removed class are unaffected if they hold it
  // through their own `cls`.
  if (!cls || cls->system) return false;
  std::lock_guard<std::mutex> g(StateLock());
  ProcessState& s = Current();
  s.classes.erase(Key(cls->name));
  s.atoms.erase(cls->atom);
  return true;
}

void RegisterSystemClass(LPCWSTR name, WNDPROC proc, int extra, UINT style, ATOM atom) {
  auto cls = std::make_shared<WindowClass>();
  cls->atom = atom;
  cls->name = Str16(name);
  cls->system = true;
  cls->wc.style = style;
  cls->wc.lpfnWndProc = proc;
  cls->wc.cbWndExtra = extra;
  cls->wc.lpszClassName = nullptr;
  AddClass(std::move(cls));
}

LRESULT CallProc(const std::shared_ptr<LocalWindow>& w, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC p;
  {
    std::lock_guard<std::mutex> g(StateLock());
    // Only the pointer is read under the lock. The procedure runs without it, since it may call
    // FindLocal or CallProc, which would deadlock on the same mutex.
    p = w->proc;
  }
  if (!p) return DefWindowProcW(w->hwnd, msg, wp, lp);
  return p(w->hwnd, msg, wp, lp);
}

WireMessage Call(uint16_t opcode, const WireWriter& w) {
  WireMessage r = ServerCall(opcode, w);
  // A successful call leaves the last error untouched.
  if (r.hdr.status != 0) SetLastError(static_cast<DWORD>(r.hdr.status));
  return r;
}

bool Failed(const WireMessage& r) { return r.hdr.status != 0; }

HWND AskWindow(uint16_t opcode, HWND hwnd, uint32_t arg) {
  WireWriter w;
  w.Put(FromHwnd(hwnd));
  w.Put(arg);
  WireMessage r = Call(opcode, w);
  if (Failed(r)) return nullptr;
  return ToHwnd(r.reader().Take<uint32_t>());
}

void AfterNotified(const WireMessage& r) {
  if (r.hdr.status == 0 && !r.body.empty() && r.body.back() == 1) HandleSentNow();
}

// A reply cut short returns false with `out` partly filled, so its contents count only after true.
bool Facts(HWND hwnd, WindowFacts* out) {
  if (!hwnd) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  WireWriter w;
  w.Put(FromHwnd(hwnd));
  WireMessage r = Call(op::kWindowInfo, w);
  if (Failed(r)) return false;
  WireReader rd = r.reader();
  rd.Get(out->info);
  rd.GetStr(out->cls, op::kMaxClassName);
  rd.GetStr(out->title, op::kMaxWindowText);
  return rd.ok();
}

}  // namespace hu::win
