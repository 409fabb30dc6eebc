// Run-time class data and CString.
#include <afxwin.h>

#include <algorithm>
#include <cstdarg>

// Answers run-time class questions by walking a chain of base-class records, and implements a
// string over the UTF-16 text in s_. Formatting ends in FormatV, which builds the result in a
// scratch buffer before it replaces s_. Positions and counts are in UTF-16 units: the slicing
// calls clamp them to the string, while the searches answer -1 for a start outside it. GetBuffer
// and ReleaseBuffer form a pair, with the raw pointer written between them.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

// Records are compared by address, and the walk starts at this one, so a class counts as derived
// from itself.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

void CString::FormatV(LPCWSTR format, va_list args) {
  // Grows until the text fits: the counted form returns -1 when it is cut.
  std::u16string buf(256, u'\0');
  for (;;) {
    va_list copy;
    // Formatting uses up a va_list, so every pass reads a fresh copy and leaves args intact for
    // the next.
    va_copy(copy, args);
    int n = _vsnwprintf(buf.data(), buf.size(), format, copy);
    va_end(copy);
    // A count equal to the buffer size is treated as cut too: a text of 256 units goes round again
    // with 512.
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) {
      s_.assign(buf.data(), static_cast<size_t>(n));
      return;
    }
    if (buf.size() >= (1u << 24)) {
      s_.assign(buf.data());
      return;
    }
    buf.assign(buf.size() * 2, u'\0');
  }
}

void CString::Format(LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  FormatV(format, ap);
  va_end(ap);
}

void CString::AppendFormat(LPCWSTR format, ...) {
  // The text is built apart and joined last, so an argument may point into this string.
  CString more;
  va_list ap;
  va_start(ap, format);
  more.FormatV(format, ap);
  va_end(ap);
  s_ += more.s_;
}

CString CString::Left(int count) const { return CString(s_.substr(0, static_cast<size_t>(std::clamp(count, 0, GetLength())))); }

CString CString::Right(int count) const {
  int n = std::clamp(count, 0, GetLength());
  return CString(s_.substr(static_cast<size_t>(GetLength() - n)));
}

CString CString::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  // A negative count means up to the end. With "abcde", Mid(3, 9) gives min(9, 2) = 2 units, "de".
  int n = count < 0 ? GetLength() - first : std::min(count, GetLength() - first);
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(n)));
}

int CString::Find(WCHAR ch, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  size_t at = s_.find(ch, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCWSTR sub, int start) const {
  if (!sub || start < 0 || start > GetLength()) return -1;
  size_t at = s_.find(sub, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Insert(int index, WCHAR ch) {
  index = std::clamp(index, 0, GetLength());
  s_.insert(s_.begin() + index, ch);
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index >= 0 && index < GetLength() && count > 0)
    s_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
  return GetLength();
}

void CString::TrimLeft() {
  size_t n = 0;
  while (n < s_.size() && (s_[n] == u' ' || s_[n] == u'\t' || s_[n] == u'\r' || s_[n] == u'\n')) ++n;
  s_.erase(0, n);
}

void CString::TrimRight() {
  while (!s_.empty() && (s_.back() == u' ' || s_.back() == u'\t' || s_.back() == u'\r' || s_.back() == u'\n'))
    s_.pop_back();
}

CString& CString::MakeUpper() {
  for (char16_t& c : s_)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return *this;
}

CString& CString::MakeLower() {
  for (char16_t& c : s_)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return *this;
}

LPWSTR CString::GetBuffer(int min_length) {
  // The string itself is lengthened, so GetLength counts the padding until ReleaseBuffer cuts it.
  if (min_length > GetLength()) s_.resize(static_cast<size_t>(min_length));
  return s_.data();
}

void CString::ReleaseBuffer(int new_length) {
  if (new_length < 0) {
    size_t end = s_.find(u'\0');
    if (end != std::u16string::npos) s_.resize(end);
  } else if (new_length <= GetLength()) {
    s_.resize(static_cast<size_t>(new_length));
  }
}
