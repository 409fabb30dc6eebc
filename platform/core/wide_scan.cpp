// swscanf with the platform's rules: %s and %[ store WCHAR text, %S and
// %hs narrow text; l is 32-bit for integers (double for floating point).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/codepage.h"
#include "core/unicode_ctype.h"
#include "core/wide_format.h"

namespace hu {
namespace {

using Size = FormatSize;

// The 99 is above every base in use, so one comparison with the base rejects non-digits, the
// terminator and digits that are too large, such as 8 in octal.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// Reads an integer of at most `width` characters (0: any). False when no
// digit comes.
bool ReadInteger(const char16_t*& s, size_t width, int base, uint64_t* value, bool* negative) {
  size_t limit = width ? width : SIZE_MAX;
  size_t used = 0;
  *negative = false;
  if (used < limit && (*s == u'-' || *s == u'+')) {
    *negative = *s == u'-';
    s++;
    used++;
  }
  // The mark is skipped just when a hex digit follows it: "0xg" reads as 0 and leaves "xg" in the
  // input.
  if ((base == 0 || base == 16) && used + 1 < limit && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X') &&
      DigitValue(s[2]) < 16) {
    s += 2;
    used += 2;
    base = 16;
  } else if (base == 0) {
    // The leading 0 stays in the input and is read as a digit, so a lone "0" still counts as a
    // number and "010" gives 8.
    base = (*s == u'0') ? 8 : 10;
  }
  uint64_t v = 0;
  bool any = false;
  while (used < limit && DigitValue(*s) < base) {
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(*s));
    s++;
    used++;
    any = true;
  }
  *value = v;
  return any;
}

// The characters of a floating-point number, at most `width` (0: any).
std::string FloatText(const char16_t*& s, size_t width) {
  size_t limit = width ? width : SIZE_MAX;
  std::string text;
  // Every character of the number passes through here, so the width also covers the sign, the
  // point and the exponent.
  auto take = [&](bool ok) {
    if (!ok || text.size() >= limit) return false;
    text.push_back(static_cast<char>(*s++));
    return true;
  };
  take(*s == u'-' || *s == u'+');
  bool digits = false;
  while (take(*s >= u'0' && *s <= u'9')) digits = true;
  if (take(*s == u'.'))
    while (take(*s >= u'0' && *s <= u'9')) digits = true;
  if (digits && (*s == u'e' || *s == u'E')) {
    // An exponent without digits is given back: from "1e+" the number keeps "1", and "e+" stays in
    // the input.
    const char16_t* mark = s;
    size_t kept = text.size();
    take(true);
    take(*s == u'-' || *s == u'+');
    bool exp_digits = false;
    while (take(*s >= u'0' && *s <= u'9')) exp_digits = true;
    if (!exp_digits) {
      s = mark;
      text.resize(kept);
    }
  }
  if (!digits) text.clear();
  return text;
}

// A %[...] set; `p` is just after '['. Returns the position after ']'.
const char16_t* ReadSet(const char16_t* p, std::u16string* set, bool* negated) {
  *negated = false;
  if (*p == u'^') {
    *negated = true;
    p++;
  }
  // A ] in first place is a member and does not close the set, as in "%[]abc]".
  if (*p == u']') set->push_back(*p++);
  while (*p && *p != u']') {
    // A dash just before the closing ], or a range that runs backwards, does not make a range; its
    // characters are added one by one.
    if (p[1] == u'-' && p[2] && p[2] != u']' && p[2] >= p[0]) {
      for (char16_t c = p[0];; c++) {
        set->push_back(c);
        // Leaving on equality lets a range end at 0xFFFF, where a test for c being past the end
        // could never come true because c would wrap to 0.
        if (c == p[2]) break;
      }
      p += 3;
    } else {
      set->push_back(*p++);
    }
  }
  return *p ? p + 1 : p;
}

// Takes one pointer from the list and writes as many bytes as the size says. Signed and unsigned
// targets share this path since their low bits are the same: -1 arrives as all ones and stays so
// at each width.
void StoreInteger(va_list* ap, Size size, uint64_t v) {
  switch (size) {
    case Size::kChar: *va_arg(*ap, uint8_t*) = static_cast<uint8_t>(v); break;
    case Size::kShort: *va_arg(*ap, uint16_t*) = static_cast<uint16_t>(v); break;
    case Size::kLongLong:
    case Size::kPointer: *va_arg(*ap, uint64_t*) = v; break;
    default: *va_arg(*ap, uint32_t*) = static_cast<uint32_t>(v); break;
  }
}

// The destination must have room for the whole text, and for a terminator when `terminate` is set.
// Narrow text is measured after its conversion, as its length in bytes can differ from the count
// of wide characters.
void StoreText(va_list* ap, bool wide, const std::u16string& text, bool terminate) {
  if (wide) {
    char16_t* dst = va_arg(*ap, char16_t*);
    memcpy(dst, text.data(), text.size() * sizeof(char16_t));
    if (terminate) dst[text.size()] = 0;
  } else {
    char* dst = va_arg(*ap, char*);
    std::string bytes = WideToAnsi(text);
    memcpy(dst, bytes.data(), bytes.size());
    if (terminate) dst[bytes.size()] = 0;
  }
}

}  // namespace

