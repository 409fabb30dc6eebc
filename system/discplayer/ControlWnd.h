// CONTROL: the player's main screen over the disc's video: the buttons, the
// number boxes, the progress bar, the file tags, the two play-mode toggles,
// the volume mark and the status strip. Its buttons report to the main
// window's command handler.
#pragma once

#include <windows.h>

#include "ScreenWnd.h"
#include "buttonproc.h"

class CControlWnd : public CScreenWnd {
 public:
  // Lays the buttons out for the split state, the play state and the kind.
  void Layout();
  // Shows play or pause as the deck plays or not.
  void ChoosePlayPause();
  void RedrawBox(int box);
  void RedrawProgress();
  void RedrawTags();
  void ClearTags();
  void RedrawSpeed();
  void RedrawModes();
  void RedrawVolume();
  void RedrawStrip(int what);  // 0 all, 1 time, 2 status icons

  // Knob position in the progress area for time t of `total`.
  static int KnobX(int t, int total);
  BOOL Dragging() const { return m_bDragging; }
  int DragTime() const { return m_nDragTime; }
  CButtonProc& Buttons() { return m_Buttons; }
  // The touch went elsewhere before its release (the screen lost the
  // capture, or the player its activation): what the press holds lets go,
  // and nothing that only a release does happens.
  void EndHold();

  static const RECT kTitleBox, kChapterBox, kTimeBox, kTrackBox, kTimeNameBox, kVolumeMark, kProgressArea,
      kProgressTrack, kTagArea, kModeA, kModeB, kStrip;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate();
  void Paint(HDC dc) override;
  void PaintFull(HDC dc);
  void PaintSplit(HDC dc);
  void DrawTitleBox(HDC dc);
  void DrawChapterBox(HDC dc);
  void DrawTimeBox(HDC dc);
  void DrawNameBox(HDC dc);
  void DrawProgress(HDC dc);
  void DrawSpeed(HDC dc);
  void DrawTags(HDC dc);
  void DrawModes(HDC dc);
  void DrawLockOut(HDC dc, int width);
  void DrawBoxOf(HDC dc, int box);
  void OnDown(int x, int y);
  void OnMove(int x);
  void OnUp(int x, int y);
  void Mark(int box, BOOL on);
  void MarkOnly(int box);
  int TimeAt(int x) const;
  int BoxAt(POINT pt) const;  // LOADER_BOX, -1 for none
  BOOL Split() const;
  BOOL Alternate() const;

  BYTE m_nSpeedCount = 0;
  BOOL m_bDragging = FALSE;
  int m_nDragTime = 0;
  BOOL m_bPressed = FALSE;
  POINT m_Press = {0, 0};
  CButtonProc m_Buttons;
  HFONT m_hLockFont = NULL;
};
