/*
 * Creates four child controls on the owner in two stages: most of the work runs inside a
 * SkinctlResourceScope, and the progress bar's images and position are set after that scope has
 * ended. Open stops at the first control that cannot be created and leaves the earlier ones
 * standing, for Close to destroy.
 */
#include "control_set.h"

#include "skinctl.h"

BOOL CSkinControlSet::Open(CWnd* owner) {
  {
    SkinctlResourceScope scope;
    if (!check.Create(TEXT(""), WS_VISIBLE | BS_OWNERDRAW, CRect(100, 100, 134, 140), owner, kCheckId)) return FALSE;
    check.SetRadioBtnSkin(230, 231);
    Skinctl_CreateFont(&font, 24);
    if (!text.CreateEx(0, nullptr, TEXT(""), WS_CHILD | WS_VISIBLE, CRect(350, 100, 650, 132), owner, 2004))
      return FALSE;
    // The last two values are width and height, not right and bottom: 350 + 300 gives the 650 used
    // at creation.
    RECT text_place = {350, 100, 300, 32};
    text.Set_Window_Pos(nullptr, &text_place, SWP_NOZORDER);
    text.Set_Bkgnd_Image(236);
    text.Set_Format(TRANSPARENT, RGB(255, 255, 255), &font);
    CString line(TEXT("Static text"));
    text.Draw_Static_Message(&line);
    if (!picture.CreateEx(0, nullptr, TEXT(""), WS_CHILD | WS_VISIBLE, CRect(200, 100, 310, 132), owner, 2002))
      return FALSE;
    UINT ids[] = {237, 238, 239, 240};
    picture.Insert_Bitmap_Image(ids, 4);
    // The index counts from 0, so 2 picks bitmap 239.
    picture.Select_Image(2);
    if (!progress.Create(WS_VISIBLE, CRect(100, 200, 500, 232), owner, 2003)) return FALSE;
    RECT place = {100, 200, 400, 32}, bar = {0, 4, 400, 24};
    progress.Set_Window_Pos(nullptr, &place, &bar);
  }
  // The program's own bitmaps are found only with its resource handle
  // current again; the background comes through the library chain.
  progress.Set_Bitmap_Img(236, 410, 411, 412);
  progress.Set_Max_Range(100);
  progress.Set_Pos(60);
  return TRUE;
}

void CSkinControlSet::Close() {
  // The handle check lets Close run after a partial Open, or with none at all.
  for (CWnd* w : {static_cast<CWnd*>(&progress), static_cast<CWnd*>(&picture), static_cast<CWnd*>(&text),
                  static_cast<CWnd*>(&check)}) {
    if (w->m_hWnd) w->DestroyWindow();
  }
  // Deleted last, once the static text that was given its address has been destroyed.
  font.DeleteObject();
}
