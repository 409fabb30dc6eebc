/*
 * Gives the updaters' dialogs their shared window handling: filling the screen, reading back the
 * text and status controls by the ids given to the constructor, and closing.
 */
#include "update_dialog.h"

CUpdateDlg::CUpdateDlg(UINT templateId, int textId, int statusId, CWnd* pParent)
    : CDialog(templateId, pParent), m_bClosed(FALSE), m_textId(textId), m_statusId(statusId) {}

void CUpdateDlg::ShowAsUpdater(LPCTSTR title) {
  HICON icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(128));
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SetWindowPos(&CWnd::wndTopMost, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0);
  SetWindowText(title);
}

CString CUpdateDlg::Text() const {
  CString s;
  GetDlgItem(m_textId)->GetWindowText(s);
  return s;
}

CString CUpdateDlg::Status() const {
  CString s;
  // A status id of 0 means there is no status line, and the result stays empty.
  if (m_statusId) GetDlgItem(m_statusId)->GetWindowText(s);
  return s;
}

void CUpdateDlg::Close() {
  m_bClosed = TRUE;
  EndDialog(IDCANCEL);
}
