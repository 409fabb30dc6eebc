// CSamiText: the subtitles of a movie, read from the ".smi" file beside it,
// and the text to show at a play position.
//
// Load and Reset run on the player's window thread; Lookup and PickText on
// the subtitle tick's thread. The player serialises them (its own lock) and
// stops the tick before a reset.
#pragma once

#include <windows.h>

#define SAMI_TEXT_CHARS 260
// More entries than any film has: a file claiming more is refused.
#define SAMI_MAX_ENTRIES 32768
// A pick after a gap longer than this shows a blank entry, not the next text.
#define SAMI_LONG_GAP_MS 3000

typedef struct {
  INT32 nStart;                   // ms
  WCHAR szText[SAMI_TEXT_CHARS];  // zero-terminated
} SAMI_ENTRY;
static_assert(sizeof(SAMI_ENTRY) == 524, "SAMI_ENTRY is 524 bytes");

class CSamiText {
 public:
  CSamiText();
  virtual ~CSamiText();

  // 1 when the file was read; 0 when it is missing, cannot be opened or
  // holds more entries than SAMI_MAX_ENTRIES (then no entries are kept).
  BOOL Load(LPCWSTR pszPath, HWND hOwner);
  // 1 when the current entry is to be shown now (window: the player's 200 ms).
  BOOL Lookup(LONGLONG llPosMs, LONG lWindowMs);
  // The current entry's text after a Lookup answered 1; NULL without entries.
  LPCWSTR PickText();
  void Reset();

  int GetCount() const { return m_nCount; }
  int GetCurrentIndex() const { return m_nCurrent; }
  const SAMI_ENTRY* GetEntry(int i) const { return i >= 0 && i < m_nCount ? &m_pEntries[i] : NULL; }

  DWORD m_bPairsMode;  // set by PickText, cleared by the player with the rear text

 private:
  void ParseLine(const WCHAR* s, int& e, BOOL& bStarted);
  void AppendChar(int e, WCHAR c);

  SAMI_ENTRY* m_pEntries;
  int m_nCurrent;
  int m_nCount;
  DWORD m_bFirst;
  HWND m_hOwner;
  int m_nPrevious;
  LONGLONG m_llGap;
  DWORD m_bLongGap;
};
