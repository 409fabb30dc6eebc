/*
 * Stores the deck's item names under one lock and sorts file type codes into icon classes.
 */
#include "NameList.h"

#include "LoaderDef.h"

void CNameList::Put(int item, const DISC_ENTRY& entry) {
  if (item < 1) return;
  std::lock_guard<std::mutex> g(m_Lock);
  // Putting item 5 into an empty list makes five entries. Get then returns TRUE for item 3 as
  // well, and only IsValid tells that it is a filler.
  if (m_Entries.size() < static_cast<size_t>(item)) m_Entries.resize(item);
  m_Entries[item - 1] = entry;
}

BOOL CNameList::Get(int item, DISC_ENTRY* entry) const {
  std::lock_guard<std::mutex> g(m_Lock);
  if (item < 1 || static_cast<size_t>(item) > m_Entries.size()) {
    *entry = DISC_ENTRY();
    return FALSE;
  }
  *entry = m_Entries[item - 1];
  return TRUE;
}

BOOL CNameList::IsValid(int item) const {
  std::lock_guard<std::mutex> g(m_Lock);
  return item >= 1 && static_cast<size_t>(item) <= m_Entries.size() && m_Entries[item - 1].valid;
}

int CNameList::Count() const {
  std::lock_guard<std::mutex> g(m_Lock);
  return static_cast<int>(m_Entries.size());
}

void CNameList::Free() {
  std::lock_guard<std::mutex> g(m_Lock);
  m_Entries.clear();
  // Raised on a free of an empty list too, so any Free shows to a thread comparing generations.
  m_Generation++;
}

int IconClass(DWORD type, int deckVersion) {
  switch (type) {
    case FILE_TYPE_FOLDER: return 0;
    case 8: case 9: case 10: case 11: case 18: return 1;
    case FILE_TYPE_VIDEO:
    case FILE_TYPE_VIDEO_600: return deckVersion >= 300 ? 1 : 2;
    case 5: return 3;
  }
  return 2;
}
