// CONTROL of Extern: the four buttons over port 1's picture, the title, and
// "NOT CONNECTED!" or the driving lock-out where there is no picture.
#pragma once

#include "FourButtonWnd.h"

class CExternControlWnd : public CFourButtonWnd {
 protected:
  void Paint(HDC dc) override;

 private:
  void PaintFull(HDC dc);
  void PaintSplit(HDC dc);
};
