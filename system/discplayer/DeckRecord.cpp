/*
 * Extracts folder, item and tag data from a deck record. The parsers read numbers at fixed offsets
 * from the D5 slot and cut text with D5Bytes, which keeps each length within the frame and the
 * record. The deck version decides the numbering of the root folder and how names are decoded.
 */
#include "DeckRecord.h"

#include "DiscText.h"

namespace {

const BYTE* D5(const DECK_STATE& st) { return reinterpret_cast<const BYTE*>(&st) + DECK_SLOT_D5; }
// High byte first: bytes 1 and 44 give 300.
int Word(const BYTE* d, int n) { return d[n] * 256 + d[n + 1]; }

std::u16string Name(const DECK_STATE& st, const NAME_FORM& form, int start, int wanted, BOOL extension) {
  const BYTE* bytes = D5(st) + start;
  const int len = D5Bytes(st, start, wanted);
  if (form.deckVersion >= 300 && form.codePage) return DecodeCodePageName(bytes, len, form.codePageId);
  return DecodeWideName(bytes, len, form.deckVersion >= 300 && extension);
}

}  // namespace

// Returns how many of the wanted bytes may be read from `start`, or 0 if none. With a length byte
// of 61 there are 60 data bytes: 30 wanted at 37 give 23, and at 67 give 0.
int D5Bytes(const DECK_STATE& st, int start, int wanted) {
  int n = wanted;
  // The record's length byte is the frame's data count + 1.
  const int data = st.length - 1;
  if (n > data - start) n = data - start;
  const int inRecord = static_cast<int>(sizeof(DECK_STATE)) - DECK_SLOT_D5 - start;
  if (n > inRecord) n = inRecord;
  if (n > DISC_NAME_MAX) n = DISC_NAME_MAX;
  return n < 0 ? 0 : n;
}

void ParseFolder(const DECK_STATE& st, const NAME_FORM& form, int* folder, int* count, std::u16string* name) {
  const BYTE* d = D5(st);
  *folder = Word(d, 1);
  *count = Word(d, 3);
  if (form.deckVersion < 300 && *folder == 0) *folder = 1;
  if ((form.deckVersion < 300 && *folder == 1) || (form.deckVersion >= 300 && *folder == 0)) {
    *name = u"ROOT";
    return;
  }
  // A newer deck's name runs from byte 17 to the end of the frame's data
  // (length - 18 bytes): it carries no count of its own, and nothing follows
  // the name but the checksum.
  std::u16string text = Name(st, form, 17, form.deckVersion < 300 ? d[16] : st.length - 18, FALSE);
  // Keeps the last part of a path: "MUSIC\ROCK" becomes "ROCK".
  size_t cut = text.rfind(u'\\');
  *name = cut == std::u16string::npos ? text : text.substr(cut + 1);
}

BOOL ParseItemName(const DECK_STATE& st, const NAME_FORM& form, int itemCount, int* item, DISC_ENTRY* entry) {
  if (st.length < 12) return FALSE;
  const BYTE* d = D5(st);
  *item = Word(d, 1);
  // On this failure *item is already written, but the entry is untouched.
  if (*item < 1 || (form.deckVersion < 300 && *item > itemCount)) return FALSE;
  entry->type = d[3];
  entry->second = static_cast<DWORD>(Word(d, 8));
  entry->valid = TRUE;
  entry->name = Name(st, form, 11, st.length - 12, entry->type != FILE_TYPE_FOLDER);
  return TRUE;
}

BOOL ParseTags(const DECK_STATE& st, UINT codePageId, std::u16string* title, std::u16string* artist,
               std::u16string* album, std::u16string* genre) {
  const BYTE* d = D5(st);
  // The four strings keep their old contents here.
  if (d[3] == 255) return FALSE;
  *title = DecodeCodePageName(d + 7, D5Bytes(st, 7, 30), codePageId);
  *artist = DecodeCodePageName(d + 37, D5Bytes(st, 37, 30), codePageId);
  *album = DecodeCodePageName(d + 67, D5Bytes(st, 67, 30), codePageId);
  *genre = D5Bytes(st, 131, 1) == 1 ? GenreName(d[131]) : TEXT("");
  return TRUE;
}
