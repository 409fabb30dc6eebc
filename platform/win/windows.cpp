// Window classes and windows: creation, destruction, window longs, text,
// relations and look-ups.
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "core/client.h"
#include "core/slot_sleep.h"
#include "core/unit.h"
#include "core/utf.h"
#include "gdi/surfaces.h"
#include "hu/thread_lasting.h"
#include "win/messages.h"
#include "win/state.h"
#include "win/thread_timers.h"

using namespace hu;
using namespace hu::win;

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
// GetDesktopWindow's handle: the screen, not a window of the table.
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x8));

size_t ExtraSize(int cb) { return cb <= 0 ? 0 : (static_cast<size_t>(cb) + 7) & ~static_cast<size_t>(7); }

std::u16string TextOf(LPCWSTR s) { return (!s || IS_INTRESOURCE(s)) ? std::u16string() : Str16(s); }

WireMessage WindowCall(uint16_t opcode, HWND hwnd) {
  WireWriter w;
  w.Put(FromHwnd(hwnd));
  return Call(opcode, w);
}

bool ForEachDestroyList(HWND hWnd, std::vector<HWND>& owned, std::vector<HWND>& tree) {
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  w.Put(static_cast<uint8_t>(0));
  WireMessage r = Call(op::kDestroyWindow, w);
  if (Failed(r)) return false;
  WireReader rd = r.reader();
  uint32_t n = 0;
  rd.Get(n);
  for (uint32_t i = 0; i < n && rd.ok(); i++) owned.push_back(ToHwnd(rd.Take<uint32_t>()));
  rd.Get(n);
  for (uint32_t i = 0; i < n && rd.ok(); i++) tree.push_back(ToHwnd(rd.Take<uint32_t>()));
  return rd.ok();
}

}  // namespace

namespace hu::win {
HWND DesktopHandle() { return kDesktop; }
}  // namespace hu::win

// ---- Classes ----

