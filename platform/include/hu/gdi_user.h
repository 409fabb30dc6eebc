// The drawing calls that the platform declares beside the window functions:
// DrawText, FillRect and FrameRect, the resource loaders for bitmaps,
// strings, icons and cursors, system colours and the rectangle helpers.
// Included by wingdi.h.
#pragma once

#include <windef.h>

// DrawText formats.
#define DT_TOP 0x00000000
// Zero, like DT_TOP: left and top apply when no other alignment bit is set, so a mask cannot test
// for either.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Vertical centring and bottom alignment need DT_SINGLELINE as well: 0x01 | 0x04 | 0x20 = 0x25
// centres one line both ways.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures instead of drawing: the rectangle is resized to fit the text, so pass a copy if the
// original is still needed.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000

// A cchText of -1 means the text ends at its terminating null.
int DrawText(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
#define DrawTextW DrawText
int FillRect(HDC hdc, CONST RECT* lprc, HBRUSH hbr);
int FrameRect(HDC hdc, CONST RECT* lprc, HBRUSH hbr);
BOOL InvertRect(HDC hdc, CONST RECT* lprc);

// Resources of a module (hInstance NULL: the program's own).
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCWSTR lpBitmapName);
#define LoadBitmapW LoadBitmap
// cchBufferMax counts characters, not bytes, and includes the terminating null.
int LoadString(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
#define LoadStringW LoadString
HICON LoadIcon(HINSTANCE hInstance, LPCWSTR lpIconName);
#define LoadIconW LoadIcon
HCURSOR LoadCursor(HINSTANCE hInstance, LPCWSTR lpCursorName);
#define LoadCursorW LoadCursor
BOOL DestroyIcon(HICON hIcon);
BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon);
// A BMP file on the unit's file system as a DIB section.
HBITMAP SHLoadDIBitmap(LPCWSTR szFileName);

#ifndef IDC_ARROW
// These are numbers carried in a pointer type, not strings, so they must not be dereferenced.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#endif
#ifndef IDI_APPLICATION
// Shares 32512 with IDC_ARROW; the loader called, LoadIcon or LoadCursor, decides which resource
// is meant.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#endif

// System colours.
#ifndef COLOR_SCROLLBAR
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_STATIC 25
#define COLOR_STATICTEXT 26
// The aliases repeat existing values, so one switch cannot have a case for both names.
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#endif
DWORD GetSysColor(int nIndex);
// The system owns this brush; callers do not delete it.
HBRUSH GetSysColorBrush(int nIndex);

// Rectangles.
BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
BOOL SetRectEmpty(LPRECT lprc);
BOOL CopyRect(LPRECT lprcDst, CONST RECT* lprcSrc);
// Moves each side, so widths change by twice dx: {10,10,20,20} inflated by 2,2 becomes
// {8,8,22,22}. Negative values shrink.
BOOL InflateRect(LPRECT lprc, int dx, int dy);
BOOL OffsetRect(LPRECT lprc, int dx, int dy);
// Rectangles that only touch do not intersect: {0,0,10,10} and {10,0,20,10} give FALSE and an
// empty result.
BOOL IntersectRect(LPRECT lprcDst, CONST RECT* lprcSrc1, CONST RECT* lprcSrc2);
BOOL UnionRect(LPRECT lprcDst, CONST RECT* lprcSrc1, CONST RECT* lprcSrc2);
// Cuts only when the remainder is still one rectangle: {0,0,10,10} minus {5,0,10,10} leaves
// {0,0,5,10}, but minus {5,5,10,10} it stays whole.
BOOL SubtractRect(LPRECT lprcDst, CONST RECT* lprcSrc1, CONST RECT* lprcSrc2);
// The left and top edges count as inside, the right and bottom edges as outside, so adjoining
// rectangles never both claim a point.
BOOL PtInRect(CONST RECT* lprc, POINT pt);
BOOL EqualRect(CONST RECT* lprc1, CONST RECT* lprc2);
// Empty means no width or no height, not all zeros: {5,5,5,9} is empty.
BOOL IsRectEmpty(CONST RECT* lprc);
