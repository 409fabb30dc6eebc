// Arabize: right-to-left text for a display driver that draws one glyph per
// character from left to right. Arabic letters take their joined forms; each
// right-to-left run (Arabic and Hebrew letters, and ASCII characters that
// touch a Hebrew letter) is mirrored in place, with its numbers kept left to
// right. A Hebrew phrase mirrors as a whole (its spaces touch its letters);
// the words of an Arabic text are runs of their own and keep their order.
#include <stdlib.h>

#include "sysapi.h"

namespace {

struct ARABIC_FORMS {
  WCHAR wLetter;
  WCHAR wFinal;
  WCHAR wInitial;
  WCHAR wMedial;
  WCHAR wIsolated;
};

// Letters that join only to the preceding letter repeat the isolated form as
// initial and the final form as medial.
constexpr ARABIC_FORMS kArabicForms[] = {
    {0x0630, 0xFEAC, 0xFEAB, 0xFEAC, 0xFEAB}, {0x062F, 0xFEAA, 0xFEA9, 0xFEAA, 0xFEA9},
    {0x062C, 0xFE9E, 0xFE9F, 0xFEA0, 0xFE9D}, {0x062D, 0xFEA2, 0xFEA3, 0xFEA4, 0xFEA1},
    {0x062E, 0xFEA6, 0xFEA7, 0xFEA8, 0xFEA5}, {0x0647, 0xFEEA, 0xFEEB, 0xFEEC, 0xFEE9},
    {0x0639, 0xFECA, 0xFECB, 0xFECC, 0xFEC9}, {0x063A, 0xFECE, 0xFECF, 0xFED0, 0xFECD},
    {0x0641, 0xFED2, 0xFED3, 0xFED4, 0xFED1}, {0x0642, 0xFED6, 0xFED7, 0xFED8, 0xFED5},
    {0x062B, 0xFE9A, 0xFE9B, 0xFE9C, 0xFE99}, {0x0635, 0xFEBA, 0xFEBB, 0xFEBC, 0xFEB9},
    {0x0636, 0xFEBE, 0xFEBF, 0xFEC0, 0xFEBD}, {0x0637, 0xFEC2, 0xFEC3, 0xFEC4, 0xFEC1},
    {0x0643, 0xFEDA, 0xFEDB, 0xFEDC, 0xFED9}, {0x0645, 0xFEE2, 0xFEE3, 0xFEE4, 0xFEE1},
    {0x0646, 0xFEE6, 0xFEE7, 0xFEE8, 0xFEE5}, {0x062A, 0xFE96, 0xFE97, 0xFE98, 0xFE95},
    {0x0627, 0xFE8E, 0xFE8D, 0xFE8E, 0xFE8D}, {0x0644, 0xFEDE, 0xFEDF, 0xFEE0, 0xFEDD},
    {0x0628, 0xFE90, 0xFE91, 0xFE92, 0xFE8F}, {0x064A, 0xFEF2, 0xFEF3, 0xFEF4, 0xFEF1},
    {0x0633, 0xFEB2, 0xFEB3, 0xFEB4, 0xFEB1}, {0x0634, 0xFEB6, 0xFEB7, 0xFEB8, 0xFEB5},
    {0x0638, 0xFEC6, 0xFEC7, 0xFEC8, 0xFEC5}, {0x0632, 0xFEB0, 0xFEAF, 0xFEB0, 0xFEAF},
    {0x0648, 0xFEEE, 0xFEED, 0xFEEE, 0xFEED}, {0x0629, 0xFE94, 0xFE93, 0xFE94, 0xFE93},
    {0x0649, 0xFEF0, 0xFEEF, 0xFEF0, 0xFEEF}, {0x0631, 0xFEAE, 0xFEAD, 0xFEAE, 0xFEAD},
    {0x0624, 0xFE86, 0xFE85, 0xFE86, 0xFE85}, {0x0621, 0xFE80, 0xFE80, 0xFE80, 0xFE80},
    {0x0626, 0xFE8A, 0xFE8B, 0xFE8C, 0xFE89}, {0x0623, 0xFE84, 0xFE83, 0xFE84, 0xFE83},
    {0x0622, 0xFE82, 0xFE81, 0xFE82, 0xFE81}, {0x0625, 0xFE88, 0xFE87, 0xFE88, 0xFE87},
};
static_assert(sizeof(kArabicForms) / sizeof(kArabicForms[0]) == 36, "36 shaped letters");

// Letters that join to the following letter.
constexpr WCHAR kDualJoining[] = {0x062C, 0x062D, 0x062E, 0x0647, 0x0639, 0x063A, 0x0641, 0x0642,
                                  0x062B, 0x0635, 0x0636, 0x0637, 0x0643, 0x0645, 0x0646, 0x062A,
                                  0x0644, 0x0628, 0x064A, 0x0633, 0x0634, 0x0638};
// Letters that join only to the preceding letter.
constexpr WCHAR kRightJoining[] = {0x0627, 0x0623, 0x0625, 0x0622, 0x062F, 0x0630,
                                   0x0631, 0x0632, 0x0648, 0x0624, 0x0629, 0x0649};

template <size_t N>
bool InList(WCHAR c, const WCHAR (&list)[N]) {
  for (WCHAR x : list)
    if (x == c) return true;
  return false;
}

bool IsArabic(WCHAR c) { return c >= 0x0621 && c <= 0x064A; }
bool IsHebrew(WCHAR c) { return c >= 0x05C0 && c <= 0x05F4; }
bool IsPrintableAscii(WCHAR c) { return c >= 0x20 && c <= 0x7E; }
bool IsDigit(WCHAR c) { return c >= '0' && c <= '9'; }

const ARABIC_FORMS* FormsOf(WCHAR c) {
  for (const ARABIC_FORMS& f : kArabicForms)
    if (f.wLetter == c) return &f;
  return NULL;
}

void Reverse(WCHAR* p, size_t n) {
  for (size_t i = 0; i < n / 2; i++) {
    WCHAR t = p[i];
    p[i] = p[n - 1 - i];
    p[n - 1 - i] = t;
  }
}

// Writes shaped[s, s + n) mirrored into out[s, s + n), numbers turned back.
// Each run is mirrored on its own, so that a number only partly inside a
// run (a letter followed by "12", of which only the "1" touches it) neither
// loses nor repeats a digit.
void MirrorRun(const WCHAR* shaped, size_t s, size_t n, WCHAR* out) {
  for (size_t m = 0; m < n; m++) out[s + m] = shaped[s + n - 1 - m];
  size_t i = s;
  while (i < s + n) {
    if (!IsDigit(out[i])) {
      i++;
      continue;
    }
    size_t j = i;
    while (j < s + n && IsDigit(out[j])) j++;
    Reverse(out + i, j - i);
    i = j;
  }
}

// Shapes and mirrors `text` (len characters) into `out`, which holds a copy.
void ShapeRightToLeft(LPCWSTR text, size_t len, WCHAR* shaped, WCHAR* out) {
  bool open = false;
  size_t start = 0;
  for (size_t i = 0; i <= len; i++) {
    bool inRun = false;
    if (i < len) {
      WCHAR c = text[i];
      WCHAR prev = i > 0 ? text[i - 1] : 0;
      WCHAR next = i + 1 < len ? text[i + 1] : 0;
      if (IsHebrew(c) || (IsPrintableAscii(c) && (IsHebrew(prev) || IsHebrew(next)))) {
        inRun = true;
      } else if (IsArabic(c)) {
        inRun = true;
        if (const ARABIC_FORMS* f = FormsOf(c)) {
          bool back = i > 0 && InList(prev, kDualJoining);
          bool forward = i + 1 < len && (InList(next, kDualJoining) || InList(next, kRightJoining));
          shaped[i] = back ? (forward ? f->wMedial : f->wFinal) : (forward ? f->wInitial : f->wIsolated);
        }
      }
    }
    if (inRun && !open) {
      open = true;
      start = i;
    } else if (!inRun && open) {
      open = false;
      MirrorRun(shaped, start, i - start, out);
    }
  }
}

}  // namespace

LPWSTR Arabize(LPCWSTR pszText) {
  if (!pszText) return NULL;
  size_t len = wcslen(pszText);
  LPWSTR result = static_cast<LPWSTR>(malloc((len + 1) * sizeof(WCHAR)));
  if (!result) return NULL;
  memcpy(result, pszText, (len + 1) * sizeof(WCHAR));
  DWORD region = GetLCIDNumber();
  if (region != 7 && region != 8) return result;
  LPWSTR shaped = _wcsdup(pszText);
  if (!shaped) {
    free(result);
    return NULL;
  }
  ShapeRightToLeft(pszText, len, shaped, result);
  free(shaped);
  return result;
}
