// skinshow's set of small skinctl controls over an owner window: a check
// box, a static text, a picture showing the third of four labels and a
// progress bar at 60 of 100. The library's tests save the same set as a
// PNG, so what skinshow shows on a unit and the test's picture agree.
#pragma once

#include <afxwin.h>

#include "img_check_box.h"
#include "img_controls.h"

struct CSkinControlSet {
  static constexpr UINT kCheckId = 2001;

  CImgCheckBox check;
  CImgStatic text;
  CFont font;
  CPictureCtrl picture;
  CImgProgress progress;

  // The caps and fill of the progress bar are the owner program's bitmaps
  // 410-412; everything else is the library's.
  BOOL Open(CWnd* owner);
  void Close();
};
