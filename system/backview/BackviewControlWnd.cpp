/*
 * Draws the camera screen from the frame's state at each paint: m_nLastSync picks picture or
 * waiting screen, so OnPoll sets it before showing the controls.
 */
#include "BackviewControlWnd.h"

#include "BackviewFrm.h"

void CBackviewControlWnd::Paint(HDC dc) {
  const CBackviewFrm& f = static_cast<const CBackviewFrm&>(*m_pFrm);
  const BOOL picture = f.m_nLastSync != 0;
  HBITMAP back = Bitmap(101);
  if (picture) {
    FillKey(dc, RECT{0, 0, 800, 480});
    // The key fill covers all 480 rows, so the bottom 32 are put back from the background after
    // it.
    RestoreFrom(dc, RECT{0, 448, 800, 480}, back);
  } else {
    DrawInto(dc, RECT{0, 0, 800, 480}, back);
    DrawInto(dc, RECT{230, 160, 569, 309}, Bitmap(142));
    // Only here does SetText's message show, caution or deactivating; other regions keep the fixed
    // text.
    if (f.m_nLanguage == 9) {
      DrawLine(dc, f.m_szMessage, RECT{240, 190, 560, 280}, f.m_hTextFont, SCREEN_WHITE, DT_CENTER | DT_WORDBREAK);
    } else {
      DrawInto(dc, RECT{372, 182, 426, 235}, Bitmap(143));
      DrawLine(dc, TEXT("PLEASE WAIT!"), RECT{230, 249, 550, 271}, f.m_hFont, SCREEN_WHITE, LINE_CENTRED);
    }
  }
  DrawInto(dc, RECT{325, 0, 482, 53}, Bitmap(picture ? 141 : 140));
  PaintOverlay(dc, picture);
}
