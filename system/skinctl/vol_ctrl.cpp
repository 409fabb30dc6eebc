/*
 * Shows the volume level and mute state and turns button clicks into requests. A click only sends
 * a code to the parent; the stored pair changes when WM_VOLUME_CHANGE or VolCtrl_Set_Volume brings
 * a new one, and OnPaint draws the bar, the number and the mute box from it. One global pop-up
 * serves the C functions: VolCtrl_Init makes it, VolCtrl_Deinit destroys it, and in between a
 * second VolCtrl_Init changes nothing.
 */
#include "vol_ctrl.h"

#include <new>

#include "kvo_messages.h"
#include "shell_messages.h"
#include "skinctl_singletons.h"

IMPLEMENT_DYNAMIC(CVolCtrl, CDialog)

BEGIN_MESSAGE_MAP(CVolCtrl, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_BN_CLICKED(1005, OnBtnMute)
ON_BN_CLICKED(1004, OnBtnVoldn)
ON_BN_CLICKED(1003, OnBtnVolup)
ON_WM_SETFOCUS()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

constexpr int kBarWidth = 99, kBarHeight = 109;
// The bar lies between the buttons: the up button takes rows 0 to 70, the bar ends at 71 + 109 =
// 180 where the down button starts, and 180 + 71 gives the full height of 251.
constexpr POINT kBarAt = {0, 71};
constexpr RECT kNumber = {51, 148, 81, 178};

CVolCtrl* g_volume = nullptr;

}  // namespace

CVolCtrl::CVolCtrl(CWnd* parent) : CDialog(IDD_SKINCTL_VOLUME, parent) { Skinctl_CreateFont(&m_font, 24); }

CVolCtrl::~CVolCtrl() = default;

void CVolCtrl::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, 1005, m_boxMute);
  DDX_Control(dx, 1003, m_btnUp);
  DDX_Control(dx, 1004, m_btnDown);
}

BOOL CVolCtrl::Create_VolCtrl(RECT* placement, CWnd* parent) {
  // Stored before Create, since OnInitDialog runs inside it and places the window from m_rcStart.
  // A null placement keeps the earlier one, by default 99 by 251 at the origin.
  if (placement) m_rcStart = *placement;
  return Create(IDD_SKINCTL_VOLUME, parent);
}

void CVolCtrl::Distroy_VolCtrl() {
  if (m_hWnd) DestroyWindow();
}

void CVolCtrl::Set_Volume_Level(DWORD level, DWORD mute) {
  if (level == m_dwLevel && mute == m_dwMute) return;
  m_dwLevel = level;
  m_dwMute = mute;
  if (m_hWnd) Invalidate(FALSE);
}

BOOL CVolCtrl::Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags) {
  return SetWindowPos(insert_after, placement->left, placement->top, placement->right, placement->bottom, flags);
}

// Two levels make one step of 7 rows: level 30 is step 15, and 110 - 105 = 5. Levels 0 and 1 give
// 110, below the 109-row bar, and steps above 15 count as 1, so level 32 gives 103 like level 2.
int CVolCtrl::LitTop(DWORD level) {
  DWORD step = level / 2;
  if (step == 0) return 110;
  if (step > 15) step = 1;
  return 110 - 7 * static_cast<int>(step);
}

BOOL CVolCtrl::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(0, WS_CLIPSIBLINGS);
  SetWindowText(TEXT("volume ctrl window"));
  {
    SkinctlResourceScope scope;
    Set_Window_Pos(nullptr, &m_rcStart);
    m_bmUnlit.LoadBitmap(235);
    m_bmLit.LoadBitmap(234);
    m_btnUp.SetButtonSkin(233, 232, 0);
    RECT up = {0, 0, 99, 71};
    m_btnUp.Set_Window_Pos(&up);
    m_btnDown.SetButtonSkin(229, 228, 0);
    RECT down = {0, 180, 99, 71};
    m_btnDown.Set_Window_Pos(&down);
    m_boxMute.SetRadioBtnSkin(230, 231);
    RECT mute = {54, 109, 34, 40};
    m_boxMute.Set_Window_Pos(&mute);
  }
  m_nSkinctlMessage = RegisterWindowMessageW(SKINCTL_MESSAGE_NAME);
  return TRUE;
}

BOOL CVolCtrl::OnEraseBkgnd(CDC* dc) {
  // Reports the background as done, so nothing blanks the bar before OnPaint copies over it.
  if (m_bmUnlit.m_hObject) return TRUE;
  return CDialog::OnEraseBkgnd(dc);
}

