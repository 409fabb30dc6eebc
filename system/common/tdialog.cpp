/*
 * Runs a modal dialog and ties its window to the object: DoModal passes `this` as the init
 * parameter, DlgProc stores it in the window on WM_INITDIALOG, and later messages fetch it from
 * there.
 */
#include "tdialog.h"

TDialog::TDialog() : m_nTemplateID(0) {}

TDialog::~TDialog() {
  if (m_hWnd) EndDialog(m_hWnd, 0);
}

int TDialog::DoModal(HINSTANCE hInst, HWND hParent) {
  m_hInst = hInst;
  m_hParent = hParent;
  m_bDialog = TRUE;
  HRSRC hRes = FindResource(hInst, MAKEINTRESOURCE(LOWORD(m_nTemplateID)), RT_DIALOG);
  HGLOBAL hData = hRes ? LoadResource(hInst, hRes) : NULL;
  auto* pTemplate = static_cast<LPCDLGTEMPLATE>(hData ? LockResource(hData) : NULL);
  return static_cast<int>(DialogBoxIndirectParamW(hInst, pTemplate, hParent, DlgProc, reinterpret_cast<LPARAM>(this)));
}

INT_PTR CALLBACK TDialog::DlgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG && lParam) {
    TDialog* pDlg = reinterpret_cast<TDialog*>(lParam);
    pDlg->m_hWnd = hWnd;
    SetWindowLong(hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(pDlg));
  }
  // Messages that arrive before WM_INITDIALOG find no stored object and return FALSE, which leaves
  // them to the default handling.
  TDialog* pDlg = reinterpret_cast<TDialog*>(GetWindowLong(hWnd, GWL_USERDATA));
  if (pDlg) return pDlg->ProcessMessage(hWnd, uMsg, wParam, lParam);
  return FALSE;
}
