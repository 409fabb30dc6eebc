/*
 * Draws a status strip in a dialog window: front labels, a rear label, state icons and a clock.
 * Set_WorkBar_Data compares a record with g_last, copies the groups that differ, marks their bits
 * in m_dwDirty and arms a timer. OnTimer then passes the marked parts to Draw_Parts, which clears
 * their bits; OnPaint uses the same method for the whole strip. Layout and position have to be set
 * before the window exists, as Create_WorkBar does, because OnInitDialog reads them. The StatusBar
 * functions own one strip through g_bar.
 */
#include "work_bar.h"

#include <cstring>
#include <new>

#include "img_btn.h"
#include "shell_messages.h"
#include "skinctl_singletons.h"

IMPLEMENT_DYNAMIC(CWorkBar, CDialog)

BEGIN_MESSAGE_MAP(CWorkBar, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_SETFOCUS()
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

constexpr UINT kBackground = 236;
// Indexed like the execute flags. Entries 10 and 11 share image 248, and the 0 of entry 12 makes
// Image draw nothing.
constexpr UINT kFrontLabel[13] = {245, 247, 240, 242, 237, 239, 238, 243, 244, 246, 248, 248, 0};
constexpr UINT kRearLabel[8] = {261, 257, 258, 254, 256, 255, 259, 260};
constexpr UINT kTpegIcon[4] = {264, 263, 266, 265};
constexpr int kSlot = 110, kFrontEnd = 440, kRearEnd = 578;
constexpr int kBt = 578, kDisc = 610, kVoice = 642, kTpeg = 674;

// The last record of every strip of the process.
UBAR_DATA g_last;
CWorkBar* g_bar = nullptr;

}  // namespace

// g_last belongs to the process, so constructing a strip clears it for any other strip too. Until
// a record arrives the clock reads 12 : 00 AM.
CWorkBar::CWorkBar(CWnd* parent) : CDialog(IDD_SKINCTL_STATUSBAR, parent) { std::memset(&g_last, 0, sizeof(g_last)); }

CWorkBar::~CWorkBar() = default;

// The layout flag sits in m_dwDirty above the seven part bits. OnInitDialog builds the font from
// the height chosen here, so the mode has to be set before the window is created.
void CWorkBar::Set_WorkBar_Mode(DWORD layout) {
  m_font.DeleteObject();
  if (layout) {
    m_dwDirty = 127 | WORKBAR_TPEG_LAYOUT;
    m_nFontHeight = 23;
  } else {
    m_dwDirty = 63;
    m_nFontHeight = 26;
  }
}

BOOL CWorkBar::Create_WorkBar(DWORD x, DWORD y, CWnd* parent, DWORD layout) {
  Set_WorkBar_Mode(layout);
  m_rcPlace.left = static_cast<LONG>(x);
  m_rcPlace.top = static_cast<LONG>(y);
  return Create(IDD_SKINCTL_STATUSBAR, parent);
}

void CWorkBar::Distroy_WorkBar() {
  if (m_hWnd) DestroyWindow();
}

BOOL CWorkBar::Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags) {
  m_rcPlace = *placement;
  // The rectangle's right and bottom are passed on as width and height, not as edges.
  return SetWindowPos(insert_after, placement->left, placement->top, placement->right, placement->bottom, flags);
}

BOOL CWorkBar::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(0, WS_CLIPSIBLINGS);
  SetWindowText(TEXT("UBar Window"));
  {
    SkinctlResourceScope scope;
    m_bmBack.LoadBitmap(kBackground);
  }
  // The window takes the bitmap's size, or 800 x 32 if the bitmap did not load.
  CSize size = m_bmBack.m_hObject ? Skinctl_BitmapSize(&m_bmBack) : CSize(800, 32);
  SetWindowPos(nullptr, m_rcPlace.left, m_rcPlace.top, size.cx, size.cy, SWP_NOZORDER);
  m_rcPlace.right = size.cx;
  m_rcPlace.bottom = size.cy;
  Skinctl_CreateFont(&m_font, m_nFontHeight);
  return TRUE;
}

