// CCmdTarget's maps and CWnd: binding objects to windows, routing messages
// through the map chain, reflection to child controls, and the temporary
// objects of FromHandle.
#include <afxwin.h>

#include <cstdint>

#include "state.h"

using hu::mfc::Thread;

// Binds objects to window handles and routes messages to their handlers. AfxWndProc finds the
// object in the calling thread's map, records the message as current and calls WindowProc;
// OnWndMsg searches the message maps from the derived class towards its bases, and a message
// without a handler goes on to the procedure kept in m_pfnSuper. The stock handlers get there
// through Default, which replays the recorded message, so they belong inside the handling of one.
// Because the maps are per thread, a permanent object is found only on the thread that attached
// it.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The null function pointer ends the entries for FindEntry, and the null base getter in the map
  // below ends the chain.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      // A registered message gets its number at run time, so the entry points to a variable. While
      // that is still 0 it must not match, or message 0 would reach the handler.
      if (e->pRegistered) {
        if (*e->pRegistered != 0 && *e->pRegistered == message) return e;
        continue;
      }
      if (e->nMessage != message) continue;
      // Only commands are narrowed by code and id, with both ends of the range included: an entry
      // for 100 to 110 takes 105 but not 111.
      if (message == WM_COMMAND && (e->nCode != code || id < e->nID || id > e->nLastID)) continue;
      return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
  if (const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, static_cast<UINT>(nCode), nID)) {
    // A found entry counts as handled whatever its function does; a command handler gets no
    // message parameters here.
    e->pfn(this, 0, 0);
    return TRUE;
  }
  return FALSE;
}

// ---- CWnd ----

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

const CWnd CWnd::wndTop;
// SetWindowPos recognises these markers by their address and does not read their m_hWnd.
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // A temporary object also holds a handle but is not in the permanent map, so deleting it leaves
  // the window alone.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // The object goes first: the window is destroyed without it.
    HWND h = m_hWnd;
    // The former procedure goes back before the binding is dropped, so the messages of the
    // destruction run there and not in a half-destroyed object.
    if (m_pfnSuper) SetWindowLongW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    Detach();
    ::DestroyWindow(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND h) {
  auto& windows = Thread().windows;
  auto it = windows.find(h);
  return it == windows.end() ? nullptr : it->second;
}

// The permanent object wins over a temporary one. A temporary belongs to the thread's map and dies
// when AfxDeleteTempMaps runs, so its pointer must not be kept beyond that.
CWnd* CWnd::FromHandle(HWND h) {
  if (!h) return nullptr;
  if (CWnd* w = FromHandlePermanent(h)) return w;
  auto& temp = Thread().temp_windows[h];
  if (!temp) {
    temp = std::make_unique<CWnd>();
    temp->m_hWnd = h;
  }
  return temp.get();
}

