#include "sim/deck/deck_place.h"

#include <ctype.h>
#include <limits.h>

namespace hu::sim {
namespace {

// One decimal number at `*p` that fits an int, skipping blanks before it.
bool Number(const char** p, const char* end, int* value) {
  while (*p < end && (**p == ' ' || **p == '\t')) ++*p;
  long long v = 0;
  const char* start = *p;
  for (; *p < end && isdigit(static_cast<unsigned char>(**p)); ++*p) {
    v = v * 10 + (**p - '0');
    if (v > INT_MAX) return false;
  }
  if (*p == start) return false;
  *value = static_cast<int>(v);
  return true;
}

// The end of the first line of [p, end), without its line end.
const char* FirstLineEnd(const char* p, const char* end) {
  for (const char* q = p; q < end; q++)
    if (*q == '\n') {
      end = q;
      break;
    }
  if (end > p && end[-1] == '\r') end--;
  return end;
}

bool OnlyBlanksLeft(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  return p == end;
}

}  // namespace

bool ParseTitlePlace(const std::string& text, TitlePlace* place) {
  static const char kWord[] = "title";
  const char* p = text.data();
  const char* end = FirstLineEnd(p, p + text.size());
  if (static_cast<size_t>(end - p) < sizeof(kWord) - 1 || text.compare(0, sizeof(kWord) - 1, kWord) != 0) return false;
  p += sizeof(kWord) - 1;
  if (p == end || (*p != ' ' && *p != '\t')) return false;
  int title = 0, chapter = 0, seconds = 0;
  // The disc's own titles, chapters and lengths bound them later.
  if (!Number(&p, end, &title) || !Number(&p, end, &chapter) || !Number(&p, end, &seconds)) return false;
  if (title < 1 || chapter < 1 || !OnlyBlanksLeft(p, end)) return false;
  place->title = title;
  place->chapter = chapter;
  place->seconds = seconds;
  return true;
}

std::string TitlePlaceText(const TitlePlace& place) {
  return "title " + std::to_string(place.title) + " " + std::to_string(place.chapter) + " " +
         std::to_string(place.seconds) + "\n";
}

bool ParseTrayPlace(const std::string& text, TrayPlace* place) {
  const char* p = text.data();
  const char* end = FirstLineEnd(p, p + text.size());
  int folder = 0, item = 0;
  // The disc's own size bounds both later.
  if (!Number(&p, end, &folder) || !Number(&p, end, &item) || item < 1) return false;
  if (!OnlyBlanksLeft(p, end)) return false;
  place->folder = folder;
  place->item = item;
  return true;
}

}  // namespace hu::sim
