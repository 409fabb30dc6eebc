#include "LoaderScreens.h"

#include "LoaderFrm.h"

CLoaderScreens::CLoaderScreens() : m_pWnd{&m_Loading, &m_Control, &m_Control2, &m_NumberPad, &m_FileList} {}

CLoaderScreens::~CLoaderScreens() {
  // The windows go before the bitmaps they draw with.
  for (TWnd* w : m_pWnd) w->Destroy();
}

void CLoaderScreens::CreateAll(CLoaderFrm* frame, HWND parent, HINSTANCE hInst) {
  m_Bitmaps.SetModule(hInst);
  const struct {
    CScreenWnd* wnd;
    LPCWSTR name;
    int x, y, w, h;
  } kScreens[] = {{&m_Loading, TEXT("LOADING"), 0, 0, 800, 480},
                  {&m_Control, TEXT("CONTROL"), 0, 0, 800, 480},
                  {&m_Control2, TEXT("CONTROL2"), 0, 0, 800, 480},
                  {&m_NumberPad, TEXT("NUMBERPAD"), 154, 115, 488, 281},
                  {&m_FileList, TEXT("FILELIST"), 154, 115, 488, 281}};
  // The screens lie over one another (LOADING over CONTROL, the panels over
  // both), and CONTROL draws its boxes and bar as the deck reports: clipped
  // to what of it shows, as every window on the board is, it never draws
  // over the screen in front.
  for (const auto& s : kScreens) {
    s.wnd->Attach(frame, this);
    s.wnd->Create(NULL, s.name, WS_CHILD | WS_CLIPSIBLINGS, s.x, s.y, s.w, s.h, parent, NULL, hInst);
  }
}

void CLoaderScreens::Op(LOADER_OP op, int a, int b) {
  if (!m_Control.GetSafeHwnd()) return;
  switch (op) {
    case OP_REDRAW_BOX: m_Control.RedrawBox(a); break;
    case OP_REDRAW_PROGRESS: m_Control.RedrawProgress(); break;
    case OP_CLEAR_TAGS: m_Control.ClearTags(); break;
    case OP_REDRAW_TAGS: m_Control.RedrawTags(); break;
    case OP_PLAY_BUTTON: m_Control.ChoosePlayPause(); break;
    case OP_REDRAW_SPEED: m_Control.RedrawSpeed(); break;
    case OP_MENU_BUTTON:
      m_Control.Buttons().SetButtonState(m_Control.GetSafeHwnd(), 9, a ? BUTTON_STATE_NORMAL : BUTTON_STATE_DISABLED);
      break;
    case OP_REDRAW_MODE_A: m_Control.RedrawModes(); break;
    case OP_RELAYOUT:
      m_Control.Layout();
      InvalidateRect(m_Control.GetSafeHwnd(), NULL, FALSE);
      break;
    case OP_DRAW_VOLUME: m_Control.RedrawVolume(); break;
    case OP_LOADING_TRAY: m_Loading.SetTray(a); break;
    case OP_PAD_ENTER: m_NumberPad.Key(PAD_KEY_ENTER); break;
    case OP_PAD_CLOSE: m_NumberPad.Key(PAD_KEY_CLOSE); break;
    case OP_PAD_BACKSPACE: m_NumberPad.Key(PAD_KEY_DELETE); break;
    case OP_PAD_DIGIT: m_NumberPad.Key(a); break;
    case OP_PAD_REDRAW: InvalidateRect(m_NumberPad.GetSafeHwnd(), NULL, FALSE); break;
    case OP_LIST_REDRAW: m_FileList.RedrawList(); break;
    case OP_LIST_ROWS:
      m_FileList.RedrawRow(a);
      m_FileList.RedrawRow(b);
      break;
    case OP_LIST_ROW: m_FileList.RedrawRow(a - 1); break;
    case OP_LIST_CATEGORIES: m_FileList.RedrawTabs(); break;
    case OP_STRIP_INVALIDATE:
      m_Control.RedrawStrip(0);
      m_Loading.RedrawStrip();
      m_Control2.RedrawStrip();
      break;
    case OP_DRAW_TIME:
    case OP_DRAW_UBAR_STATUS: {
      // Whichever of the three is up (LOADING while a disc loads, CONTROL2
      // over a disc menu) keeps the same clock and icons as the home screen.
      const int what = op == OP_DRAW_TIME ? 1 : 2;
      m_Control.RedrawStrip(what);
      m_Loading.DrawStripNow(what);
      m_Control2.DrawStripNow(what);
      break;
    }
  }
}
