// CDialog: dialogs from templates found through the resource search,
// modeless or modal. The modal loop is the framework's own, so that
// pre-translation walks the windows as in the application's pump.
#include <afxwin.h>

#include <utility>

#include "state.h"

using hu::mfc::Thread;

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog::CDialog() = default;

CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_nIDHelp(template_id), m_lpszTemplateName(MAKEINTRESOURCEW(template_id)), m_pParentWnd(parent) {}

CDialog::CDialog(LPCWSTR template_name, CWnd* parent) : m_lpszTemplateName(template_name), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

INT_PTR CALLBACK AfxDlgProc(HWND h, UINT message, WPARAM, LPARAM) {
  auto& t = Thread();
  CWnd* wnd = CWnd::FromHandlePermanent(h);
  if (!wnd && t.creating && !t.creating->m_hWnd) {
    // The dialog window exists: from here on its messages go through the
    // object's map, and Default() reaches the dialog class's procedure.
    wnd = t.creating;
    t.creating = nullptr;
    wnd->SubclassWindow(h);
  }
  if (message == WM_INITDIALOG) {
    CDialog* dlg = DYNAMIC_DOWNCAST(CDialog, wnd);
    return dlg ? dlg->OnInitDialog() : TRUE;
  }
  return FALSE;
}

LPCDLGTEMPLATE CDialog::FindTemplate(HINSTANCE* inst) const {
  if (m_lpDialogTemplate) {
    *inst = AfxGetInstanceHandle();
    return m_lpDialogTemplate;
  }
  if (!m_lpszTemplateName) return nullptr;
  HINSTANCE h = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
  HRSRC res = FindResource(h, m_lpszTemplateName, RT_DIALOG);
  if (!res) return nullptr;
  *inst = h;
  return static_cast<LPCDLGTEMPLATE>(LockResource(LoadResource(h, res)));
}

BOOL CDialog::CreateFromTemplate(LPCDLGTEMPLATE tmpl, HINSTANCE inst, HWND parent) {
  if (!tmpl || m_hWnd) return FALSE;
  auto& t = Thread();
  CWnd* before = t.creating;
  t.creating = this;
  HWND h = ::CreateDialogIndirectParamW(inst, tmpl, parent, AfxDlgProc, 0);
  t.creating = before;
  if (!h) {
    if (m_hWnd) UnsubclassWindow();
    return FALSE;
  }
  return m_hWnd == h;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) { return Create(MAKEINTRESOURCEW(template_id), parent); }

BOOL CDialog::Create(LPCWSTR template_name, CWnd* parent) {
  m_lpszTemplateName = template_name;
  if (IS_INTRESOURCE(template_name)) m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(template_name));
  if (parent) m_pParentWnd = parent;
  HINSTANCE inst = nullptr;
  LPCDLGTEMPLATE tmpl = FindTemplate(&inst);
  return CreateFromTemplate(tmpl, inst, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent) {
  if (parent) m_pParentWnd = parent;
  return CreateFromTemplate(tmpl, AfxGetInstanceHandle(), m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
}

INT_PTR CDialog::DoModal() {
  HINSTANCE inst = nullptr;
  LPCDLGTEMPLATE tmpl = FindTemplate(&inst);
  if (!tmpl) return -1;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) {
    if (CWnd* main = AfxGetMainWnd(); main && main != this) owner = main->m_hWnd;
  }
  while (owner && (::GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  bool disabled = owner && ::IsWindowEnabled(owner);
  if (disabled) ::EnableWindow(owner, FALSE);
  // A box coming up ends the modes of the window that had the focus (a
  // button held down, a drag): the box's own taps are not theirs.
  HWND modes = ::GetFocus();
  if (!modes) modes = ::GetActiveWindow();
  if (modes) ::SendMessageW(modes, WM_CANCELMODE, 0, 0);
  m_bModalEnded = false;
  m_nModalResult = -1;
  auto& modal = Thread().modal_owners;
  modal[this] = disabled ? owner : nullptr;
  if (!CreateFromTemplate(tmpl, inst, owner)) {
    modal.erase(this);
    if (disabled) ::EnableWindow(owner, TRUE);
    return -1;
  }
  if (!m_bModalEnded && !IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
  while (!m_bModalEnded) {
    int quit = 0;
    if (!AfxPumpMessage(&quit)) {
      // The application is ending: the pump outside sees WM_QUIT too.
      ::PostQuitMessage(quit);
      break;
    }
  }
  // The owner comes back before the dialog goes, so that it is activated,
  // unless EndDialog gave it back already.
  auto mine = modal.find(this);
  HWND give_back = mine != modal.end() ? mine->second : nullptr;
  if (mine != modal.end()) modal.erase(mine);
  if (give_back) ::EnableWindow(give_back, TRUE);
  if (m_hWnd) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    DestroyWindow();
  }
  return m_nModalResult;
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  m_bModalEnded = true;
  auto& modal = Thread().modal_owners;
  if (auto mine = modal.find(this); mine != modal.end() && m_hWnd) {
    // Ended, a modal dialog goes from the screen at once, as the platform's
    // does: its loop may return only much later, when a box a timer opened
    // meanwhile (its loop nested in this one) is answered, and until then
    // the screen the user closed stood over everything. The owner comes
    // back first, so that it is the one activated.
    if (HWND owner = std::exchange(mine->second, nullptr)) ::EnableWindow(owner, TRUE);
    ::ShowWindow(m_hWnd, SW_HIDE);
  }
  if (m_hWnd) ::EndDialog(m_hWnd, result);  // wakes the loop
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A value that fails its check keeps the dialog open, its data unsaved.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT nID, int nCode) {
  if (CWnd::OnCmdMsg(nID, nCode)) return TRUE;
  // Enter, Escape and WM_CLOSE arrive as IDOK and IDCANCEL.
  if (nCode == BN_CLICKED && nID == IDOK) {
    OnOK();
    return TRUE;
  }
  if (nCode == BN_CLICKED && nID == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd) return FALSE;
  bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
               (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
  if (!input) return FALSE;
  return ::IsDialogMessageW(m_hWnd, msg);
}