BOOL CWnd::Attach(HWND h) {
  // An object holds one window at a time: it must be detached before it can take another.
  if (!h || m_hWnd) return FALSE;
  m_hWnd = h;
  Thread().windows[h] = this;
  // A temporary object for the same window stays valid until idle, but the
  // lookups now find this one.
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    auto& windows = Thread().windows;
    auto it = windows.find(h);
    // A later Attach may have given this handle to another object, whose entry must stay.
    if (it != windows.end() && it->second == this) windows.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND h) {
  if (!::IsWindow(h) || !Attach(h)) return FALSE;
  // The hook runs with m_hWnd already bound but before the window procedure is exchanged.
  PreSubclassWindow();
  WNDPROC old = reinterpret_cast<WNDPROC>(SetWindowLongW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // If AfxWndProc was installed already, storing it here would make DefWindowProc call back into
  // it without end.
  if (old != &AfxWndProc) m_pfnSuper = old;
  if (!m_pfnSuper) m_pfnSuper = ::DefWindowProcW;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND h = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper) SetWindowLongW(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

namespace {

void RegisterFrameworkClass() {
  WNDCLASSW known{};
  // The class needs registering once per process; later calls find it and leave.
  if (GetClassInfoW(GetModuleHandle(nullptr), TEXT("AfxWnd"), &known)) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = TEXT("AfxWnd");
  // A system colour passed as a class brush is its index plus one, which keeps index 0 apart from
  // a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  RegisterClassW(&wc);
}

}  // namespace

BOOL CWnd::CreateEx(DWORD exstyle, LPCWSTR cls, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                    LPVOID param) {
  if (m_hWnd) return FALSE;
  if (!cls) {
    RegisterFrameworkClass();
    cls = TEXT("AfxWnd");
  }
  // CreateWindowExW sends messages before it returns the handle, so the object is left in the
  // thread state for AfxWndProc to bind at the first one. The earlier value is put back
  // afterwards, which lets creations nest.
  auto& t = Thread();
  CWnd* before = t.creating;
  t.creating = this;
  HWND h = ::CreateWindowExW(exstyle, cls, title, style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), param);
  t.creating = before;
  if (!h) {
    if (m_hWnd) Detach();
    return FALSE;
  }
  // A window of another class is bound once it exists.
  if (!m_hWnd) SubclassWindow(h);
  return TRUE;
}

BOOL CWnd::Create(LPCWSTR cls, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, cls, title, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

LRESULT CALLBACK AfxWndProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& t = Thread();
  CWnd* wnd = CWnd::FromHandlePermanent(h);
  // The slot is emptied as soon as it is used, so that windows created by this object's own
  // handlers are not taken for it.
  if (!wnd && t.creating && !t.creating->m_hWnd) {
    wnd = t.creating;
    t.creating = nullptr;
    wnd->Attach(h);
    wnd->m_pfnSuper = ::DefWindowProcW;
  }
  if (!wnd) return ::DefWindowProcW(h, message, wParam, lParam);
  // A handler may send another message and re-enter this function on the same thread. Restoring
  // the saved one lets Default in the outer handler still see its own message.
  MSG saved = t.current;
  t.current = MSG{h, message, wParam, lParam, 0, {0, 0}};
  LRESULT r = wnd->WindowProc(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The window is gone: the object lets go of it, then may free itself.
    if (wnd->m_pfnSuper && wnd->m_pfnSuper != ::DefWindowProcW)
      SetWindowLongW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(wnd->m_pfnSuper));
    wnd->m_pfnSuper = nullptr;
    wnd->Detach();
    wnd->PostNcDestroy();
  }
  // From here on wnd is not touched, as PostNcDestroy may have freed it.
  t.current = saved;
  return r;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The value from SetWindowLongW may be a handle instead of a plain address, so it has to be
  // called through CallWindowProcW.
  if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  const MSG& m = Thread().current;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  if (message == WM_COMMAND) {
    // Commands skip the plain entry lookup below; one that is not handled returns FALSE and
    // reaches DefWindowProc.
    if (OnCommand(wParam, lParam)) return TRUE;
    return FALSE;
  }
  if (const AFX_MSGMAP_ENTRY* e = FindEntry(message, 0, 0)) {
    *result = e->pfn(this, wParam, lParam);
    return TRUE;
  }
  if (message == WM_DRAWITEM) {
    // Reflected to the control that asked, when an object is bound to it.
    auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
    // For a menu item, hwndItem holds a menu handle, not a window.
    if (dis && dis->CtlType != ODT_MENU) {
      if (CWnd* child = FromHandlePermanent(dis->hwndItem)) {
        if (child->OnChildNotify(message, wParam, lParam, result)) return TRUE;
      }
    }
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word is the id and the high word the notification code: 0x00010065 gives id 101, code
  // 1.
  UINT id = LOWORD(wParam);
  int code = HIWORD(wParam);
  (void)lParam;
  return OnCmdMsg(id, code);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::PreSubclassWindow() {}

void CWnd::PostNcDestroy() {}

// Climbs from the message's window to stop, which is still asked, and ends at the first object
// that takes the message. Windows without a permanent object are passed over. GetParent answers
// with the owner for an owned popup, so the climb can leave a dialog for its owner.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    if (CWnd* w = FromHandlePermanent(h)) {
      if (w->PreTranslateMessage(msg)) return TRUE;
    }
    if (h == stop) break;
  }
  return FALSE;
}

// ---- Default handlers ----

void CWnd::OnPaint() { Default(); }
// The arguments of these handlers are ignored: Default sends on the recorded wParam and lParam, so
// a derived class cannot change them through the base call.
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(UINT) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  LRESULT r = 0;
  // OnWndMsg reflects only when no map entry takes WM_DRAWITEM; this does the same for a class
  // whose handler calls the base.
  if (dis && dis->CtlType != ODT_MENU) {
    if (CWnd* child = FromHandlePermanent(dis->hwndItem)) {
      if (child->OnChildNotify(WM_DRAWITEM, static_cast<WPARAM>(dis->CtlID), reinterpret_cast<LPARAM>(dis), &r))
        return;
    }
  }
  Default();
}

// ---- Operations ----

BOOL CWnd::SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, UINT flags) {
  // A null insert_after keeps this value, the same as wndTop.
  HWND after = HWND_TOP;
  if (insert_after == &wndBottom)
    after = HWND_BOTTOM;
  else if (insert_after == &wndTopMost)
    after = HWND_TOPMOST;
  else if (insert_after == &wndNoTopMost)
    after = HWND_NOTOPMOST;
  else if (insert_after && insert_after != &wndTop)
    after = insert_after->m_hWnd;
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}

// A RECT has the layout of two points, so a count of 2 converts both corners.
void CWnd::ScreenToClient(LPRECT r) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(r), 2); }
void CWnd::ClientToScreen(LPRECT r) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(r), 2); }

