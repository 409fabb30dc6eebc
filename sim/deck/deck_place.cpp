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

}  // namespace

bool ParseTrayPlace(const std::string& text, TrayPlace* place) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (const char* q = p; q < end; q++)
    if (*q == '\n') {
      end = q;
      break;
    }
  if (end > p && end[-1] == '\r') end--;
  int folder = 0, item = 0;
  // The disc's own size bounds both later.
  if (!Number(&p, end, &folder) || !Number(&p, end, &item) || item < 1) return false;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  if (p != end) return false;
  place->folder = folder;
  place->item = item;
  return true;
}

}  // namespace hu::sim
