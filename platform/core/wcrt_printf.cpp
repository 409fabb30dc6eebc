// The wide formatters of the C library, all on one formatter.
#include <string.h>
#include <windows.h>

#include "core/wide_format.h"

namespace {

// The platform's wsprintf writes at most 1024 characters with the terminator.
constexpr size_t kWsprintfLimit = 1024;

// Copies the terminator too but leaves it out of the returned length. The caller must know that
// `buf` is large enough.
int Unbounded(WCHAR* buf, const std::u16string& text) {
  memcpy(buf, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<int>(text.size());
}

// Keeps what fits and always terminates; -1 when the text did not fit.
int Bounded(WCHAR* buf, size_t count, const std::u16string& text) {
  // With no room at all `buf` is not touched, not even for a terminator.
  if (count == 0) return text.empty() ? 0 : -1;
  if (text.size() < count) return Unbounded(buf, text);
  // Text of exactly `count` characters does not fit either: "abcd" with count 4 stores "abc" and
  // returns -1.
  memcpy(buf, text.data(), (count - 1) * sizeof(WCHAR));
  buf[count - 1] = 0;
  return -1;
}

// The whole text is built in its own string before any output buffer is written, so its full
// length is known when the bounds are applied.
std::u16string Format(const WCHAR* fmt, va_list ap) {
  std::u16string text;
  hu::FormatWideV(&text, fmt, ap);
  return text;
}

}  // namespace

int vswprintf(WCHAR* buf, const WCHAR* fmt, va_list ap) { return Unbounded(buf, Format(fmt, ap)); }

// `count` is in WCHARs, not bytes, and includes the terminator.
int vswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list ap) { return Bounded(buf, count, Format(fmt, ap)); }

int swprintf(WCHAR* buf, const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vswprintf(buf, fmt, ap);
  va_end(ap);
  return n;
}

int swprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vswprintf(buf, count, fmt, ap);
  va_end(ap);
  return n;
}

// Shares the bounded rule, so the result is terminated for any nonzero `count`, even where the
// Microsoft function of this name would leave it open.
int _vsnwprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list ap) { return vswprintf(buf, count, fmt, ap); }

int _snwprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vswprintf(buf, count, fmt, ap);
  va_end(ap);
  return n;
}

int wvsprintf(LPWSTR buf, LPCWSTR fmt, va_list ap) {
  std::u16string text = Format(fmt, ap);
  // Cuts to 1023 characters so that the terminator is the 1024th. The return value is then 1023,
  // not an error.
  if (text.size() >= kWsprintfLimit) text.resize(kWsprintfLimit - 1);
  return Unbounded(buf, text);
}

int wsprintf(LPWSTR buf, LPCWSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = wvsprintf(buf, fmt, ap);
  va_end(ap);
  return n;
}

int _scwprintf(const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Formats in full only to measure. The result leaves out the terminator, so a buffer for the
  // text needs one WCHAR more.
  std::u16string text = Format(fmt, ap);
  va_end(ap);
  return static_cast<int>(text.size());
}

int vswscanf(const WCHAR* input, const WCHAR* fmt, va_list ap) { return hu::ScanWideV(input, fmt, ap); }

int swscanf(const WCHAR* input, const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = hu::ScanWideV(input, fmt, ap);
  va_end(ap);
  return n;
}