// The climb stops at the first window without WS_CHILD, which may be this one; the result may be a
// temporary object.
CWnd* CWnd::GetTopLevelParent() const {
  HWND h = m_hWnd;
  while (h && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
  return FromHandle(h);
}

void CWnd::GetWindowText(CString& out) const {
  int n = ::GetWindowTextLengthW(m_hWnd);
  LPWSTR buf = out.GetBuffer(n + 1);
  ::GetWindowTextW(m_hWnd, buf, n + 1);
  // The copied text can be shorter than the announced length, so the string is cut at the
  // terminator.
  out.ReleaseBuffer();
}

namespace {

// Changes one style word; `flags` (SWP_FRAMECHANGED, ...) goes to a
// SetWindowPos that moves nothing.
BOOL ModifyStyleWord(HWND h, int index, DWORD remove, DWORD add, UINT flags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongW(h, index));
  // Removal comes first, so a bit in both masks ends up set: 5 with remove 4 and add 2 gives 3.
  DWORD now = (style & ~remove) | add;
  // FALSE here means the style was already as asked, and no frame update is sent.
  if (now == style) return FALSE;
  ::SetWindowLongW(h, index, static_cast<LONG>(now));
  if (flags) ::SetWindowPos(h, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  return ModifyStyleWord(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return ModifyStyleWord(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

void CWnd::CenterWindow(CWnd* alternate_owner) {
  HWND center = alternate_owner ? alternate_owner->m_hWnd : nullptr;
  if (!center) {
    // Without a given window, a child is centred on its parent and others on their owner; next
    // comes the visible main window, then the whole screen.
    center = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  }
  if (!center) {
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd && main->m_hWnd != m_hWnd && ::IsWindowVisible(main->m_hWnd)) center = main->m_hWnd;
  }
  RECT me, area;
  ::GetWindowRect(m_hWnd, &me);
  if (center) {
    ::GetWindowRect(center, &area);
  } else {
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  int w = me.right - me.left, hgt = me.bottom - me.top;
  // In an area from 0 to 800 a window 300 wide lands at 250; one 1000 wide lands at -100,
  // overhanging both sides equally.
  POINT p = {area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - hgt) / 2};
  // The point is in screen coordinates, but a child is positioned in its parent's client area.
  if (GetStyle() & WS_CHILD) ::ScreenToClient(::GetParent(m_hWnd), &p);
  ::SetWindowPos(m_hWnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The returned object only wraps the handle, so the caller owes a ReleaseDC for it.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  return ::ReleaseDC(m_hWnd, dc->m_hDC);
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  HFONT f = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  return f ? CFont::FromHandle(f) : nullptr;
}

// TRUE carries the controls into the variables, FALSE the other way. Without an override of
// DoDataExchange nothing is moved.
BOOL CWnd::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

void CWnd::DoDataExchange(CDataExchange*) {}

HWND CDataExchange::PrepareCtrl(int id) { return ::GetDlgItem(m_pDlgWnd->m_hWnd, id); }

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Every UpdateData passes here again, so a control that is already bound is left as it is.
  if (control.m_hWnd) return;
  HWND h = dx->PrepareCtrl(id);
  if (!h) {
    OutputDebugStringW(TEXT("DDX_Control: no control with that id\r\n"));
    return;
  }
  control.SubclassWindow(h);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  // After one failure the remaining text fields are skipped, while values stored earlier in the
  // same exchange stay changed.
  if (dx->m_bFailed) return;
  HWND h = dx->PrepareCtrl(id);
  if (!h) {
    dx->Fail();
    return;
  }
  if (!dx->m_bSaveAndValidate) {
    CString text;
    text.Format(TEXT("%d"), value);
    ::SetWindowTextW(h, text);
    return;
  }
  CString text;
  CWnd::FromHandle(h)->GetWindowText(text);
  text.TrimLeft();
  text.TrimRight();
  // Whole text, optional sign, digits, within int: anything else keeps the value.
  const std::u16string& s = text.str();
  size_t i = (!s.empty() && (s[0] == u'-' || s[0] == u'+')) ? 1 : 0;
  // Empty text or a lone sign has no digits and fails.
  if (i == s.size()) {
    dx->Fail();
    return;
  }
  long long n = 0;
  for (; i < s.size(); ++i) {
    // Checking n before it is multiplied keeps it far inside long long, however many digits
    // follow.
    if (s[i] < u'0' || s[i] > u'9' || n > 2147483648LL) {
      dx->Fail();
      return;
    }
    n = n * 10 + (s[i] - u'0');
  }
  if (s[0] == u'-') n = -n;
  // The sign decides the edge: "-2147483648" is stored, "2147483648" fails.
  if (n < INT32_MIN || n > INT32_MAX) {
    dx->Fail();
    return;
  }
  value = static_cast<int>(n);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  if (dx->m_bFailed) return;
  HWND h = dx->PrepareCtrl(id);
  if (!h) {
    dx->Fail();
    return;
  }
  if (dx->m_bSaveAndValidate) CWnd::FromHandle(h)->GetWindowText(value);
  else ::SetWindowTextW(h, value);
}

// ---- Temporary objects ----

void AfxDeleteTempMaps() { Thread().ReleaseTemporaries(); }

// GDI temporaries are keyed by handle and class, so one handle wrapped as two classes counts
// twice.
size_t AfxTempObjectCount() {
  auto& t = Thread();
  return t.temp_windows.size() + t.temp_gdi.size() + t.temp_dcs.size();
}
