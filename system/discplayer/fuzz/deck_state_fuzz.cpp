// The deck's file information (0xD5) on any record: folders, names and tags
// are read within the record, and texts stay within their bounds.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "DeckRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  DECK_STATE st = {};
  memcpy(&st, data + 2, size - 2 < sizeof(st) ? size - 2 : sizeof(st));
  const NAME_FORM form = {data[0] & 1 ? 299 : 300, (data[0] & 2) != 0, data[0] & 4 ? 949u : 1252u};
  int folder, count, item;
  std::u16string name, title, artist, album, genre;
  ParseFolder(st, form, &folder, &count, &name);
  if (name.size() > DISC_NAME_MAX) abort();
  DISC_ENTRY entry;
  if (ParseItemName(st, form, data[1], &item, &entry) && (item < 1 || entry.name.size() > DISC_NAME_MAX)) abort();
  if (ParseTags(st, form.codePageId, &title, &artist, &album, &genre) && (title.size() > 30 || artist.size() > 30))
    abort();
  return 0;
}