int ScanWideV(const char16_t* input, const char16_t* fmt, va_list ap) {
  va_list args;
  va_copy(args, ap);
  const char16_t* s = input;
  const char16_t* f = fmt;
  int stored = 0;
  // Kept apart from `stored` because a suppressed field counts as a conversion: when the input
  // ends after "%*d", the result is 0 and not -1.
  bool converted = false;
  // Input that ends before the first conversion is reported as -1 (EOF).
  auto input_end = [&]() { return converted ? stored : -1; };
  // -2 means still scanning; -1 and the counts are real results.
  int result = -2;
  while (*f && result == -2) {
    if (IsSpace16(*f)) {
      while (IsSpace16(*f)) f++;
      while (IsSpace16(*s)) s++;
      continue;
    }
    if (*f != u'%' || f[1] == u'%') {
      if (*f == u'%') {
        f++;
        while (IsSpace16(*s)) s++;
      }
      if (!*s) {
        result = input_end();
      } else if (*s != *f) {
        result = stored;
      } else {
        s++;
        f++;
      }
      continue;
    }
    f++;
    bool suppress = *f == u'*';
    if (suppress) f++;
    size_t width = 0;
    while (*f >= u'0' && *f <= u'9') width = width * 10 + (*f++ - u'0');
    Size size = ReadSizePrefix(f);
    if (size == Size::kWide) size = Size::kLong;
    char16_t conv = *f;
    if (!conv) break;
    f++;
    // Stands before the end-of-input test because %n needs no input. It stores the number of
    // characters read so far and does not add to the count of fields.
    if (conv == u'n') {
      if (!suppress) StoreInteger(&args, size, static_cast<uint64_t>(s - input));
      continue;
    }
    // %c and %[ take white space as data, so it is skipped for the other conversions only.
    if (conv != u'c' && conv != u'C' && conv != u'[') {
      while (IsSpace16(*s)) s++;
    }
    if (!*s) {
      result = input_end();
      continue;
    }
    switch (conv) {
      case u'd': case u'i': case u'u': case u'o': case u'x': case u'X': case u'p': {
        int base = conv == u'i' ? 0 : (conv == u'o') ? 8 : (conv == u'x' || conv == u'X' || conv == u'p') ? 16 : 10;
        uint64_t v;
        bool negative;
        if (!ReadInteger(s, width, base, &v, &negative)) {
          result = stored;
          break;
        }
        if (negative) v = 0 - v;
        if (!suppress) {
          if (conv == u'p') *va_arg(args, void**) = reinterpret_cast<void*>(static_cast<uintptr_t>(v));
          else StoreInteger(&args, size, v);
        }
        break;
      }
      case u'e': case u'E': case u'f': case u'F': case u'g': case u'G': case u'a': case u'A': {
        std::string text = FloatText(s, width);
        if (text.empty()) {
          result = stored;
          break;
        }
        // Without a size the target is a float; "%lf" writes a double.
        if (!suppress) {
          if (size == Size::kLongDouble) *va_arg(args, long double*) = strtold(text.c_str(), nullptr);
          else if (size == Size::kLong || size == Size::kLongLong) *va_arg(args, double*) = strtod(text.c_str(), nullptr);
          else *va_arg(args, float*) = strtof(text.c_str(), nullptr);
        }
        break;
      }
      case u's': case u'S': {
        bool wide = conv == u's' ? size != Size::kShort : size == Size::kLong;
        std::u16string text;
        while (*s && !IsSpace16(*s) && (!width || text.size() < width)) text.push_back(*s++);
        if (!suppress) StoreText(&args, wide, text, true);
        break;
      }
      case u'c': case u'C': {
        bool wide = conv == u'c' ? size != Size::kShort : size == Size::kLong;
        size_t want = width ? width : 1;
        std::u16string text;
        while (*s && text.size() < want) text.push_back(*s++);
        // %c needs its full width: "%5c" with three characters left stores nothing and ends the
        // scan.
        if (text.size() < want) {
          result = input_end();
          break;
        }
        if (!suppress) StoreText(&args, wide, text, false);
        break;
      }
      case u'[': {
        std::u16string set;
        bool negated;
        f = ReadSet(f, &set, &negated);
        std::u16string text;
        // Comparing with `negated` flips the membership test, so one loop serves both "%[abc]" and
        // "%[^abc]".
        while (*s && (!width || text.size() < width) && ((set.find(*s) != std::u16string::npos) != negated))
          text.push_back(*s++);
        if (text.empty()) {
          result = stored;
          break;
        }
        if (!suppress) StoreText(&args, size != Size::kShort, text, true);
        break;
      }
      default:
        result = stored;
        break;
    }
    // A failed field ends the scan before it can be counted.
    if (result != -2) break;
    converted = true;
    if (!suppress) stored++;
  }
  va_end(args);
  return result == -2 ? stored : result;
}

}  // namespace hu
