/*
 * Gives callers a 24-bit off-screen bitmap to draw in and shows it through the display driver,
 * which is reached by ExtEscape on the screen DC. Init comes first: it finds the frame buffer, has
 * the driver allocate a display buffer, then makes the bitmap and returns its DC. After drawing,
 * Flush copies the rows into that buffer and ControlRGB tells the driver where to show them. The
 * layer calls share the same screen DC and return FALSE until it has been obtained.
 */
#include "DLCtrl.h"

#include <string.h>

namespace {

BOOL Escape(HDC hdc, DWORD code, const void* in, int cbIn, void* out, int cbOut) {
  return ExtEscape(hdc, static_cast<int>(code), cbIn, static_cast<LPCSTR>(in), cbOut, static_cast<LPSTR>(out)) != 0;
}

}  // namespace

CDLCtrl::CDLCtrl()
    : m_hMemDC(NULL),
      m_pBits(NULL),
      m_nWidth(0),
      m_nHeight(0),
      m_nFlushX(0),
      m_nFlushY(0),
      m_nFlushWidth(0),
      m_nFlushHeight(0),
      m_hScreenDC(NULL),
      m_hBitmap(NULL),
      m_dwFramePhysAddr(0),
      m_dwFrameVirtAddr(0),
      m_dwBytePerPixel(0),
      m_dwAllocId(0),
      m_dwBufferPhysAddr(0),
      m_dwBufferVirtAddr(0),
      m_dwValue(0) {
  RETAILMSG(1, (TEXT("\r\nCDLCtrl::CDLCtrl() done\r\n")));
}

// The memory DC goes first because GDI does not delete a bitmap that is still selected into a DC.
// The DC that Init returned dies here too, so callers must neither delete it nor use it
// afterwards.
CDLCtrl::~CDLCtrl() {
  if (m_hMemDC) DeleteDC(m_hMemDC);
  if (m_hBitmap) DeleteObject(m_hBitmap);
  if (m_hScreenDC) ReleaseDC(NULL, m_hScreenDC);
}

HDC CDLCtrl::Init(int nWidth, int nHeight, DWORD dwValue) {
  RETAILMSG(1, (TEXT("CDLCtrl::Init() start\r\n")));
  m_nWidth = nWidth;
  m_nHeight = nHeight;
  m_dwValue = dwValue;
  // The order of these tests matters: GetFrameBufferInfo obtains the screen DC and the two frame
  // addresses that AllocateBuffer works with.
  if (nWidth <= 0 || nHeight <= 0 || !GetFrameBufferInfo() || !AllocateBuffer()) return NULL;
  m_hMemDC = CreateCompatibleDC(m_hScreenDC);
  BITMAPINFO bmi;
  memset(&bmi, 0, sizeof(bmi));
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = nWidth;
  bmi.bmiHeader.biHeight = nHeight;  // rows stored bottom-up
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* pBits = NULL;
  m_hBitmap = CreateDIBSection(m_hScreenDC, &bmi, DIB_RGB_COLORS, &pBits, NULL, 0);
  if (!m_hBitmap || !m_hMemDC) {
    // Clearing the handle keeps the destructor from deleting the DC a second time. m_pBits has not
    // been set yet, so after a failed first Init a Flush copies nothing.
    if (m_hMemDC) DeleteDC(m_hMemDC);
    m_hMemDC = NULL;
    RETAILMSG(1, (TEXT("CDLCtrl::Init() - CreateDIBSection() FAILED !!\r\n")));
    return NULL;
  }
  m_pBits = static_cast<BYTE*>(pBits);
  SelectObject(m_hMemDC, m_hBitmap);
  BITMAP bm;
  GetObject(m_hBitmap, sizeof(bm), &bm);
  RETAILMSG(1, (TEXT("CDLCtrl::Init() done\r\n")));
  RETAILMSG(1, (TEXT("CDLCtrl::Init() BITMAP.bmBits       0x%p\r\n"), bm.bmBits));
  RETAILMSG(1, (TEXT("CDLCtrl::Init() BITMAP.bmBitsPixel  %d\r\n"), bm.bmBitsPixel));
  RETAILMSG(1, (TEXT("CDLCtrl::Init() BITMAP.bmWidth      %d\r\n"), bm.bmWidth));
  RETAILMSG(1, (TEXT("CDLCtrl::Init() BITMAP.bmHeight     %d\r\n"), bm.bmHeight));
  RETAILMSG(1, (TEXT("CDLCtrl::Init() BITMAP.bmWidthBytes %d\r\n"), bm.bmWidthBytes));
  RETAILMSG(1, (TEXT("CDLCtrl::Init() BITMAP.bmPlanes     %d\r\n"), bm.bmPlanes));
  return m_hMemDC;
}

