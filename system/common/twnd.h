// TWnd: one program object bound to one window. Create registers a class
// whose procedure hands every message of the window to the object's
// virtual WndProc, from the window's WM_CREATE on; messages before it get
// the default handling. Derived classes handle their messages in one
// switch in ProcessMessage and pass the rest to TWnd::ProcessMessage.
#pragma once

#include "common.h"

class WINTOOLS_API TWnd {
 public:
  TWnd();
  virtual ~TWnd();
  // An object owns its window: a copy would destroy it a second time.
  TWnd(const TWnd&) = delete;
  TWnd& operator=(const TWnd&) = delete;

  int Create(LPCWSTR pszClassName, LPCWSTR pszTitle, DWORD dwStyle, int x, int y, int width, int height,
             HWND hParent, HMENU hMenu, HINSTANCE hInst);
  int Create(DWORD dwExStyle, LPCWSTR pszClassName, LPCWSTR pszTitle, DWORD dwStyle, int x, int y, int width,
             int height, HWND hParent, HMENU hMenu, HINSTANCE hInst);
  int Create(WNDCLASSW* pClass, DWORD dwExStyle, LPCWSTR pszTitle, DWORD dwStyle, int x, int y, int width,
             int height, HWND hParent, HMENU hMenu, HINSTANCE hInst);

  // The window handle; NULL before creation, and also when called on no
  // object at all (a null TWnd pointer), as callers have always relied on.
  HWND GetSafeHwnd() const;
  HINSTANCE GetInstance() const { return m_hInst; }
  HWND GetParent() const { return m_hParent; }
  int IsDialog() const { return m_bDialog; }

  // Takes effect at the next Create that builds the class itself; the
  // string is not copied.
  void SetMenu(LPCWSTR pszMenuName) { m_pszMenuName = pszMenuName; }
  void Close();
  void Destroy();

  // Counts the class names Create has generated in this process.
  static int m_nClassKey;

 protected:
  static LRESULT CALLBACK RealWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual LRESULT WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  LRESULT OnDestroy(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  HWND m_hWnd;
  // The window whose user-data slot names this object, bound or not: a
  // window that was only sent WM_DESTROY outlives its binding, and must
  // not reach the object once it is gone.
  HWND m_hNamedBy;
  HINSTANCE m_hInst;
  HWND m_hParent;
  BOOL m_bDialog;
  LPCWSTR m_pszMenuName;
};
