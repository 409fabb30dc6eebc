/*
 * Expands a wide printf format into text appended to a std::u16string. FormatWideV copies literal
 * runs, parses each directive into a Spec and passes it, with the address of its own va_list copy,
 * to the helper for the conversion. The helper takes the argument, makes the digits or text, and
 * leaves width, alignment and zero fill to Emit. The helpers share one list, so arguments must be
 * taken in format order: a star's width first, then the precision, then the value.
 */
#include "core/wide_format.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/codepage.h"

namespace hu {
namespace {

// Width and precision beyond this are taken as this: nothing the system
// prints comes close, and a stray "%999999999d" must not exhaust memory.
constexpr int kMaxWidth = 1 << 16;

using Size = FormatSize;

// Precision -1 means none was given, which is not the same as 0: for the value 0, "%d" prints "0"
// and "%.0d" prints nothing.
struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
  Size size = Size::kDefault;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int ReadNumber(const char16_t*& p) {
  int n = 0;
  while (IsDigit(*p)) {
    // Digits past the cap are consumed but not added. The largest n that gets multiplied is 65535,
    // so the result stays at or below 655359 and cannot overflow.
    if (n < kMaxWidth) n = n * 10 + (*p - u'0');
    p++;
  }
  return n < kMaxWidth ? n : kMaxWidth;
}

void Pad(std::u16string* out, int n, char16_t c) {
  if (n > 0) out->append(static_cast<size_t>(n), c);
}

// Places `body` (after `prefix`: sign or radix mark) in the field.
// `zero_fill` says whether the 0 flag applies to this conversion.
void Emit(std::u16string* out, const Spec& s, std::u16string_view prefix, std::u16string_view body, bool zero_fill) {
  int len = static_cast<int>(prefix.size() + body.size());
  int pad = s.width > len ? s.width - len : 0;
  if (s.left) {
    out->append(prefix);
    out->append(body);
    Pad(out, pad, u' ');
  } else if (s.zero && zero_fill) {
    // The fill goes after the prefix: -42 in "%05d" has length 3 and pad 2, which gives "-0042".
    out->append(prefix);
    Pad(out, pad, u'0');
    out->append(body);
  } else {
    Pad(out, pad, u' ');
    out->append(prefix);
    out->append(body);
  }
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Fills the buffer from its end, lowest digit first. The longest result, a 64-bit value in octal,
// has 22 digits, and the do-while lets 0 yield one digit.
std::u16string Digits(uint64_t v, unsigned radix, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buf[24];
  int i = sizeof(buf);
  do {
    buf[--i] = set[v % radix];
    v /= radix;
  } while (v);
  return Widen(std::string_view(buf + i, sizeof(buf) - i));
}

void FormatInteger(std::u16string* out, const Spec& s, char16_t conv, va_list* ap) {
  bool is_signed = conv == u'd' || conv == u'i';
  uint64_t magnitude;
  bool negative = false;
  if (is_signed) {
    int64_t v;
    switch (s.size) {
      // Arguments narrower than int arrive as int and are cut back here, so 255 under "%hhd"
      // prints -1.
      case Size::kChar: v = static_cast<signed char>(va_arg(*ap, int)); break;
      case Size::kShort: v = static_cast<short>(va_arg(*ap, int)); break;
      case Size::kLongLong:
      case Size::kPointer: v = va_arg(*ap, long long); break;
      default: v = static_cast<int32_t>(va_arg(*ap, int)); break;
    }
    negative = v < 0;
    // Subtracting in unsigned arithmetic also gives the right magnitude for INT64_MIN, which has
    // no positive int64_t counterpart.
    magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  } else {
    switch (s.size) {
      case Size::kChar: magnitude = static_cast<unsigned char>(va_arg(*ap, unsigned)); break;
      case Size::kShort: magnitude = static_cast<unsigned short>(va_arg(*ap, unsigned)); break;
      case Size::kLongLong:
      case Size::kPointer: magnitude = va_arg(*ap, unsigned long long); break;
      default: magnitude = static_cast<uint32_t>(va_arg(*ap, unsigned)); break;
    }
  }
  unsigned radix = (conv == u'x' || conv == u'X') ? 16 : conv == u'o' ? 8 : 10;
  std::u16string body = (s.precision == 0 && magnitude == 0) ? std::u16string() : Digits(magnitude, radix, conv == u'X');
  if (s.precision > 0 && static_cast<int>(body.size()) < s.precision) body.insert(0, s.precision - body.size(), u'0');
  // Runs after the precision zeros, so a body that already starts with 0 gets no second one; 8 in
  // "%#o" becomes "010".
  if (conv == u'o' && s.alt && (body.empty() || body[0] != u'0')) body.insert(0, 1, u'0');
  std::u16string prefix;
  if (is_signed) {
    if (negative) prefix = u"-";
    else if (s.plus) prefix = u"+";
    else if (s.space) prefix = u" ";
  } else if (radix == 16 && s.alt && magnitude != 0) {
    prefix = conv == u'X' ? u"0X" : u"0x";
  }
  // A given precision cancels the 0 flag: 5 in "%08.3d" prints as five spaces and "005".
  Emit(out, s, prefix, body, s.precision < 0);
}

// Leaves the digits to snprintf, through a narrow format built from the flags, then takes the text
// apart for Emit. Width, minus and 0 stay out of that format because Emit applies them once the
// exponent has its final length.
void FormatFloat(std::u16string* out, const Spec& s, char16_t conv, va_list* ap) {
  long double v = s.size == Size::kLongDouble ? va_arg(*ap, long double) : va_arg(*ap, double);
  char spec[16];
  int k = 0;
  spec[k++] = '%';
  if (s.plus) spec[k++] = '+';
  if (s.space) spec[k++] = ' ';
  if (s.alt) spec[k++] = '#';
  spec[k++] = '.';
  spec[k++] = '*';
  spec[k++] = 'L';
  spec[k++] = static_cast<char>(conv);
  spec[k] = 0;
  int precision = s.precision < 0 ? 6 : s.precision;
  if (conv == u'a' || conv == u'A') precision = s.precision < 0 ? -1 : s.precision;
  int n = snprintf(nullptr, 0, spec, precision, v);
  if (n < 0) return;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  snprintf(text.data(), text.size(), spec, precision, v);
  text.resize(static_cast<size_t>(n));
  // NaN differs from itself, and infinity minus itself is NaN, so both come out as not finite.
  bool finite = v == v && v - v == 0;
  // The platform writes at least three exponent digits.
  if (finite && conv != u'a' && conv != u'A') {
    size_t e = text.find_first_of("eE");
    if (e != std::string::npos && e + 2 <= text.size()) {
      // Skips the e and the exponent's sign: in "1.5e+05" two digits remain, so one zero goes in
      // and gives "1.5e+005".
      size_t digits = text.size() - (e + 2);
      if (digits < 3) text.insert(e + 2, 3 - digits, '0');
    }
  }
  size_t sign = (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) ? 1 : 0;
  if (finite && text.compare(sign, 2, "0x") == 0) sign += 2;
  Emit(out, s, Widen(std::string_view(text).substr(0, sign)), Widen(std::string_view(text).substr(sign)), finite);
}

void FormatString(std::u16string* out, const Spec& s, bool wide, va_list* ap) {
  std::u16string text;
  if (wide) {
    const char16_t* p = va_arg(*ap, const char16_t*);
    if (!p) p = u"(null)";
    size_t n = 0;
    while (p[n] && (s.precision < 0 || n < static_cast<size_t>(s.precision))) n++;
    text.assign(p, n);
  } else {
    const char* p = va_arg(*ap, const char*);
    if (!p) p = "(null)";
    // Precision counts bytes here, before the conversion to wide text, and strnlen reads no
    // further than that many.
    size_t n = s.precision < 0 ? strlen(p) : strnlen(p, static_cast<size_t>(s.precision));
    text = AnsiToWide(std::string_view(p, n));
  }
  Emit(out, s, u"", text, true);
}

void FormatChar(std::u16string* out, const Spec& s, bool wide, va_list* ap) {
  int v = va_arg(*ap, int);
  char16_t c;
  if (wide) {
    c = static_cast<char16_t>(v);
  } else {
    char b = static_cast<char>(v);
    std::u16string w = AnsiToWide(std::string_view(&b, 1));
    c = w.empty() ? u'?' : w[0];
  }
  Emit(out, s, u"", std::u16string_view(&c, 1), true);
}

// Prints the full width of a pointer in uppercase hex, 16 digits where pointers have 8 bytes, so
// 0x1F comes out as 14 zeros and "1F". Precision and the # flag have no effect.
void FormatPointer(std::u16string* out, const Spec& s, va_list* ap) {
  uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(*ap, void*));
  std::u16string digits = Digits(v, 16, true);
  digits.insert(0, sizeof(void*) * 2 - digits.size(), u'0');
  Emit(out, s, u"", digits, false);
}

}  // namespace

// Moves p past the prefix and leaves it in place when there is none, so the caller finds the
// conversion character at *p.
FormatSize ReadSizePrefix(const char16_t*& p) {
  switch (*p) {
    case u'h':
      p++;
      if (*p == u'h') {
        p++;
        return Size::kChar;
      }
      return Size::kShort;
    case u'l':
      p++;
      if (*p == u'l') {
        p++;
        return Size::kLongLong;
      }
      return Size::kLong;
    case u'w':
      p++;
      return Size::kWide;
    case u'L':
      p++;
      return Size::kLongDouble;
    case u'q':
      p++;
      return Size::kLongLong;
    case u'z':
    case u't':
    case u'j':
      p++;
      return Size::kPointer;
    case u'I':
      if (p[1] == u'6' && p[2] == u'4') {
        p += 3;
        return Size::kLongLong;
      }
      if (p[1] == u'3' && p[2] == u'2') {
        p += 3;
        return Size::kLong;
      }
      p++;
      return Size::kPointer;
    default:
      return Size::kDefault;
  }
}

void FormatWideV(std::u16string* out, const char16_t* fmt, va_list ap) {
  // The helpers take the list by address: a va_list handed on by value may
  // not be used again by its owner.
  va_list args;
  va_copy(args, ap);
  const char16_t* p = fmt;
  while (*p) {
    if (*p != u'%') {
      const char16_t* run = p;
      while (*p && *p != u'%') p++;
      out->append(run, p - run);
      continue;
    }
    // Kept so that a directive that is cut off or unknown can be copied out from its percent sign.
    const char16_t* directive = p++;
    if (*p == u'%') {
      out->push_back(u'%');
      p++;
      continue;
    }
    Spec s;
    // Flags may come in any order and repeat. A 0 in front of the width is taken here, so "%05d"
    // means zero fill with width 5.
    for (;; p++) {
      if (*p == u'-') s.left = true;
      else if (*p == u'+') s.plus = true;
      else if (*p == u' ') s.space = true;
      else if (*p == u'#') s.alt = true;
      else if (*p == u'0') s.zero = true;
      else break;
    }
    if (*p == u'*') {
      int w = va_arg(args, int);
      if (w < 0) {
        s.left = true;
        // INT32_MIN cannot be negated in an int, so it goes straight to the cap.
        w = w == INT32_MIN ? kMaxWidth : -w;
      }
      s.width = w < kMaxWidth ? w : kMaxWidth;
      p++;
    } else {
      s.width = ReadNumber(p);
    }
    if (*p == u'.') {
      p++;
      if (*p == u'*') {
        int prec = va_arg(args, int);
        s.precision = prec < 0 ? -1 : (prec < kMaxWidth ? prec : kMaxWidth);
        p++;
      } else {
        s.precision = ReadNumber(p);
      }
    }
    s.size = ReadSizePrefix(p);
    char16_t conv = *p;
    if (!conv) {
      out->append(directive, p - directive);
      break;
    }
    p++;
    switch (conv) {
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
        FormatInteger(out, s, conv, &args);
        break;
      case u'e': case u'E': case u'f': case u'F': case u'g': case u'G': case u'a': case u'A':
        FormatFloat(out, s, conv, &args);
        break;
      case u's':
        // %s is wide unless h is given; %S below is narrow unless l or w is given.
        FormatString(out, s, s.size != Size::kShort, &args);
        break;
      case u'S':
        FormatString(out, s, s.size == Size::kLong || s.size == Size::kWide, &args);
        break;
      case u'c':
        FormatChar(out, s, s.size != Size::kShort, &args);
        break;
      case u'C':
        FormatChar(out, s, s.size == Size::kLong || s.size == Size::kWide, &args);
        break;
      case u'p':
        FormatPointer(out, s, &args);
        break;
      case u'n':
        // Writing through a format is refused; the argument is still used up.
        (void)va_arg(args, void*);
        break;
      // Takes no value from the list, so the next directive reads the argument that follows the
      // last one used.
      default:
        // An unknown conversion prints as written.
        out->append(directive, p - directive);
        break;
    }
  }
  va_end(args);
}

std::u16string FormatWide(const char16_t* fmt, ...) {
  std::u16string out;
  va_list ap;
  va_start(ap, fmt);
  FormatWideV(&out, fmt, ap);
  va_end(ap);
  return out;
}

}  // namespace hu