ATOM RegisterClassW(const WNDCLASSW* lpWndClass) {
  if (!lpWndClass || !lpWndClass->lpszClassName || IS_INTRESOURCE(lpWndClass->lpszClassName) ||
      !*lpWndClass->lpszClassName || Str16Len(lpWndClass->lpszClassName) > op::kMaxClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->wc = *lpWndClass;
  cls->name = Str16(lpWndClass->lpszClassName);
  cls->wc.lpszClassName = nullptr;  // the caller's string may not outlive the call
  cls->wc.lpszMenuName = nullptr;
  ATOM atom = AddClass(std::move(cls));
  if (!atom) SetLastError(ERROR_CLASS_ALREADY_EXISTS);
  return atom;
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
  if (!RemoveClass(lpClassName)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
  std::shared_ptr<WindowClass> cls = FindClass(lpClassName);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (lpWndClass) {
    *lpWndClass = cls->wc;
    lpWndClass->lpszClassName = lpClassName;
  }
  return TRUE;
}

DWORD GetClassLongW(HWND hWnd, int nIndex) {
  std::shared_ptr<LocalWindow> w = FindLocal(hWnd);
  if (!w || !w->cls) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (nIndex) {
    case GCL_STYLE:
      return w->cls->wc.style;
    case GCL_CBWNDEXTRA:
      return static_cast<DWORD>(w->cls->wc.cbWndExtra);
    case GCL_CBCLSEXTRA:
      return static_cast<DWORD>(w->cls->wc.cbClsExtra);
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  WindowFacts f;
  if (!lpClassName || nMaxCount <= 0 || !Facts(hWnd, &f)) return 0;
  int n = std::min(static_cast<int>(f.cls.size()), nMaxCount - 1);
  std::copy(f.cls.begin(), f.cls.begin() + n, lpClassName);
  lpClassName[n] = 0;
  return n;
}

// ---- Creation and destruction ----

namespace {
// Windows the thread has made: a destruction asks for its tree again only
// when one was made while the tree was told.
thread_local uint64_t t_windows_made = 0;
}  // namespace

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  std::shared_ptr<WindowClass> cls = FindClass(lpClassName);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const bool child = (dwStyle & WS_CHILD) != 0;
  if (child && !hWndParent) {
    SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
    return nullptr;
  }
  if (X == CW_USEDEFAULT) X = Y = 0;
  if (nWidth == CW_USEDEFAULT) {
    nWidth = child ? 0 : kScreenWidth;
    nHeight = child ? 0 : kScreenHeight;
  }
  op::CreateWindowReq req{};
  req.style = dwStyle;
  req.exstyle = dwExStyle;
  req.x = X;
  req.y = Y;
  req.cx = nWidth;
  req.cy = nHeight;
  if (child) {
    req.parent = FromHwnd(hWndParent);
    req.id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hMenu));
  } else if (hWndParent && hWndParent != HWND_MESSAGE) {
    req.owner = FromHwnd(hWndParent);
  }
  const std::u16string title = TextOf(lpWindowName);
  if (!WindowTextFits(title.size())) return nullptr;
  WireWriter w;
  w.Put(req);
  w.PutStr(cls->name);
  w.PutStr(title);
  ThreadWindowsChanged(1);
  WireMessage r = Call(op::kCreateWindow, w);
  if (Failed(r)) {
    ThreadWindowsChanged(-1);
    return nullptr;
  }
  HWND hwnd = ToHwnd(r.reader().Take<uint32_t>());
  t_windows_made++;

  auto lw = std::make_shared<LocalWindow>();
  lw->hwnd = hwnd;
  lw->tid = ServerThreadId();
  lw->proc = cls->wc.lpfnWndProc;
  lw->extra.assign(ExtraSize(cls->wc.cbWndExtra), 0);
  lw->cls = cls;
  lw->instance = hInstance;
  AddLocal(lw);

  CREATESTRUCTW cs{};
  cs.lpCreateParams = lpParam;
  cs.hInstance = hInstance;
  cs.hMenu = hMenu;
  cs.hwndParent = hWndParent;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.x = X;
  cs.y = Y;
  cs.style = static_cast<LONG>(dwStyle);
  cs.lpszName = lpWindowName;
  cs.lpszClass = lpClassName;
  cs.dwExStyle = dwExStyle;
  if (!CallProc(lw, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      CallProc(lw, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (FindLocal(hwnd)) DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!FindLocal(hwnd)) return nullptr;  // it destroyed itself in WM_CREATE
  CallProc(lw, WM_SIZE, SIZE_RESTORED, MAKELPARAM(nWidth, nHeight));
  CallProc(lw, WM_MOVE, 0, MAKELPARAM(X, Y));
  if (dwStyle & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL DestroyWindow(HWND hWnd) {
  std::shared_ptr<LocalWindow> self;
  if (!IsOwnThreadWindow(hWnd, &self)) {
    SetLastError(FindLocal(hWnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (self->destroying) return TRUE;
  std::vector<HWND> owned, tree;
  if (!ForEachDestroyList(hWnd, owned, tree)) return FALSE;
  for (HWND h : tree)
    if (auto w = FindLocal(h)) w->destroying = true;
  for (HWND h : owned) DestroyWindow(h);
  ShowWindow(hWnd, SW_HIDE);
  // A window made inside the tree while it is told (a child its parent
  // makes in its WM_DESTROY) goes with the tree, told in turn: the server
  // drops it with the tree, and left out here it stayed in the process,
  // its timers calling its procedure.
  for (size_t told = 0; told < tree.size();) {
    const uint64_t made = t_windows_made;
    for (; told < tree.size(); told++) {
      std::shared_ptr<LocalWindow> w;
      if (IsOwnThreadWindow(tree[told], &w)) CallProc(w, WM_DESTROY, 0, 0);
    }
    if (t_windows_made == made) break;
    std::vector<HWND> now_owned, now;
    if (!ForEachDestroyList(hWnd, now_owned, now)) break;
    for (HWND h : now) {
      if (std::find(tree.begin(), tree.end(), h) != tree.end()) continue;
      if (auto w = FindLocal(h)) w->destroying = true;
      tree.push_back(h);
    }
  }
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    std::shared_ptr<LocalWindow> w;
    if (IsOwnThreadWindow(*it, &w)) CallProc(w, WM_NCDESTROY, 0, 0);
  }
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  w.Put(static_cast<uint8_t>(1));
  WireMessage r = Call(op::kDestroyWindow, w);
  for (HWND h : tree) {
    if (auto w = FindLocal(h); w && w->owned_font) DeleteObject(w->owned_font);
    KillTimersOfWindow(h);
    RemoveLocal(h);
    hu::gdi::ForgetWindowSurface(h);
  }
  AfterNotified(r);
  return Failed(r) ? FALSE : TRUE;
}

// ---- Window longs ----

namespace {

// A window long kept in the process: reads it into `value` and, with `set`,
// replaces it.
bool LocalLong(HWND hWnd, int nIndex, const LONG_PTR* set, LONG_PTR* value) {
  std::shared_ptr<LocalWindow> w = FindLocal(hWnd);
  if (!w) {
    SetLastError(IsWindow(hWnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  std::lock_guard<std::mutex> g(StateLock());
  switch (nIndex) {
    case GWL_WNDPROC:
      *value = reinterpret_cast<LONG_PTR>(w->proc);
      if (set) w->proc = reinterpret_cast<WNDPROC>(*set);
      return true;
    case GWL_USERDATA:
      *value = w->userdata;
      if (set) w->userdata = *set;
      return true;
    case GWL_HINSTANCE:
      *value = reinterpret_cast<LONG_PTR>(w->instance);
      if (set) w->instance = reinterpret_cast<HINSTANCE>(*set);
      return true;
    default:
      break;
  }
  if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
    memcpy(value, w->extra.data() + nIndex, sizeof(LONG_PTR));
    if (set) memcpy(w->extra.data() + nIndex, set, sizeof(LONG_PTR));
    return true;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return false;
}

}  // namespace

LONG_PTR GetWindowLongW(HWND hWnd, int nIndex) {
  switch (nIndex) {
    case GWL_STYLE:
    case GWL_EXSTYLE:
    case GWL_ID:
    case GWL_HWNDPARENT: {
      WindowFacts f;
      if (!Facts(hWnd, &f)) return 0;
      if (nIndex == GWL_STYLE) return static_cast<LONG_PTR>(static_cast<int32_t>(f.info.style));
      if (nIndex == GWL_EXSTYLE) return static_cast<LONG_PTR>(f.info.exstyle);
      if (nIndex == GWL_ID) return static_cast<LONG_PTR>(f.info.id);
      return reinterpret_cast<LONG_PTR>(ToHwnd(f.info.parent ? f.info.parent : f.info.owner));
    }
    default:
      break;
  }
  LONG_PTR value = 0;
  return LocalLong(hWnd, nIndex, nullptr, &value) ? value : 0;
}

LONG_PTR SetWindowLongW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  switch (nIndex) {
    case GWL_STYLE:
    case GWL_EXSTYLE:
    case GWL_ID: {
      WireWriter w;
      w.Put(FromHwnd(hWnd));
      w.Put(static_cast<int32_t>(nIndex));
      w.Put(static_cast<uint32_t>(dwNewLong));
      WireMessage r = Call(op::kSetWindowLong, w);
      if (Failed(r)) return 0;
      uint32_t old = r.reader().Take<uint32_t>();
      return nIndex == GWL_STYLE ? static_cast<LONG_PTR>(static_cast<int32_t>(old)) : static_cast<LONG_PTR>(old);
    }
    default:
      break;
  }
  LONG_PTR old = 0;
  return LocalLong(hWnd, nIndex, &dwNewLong, &old) ? old : 0;
}

// ---- Text ----

namespace hu::win {

bool WindowTextFits(size_t n) {
  if (n <= op::kMaxWindowText) return true;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return false;
}

bool StoreWindowText(HWND hwnd, std::u16string_view text) {
  if (!WindowTextFits(text.size())) return false;
  WireWriter w;
  w.Put(FromHwnd(hwnd));
  w.PutStr(text);
  return !Failed(Call(op::kSetWindowText, w));
}

}  // namespace hu::win

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  // The title lives in the server, whatever the window's procedure does
  // with WM_SETTEXT; the standard controls still hear of it to redraw.
  if (!StoreWindowText(hWnd, TextOf(lpString))) return FALSE;
  std::shared_ptr<LocalWindow> lw;
  if (IsOwnThreadWindow(hWnd, &lw) && lw->cls && lw->cls->system)
    CallProc(lw, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString));
  return TRUE;
}

namespace hu::win {

int CopyWindowText(std::u16string_view text, LPWSTR out, WPARAM max) {
  if (!out || max == 0) return 0;
  const size_t n = std::min<size_t>(text.size(), std::min<WPARAM>(max, 0x7FFFFFFF) - 1);
  std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), out);
  out[n] = 0;
  return static_cast<int>(n);
}

int StoredWindowText(HWND hwnd, LPWSTR out, WPARAM max) {
  WindowFacts f;
  if (!out || max == 0) return 0;
  out[0] = 0;
  return Facts(hwnd, &f) ? CopyWindowText(f.title, out, max) : 0;
}

int StoredWindowTextLength(HWND hwnd) {
  WindowFacts f;
  return Facts(hwnd, &f) ? static_cast<int>(f.title.size()) : 0;
}

}  // namespace hu::win

// A window of the calling thread answers for itself (WM_GETTEXT,
// WM_GETTEXTLENGTH), as a window of the caller's process does on the
// platform: a drop-down list combo box gives its selection. Any other
// window gives the text the server keeps, without a send that would wait
// for its thread.
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  std::shared_ptr<LocalWindow> lw;
  if (!IsOwnThreadWindow(hWnd, &lw)) return StoredWindowText(hWnd, lpString, static_cast<WPARAM>(nMaxCount));
  lpString[0] = 0;
  return static_cast<int>(CallProc(lw, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthW(HWND hWnd) {
  std::shared_ptr<LocalWindow> lw;
  if (!IsOwnThreadWindow(hWnd, &lw)) return StoredWindowTextLength(hWnd);
  return static_cast<int>(CallProc(lw, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Look-ups and relations ----

namespace {

// FindWindow's answers, reused while the server's window stamp has not
// moved: nothing that could change them happened since. A program that
// looks for a window that is not there asks the server once, not at every
// call.
class FindAnswers {
 public:
  // The stamp now (false when answers cannot be reused) and, when the
  // answer to `key` was given at that stamp, the answer.
  bool Look(const std::u16string& key, uint64_t* now, HWND* found, bool* known) {
    std::lock_guard<std::mutex> g(lock_);
    *known = false;
    uint32_t unit = UnitGeneration();
    if (unit_.load(std::memory_order_relaxed) != unit) Map(unit);
    op::WindowStamp* stamp = stamp_.load(std::memory_order_relaxed);
    if (!stamp) return false;
    *now = __atomic_load_n(&stamp->changes, __ATOMIC_ACQUIRE);
    auto it = answers_.find(key);
    if (it != answers_.end() && it->second.stamp == *now) {
      *found = it->second.found;
      *known = true;
    }
    return true;
  }
  // The stamp now without the lock, for the thread's own recent answers:
  // false until the unit's stamp is mapped.
  bool Now(uint32_t unit, uint64_t* now) const {
    if (unit_.load(std::memory_order_acquire) != unit) return false;
    op::WindowStamp* stamp = stamp_.load(std::memory_order_acquire);
    if (!stamp) return false;
    *now = __atomic_load_n(&stamp->changes, __ATOMIC_ACQUIRE);
    return true;
  }
  // Where the windows' places stand (WindowStamp::places); false when the
  // stamp cannot be mapped (then the server is asked).
  bool Places(uint32_t unit, uint64_t* out) {
    op::WindowStamp* stamp = Mapped(unit);
    if (!stamp) return false;
    *out = __atomic_load_n(&stamp->places, __ATOMIC_ACQUIRE);
    return true;
  }
  // The foreground window as the server set it last; false when the
  // stamp cannot be mapped (then the server is asked).
  bool Foreground(HWND* out) {
    op::WindowStamp* stamp = Mapped(UnitGeneration());
    if (!stamp) return false;
    *out = ToHwnd(__atomic_load_n(&stamp->foreground, __ATOMIC_ACQUIRE));
    return true;
  }
  // The unit's stamp, mapped first if the unit is new; nullptr when it
  // cannot be.
  op::WindowStamp* Mapped(uint32_t unit) {
    if (unit_.load(std::memory_order_acquire) != unit) {
      std::lock_guard<std::mutex> g(lock_);
      if (unit_.load(std::memory_order_relaxed) != unit) Map(unit);
    }
    return stamp_.load(std::memory_order_acquire);
  }
  // `then`: the stamp read before the question was sent.
  void Store(const std::u16string& key, uint64_t then, HWND found) {
    std::lock_guard<std::mutex> g(lock_);
    if (answers_.size() >= kMaxAnswers) answers_.clear();
    answers_[key] = {then, found};
  }

 private:
  static constexpr size_t kMaxAnswers = 256;
  // An earlier unit's stamp stays mapped: another thread may be reading it
  // without the lock (one small page per unit a process ever used).
  void Map(uint32_t unit) {
    stamp_.store(nullptr, std::memory_order_release);
    answers_.clear();
    unit_.store(unit, std::memory_order_release);
    WireMessage r = ServerCall(op::kWindowTableStamp, WireWriter());
    if (r.hdr.status == 0 && r.fds.size() == 1) {
      void* p = mmap(nullptr, sizeof(op::WindowStamp), PROT_READ, MAP_SHARED, r.fds[0], 0);
      if (p != MAP_FAILED) stamp_.store(static_cast<op::WindowStamp*>(p), std::memory_order_release);
    }
    r.CloseFds();
  }

  struct Answer {
    uint64_t stamp;
    HWND found;
  };
  std::mutex lock_;
  std::atomic<uint32_t> unit_{0};
  std::atomic<op::WindowStamp*> stamp_{nullptr};
  std::unordered_map<std::u16string, Answer> answers_;
};

FindAnswers& Answers() {
  static FindAnswers* answers = new FindAnswers;  // used until the process ends
  return *answers;
}

}  // namespace

bool hu::win::WindowTableChanges(uint64_t* now) {
  op::WindowStamp* stamp = Answers().Mapped(UnitGeneration());
  if (!stamp) return false;
  *now = __atomic_load_n(&stamp->changes, __ATOMIC_ACQUIRE);
  return true;
}

namespace {

// The answers this thread was given last, found without a lock or a copy
// of the names: a program that asks the same questions at every key pays
// a hash and a compare while the table stands still.
class RecentAnswers {
 public:
  bool Find(bool has_class, std::u16string_view cls, bool has_title, std::u16string_view title, HWND* found) {
    uint32_t unit = UnitGeneration();
    uint64_t now = 0;
    if (!Answers().Now(unit, &now)) return false;
    const Entry& e = slots_[Slot(has_class, cls, has_title, title)];
    if (!e.used || e.unit != unit || e.stamp != now || e.has_class != has_class || e.has_title != has_title ||
        e.cls != cls || e.title != title)
      return false;
    *found = e.found;
    return true;
  }
  void Store(bool has_class, const std::u16string& cls, bool has_title, const std::u16string& title, uint64_t stamp,
             HWND found) {
    Entry& e = slots_[Slot(has_class, cls, has_title, title)];
    e = {true, has_class, has_title, UnitGeneration(), stamp, cls, title, found};
  }

 private:
  static constexpr size_t kSlots = 32;
  static size_t Slot(bool has_class, std::u16string_view cls, bool has_title, std::u16string_view title) {
    size_t h = std::hash<std::u16string_view>()(title);
    if (has_class) h ^= std::hash<std::u16string_view>()(cls) * 31;
    return (h ^ (has_class ? 1 : 0) ^ (has_title ? 2 : 0)) % kSlots;
  }
  struct Entry {
    bool used = false;
    bool has_class = false, has_title = false;
    uint32_t unit = 0;
    uint64_t stamp = 0;
    std::u16string cls, title;
    HWND found = nullptr;
  };
  Entry slots_[kSlots];
};

ThreadLasting<RecentAnswers> t_recent;

std::u16string_view ViewOf(LPCWSTR s) {
  return (!s || IS_INTRESOURCE(s)) ? std::u16string_view() : std::u16string_view(s);
}

}  // namespace

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  HWND recent = nullptr;
  const bool named_class = lpClassName && !IS_INTRESOURCE(lpClassName);
  if ((!lpClassName || named_class) &&
      t_recent->Find(lpClassName != nullptr, ViewOf(lpClassName), lpWindowName != nullptr, ViewOf(lpWindowName),
                     &recent))
    return recent;
  std::u16string cls;
  if (lpClassName && IS_INTRESOURCE(lpClassName)) {
    std::shared_ptr<WindowClass> c = FindClass(lpClassName);
    if (!c) return nullptr;
    cls = c->name;
  } else if (lpClassName) {
    cls = Str16(lpClassName);
  }
  const std::u16string title = TextOf(lpWindowName);
  // No window has a class or a text that long.
  if (cls.size() > op::kMaxClassName || title.size() > op::kMaxWindowText) return nullptr;
  // The question as its key: which names it gives, and the names.
  std::u16string key;
  key.reserve(cls.size() + title.size() + 3);
  key += lpClassName ? u'C' : u'-';
  key += cls;
  key += u'\0';
  key += lpWindowName ? u'T' : u'-';
  key += title;
  uint64_t stamp = 0;
  bool known = false;
  HWND found = nullptr;
  bool reusable = Answers().Look(key, &stamp, &found, &known);
  if (known) {
    if (reusable && (!lpClassName || named_class))
      t_recent->Store(lpClassName != nullptr, cls, lpWindowName != nullptr, title, stamp, found);
    return found;
  }
  WireWriter w;
  w.Put(static_cast<uint8_t>(lpClassName ? 1 : 0));
  w.PutStr(cls);
  w.Put(static_cast<uint8_t>(lpWindowName ? 1 : 0));
  w.PutStr(title);
  WireMessage r = Call(op::kFindWindow, w);
  if (Failed(r)) return nullptr;
  found = ToHwnd(r.reader().Take<uint32_t>());
  if (reusable) {
    Answers().Store(key, stamp, found);
    if (!lpClassName || named_class)
      t_recent->Store(lpClassName != nullptr, cls, lpWindowName != nullptr, title, stamp, found);
  }
  return found;
}

HWND GetParent(HWND hWnd) {
  WindowFacts f;
  if (!Facts(hWnd, &f)) return nullptr;
  return ToHwnd((f.info.style & WS_CHILD) ? f.info.parent : f.info.owner);
}

HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
  return AskWindow(op::kSetParent, hWndChild, FromHwnd(hWndNewParent));
}

HWND GetWindow(HWND hWnd, UINT uCmd) { return AskWindow(op::kGetWindow, hWnd, uCmd); }

HWND GetTopWindow(HWND hWnd) {
  std::vector<HWND> list = ListChildren(hWnd);
  return list.empty() ? nullptr : list.front();
}

HWND GetDesktopWindow(void) { return kDesktop; }

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  WindowFacts f;
  if (!Facts(hWnd, &f)) return 0;
  if (lpdwProcessId) *lpdwProcessId = f.info.pid;
  return f.info.tid;
}

BOOL IsWindow(HWND hWnd) {
  if (!hWnd) return FALSE;
  WindowFacts f;
  DWORD saved = GetLastError();
  BOOL ok = Facts(hWnd, &f) ? TRUE : FALSE;
  SetLastError(saved);
  return ok;
}

BOOL IsWindowVisible(HWND hWnd) {
  WindowFacts f;
  return Facts(hWnd, &f) && f.info.visible ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
  WindowFacts f;
  return Facts(hWnd, &f) && !(f.info.style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
  WindowFacts f;
  for (HWND h = hWnd; h && Facts(h, &f) && (f.info.style & WS_CHILD);) {
    h = ToHwnd(f.info.parent);
    if (h == hWndParent) return TRUE;
  }
  return FALSE;
}

namespace {

// A change of a window that answers with a u8 of how it was, and may have
// queued notifications for this thread.
template <class Arg>
BOOL ChangeWindow(uint16_t opcode, HWND hWnd, Arg arg) {
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  w.Put(arg);
  WireMessage r = Call(opcode, w);
  if (Failed(r)) return FALSE;
  BOOL was = r.reader().Take<uint8_t>() ? TRUE : FALSE;
  AfterNotified(r);
  return was;
}

}  // namespace

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  return ChangeWindow(op::kEnableWindow, hWnd, static_cast<uint8_t>(bEnable ? 1 : 0));
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  for (HWND h : ListChildren(nullptr))
    if (!lpEnumFunc(h, lParam)) break;
  return TRUE;
}

static bool EnumChildren(HWND parent, WNDENUMPROC fn, LPARAM lParam) {
  for (HWND h : ListChildren(parent)) {
    if (!fn(h, lParam)) return false;
    if (!EnumChildren(h, fn, lParam)) return false;
  }
  return true;
}

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc || !hWndParent) return FALSE;
  EnumChildren(hWndParent, lpEnumFunc, lParam);
  return TRUE;
}

HWND WindowFromPoint(POINT Point) {
  WireWriter w;
  w.Put(static_cast<int32_t>(Point.x));
  w.Put(static_cast<int32_t>(Point.y));
  WireMessage r = Call(op::kWindowFromPoint, w);
  if (Failed(r)) return nullptr;
  return ToHwnd(r.reader().Take<uint32_t>());
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT Point) {
  WindowFacts pf;
  if (!Facts(hWndParent, &pf)) return nullptr;
  POINT screen = {Point.x + pf.info.rect.left, Point.y + pf.info.rect.top};
  for (HWND h : ListChildren(hWndParent)) {
    WindowFacts f;
    if (Facts(h, &f) && screen.x >= f.info.rect.left && screen.x < f.info.rect.right &&
        screen.y >= f.info.rect.top && screen.y < f.info.rect.bottom)
      return h;
  }
  const RECT& r = pf.info.rect;
  if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom) return hWndParent;
  return nullptr;
}

int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return kScreenWidth;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
      return kScreenHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 2;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return 0;  // windows have no caption or menu bar here
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 13;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_MOUSEPRESENT:
      return 1;
    default:
      return 0;
  }
}

// ---- Place and z-order ----

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  w.Put(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hWndInsertAfter)));
  w.Put(static_cast<int32_t>(X));
  w.Put(static_cast<int32_t>(Y));
  w.Put(static_cast<int32_t>(cx));
  w.Put(static_cast<int32_t>(cy));
  w.Put(static_cast<uint32_t>(uFlags));
  WireMessage r = Call(op::kSetWindowPos, w);
  if (Failed(r)) return FALSE;
  AfterNotified(r);
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) { return ChangeWindow(op::kShowWindow, hWnd, static_cast<int32_t>(nCmdShow)); }