BOOL CDLCtrl::GetFrameBufferInfo() {
  if (!m_hScreenDC) m_hScreenDC = GetDC(NULL);
  DISP_FRAMEBUFFER_INFO info;
  memset(&info, 0, sizeof(info));
  if (!m_hScreenDC || !Escape(m_hScreenDC, IOCTL_DISP_FRAMEBUFFER_INFO, NULL, 0, &info, sizeof(info))) {
    RETAILMSG(1, (TEXT("CDLCtrl::GetFrameBufferInfo() - ExtEscape() Fail !!\r\n")));
    return FALSE;
  }
  m_dwFramePhysAddr = info.dwFramePhysAddr;
  m_dwFrameVirtAddr = info.dwFrameVirtAddr;
  // Set here and not taken from the driver's reply; it matches the 24-bit bitmap and the line
  // lengths computed as width * 3.
  m_dwBytePerPixel = 3;
  RETAILMSG(1, (TEXT("CDLCtrl::GetFrameBufferInfo() - m_dwFramePhysAddr 0x%X\r\n"), m_dwFramePhysAddr));
  RETAILMSG(1, (TEXT("CDLCtrl::GetFrameBufferInfo() - m_dwFrameVirtAddr 0x%X\r\n"), m_dwFrameVirtAddr));
  RETAILMSG(1, (TEXT("CDLCtrl::GetFrameBufferInfo() - m_dwBytePerPixel  %d (Fix)\r\n"), m_dwBytePerPixel));
  return TRUE;
}

BOOL CDLCtrl::AllocateBuffer() {
  if (!m_hScreenDC) return FALSE;
  DISP_MEMORY_ALLOC req;
  memset(&req, 0, sizeof(req));
  req.dwLineLength = static_cast<DWORD>(m_nWidth) * 3;
  req.dwHeight = static_cast<DWORD>(m_nHeight);
  DISP_MEMORY_ALLOC reply;
  memset(&reply, 0, sizeof(reply));
  if (!Escape(m_hScreenDC, IOCTL_DISP_MEMORY_ALLOC, &req, sizeof(req), &reply, sizeof(reply))) {
    RETAILMSG(1, (TEXT("CDLCtrl::AllocateBuffer() - ExtEscape( IOCTL_DISP_MEMORY_ALLOC ) Fail !!\r\n")));
    return FALSE;
  }
  m_dwAllocId = reply.dwId;
  m_dwBufferPhysAddr = reply.dwPhysAddr;
  // The driver reports only a physical address for the buffer. The distance between the frame
  // buffer's virtual and physical addresses is applied to it, which relies on both lying in one
  // linear mapping: with the frame at 0x50000000 seen at 0xA0000000, a buffer at 0x50100000 is
  // seen at 0xA0100000.
  m_dwBufferVirtAddr = m_dwBufferPhysAddr + (m_dwFrameVirtAddr - m_dwFramePhysAddr);
  RETAILMSG(1, (TEXT("CDLCtrl::AllocateBuffer() - Done.\r\n")));
  return TRUE;
}

// The position and size are kept for ControlRGB as passed; only the copy is clamped. x and y place
// the picture on the display and do not offset the source: copying starts at the bitmap's top left
// corner.
BOOL CDLCtrl::Flush(int x, int y, int nWidth, int nHeight, BOOL bFlag) {
  m_nFlushX = x;
  m_nFlushY = y;
  m_nFlushWidth = nWidth;
  m_nFlushHeight = nHeight;
  if (m_pBits && m_dwBufferVirtAddr) {
    // The rows copied stay within the surface and the buffer allocated for it.
    const int w = nWidth < 0 ? 0 : nWidth > m_nWidth ? m_nWidth : nWidth;
    const int h = nHeight < 0 ? 0 : nHeight > m_nHeight ? m_nHeight : nHeight;
    const size_t line = static_cast<size_t>(m_nWidth) * 3;
    // DIB rows are padded to a multiple of 4 bytes, the driver's buffer rows are not: a width of
    // 10 gives 30 bytes in the buffer and 32 in the bitmap.
    const size_t dibLine = (line + 3) & ~static_cast<size_t>(3);
    BYTE* buffer = reinterpret_cast<BYTE*>(static_cast<uintptr_t>(m_dwBufferVirtAddr));
    // Turns the picture over, since the buffer starts with the top row: at height 480, buffer row
    // 0 comes from bitmap row 479.
    for (int i = 0; i < h; i++)
      memcpy(buffer + i * line, m_pBits + static_cast<size_t>(m_nHeight - 1 - i) * dibLine, static_cast<size_t>(w) * 3);
  }
  ControlRGB(bFlag);
  RETAILMSG(1, (TEXT("CDLCtrl::Flush() done\r\n")));
  return TRUE;
}

