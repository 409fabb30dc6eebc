// CFourButtonWnd: the CONTROL screen of Extern and backview, over the whole
// video: close, home, volume up and down, the volume mark and the status
// strip. Each program paints its own picture and texts under the buttons.
#pragma once

#include <windows.h>

#include "ScreenDraw.h"
#include "buttonproc.h"
#include "twnd.h"

class CAuxVideoFrm;

class CFourButtonWnd : public TWnd {
 public:
  void Attach(CAuxVideoFrm* frame) { m_pFrm = frame; }
  void RedrawVolume();
  void RedrawStrip(int what);  // 0 all, 1 time, 2 status icons
  CButtonProc& Buttons() { return m_Buttons; }
  BOOL Closing() const { return m_bClosing; }
  // The touch went elsewhere before its release (the screen lost the
  // capture, or the program its activation): a held button lets go.
  void EndHold();

  static const RECT kVolumeMark, kStrip;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  virtual void Paint(HDC dc) = 0;
  // Buttons (the alternate set unless `normal`), volume mark and, once a
  // status record arrived, the strip.
  void PaintOverlay(HDC dc, BOOL normal);
  void FillKey(HDC dc, const RECT& r);
  // "VIDEO SAFETY" / "LOCK OUT" over the left `width` pixels (centred in
  // 200-600 on the whole screen).
  void DrawLockOut(HDC dc, int width);
  HBITMAP Bitmap(UINT id) { return m_Bitmaps.Get(id); }
  template <class F>
  void DrawNow(F draw) {
    if (!m_hWnd || !IsWindowVisible(m_hWnd)) return;
    HDC dc = GetDC(m_hWnd);
    draw(dc);
    ReleaseDC(m_hWnd, dc);
  }

  CAuxVideoFrm* m_pFrm = nullptr;
  HFONT m_hLockFont = NULL;  // 60 pixels

 private:
  void OnCreate();
  void OnDown(int x, int y);
  void OnUp(int x, int y);

  CButtonProc m_Buttons;
  CScreenBitmaps m_Bitmaps;
  BOOL m_bClosing = FALSE;
  BOOL m_bPressed = FALSE;
  POINT m_Press = {0, 0};
};
