#include "twnd.h"

int TWnd::m_nClassKey = 0;

namespace {

constexpr int kClassNameChars = 64;

}  // namespace

TWnd::TWnd()
    : m_hWnd(NULL), m_hNamedBy(NULL), m_hInst(NULL), m_hParent(NULL), m_bDialog(FALSE), m_pszMenuName(NULL) {}

TWnd::~TWnd() {
  Destroy();
  // A window that still names the object gets the default handling from
  // now on: its parent's destruction sends it WM_DESTROY later.
  if (m_hNamedBy && IsWindow(m_hNamedBy) &&
      reinterpret_cast<TWnd*>(GetWindowLong(m_hNamedBy, GWL_USERDATA)) == this)
    SetWindowLong(m_hNamedBy, GWL_USERDATA, 0);
}

HWND TWnd::GetSafeHwnd() const {
  // The compiler may take `this` for non-null and drop the test: the empty
  // statement hides where the pointer came from.
  const TWnd* self = this;
  __asm__("" : "+r"(self));
  return self ? self->m_hWnd : NULL;
}

int TWnd::Create(LPCWSTR pszClassName, LPCWSTR pszTitle, DWORD dwStyle, int x, int y, int width, int height,
                 HWND hParent, HMENU hMenu, HINSTANCE hInst) {
  return Create(0, pszClassName, pszTitle, dwStyle, x, y, width, height, hParent, hMenu, hInst);
}

int TWnd::Create(DWORD dwExStyle, LPCWSTR pszClassName, LPCWSTR pszTitle, DWORD dwStyle, int x, int y, int width,
                 int height, HWND hParent, HMENU hMenu, HINSTANCE hInst) {
  WCHAR szClass[kClassNameChars] = {};
  if (pszClassName && pszClassName[0]) {
    wcsncpy(szClass, pszClassName, kClassNameChars - 1);
    szClass[kClassNameChars - 1] = 0;
  } else {
    _snwprintf(szClass, kClassNameChars, TEXT("TWND%d%X"), m_nClassKey++, GetTickCount());
  }
  WNDCLASSW wc = {};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = RealWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = hInst;
  wc.hIcon = NULL;
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = m_pszMenuName;
  wc.lpszClassName = szClass;
  return Create(&wc, dwExStyle, pszTitle, dwStyle, x, y, width, height, hParent, hMenu, hInst);
}

int TWnd::Create(WNDCLASSW* pClass, DWORD dwExStyle, LPCWSTR pszTitle, DWORD dwStyle, int x, int y, int width,
                 int height, HWND hParent, HMENU hMenu, HINSTANCE hInst) {
  // A class name the process registered already fails here, so an explicit
  // name serves one window per process.
  if (!RegisterClassW(pClass)) return FALSE;
  m_hInst = hInst;
  m_hParent = hParent;
  HWND hWnd = CreateWindowExW(dwExStyle, pClass->lpszClassName, pszTitle, dwStyle, x, y, width, height, hParent,
                              hMenu, hInst, this);
  // WM_CREATE has bound the handle already, and a thread started there may
  // be reading it: store it only where the window procedure did not.
  if (m_hWnd != hWnd) m_hWnd = hWnd;
  return hWnd != NULL;
}

void TWnd::Close() {
  if (m_hWnd) SendMessage(m_hWnd, WM_CLOSE, 0, 0);
}

void TWnd::Destroy() {
  if (m_hWnd) DestroyWindow(m_hWnd);
}

LRESULT CALLBACK TWnd::RealWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CREATE && lParam) {
    TWnd* pWnd = static_cast<TWnd*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
    if (pWnd) {
      pWnd->m_hWnd = hWnd;
      pWnd->m_hNamedBy = hWnd;
      SetWindowLong(hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(pWnd));
    }
  }
  TWnd* pWnd = reinterpret_cast<TWnd*>(GetWindowLong(hWnd, GWL_USERDATA));
  // The window's last message: it names the object no more.
  if (pWnd && uMsg == WM_NCDESTROY && pWnd->m_hNamedBy == hWnd) pWnd->m_hNamedBy = NULL;
  if (pWnd) return pWnd->WndProc(hWnd, uMsg, wParam, lParam);
  return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

LRESULT TWnd::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ProcessMessage(hWnd, uMsg, wParam, lParam);
}

LRESULT TWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_DESTROY) {
    BOOL bHandled = FALSE;
    OnDestroy(hWnd, uMsg, wParam, lParam, bHandled);
  }
  return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

LRESULT TWnd::OnDestroy(HWND, UINT, WPARAM, LPARAM, BOOL&) {
  m_hWnd = NULL;
  return 0;
}