namespace {
// The places this thread was told last, reused while no window moved: a
// video renderer that maps its window to the screen at every frame asks
// once.
struct KnownPlace {
  uint32_t unit = 0;
  uint64_t places = 0;
  HWND hwnd = nullptr;
  RECT rect{};
};
thread_local KnownPlace t_places[4];
thread_local unsigned t_next_place = 0;
}  // namespace

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return FALSE;
  if (hWnd == kDesktop) {
    *lpRect = RECT{0, 0, kScreenWidth, kScreenHeight};
    return TRUE;
  }
  const uint32_t unit = UnitGeneration();
  uint64_t places = 0;
  const bool reusable = hWnd && Answers().Places(unit, &places);
  if (reusable) {
    for (const KnownPlace& k : t_places) {
      if (k.hwnd == hWnd && k.unit == unit && k.places == places) {
        *lpRect = k.rect;
        return TRUE;
      }
    }
  }
  WindowFacts f;
  if (!Facts(hWnd, &f)) return FALSE;
  *lpRect = f.info.rect;
  // `places` was read before the question: a move since makes it stale.
  if (reusable) t_places[t_next_place++ % 4] = KnownPlace{unit, places, hWnd, f.info.rect};
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  RECT r;
  if (!lpRect || !GetWindowRect(hWnd, &r)) return FALSE;
  *lpRect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  RECT r;
  if (!lpPoint || !GetWindowRect(hWnd, &r)) return FALSE;
  lpPoint->x -= r.left;
  lpPoint->y -= r.top;
  return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  RECT r;
  if (!lpPoint || !GetWindowRect(hWnd, &r)) return FALSE;
  lpPoint->x += r.left;
  lpPoint->y += r.top;
  return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  RECT from = {0, 0, 0, 0}, to = {0, 0, 0, 0};
  if (hWndFrom && !GetWindowRect(hWndFrom, &from)) return 0;
  if (hWndTo && !GetWindowRect(hWndTo, &to)) return 0;
  LONG dx = from.left - to.left, dy = from.top - to.top;
  for (UINT i = 0; i < cPoints; i++) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  return MAKELONG(dx, dy);
}

BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// ---- Activation and focus ----

namespace {

HWND InputState(int which) {
  WireMessage r = Call(op::kInputState, WireWriter());
  if (Failed(r)) return nullptr;
  WireReader rd = r.reader();
  uint32_t v[4] = {};
  for (uint32_t& x : v) rd.Get(x);
  return ToHwnd(v[which]);
}

HWND ChangeInput(uint16_t opcode, HWND hWnd) {
  WireMessage r = WindowCall(opcode, hWnd);
  if (Failed(r)) return nullptr;
  HWND prev = ToHwnd(r.reader().Take<uint32_t>());
  AfterNotified(r);
  return prev;
}

}  // namespace

namespace hu::win {
HWND CurrentCapture() { return InputState(3); }
HWND ChangeCapture(HWND hWnd) { return ChangeInput(op::kSetCapture, hWnd); }
}  // namespace hu::win

BOOL SetForegroundWindow(HWND hWnd) {
  // Callers may tag the handle with bit 0 to bring the owned windows along;
  // they always come along here.
  hWnd = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(hWnd) & ~static_cast<uintptr_t>(1));
  WireMessage r = WindowCall(op::kSetForeground, hWnd);
  if (Failed(r)) return FALSE;
  AfterNotified(r);
  return TRUE;
}

HWND GetForegroundWindow(void) {
  HWND fg = nullptr;
  return Answers().Foreground(&fg) ? fg : InputState(0);
}
HWND SetActiveWindow(HWND hWnd) { return ChangeInput(op::kSetActive, hWnd); }
HWND GetActiveWindow(void) { return InputState(1); }
HWND SetFocus(HWND hWnd) { return ChangeInput(op::kSetFocus, hWnd); }
HWND GetFocus(void) { return InputState(2); }
