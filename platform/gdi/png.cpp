// Screen captures as PNG files (8-bit RGB).
#include <png.h>
#include <string.h>

#include <vector>

#include "gdi/display_control.h"

namespace hu {

bool WritePng(const std::string& host_path, uint32_t width, uint32_t height, const uint32_t* px) {
  if (!width || !height || !px) return false;
  // Widening before the multiplication keeps the size from wrapping at 32 bits.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; i++) {
    rgb[i * 3] = static_cast<uint8_t>(px[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(px[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(px[i]);
  }
  png_image img;
  // libpng's simplified API expects a cleared structure with its version set before use.
  memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  img.width = width;
  img.height = height;
  img.format = PNG_FORMAT_RGB;
  // The zero stride tells libpng that rows are tightly packed, matching how rgb was filled; a zero
  // result means failure.
  bool ok = png_image_write_to_file(&img, host_path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&img);
  return ok;
}

}  // namespace hu
