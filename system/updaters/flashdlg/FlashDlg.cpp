/*
 * Carries what the flash dialogs have in common: it binds the controls, fills the screen and acts
 * as the image writer's host, so messages and progress from a write appear in this window. Derived
 * dialogs set the writer's source paths and start the writes. CANCEL and OnCancel both end in
 * Close.
 */
#include "FlashDlg.h"

#include <tchar.h>

BEGIN_MESSAGE_MAP(CFlashDlg, CDialog)
ON_BN_CLICKED(IDC_BUTTON_CANCEL, OnCancelButton)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFlashDlg::CFlashDlg(CWnd* pParent) : CDialog(IDD_FLASH_DIALOG, pParent), m_writer(this), m_bClosed(FALSE), m_bShowOk(TRUE) {
  // Stays in force only when CFlashApp cannot work out the program's own folder. The trailing
  // backslash is needed, as FolderFile adds none.
  _sntprintf(m_szFolder, ARRAYSIZE(m_szFolder), TEXT("%s"), TEXT("\\SDMMC Card\\Update\\"));
}

CFlashDlg::~CFlashDlg() = default;

void CFlashDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_EDIT_TEXT, m_text);
  DDX_Control(pDX, IDC_BUTTON_START, m_start);
  DDX_Control(pDX, IDC_BUTTON_CANCEL, m_cancel);
}

BOOL CFlashDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  HICON icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SetWindowPos(&CWnd::wndTopMost, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0);
  SetWindowText(TEXT("ZPW_UPDATE"));
  return TRUE;
}

void CFlashDlg::FolderFile(LPCTSTR name, LPTSTR out) const {
  if (_sntprintf(out, MAX_PATH, TEXT("%s%s"), m_szFolder, name) < 0) out[0] = 0;
}

void CFlashDlg::SetText(LPCTSTR text) { m_text.SetWindowText(text); }

CString CFlashDlg::Text() const {
  CString s;
  m_text.GetWindowText(s);
  return s;
}

void CFlashDlg::OfferOk() {
  m_cancel.SetWindowText(TEXT("OK"));
  m_cancel.EnableWindow(TRUE);
}

void CFlashDlg::ShowMessage(LPCTSTR text) {
  SetText(text);
  // With m_bShowOk off, a derived dialog must call OfferOk itself.
  if (m_bShowOk) OfferOk();
}

void CFlashDlg::SetProgressRange(int lo, int hi) { m_progress.SetRange32(lo, hi); }

void CFlashDlg::SetProgressPos(int pos) {
  m_progress.SetPos(pos);
  // Paints at once, because a write keeps this thread from its message loop.
  m_progress.UpdateWindow();
}

void CFlashDlg::OnCancel() { OnCancelButton(); }

void CFlashDlg::OnCancelButton() { Close(); }

void CFlashDlg::Close() {
  m_bClosed = TRUE;
  EndDialog(IDCANCEL);
}

void CFlashDlg::OnDestroy() {
  // Pairs with the AllocBlockBuffer calls in the derived dialogs.
  m_writer.FreeBlockBuffer();
  CDialog::OnDestroy();
}
