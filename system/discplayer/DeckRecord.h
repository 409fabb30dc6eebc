// The file information the deck sends (0xD5) read out of a DECK_STATE
// record: folders, item names and tags. Every text is kept within the
// frame's bytes and the record.
#pragma once

#include <string>

#include "LoaderDef.h"
#include "NameList.h"

// How names come: 16-bit (high byte first) unless the deck is of version
// 300 or above and the disc's names are in the region's code page.
struct NAME_FORM {
  int deckVersion;
  BOOL codePage;
  UINT codePageId;
};

// The bytes of the 0xD5 data from `start` up to `wanted`, never past the
// frame, the record or DISC_NAME_MAX, never below 0.
int D5Bytes(const DECK_STATE& st, int start, int wanted);

// Sub-kind 1: folder number, item count and the folder's name (the part
// after the last "\"; "ROOT" for the top folder).
void ParseFolder(const DECK_STATE& st, const NAME_FORM& form, int* folder, int* count, std::u16string* name);

// Sub-kind 2: the item named and its entry; FALSE when the frame is too
// short or names no item.
BOOL ParseItemName(const DECK_STATE& st, const NAME_FORM& form, int itemCount, int* item, DISC_ENTRY* entry);

// Sub-kind 3: the current file's tags; FALSE when the deck has none.
BOOL ParseTags(const DECK_STATE& st, UINT codePageId, std::u16string* title, std::u16string* artist,
               std::u16string* album, std::u16string* genre);
