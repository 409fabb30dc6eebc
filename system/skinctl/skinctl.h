// skinctl.dll: bitmap-skinned controls and pop-ups for the dialog programs
// (dmb, dmbwatch), an extension library of the application framework.
// This header holds what the whole library shares: the resource switch, the
// drawing functions, the pop-ups' registered message and its codes.
#pragma once

#include <afxwin.h>

#define SKINCTL_API extern "C" HU_EXPORT

// The registered message by which the pop-ups report to their owners.
#define SKINCTL_MESSAGE_NAME TEXT("SKINCTL_MESSAGE")

// wParam codes of SKINCTL_MESSAGE; they overlap between senders.
enum : WPARAM {
  SKINCTL_ACTIVITY = 0,
  SKINCTL_LIST_SELECT = 1,
  SKINCTL_MB_OK = 1,
  SKINCTL_LIST_CANCEL = 2,
  SKINCTL_MB_YES = 2,
  SKINCTL_VOL_UP = 3,
  SKINCTL_VOL_DOWN = 4,
  SKINCTL_MB_NO = 4,
  SKINCTL_VOL_MUTE = 5,
  SKINCTL_KEY_ENTER = 6,
  SKINCTL_KEY_CANCEL = 7,
  SKINCTL_MB_CANCEL = 8,
};

// Templates and bitmaps of the library (kept apart from the programs' ids).
enum : UINT {
  IDD_SKINCTL_KEYBOARD = 101,
  IDD_SKINCTL_LIST = 102,
  IDD_SKINCTL_MSGBOX = 103,
  IDD_SKINCTL_VOLUME = 104,
  IDD_SKINCTL_STATUSBAR = 105,
};

// The display escape of alpha blending.
#define IOCTL_DISP_ALPHA_BLEND 0xE0042928

// Makes this library's module the current resource handle; returns the
// previous one, which the caller restores after its loads.
SKINCTL_API HINSTANCE Set_Skinctl_Resource();

SKINCTL_API void Get_Bitmap_Region(CDC* src, CBitmap* target, RECT* rect);
SKINCTL_API void Draw_Bitmap_BitBlt(CDC* dc, CBitmap* bitmap, int x, int y);
SKINCTL_API void Draw_Bitmap_BitBlt_Rect(CDC* dc, CBitmap* bitmap, RECT* rect);
// mode & 2 centre, else mode & 1 tile, else mode & 4 stretch.
SKINCTL_API void Draw_Bitmap_BitBlt_Region(CDC* dc, CBitmap* bitmap, RECT* rect, DWORD mode);
SKINCTL_API void Draw_Bitmap_TransparentBlt(CDC* dc, CBitmap* bitmap, POINT* point, COLORREF key);
SKINCTL_API void Draw_Img_RoundRect(CDC* dc, RECT* rect, CBitmap* left, CBitmap* middle, CBitmap* right,
                                    COLORREF key);
// 0 on success or for id 0; 1 when the load fails.
SKINCTL_API int Read_Bitmap(CBitmap** slot, UINT id);
SKINCTL_API void Safe_Free_CBitmap(CBitmap** slot);
SKINCTL_API int Set_Alpha_Blending(int on, int level);
SKINCTL_API void Draw_Overlay_Message(CDC* dc, RECT* rect, LPCWSTR text, UINT format);

// The face, weight, pitch-and-family and character set of every text of the
// library.
#define SKINCTL_FONT_FACE TEXT("\uAD74\uB9BC")
HU_EXPORT BOOL Skinctl_CreateFont(CFont* font, int height);

// While alive, the library's resources come first; then the previous
// handle is back.
class SkinctlResourceScope {
 public:
  SkinctlResourceScope() : previous_(Set_Skinctl_Resource()) {}
  ~SkinctlResourceScope() { AfxSetResourceHandle(previous_); }
  SkinctlResourceScope(const SkinctlResourceScope&) = delete;
  SkinctlResourceScope& operator=(const SkinctlResourceScope&) = delete;

 private:
  HINSTANCE previous_;
};
