// A .smi file from a card, whatever its bytes: loaded in both code pages the
// regions use most, then looked up and picked along a play and a seek back.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "SamiText.h"
#include "fuzz/fuzz_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::fuzz::PutFile("MUL_SD/film.smi", data, size);
  CSamiText sami;
  if (!sami.Load(TEXT("\\MUL_SD\\film.smi"), NULL)) return 0;
  if (sami.GetCount() > SAMI_MAX_ENTRIES) abort();
  for (LONGLONG p = -1000; p < 20000; p += 100) {
    if (sami.Lookup(p, 200)) {
      LPCWSTR text = sami.PickText();
      if (!text || wcsnlen(text, SAMI_TEXT_CHARS) >= SAMI_TEXT_CHARS) abort();
    }
    if (sami.GetCurrentIndex() < 0 || (sami.GetCount() && sami.GetCurrentIndex() >= sami.GetCount())) abort();
  }
  sami.Lookup(500, 200);
  sami.Lookup(0x7FFFFFFFFFFFLL, 200);
  sami.PickText();
  return 0;
}