void CVolCtrl::OnPaint() {
  CPaintDC dc(this);
  if (!m_bmWork.m_hObject) {
    CClientDC screen(nullptr);
    if (!m_bmWork.CreateCompatibleBitmap(&screen, kBarWidth, kBarHeight)) {
      CString line;
      line.Format(TEXT("CVolCtrl::OnPaint - draw_bmp.CreateCompatibleBitmap failed - err_val = %d\r\n"),
                  static_cast<int>(GetLastError()));
      OutputDebugStringW(line);
    }
  }
  if (m_bmWork.m_hObject && m_bmUnlit.m_hObject) {
    CDC work, image;
    work.CreateCompatibleDC(&dc);
    image.CreateCompatibleDC(&dc);
    CBitmap* old_work = work.SelectObject(&m_bmWork);
    CBitmap* old_image = image.SelectObject(&m_bmUnlit);
    // XOR then AND with the unlit image leaves its set pixels; the lit rows
    // are ORed in, then the unlit image once more.
    work.BitBlt(0, 0, kBarWidth, kBarHeight, &image, 0, 0, SRCINVERT);
    // The work bitmap is kept between paints. For each bit this gives (work ^ unlit) & unlit,
    // which is 0 wherever the unlit image is 0, so rows lit by the last paint are wiped; the final
    // OR then sets the unlit image's own bits, whatever is left of them here.
    work.BitBlt(0, 0, kBarWidth, kBarHeight, &image, 0, 0, SRCAND);
    int top = LitTop(m_dwLevel);
    if (top < kBarHeight && m_bmLit.m_hObject) {
      image.SelectObject(&m_bmLit);
      work.BitBlt(0, top, kBarWidth, kBarHeight - top, &image, 0, top, SRCPAINT);
      image.SelectObject(&m_bmUnlit);
    }
    work.BitBlt(0, 0, kBarWidth, kBarHeight, &image, 0, 0, SRCPAINT);
    dc.BitBlt(kBarAt.x, kBarAt.y, kBarWidth, kBarHeight, &work, 0, 0, SRCCOPY);
    image.SelectObject(old_image);
    work.SelectObject(old_work);
  }
  CString number;
  number.Format(TEXT("%d"), static_cast<int>(m_dwLevel));
  CFont* old = dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  RECT r = kNumber;
  dc.DrawText(number, &r, kSkinctlTextCenter);
  if (old) dc.SelectObject(old);
  // The box follows the stored value at each paint; only a mute of exactly 1 turns it on.
  m_boxMute.Set_State_Ctrl(m_dwMute == 1 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
}

void CVolCtrl::Ask(WPARAM code) { ::SendMessageW(::GetParent(m_hWnd), m_nSkinctlMessage, code, 0); }
void CVolCtrl::OnBtnVolup() { Ask(SKINCTL_VOL_UP); }
void CVolCtrl::OnBtnVoldn() { Ask(SKINCTL_VOL_DOWN); }
void CVolCtrl::OnBtnMute() { Ask(SKINCTL_VOL_MUTE); }

void CVolCtrl::OnSetFocus(CWnd* old) {
  CDialog::OnSetFocus(old);
  if (HWND parent = ::GetParent(m_hWnd)) ::SetFocus(parent);
}

LRESULT CVolCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VOLUME_CHANGE) {
    // A wParam of 0x000A0001 means level 10, mute 1. The message ends here and isn't offered to
    // PassShellMessage.
    Set_Volume_Level(static_cast<DWORD>(HIWORD(wParam)), static_cast<DWORD>(LOWORD(wParam)));
    return 0;
  }
  LRESULT r = 0;
  if (skinctl::PassShellMessage(::GetParent(m_hWnd), message, wParam, lParam, skinctl::PassPip::kYes, false, &r))
    return r;
  return CDialog::WindowProc(message, wParam, lParam);
}

void CVolCtrl::OnDestroy() {
  CDialog::OnDestroy();
  m_bmLit.DeleteObject();
  m_bmUnlit.DeleteObject();
  m_bmWork.DeleteObject();
  m_font.DeleteObject();
}

// ---- The library-wide volume pop-up ----

int VolCtrl_Init(HWND parent, RECT* placement) {
  if (g_volume) return 1;  // one at a time; the open one stays
  CVolCtrl* v = new (std::nothrow) CVolCtrl(nullptr);
  if (!v) return 0;
  if (!v->Create_VolCtrl(placement, CWnd::FromHandle(parent))) {
    delete v;
    return 0;
  }
  g_volume = v;
  return 1;
}

DWORD VolCtrl_Get_Volume() { return g_volume ? g_volume->Get_VolCtrl_Value() : 0; }

void VolCtrl_Set_Volume(DWORD level, DWORD mute) {
  if (!g_volume) return;
  // A hidden pop-up only stores the pair; the paint that follows showing it draws the new values.
  if (g_volume->m_hWnd && g_volume->IsWindowVisible())
    g_volume->Set_Volume_Level(level, mute);
  else
    g_volume->Set_VolCtrl_Value(level, mute);
}

void VolCtrl_Show_Window(int show) {
  if (g_volume && g_volume->m_hWnd) g_volume->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

HWND VolCtrl_Get_HWND() { return g_volume ? g_volume->m_hWnd : nullptr; }

void VolCtrl_Deinit() {
  if (!g_volume) return;
  // The window goes first, so that OnDestroy runs while the object is still a whole CVolCtrl.
  g_volume->Distroy_VolCtrl();
  delete g_volume;
  g_volume = nullptr;
}

namespace skinctl {

void CloseVolume() { VolCtrl_Deinit(); }

}  // namespace skinctl
