// DrawText: prefixes, line breaks, word breaking, end ellipsis, alignment,
// and DT_CALCRECT measuring exactly the lines a draw would produce.
//
// The platform's rules kept here:
// - Unless DT_NOPREFIX, "&&" shows one "&" and "&x" shows x underlined.
// - DT_SINGLELINE ignores line ends; otherwise CR, LF and CR LF end lines.
// - DT_WORDBREAK breaks at spaces when a line outgrows the rectangle; a
//   word wider than the rectangle stands alone on its line, unbroken. The
//   spaces at a break are dropped.
// - DT_VCENTER and DT_BOTTOM act on single-line text only.
// - DT_END_ELLIPSIS shortens a line that does not fit to the characters
//   that fit before "..."; DT_CALCRECT then keeps the rectangle's width.
// - The result is the text's height, or with DT_VCENTER/DT_BOTTOM the
//   offset from the rectangle's top to the text's bottom (DT_CALCRECT: the
//   height, the measured rectangle being the text's own).
#include <string>
#include <vector>

#include "gdi/recording.h"
#include "gdi/text.h"

using namespace hu::gdi;

namespace {

struct Line {
  std::u16string text;
  int underline = -1;  // index of the mnemonic character
  int width = 0;
};

// Strips the prefix marks; returns the underlined index or -1.
int StripPrefix(std::u16string& s) {
  std::u16string out;
  int underline = -1;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != u'&') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 1 >= s.size()) break;  // a lone trailing '&' shows nothing
    if (s[i + 1] == u'&') {
      out.push_back(u'&');
      i++;
      continue;
    }
    underline = static_cast<int>(out.size());
  }
  s = out;
  return underline;
}

std::vector<std::u16string> SplitLines(const std::u16string& s) {
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == u'\r' || s[i] == u'\n') {
      if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') i++;
      lines.emplace_back();
    } else {
      lines.back().push_back(s[i]);
    }
  }
  return lines;
}

// Greedy breaking at spaces within `width`; the first word of a line
// always stays on it.
std::vector<Line> Wrap(Font& f, const Line& in, int width) {
  const std::u16string& s = in.text;
  size_t n = s.size();
  std::vector<Line> out;
  size_t start = 0;
  do {
    size_t line_end = start, cur = start;
    while (cur < n) {
      size_t we = cur;
      while (we < n && s[we] == u' ') we++;
      while (we < n && s[we] != u' ') we++;
      if (line_end > start && f.Measure(s.data() + start, static_cast<int>(we - start)) > width) break;
      line_end = cur = we;
    }
    Line l;
    l.text = s.substr(start, line_end - start);
    if (in.underline >= static_cast<int>(start) && in.underline < static_cast<int>(line_end))
      l.underline = in.underline - static_cast<int>(start);
    out.push_back(l);
    start = line_end;
    while (start < n && s[start] == u' ') start++;
  } while (start < n);
  return out;
}

bool Ellipsise(Font& f, Line& l, int width) {
  if (f.Measure(l.text.data(), static_cast<int>(l.text.size())) <= width) return false;
  const std::u16string dots = u"...";
  int dots_w = f.Measure(dots.data(), 3);
  std::vector<int> adv;
  f.Measure(l.text.data(), static_cast<int>(l.text.size()), &adv);
  int used = 0;
  size_t keep = 0;
  while (keep < l.text.size() && used + adv[keep] + dots_w <= width) used += adv[keep++];
  l.text = l.text.substr(0, keep) + dots;
  if (l.underline >= static_cast<int>(keep)) l.underline = -1;
  return true;
}

}  // namespace

int DrawText(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  if (!dc || !lprc || (!lpchText && cchText)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text = cchText < 0 ? std::u16string(lpchText) : std::u16string(lpchText, static_cast<size_t>(cchText));
  Font& f = DcFont(*dc);
  int width = lprc->right - lprc->left;
  bool single = format & DT_SINGLELINE;

  std::vector<Line> lines;
  for (std::u16string& raw : single ? std::vector<std::u16string>{text} : SplitLines(text)) {
    Line l;
    l.text = raw;
    if (single) {
      // Line ends show nothing on a single line.
      std::u16string t;
      for (char16_t c : l.text)
        if (c != u'\r' && c != u'\n') t.push_back(c);
      l.text = t;
    }
    if (!(format & DT_NOPREFIX)) l.underline = StripPrefix(l.text);
    if ((format & DT_WORDBREAK) && !single) {
      for (Line& w : Wrap(f, l, width)) lines.push_back(w);
    } else {
      lines.push_back(l);
    }
  }
  if (text.empty()) lines.clear();
  int max_width = 0;
  bool shortened = false;
  for (Line& l : lines) {
    if ((format & DT_END_ELLIPSIS) && Ellipsise(f, l, width)) shortened = true;
    l.width = f.Measure(l.text.data(), static_cast<int>(l.text.size()));
    max_width = std::max(max_width, l.width);
  }
  int lh = f.height();
  int total = static_cast<int>(lines.size()) * lh;
  int top = lprc->top;
  if (single && (format & DT_VCENTER)) top = lprc->top + (lprc->bottom - lprc->top - lh) / 2;
  else if (single && (format & DT_BOTTOM)) top = lprc->bottom - lh;
  int result = (single && (format & (DT_VCENTER | DT_BOTTOM))) ? top - lprc->top + total : total;
  if (lines.empty()) result = 0;

  if (format & DT_CALCRECT) {
    // A shortened text keeps the width it was shortened to, so that drawing
    // into the measured rectangle shortens it the same way.
    if (!shortened) lprc->right = lprc->left + max_width;
    lprc->bottom = lprc->top + total;
    return total;  // the measured rectangle is the text's: no offset
  }
  if (Recording()) {
    hu::test::GdiCall c;
    c.op = "DrawText";
    c.rect = *lprc;
    c.text = text;
    c.format = format;
    Record(*dc, c);
  }
  Region clip = dc->Clip();
  if (!(format & DT_NOCLIP)) clip = clip.Intersect(dc->ToDevice(*lprc));
  int y = top;
  for (const Line& l : lines) {
    int x = (format & DT_CENTER) ? lprc->left + (width - l.width) / 2
            : (format & DT_RIGHT) ? lprc->right - l.width
                                  : lprc->left;
    DrawTextLine(*dc, f, x, y, l.text.data(), static_cast<int>(l.text.size()), clip, nullptr,
                 (format & DT_NOPREFIX) ? -1 : l.underline);
    y += lh;
  }
  return result;
}
