// CONTROL of backview: the four buttons over the camera's picture, and
// while there is none "PLEASE WAIT!" or, in region 9, the caution text.
#pragma once

#include "FourButtonWnd.h"

class CBackviewControlWnd : public CFourButtonWnd {
 protected:
  void Paint(HDC dc) override;
};
