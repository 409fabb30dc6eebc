/*
 * Converts text between UTF-8 and UTF-16 by way of single code points, with U+FFFD standing in for
 * input that does not decode. ToUtf16 alternates DecodeUtf8, which moves the index only on
 * success, with AppendUtf16, and steps over bad bytes itself. ToUtf8 does both halves in one loop.
 */
#include "core/utf.h"

namespace hu {

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra increment consumes the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // A surrogate without its partner has no valid UTF-8 form, so it is replaced.
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace {

// The length of the sequence a lead byte starts; 0 for a byte that starts none.
size_t Utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

// The caller must make sure that *i is below s.size(), since the lead byte is read before any
// check. E2 82 AC decodes as 0x2, then 0x82, then 0x20AC.
bool DecodeUtf8(std::string_view s, size_t* i, uint32_t* cp) {
  unsigned char b = static_cast<unsigned char>(s[*i]);
  size_t n = Utf8Length(b);
  if (n == 0 || *i + n > s.size()) return false;
  // Indexed by sequence length: the payload bits left in the lead byte once its length marker is
  // masked off.
  static const unsigned char kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t c = b & kLeadBits[n];
  for (size_t k = 1; k < n; k++) {
    unsigned char cb = static_cast<unsigned char>(s[*i + k]);
    if ((cb & 0xC0) != 0x80) return false;
    c = (c << 6) | (cb & 0x3F);
  }
  // The smallest code point that needs each length. C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *cp = c;
  *i += n;
  return true;
}

// `cp` must not exceed 0x10FFFF, or the high half would leave the surrogate range.
void AppendUtf16(std::u16string* out, uint32_t cp) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint32_t c;
    if (DecodeUtf8(s, &i, &c)) {
      AppendUtf16(&out, c);
      continue;
    }
    out.push_back(0xFFFD);
    // A sequence cut off by the end of the text is one character lost.
    if (i + Utf8Length(static_cast<unsigned char>(s[i])) > s.size()) break;
    // Moving one byte only lets decoding resume at the next valid lead: C3 41 gives U+FFFD and
    // then "A", while E0 80 80 gives three U+FFFD.
    i++;
  }
  return out;
}

size_t Str16Len(const char16_t* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

std::u16string Str16(const char16_t* s) { return s ? std::u16string(s, Str16Len(s)) : std::u16string(); }

}  // namespace hu
