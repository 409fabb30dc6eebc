/*
 * Draws a signal meter from two bitmaps, a frame and its bars. Init loads them and takes the
 * client size once, so the window must already have its final size. Set_Level stores the level and
 * asks for a repaint only when it changed.
 */
#include "App_newDlg.h"
#include "skinctl.h"

BEGIN_MESSAGE_MAP(CSignalLevelCtrl, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSignalLevelCtrl::~CSignalLevelCtrl() {
  Safe_Free_CBitmap(&frame);
  Safe_Free_CBitmap(&bars);
}

void CSignalLevelCtrl::Init(UINT frame_id, UINT bars_id) {
  Read_Bitmap(&frame, frame_id);
  Read_Bitmap(&bars, bars_id);
  CRect rc;
  GetClientRect(&rc);
  width = rc.Width();
  height = rc.Height();
}

void CSignalLevelCtrl::Set_Level(DWORD value) {
  if (value == level) return;
  level = value;
  Invalidate(FALSE);
}

// No erase is needed: OnPaint covers the whole area in one copy, which avoids flicker.
BOOL CSignalLevelCtrl::OnEraseBkgnd(CDC*) { return 1; }

void CSignalLevelCtrl::OnPaint() {
  CPaintDC dc(this);
  if (!frame) return;
  CDC work, src;
  work.CreateCompatibleDC(&dc);
  src.CreateCompatibleDC(&dc);
  CBitmap image;
  image.CreateCompatibleBitmap(&dc, width, height);
  CBitmap* old_work = work.SelectObject(&image);
  CBitmap* old_src = src.SelectObject(frame);
  work.BitBlt(0, 0, width, height, &src, 0, 0, SRCCOPY);
  if (level != 0 && bars) {
    // Levels 1-4 light 4, 11, 18 or 25 pixels; anything else the first.
    static const int kStrip[5] = {4, 4, 11, 18, 25};
    int strip = level <= 4 ? kStrip[level] : 4;
    src.SelectObject(bars);
    // SRCPAINT ORs the strip into the frame, so black pixels of the bars change nothing; the frame
    // is then ORed over it again.
    work.BitBlt(39, 22, strip, 21, &src, 0, 0, SRCPAINT);
    src.SelectObject(frame);
    work.BitBlt(0, 0, width, height, &src, 0, 0, SRCPAINT);
  }
  dc.BitBlt(0, 0, width, height, &work, 0, 0, SRCCOPY);
  src.SelectObject(old_src);
  work.SelectObject(old_work);
}

void CSignalLevelCtrl::OnDestroy() {
  Safe_Free_CBitmap(&frame);
  Safe_Free_CBitmap(&bars);
  CWnd::OnDestroy();
}
