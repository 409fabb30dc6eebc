// The player's screens as the main window reaches them: LOADING, CONTROL,
// CONTROL2, NUMBERPAD and FILELIST. The main window asks them for the
// operations below through Op, which tests may watch; the state the main
// window reads back (toggles, number-pad entry, list paging, box marks) is
// kept here.
#pragma once

#include <windows.h>

#include "Control2Wnd.h"
#include "ControlWnd.h"
#include "FileListWnd.h"
#include "LoadingWnd.h"
#include "NumberPadWnd.h"
#include "ScreenDraw.h"

enum LOADER_SCREEN { SCREEN_LOADING, SCREEN_CONTROL, SCREEN_CONTROL2, SCREEN_NUMBERPAD, SCREEN_FILELIST, SCREEN_COUNT };

// Boxes of CONTROL, each with a mark while its panel is open.
enum LOADER_BOX { BOX_TITLE, BOX_CHAPTER, BOX_NAME, BOX_TIME, BOX_COUNT };

enum LOADER_OP {
  OP_REDRAW_BOX,         // a: LOADER_BOX
  OP_REDRAW_PROGRESS,
  OP_CLEAR_TAGS,         // clears CONTROL's tag area
  OP_REDRAW_TAGS,
  OP_PLAY_BUTTON,        // CONTROL chooses its play/pause button
  OP_REDRAW_SPEED,       // a: search-speed value
  OP_MENU_BUTTON,        // a: 1 normal, 0 disabled
  OP_REDRAW_MODE_A,
  OP_RELAYOUT,           // CONTROL re-lays out its buttons
  OP_DRAW_VOLUME,
  OP_LOADING_TRAY,       // a: tray byte shown by LOADING
  OP_PAD_ENTER,
  OP_PAD_CLOSE,
  OP_PAD_BACKSPACE,
  OP_PAD_DIGIT,          // a: digit
  OP_PAD_REDRAW,
  OP_LIST_REDRAW,        // the whole list
  OP_LIST_ROWS,          // a, b: old and new selected rows
  OP_LIST_ROW,           // a: item
  OP_LIST_CATEGORIES,
  OP_STRIP_INVALIDATE,   // status-bar strips of CONTROL, LOADING and CONTROL2
  OP_DRAW_TIME,
  OP_DRAW_UBAR_STATUS,
};

class CLoaderScreens {
 public:
  CLoaderScreens();
  virtual ~CLoaderScreens();

  // Makes the five screens, hidden, as children of the main window.
  void CreateAll(CLoaderFrm* frame, HWND parent, HINSTANCE hInst);
  // One operation on a screen.
  virtual void Op(LOADER_OP op, int a = 0, int b = 0);

  TWnd& Wnd(LOADER_SCREEN s) { return *m_pWnd[s]; }
  HWND Hwnd(LOADER_SCREEN s) const { return m_pWnd[s]->GetSafeHwnd(); }
  BOOL Visible(LOADER_SCREEN s) const { return Hwnd(s) && IsWindowVisible(Hwnd(s)); }
  // A screen shown comes above its siblings, for touches as for the eye.
  void Show(LOADER_SCREEN s, int cmd) {
    if (!Hwnd(s)) return;
    if (cmd != SW_HIDE) SetWindowPos(Hwnd(s), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(Hwnd(s), cmd);
  }
  HBITMAP Bitmap(UINT id) { return m_Bitmaps.Get(id); }

  CControlWnd& Control() { return m_Control; }
  CControl2Wnd& Control2() { return m_Control2; }
  CLoadingWnd& Loading() { return m_Loading; }
  CNumberPadWnd& NumberPad() { return m_NumberPad; }
  CFileListWnd& FileList() { return m_FileList; }

  // CONTROL
  DWORD modeA = 0, modeB = 0;
  BOOL boxMark[BOX_COUNT] = {};
  BOOL volumePainted = FALSE;
  BOOL hasStatusRecord = FALSE;
  int speed = 0;
  // LOADING
  int trayShown = -1;
  // NUMBERPAD
  int padValue = 0, padDigits = 0;
  // FILELIST
  int listSelected = 0, listPageStart = 0, listPage = 1, listPageCount = 1;

 private:
  CScreenBitmaps m_Bitmaps;
  CLoadingWnd m_Loading;
  CControlWnd m_Control;
  CControl2Wnd m_Control2;
  CNumberPadWnd m_NumberPad;
  CFileListWnd m_FileList;
  TWnd* m_pWnd[SCREEN_COUNT];
};
