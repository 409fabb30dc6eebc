// Drawing shared by discplayer's screens: parts of the module's bitmaps
// copied plainly or with magenta left out, and one-line texts.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#define SCREEN_KEY RGB(255, 0, 255)  // the images' transparent colour
#define SCREEN_WHITE RGB(255, 255, 255)

// The module's bitmaps, each loaded once and kept until the screens end.
class CScreenBitmaps {
 public:
  ~CScreenBitmaps();
  void SetModule(HINSTANCE hInst) { m_hInst = hInst; }
  HBITMAP Get(UINT id);

 private:
  HINSTANCE m_hInst = NULL;
  std::map<UINT, HBITMAP> m_Loaded;
};

SIZE BitmapSize(HBITMAP b);
// `r` of the bitmap, copied to the same place: the bitmap is the screen's
// background.
void RestoreFrom(HDC dc, const RECT& r, HBITMAP b);
// The bitmap from its top-left corner into `r`.
void DrawInto(HDC dc, const RECT& r, HBITMAP b);
// The whole bitmap at x, y without its magenta pixels.
void DrawKeyed(HDC dc, int x, int y, HBITMAP b);
// The bitmap stretched to w x h at x, y without its magenta pixels.
void DrawKeyedStretched(HDC dc, int x, int y, int w, int h, HBITMAP b);
// A text on a transparent background.
void DrawLine(HDC dc, LPCWSTR text, RECT r, HFONT font, COLORREF colour, UINT format);
// A copy of the text in its shaped form (Arabic editions), else as it is.
std::u16string Shaped(const std::u16string& text);

#define LINE_CENTRED (DT_CENTER | DT_VCENTER | DT_SINGLELINE)
#define LINE_CENTRED_CUT (DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS)
#define LINE_LEFT_CUT (DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS)