// Works from the rectangle stored by the last Flush. Right and bottom are position plus size, so x
// 10 with width 100 gives right 110.
BOOL CDLCtrl::ControlRGB(BOOL bFlag) {
  if (!m_hScreenDC) return FALSE;
  DISP_RGB_CONTROL2 rc;
  rc.dwCommand = 2;
  rc.dwPhysAddr = m_dwBufferPhysAddr;
  rc.dwLeft = static_cast<DWORD>(m_nFlushX);
  rc.dwTop = static_cast<DWORD>(m_nFlushY);
  rc.dwRight = static_cast<DWORD>(m_nFlushX + m_nFlushWidth);
  rc.dwBottom = static_cast<DWORD>(m_nFlushY + m_nFlushHeight);
  rc.dwFormat = 22;
  rc.dwBytesPerPixel = 3;
  rc.dwLineLength = static_cast<DWORD>(m_nWidth) * 3;
  rc.dwValue = m_dwValue;
  rc.dwFlag = bFlag ? 1 : 2;
  if (!Escape(m_hScreenDC, IOCTL_DISP_RGB_CONTROL2, &rc, sizeof(rc), NULL, 0)) {
    RETAILMSG(1, (TEXT("CDLCtrl::ControlRGB() - ExtEscape( IOCTL_DISP_RGB_CONTROL2 ) Fail !!\r\n")));
    return FALSE;
  }
  RETAILMSG(1, (TEXT("CDLCtrl::ControlRGB() - Done.\r\n")));
  return TRUE;
}

BOOL CDLCtrl::SetLayerTPColor(int nLayer, COLORREF crColor, BOOL bEnable, BOOL bFlag) {
  if (!m_hScreenDC) return FALSE;
  DISP_LAYER_TPCOLOR tp;
  // Only the low byte of the layer number is sent, unlike SetLayerEnable, which passes the whole
  // number.
  tp.dwLayer = static_cast<DWORD>(nLayer) & 0xFF;
  // A COLORREF holds red in its low byte, while the driver is given red in the high one: RGB(255,
  // 0, 128), which is 0x008000FF, becomes 0xFF0080.
  tp.dwColor = (GetRValue(crColor) << 16) | (GetGValue(crColor) << 8) | GetBValue(crColor);
  tp.dwEnable = static_cast<DWORD>(bEnable);
  tp.dwFlag = bFlag ? 1 : 2;
  if (!Escape(m_hScreenDC, IOCTL_DISP_LAYER_TPCOLOR, &tp, sizeof(tp), NULL, 0)) {
    RETAILMSG(1, (TEXT("CDLCtrl::SetLayerTPColor() - ExtEscape( IOCTL_DISP_LAYER_TPCOLOR ) Fail !!\r\n")));
    return FALSE;
  }
  return TRUE;
}

BOOL CDLCtrl::SetLayerEnable(int nLayer, BOOL bEnable, BOOL bFlag) {
  if (!m_hScreenDC) return FALSE;
  DISP_DEVICE_ENABLE de;
  de.dwLayer = static_cast<DWORD>(nLayer);
  de.dwEnable = static_cast<DWORD>(bEnable);
  de.dwFlag = bFlag ? 1 : 2;
  if (!Escape(m_hScreenDC, IOCTL_DISP_DEVICE_ENABLE, &de, sizeof(de), NULL, 0)) {
    RETAILMSG(1, (TEXT("CDLCtrl::SetLayerEnable() - ExtEscape( IOCTL_DISP_DEVICE_ENABLE ) fail !!\r\n")));
    return FALSE;
  }
  return TRUE;
}

// Finds the colour the screen really holds for crColor by writing one pixel in the screen's format
// and reading it back. With 16 bits per pixel the low bits of each channel are lost, so the result
// can differ from the argument.
COLORREF CDLCtrl::GetConvertedColorKey(COLORREF crColor) {
  HDC hScreen = GetDC(NULL);
  HDC hMem = CreateCompatibleDC(hScreen);
  // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would have no colour.
  HBITMAP hBmp = CreateCompatibleBitmap(hScreen, 8, 8);
  HGDIOBJ hOld = SelectObject(hMem, hBmp);
  SetPixel(hMem, 0, 0, crColor);
  COLORREF cr = GetPixel(hMem, 0, 0);
  // The bitmap has to leave the DC before it can be deleted.
  SelectObject(hMem, hOld);
  DeleteObject(hBmp);
  DeleteDC(hMem);
  ReleaseDC(NULL, hScreen);
  RETAILMSG(1, (TEXT("CDLCtrl::GetConvertedColorKey( 0x%08X ) return 0x%08X\r\n"), crColor, cr));
  return cr;
}
