/*
 * Paints into a temporary bitmap through the caller's function, then copies the pixels out, so the
 * result outlives the GDI objects.
 */
#include "sim/framework/picture.h"

#include <string.h>

namespace hu::sim {

bool PaintPicture(uint32_t width, uint32_t height, const std::function<void(HDC dc, uint32_t* bits)>& paint,
                  std::vector<uint32_t>* px) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = static_cast<LONG>(width);
  // A negative height makes the DIB top-down: the first pixel is the top left one.
  bi.bmiHeader.biHeight = -static_cast<LONG>(height);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(NULL);
  HBITMAP bmp = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
  bool ok = bmp && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(dc, bmp);
    paint(dc, static_cast<uint32_t*>(bits));
    px->resize(size_t{width} * height);
    memcpy(px->data(), bits, px->size() * 4);
    // GDI leaves the fourth byte undefined; cleared, equal colours compare equal.
    for (uint32_t& v : *px) v &= 0x00FFFFFF;
    // A bitmap still selected into a DC cannot be deleted.
    SelectObject(dc, old);
  }
  if (bmp) DeleteObject(bmp);
  if (dc) DeleteDC(dc);
  return ok;
}

}  // namespace hu::sim
