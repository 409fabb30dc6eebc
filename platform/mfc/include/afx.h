// The application framework's base: run-time class data, CObject, CString
// (UTF-16, formatted by the platform's wide printf) and the small value
// types CPoint, CSize and CRect. Programs include <afxwin.h>.
#pragma once

#include <windows.h>

#include <string>

#ifndef AFX_EXT_CLASS
// Supplies the base that the framework's other classes build on. Each class with run-time data has
// one constant CRuntimeClass record pointing to its base's record, and IsKindOf and
// DYNAMIC_DOWNCAST test an object's type through these records. CString wraps a std::u16string and
// accepts null pointers as empty text. CPoint, CSize and CRect derive from the platform's
// structures, so they can be passed to its functions directly.
#define AFX_EXT_CLASS HU_EXPORT
#endif
#define AFX_EXT_API HU_EXPORT
#define AFX_EXT_DATA
#define afx_msg
#define AFXAPI
#define PASCAL
#ifndef ASSERT
// The argument is dropped unevaluated, so it must have no side effect the program needs. VERIFY
// below does evaluate its argument and discards the result.
#define ASSERT(f) ((void)0)
#endif
#define VERIFY(f) ((void)(f))
#define TRACE(...) ((void)0)
#define AFXAPI_DATA

class CObject;

// A class is identified by the address of its record, and m_pBaseClass links the records towards
// the root.
struct HU_EXPORT CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass* m_pBaseClass;
  bool IsDerivedFrom(const CRuntimeClass* base) const;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)
// Leaves the access level public for whatever follows it in the class. Each use needs one
// IMPLEMENT_DYNAMIC in a source file to define the record and GetRuntimeClass.
#define DECLARE_DYNAMIC(class_name)                   \
 public:                                              \
  static const CRuntimeClass class##class_name;       \
  static const CRuntimeClass* GetThisClass() { return &class##class_name; } \
  const CRuntimeClass* GetRuntimeClass() const override;
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                     \
  const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                       RUNTIME_CLASS(base_class_name)};                   \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }
// Gives nullptr for a null object or one of another class. The object expression is evaluated more
// than once, so pass a plain variable, not a call with effects.
#define DYNAMIC_DOWNCAST(class_name, object) \
  ((object) && (object)->IsKindOf(RUNTIME_CLASS(class_name)) ? static_cast<class_name*>(object) : nullptr)

// The root of the hierarchy writes its class members out by hand: DECLARE_DYNAMIC marks
// GetRuntimeClass as override, which needs a base that already has it.
class HU_EXPORT CObject {
 public:
  static const CRuntimeClass classCObject;
  static const CRuntimeClass* GetThisClass() { return &classCObject; }
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  BOOL IsKindOf(const CRuntimeClass* cls) const;

 protected:
  CObject() = default;
};

// ---- CString ----

class HU_EXPORT CString {
 public:
  CString() = default;
  CString(LPCWSTR text) : s_(text ? text : u"") {}
  // Copies exactly length characters without looking for a terminator, so length must be neither
  // negative nor larger than the text. A null text ignores it.
  CString(LPCWSTR text, int length) : s_(text ? std::u16string(text, static_cast<size_t>(length)) : u"") {}
  // A repeat count of zero or less gives an empty string.
  CString(WCHAR ch, int repeat = 1) : s_(static_cast<size_t>(repeat > 0 ? repeat : 0), ch) {}
  explicit CString(const std::u16string& s) : s_(s) {}

  // The pointer belongs to the string and is good only until the string is changed or destroyed.
  operator LPCWSTR() const { return s_.c_str(); }
  LPCWSTR GetString() const { return s_.c_str(); }
  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // Any index outside the text, including GetLength() itself, reads as 0 instead of failing.
  WCHAR GetAt(int i) const { return i >= 0 && i < GetLength() ? s_[static_cast<size_t>(i)] : 0; }
  WCHAR operator[](int i) const { return GetAt(i); }
  // An index outside the text is ignored; the string never grows here.
  void SetAt(int i, WCHAR ch) {
    if (i >= 0 && i < GetLength()) s_[static_cast<size_t>(i)] = ch;
  }
  const std::u16string& str() const { return s_; }

