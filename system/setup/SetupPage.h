// The page pattern every settings page follows: a hidden child window of
// its tab at (135,0), 665x327, painting itself double-buffered over the part
// of the background behind it, with its buttons in a CButtonProc that acts
// on release and its toggles and choices in touch rectangles acting on the
// press. A change is sent to the conductor at once, then a key beep.
#pragma once

#include <windows.h>

#include "SetupDef.h"
#include "buttonproc.h"
#include "twnd.h"

class CSetupPage : public TWnd {
 public:
  // Makes the page window (hidden) as a child of the tab `hParent`, at
  // `pRect` in it (the tab's page area when NULL).
  int CreatePage(LPCWSTR pszName, HWND hParent, HINSTANCE hInst, const RECT* pRect = NULL);
  BOOL IsShown() const;
  void Invalidate(const RECT* pRect = NULL);
  // The touch went elsewhere before its release (setup lost the activation,
  // or the page its modes): a held button lets go, and nothing that only
  // its release does happens.
  virtual void EndHold();

  CButtonProc m_Buttons;

  void Text(HDC hdc, LPCWSTR pszText, RECT rc, UINT uFormat = DT_LABEL, COLORREF cr = PAGE_TEXT_COLOUR);
  // A one-line text that may run wider than `rc`: drawn smaller to fit it.
  void FittedText(HDC hdc, LPCWSTR pszText, RECT rc, UINT uFormat = DT_LABEL, COLORREF cr = PAGE_TEXT_COLOUR);
  void Picture(HDC hdc, UINT nID, RECT rc);

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  // The page's buttons and touch rectangles, at WM_CREATE.
  virtual void OnCreatePage() {}
  // Texts and value images over the background and the buttons.
  virtual void OnPaintPage(HDC) {}
  // A release of button `nIndex`.
  virtual void OnRelease(int) {}
  // A press outside the buttons' own handling (touch rectangles).
  virtual void OnTouch(POINT) {}

  // One button in state slots 0 (normal) and 1 (pressed), and 2 (disabled)
  // when `nDisabled` is given; kind "on release", visible.
  void AddButton(int nIndex, RECT rc, UINT nNormal, UINT nPressed, UINT nDisabled = 0);
  void Number(HDC hdc, int nValue, RECT rc);
  void Beep();
};

// Draws a one-line text of any length in `rc` with the DC's font, or, where
// the text is wider or taller than `rc`, with the same face made just small
// enough to fit it (a version read from a file, which may be long).
void DrawFittedText(HDC hdc, LPCWSTR pszText, RECT rc, UINT uFormat);

// The part of the shared background that lies behind the window, as the
// window's own background.
void DrawBackgroundBehind(HWND hWnd, HDC hdc);

inline RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }
inline BOOL InRect(const RECT& rc, POINT pt) { return PtInRect(&rc, pt); }
