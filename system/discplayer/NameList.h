// The disc's items as the deck has named them, item n at index n - 1. The
// window thread writes it from the deck's answers; the name thread looks
// entries up. One lock guards it, held only for one look-up or change.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct DISC_ENTRY {
  std::u16string name;
  DWORD type = 0;    // file type code; FILE_TYPE_FOLDER for a folder
  DWORD second = 0;  // 0xD5 bytes 8-9
  BOOL valid = FALSE;  // FALSE for a gap filler
};

class CNameList {
 public:
  // Item `item` (from 1) takes `entry`; gap fillers pad a shorter list.
  void Put(int item, const DISC_ENTRY& entry);
  // A copy of item `item`; FALSE (and a blank entry) when the list has none.
  BOOL Get(int item, DISC_ENTRY* entry) const;
  BOOL IsValid(int item) const;
  int Count() const;
  void Free();
  // Counts the frees: a list freed since a look at it holds another disc's
  // or folder's items, whatever the cursor and the folder number say.
  unsigned Generation() const { return m_Generation.load(); }

 private:
  mutable std::mutex m_Lock;
  std::vector<DISC_ENTRY> m_Entries;
  std::atomic<unsigned> m_Generation{0};
};

// Icon class of a file type code: 0 folder, 1 video, 2 other, 3 picture.
int IconClass(DWORD type, int deckVersion);