void CWorkBar::Set_WorkBar_Data(const UBAR_DATA* r) {
  if (!r) return;
  // Dirty values pile up until drawn: a record arriving before the redraw
  // must not lose what the previous one changed.
  DWORD marked = 0;
  if (std::memcmp(g_last.execute, r->execute, sizeof(r->execute)) != 0) {
    std::memcpy(g_last.execute, r->execute, sizeof(r->execute));
    marked |= WORKBAR_FRONT;
  }
  if (g_last.rearZoneOn != r->rearZoneOn || g_last.rearSource != r->rearSource) {
    g_last.rearZoneOn = r->rearZoneOn;
    g_last.rearSource = r->rearSource;
    marked |= WORKBAR_REAR;
  }
  if (g_last.btState != r->btState) {
    g_last.btState = r->btState;
    marked |= WORKBAR_BT;
  }
  if (g_last.discState != r->discState) {
    g_last.discState = r->discState;
    marked |= WORKBAR_DISC;
  }
  if (g_last.naviVoice != r->naviVoice) {
    g_last.naviVoice = r->naviVoice;
    marked |= WORKBAR_VOICE;
  }
  if (g_last.hour != r->hour || g_last.minute != r->minute) {
    g_last.hour = r->hour;
    g_last.minute = r->minute;
    marked |= WORKBAR_CLOCK;
  }
  if (!marked) return;
  m_dwDirty |= marked;
  // Setting a timer whose id is already running replaces it, so records in quick succession end in
  // one redraw. Without a window the bits simply stay set.
  if (m_hWnd) m_nTimer = SetTimer(kRedrawTimer, 1);
}

void CWorkBar::Set_Tpeg_Status(DWORD state) {
  // The state counts only in the TPEG layout, as the normal one has its clock at that place.
  if (!(m_dwDirty & WORKBAR_TPEG_LAYOUT) || state == m_dwTpeg) return;
  m_dwTpeg = state;
  m_dwDirty |= WORKBAR_TPEG;
  if (m_hWnd) m_nTimer = SetTimer(kRedrawTimer, 1);
}

void CWorkBar::OnTimer(UINT id) {
  if (id != kRedrawTimer) return;
  // Killing the timer makes it fire once per change.
  KillTimer(kRedrawTimer);
  m_nTimer = 0;
  DWORD parts = m_dwDirty & 127;
  CClientDC dc(this);
  Draw_Parts(&dc, parts);
}

CString CWorkBar::Clock_Text(DWORD hour, DWORD minute) {
  // Hour 0 becomes 12 AM, 12 stays 12 PM and 15 becomes 03 PM.
  DWORD h12 = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
  CString text;
  text.Format(TEXT("%02d : %02d %s"), static_cast<int>(h12), static_cast<int>(minute),
              hour >= 12 ? TEXT("PM") : TEXT("AM"));
  return text;
}

int CWorkBar::Front_Labels(const DWORD execute[13], UINT out[4]) {
  int n = 0, x = 0;
  // At 110 pixels a slot, the limit of 440 stops the loop after four labels, which keeps out
  // within its four entries. With flags 0, 2 and 11 set the result is 245, 240, 248.
  for (int s = 0; s < 13 && x < kFrontEnd; ++s) {
    if (!execute[s]) continue;
    out[n++] = kFrontLabel[s];  // 0: the slot shows the background
    x += kSlot;
  }
  return n;
}

// Callers pass the last column, not the one after it: the front row is 0 to 439.
void CWorkBar::Background(CDC* dc, int left, int right) {
  RECT r = {left, 0, right, 31};
  Draw_Bitmap_BitBlt_Rect(dc, &m_bmBack, &r);
}

void CWorkBar::Image(CDC* dc, UINT id, int x) {
  if (!id) return;
  CBitmap* b = nullptr;
  if (Read_Bitmap(&b, id) == 0) Draw_Bitmap_BitBlt(dc, b, x, 0);
  Safe_Free_CBitmap(&b);
}

