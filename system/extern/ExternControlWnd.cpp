/*
 * Paints CONTROL purely from the frame's state, choosing the split or full layout on each paint.
 * Within either, the lock-out takes precedence over the missing signal, and the message appears
 * only without a picture.
 */
#include "ExternControlWnd.h"

#include "ExternFrm.h"
#include "statusdraw.h"

void CExternControlWnd::Paint(HDC dc) {
  if (m_pFrm->Split())
    PaintSplit(dc);
  else
    PaintFull(dc);
}

void CExternControlWnd::PaintFull(HDC dc) {
  // The cast holds because CExternFrm's constructor attaches itself as the frame.
  const CExternFrm& f = static_cast<const CExternFrm&>(*m_pFrm);
  const BOOL picture = f.m_bVideoAllowed && f.m_nLastSync;
  HBITMAP back = Bitmap(101);
  if (picture) {
    // The key colour lets the video through; the bottom 32 rows are then put back from the
    // background.
    FillKey(dc, RECT{0, 0, 800, 480});
    RestoreFrom(dc, RECT{0, 448, 800, 480}, back);
  } else {
    DrawInto(dc, RECT{0, 0, 800, 480}, back);
    if (!f.m_bVideoAllowed) {
      DrawLockOut(dc, 800);
    } else if (f.m_bRefreshed) {
      DrawInto(dc, RECT{372, 182, 426, 235}, Bitmap(143));
      DrawLine(dc, TEXT("NOT CONNECTED!"), RECT{230, 249, 569, 271}, f.m_hFont, SCREEN_WHITE, LINE_CENTRED);
    }
  }
  DrawInto(dc, RECT{338, 0, 477, 53}, Bitmap(picture ? 141 : 140));
  PaintOverlay(dc, picture);
}

void CExternControlWnd::PaintSplit(HDC dc) {
  const CExternFrm& f = static_cast<const CExternFrm&>(*m_pFrm);
  const BOOL half = f.m_nSplitState == 1;
  // The shift keeps things centred: the text's middle is about 200 of 400, or 300 of 600.
  const int width = half ? 400 : 600, shift = half ? 0 : 100;
  DrawInto(dc, RECT{0, 0, width, 480}, Bitmap(101));
  // The full screen's title, fitted to the split's narrower title box.
  DrawKeyedStretched(dc, 117 + shift, 0, 165, 49, Bitmap(140));
  if (!f.m_bVideoAllowed) {
    DrawLockOut(dc, width);
  } else if (!f.m_nLastSync) {
    DrawInto(dc, RECT{173 + shift, 182, 227 + shift, 235}, Bitmap(143));
    DrawLine(dc, TEXT("NOT CONNECTED!"), RECT{30 + shift, 249, 369 + shift, 271}, f.m_hFont, SCREEN_WHITE,
             LINE_CENTRED);
  }
  DrawUBarStatus(dc, 0, 0);
  if (f.m_bHasStatusRecord) DrawTime(dc, 0, 0);
}