  CString& operator=(LPCWSTR text) {
    s_ = text ? text : u"";
    return *this;
  }
  CString& operator=(WCHAR ch) {
    s_.assign(1, ch);
    return *this;
  }
  CString& operator+=(const CString& o) {
    s_ += o.s_;
    return *this;
  }
  CString& operator+=(LPCWSTR text) {
    if (text) s_ += text;
    return *this;
  }
  CString& operator+=(WCHAR ch) {
    s_ += ch;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, LPCWSTR b) { return CString(a.s_ + (b ? b : u"")); }
  friend CString operator+(LPCWSTR a, const CString& b) { return CString((a ? a : u"") + b.s_); }
  friend CString operator+(const CString& a, WCHAR b) { return CString(a.s_ + b); }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  // A null pointer compares equal to an empty string.
  friend bool operator==(const CString& a, LPCWSTR b) { return a.s_ == (b ? b : u""); }
  friend bool operator!=(const CString& a, const CString& b) { return a.s_ != b.s_; }
  friend bool operator!=(const CString& a, LPCWSTR b) { return !(a == b); }
  // Orders by UTF-16 code unit, with no regard to locale or case: "Z" comes before "a".
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }
  int Compare(LPCWSTR text) const { return s_.compare(text ? text : u""); }

  // Formatted as the platform's swprintf does (%s is wide text).
  void Format(LPCWSTR format, ...);
  void FormatV(LPCWSTR format, va_list args);
  void AppendFormat(LPCWSTR format, ...);

  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first, int count = -1) const;
  int Find(WCHAR ch, int start = 0) const;
  int Find(LPCWSTR sub, int start = 0) const;
  int Insert(int index, WCHAR ch);
  int Delete(int index, int count = 1);
  void TrimLeft();
  void TrimRight();
  // Letters a-z and A-Z only: the texts compared this way are ASCII names.
  CString& MakeUpper();
  CString& MakeLower();

  // Writable room of at least `min_length` characters plus a terminator;
  // ReleaseBuffer cuts at the terminator (or at `new_length`).
  LPWSTR GetBuffer(int min_length = 0);
  void ReleaseBuffer(int new_length = -1);

 private:
  std::u16string s_;
};

// ---- Points, sizes and rectangles ----

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int x, int y) : SIZE{x, y} {}
  CSize(SIZE s) : SIZE(s) {}
  bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(POINT p) : POINT(p) {}
  // Unpacks a mouse message's position. The casts to short keep the sign, for a point left of or
  // above the window: a low word of 0xFFFB becomes -5, not 65531.
  explicit CPoint(LPARAM lp) : POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))} {}
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const { return !(*this == o); }
};

// Right and bottom lie just outside the rectangle. Nothing puts the edges in order, so Width and
// Height can be negative.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  CRect(const RECT* r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division drops the fraction: edges 0 and 5 give 2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  // For CRect(0, 0, 10, 10), the point (9, 9) is inside and (10, 10) is not.
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void SetRectEmpty() { *this = CRect(); }
  void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  // Moves every side outwards, so the width grows by twice dx: edges 10 and 20 with dx 3 become 7
  // and 23, width 16.
  void InflateRect(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
  }
  // Deflating by more than half the size crosses the edges: 0 and 4 with dx 3 become 3 and 1,
  // which IsRectEmpty reports as empty.
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  bool operator==(const RECT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const RECT& o) const { return !(*this == o); }
};

// An opaque list position: the node type is only declared here, so code using this header alone
// can hold and compare it but not look inside.
typedef struct HuListNode* POSITION;