void CWorkBar::Draw_Parts(CDC* dc, DWORD parts) {
  SkinctlResourceScope scope;
  const bool tpeg = (m_dwDirty & WORKBAR_TPEG_LAYOUT) != 0;
  if (parts & WORKBAR_FRONT) {
    Background(dc, 0, kFrontEnd - 1);
    UINT labels[4];
    int n = Front_Labels(g_last.execute, labels);
    for (int i = 0; i < n; ++i) Image(dc, labels[i], i * kSlot);
  }
  if (parts & WORKBAR_REAR) {
    Background(dc, kFrontEnd, kRearEnd - 1);
    if (g_last.rearZoneOn == 1 && g_last.rearSource < 8) Image(dc, kRearLabel[g_last.rearSource], kFrontEnd);
  }
  struct Icon {
    DWORD bit, state;
    UINT id;
    int x;
  } icons[] = {{WORKBAR_BT, g_last.btState, 251, kBt},
               {WORKBAR_DISC, g_last.discState, 252, kDisc},
               {WORKBAR_VOICE, g_last.naviVoice, 253, kVoice}};
  for (const Icon& i : icons) {
    if (!(parts & i.bit)) continue;
    // An icon that is off has no picture of its own; background covers the old one.
    if (i.state)
      Image(dc, i.id, i.x);
    else
      Background(dc, i.x, i.x + 31);
  }
  if ((parts & WORKBAR_TPEG) && tpeg && m_dwTpeg < 4) Image(dc, kTpegIcon[m_dwTpeg], kTpeg);
  if (parts & WORKBAR_CLOCK) {
    int left = tpeg ? 706 : 674, right = tpeg ? 799 : 790;
    Background(dc, left, right);
    CFont* old = dc->SelectObject(&m_font);
    const CString text = Clock_Text(g_last.hour, g_last.minute);
    dc->SetTextColor(RGB(200, 220, 226));
    dc->SetBkMode(TRANSPARENT);
    RECT r = {left, 0, right, 32};
    dc->DrawText(text, &r, kSkinctlTextRight);
    if (old) dc->SelectObject(old);
  }
  // The mask leaves the layout flag alone, since later draws still need it.
  m_dwDirty &= ~(parts & 127);
}

BOOL CWorkBar::OnEraseBkgnd(CDC* dc) {
  // Returning TRUE reports the background as erased, so nothing blanks the strip before Draw_Parts
  // covers it.
  if (m_bmBack.m_hObject) return TRUE;
  return CDialog::OnEraseBkgnd(dc);
}

void CWorkBar::OnPaint() {
  CPaintDC dc(this);
  const bool tpeg = (m_dwDirty & WORKBAR_TPEG_LAYOUT) != 0;
  // Exposed pixels may belong to unchanged parts, so everything is drawn whatever the dirty bits
  // say.
  Draw_Parts(&dc, tpeg ? 127 : 63);
  // The normal clock ends at 790; in the TPEG layout it reaches 799 itself.
  if (!tpeg) Background(&dc, 791, 799);
}

void CWorkBar::OnSetFocus(CWnd* old) {
  CDialog::OnSetFocus(old);
  if (HWND parent = ::GetParent(m_hWnd)) ::SetFocus(parent);
}

LRESULT CWorkBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  // When this returns true, r is the answer and the message map never sees the message.
  if (skinctl::PassShellMessage(::GetParent(m_hWnd), message, wParam, lParam, skinctl::PassPip::kYes, true, &r))
    return r;
  return CDialog::WindowProc(message, wParam, lParam);
}

void CWorkBar::OnDestroy() {
  CDialog::OnDestroy();
  m_font.DeleteObject();
  m_bmBack.DeleteObject();
  if (m_nTimer) {
    KillTimer(kRedrawTimer);
    m_nTimer = 0;
  }
}

// ---- The library-wide strip ----

int StatusBar_Init(HWND parent, DWORD x, DWORD y, DWORD layout) {
  if (g_bar) return 1;  // one at a time; the open one stays
  CWorkBar* b = new (std::nothrow) CWorkBar(nullptr);
  if (!b) return 0;
  // g_bar is set only once the window exists, so a failed start can be tried again.
  if (!b->Create_WorkBar(x, y, CWnd::FromHandle(parent), layout)) {
    delete b;
    return 0;
  }
  g_bar = b;
  return 1;
}

void StatusBar_Set_Data(void* record) {
  if (g_bar && record) g_bar->Set_WorkBar_Data(static_cast<const UBAR_DATA*>(record));
}

HWND StatusBar_Get_HWND() { return g_bar ? g_bar->m_hWnd : nullptr; }

void StatusBar_Deinit() {
  if (!g_bar) return;
  // The window goes before the object that handles its messages.
  g_bar->Distroy_WorkBar();
  delete g_bar;
  g_bar = nullptr;
}

namespace skinctl {

void CloseStatusBar() { StatusBar_Deinit(); }

}  // namespace skinctl
