#include "SamiText.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "buyercode.h"
#include "sysapi.h"

namespace {

// fgets' buffer: lines of at most 259 bytes, the line feed included.
const int kLineBytes = SAMI_TEXT_CHARS;

BOOL StartsWithNoCase(const WCHAR* s, const WCHAR* prefix) {
  return _wcsnicmp(s, prefix, wcslen(prefix)) == 0;
}

const WCHAR* FindNoCase(const WCHAR* s, const WCHAR* sub) {
  for (; *s; s++)
    if (StartsWithNoCase(s, sub)) return s;
  return NULL;
}

// Index after the next '>' from i, or i + 1 when the line has none.
int AfterTagEnd(const WCHAR* s, int i) {
  const WCHAR* gt = wcschr(s + i, TEXT('>'));
  return gt ? static_cast<int>(gt - s) + 1 : i + 1;
}

// The signed decimal at s, up to the first non-digit, held to 32 bits.
INT32 ParseStart(const WCHAR* s) {
  BOOL bNegative = FALSE;
  if (*s == TEXT('-') || *s == TEXT('+')) bNegative = *s++ == TEXT('-');
  LONGLONG v = 0;
  for (; *s >= TEXT('0') && *s <= TEXT('9'); s++) {
    v = v * 10 + (*s - TEXT('0'));
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (bNegative) return static_cast<INT32>(-v);
  return v > INT_MAX ? INT_MAX : static_cast<INT32>(v);
}

DWORD SubtitleCodePage() {
  DWORD region = GetLCIDNumber();
  return region < LCID_COUNT ? LCID_CODEPAGES[region] : CP_ACP;
}

// The line as wide text in `wide` (260 characters, zero-filled first).
void ConvertLine(DWORD codePage, const char* line, WCHAR* wide) {
  memset(wide, 0, SAMI_TEXT_CHARS * sizeof(WCHAR));
  int len = static_cast<int>(strlen(line));
  if (len > 0) MultiByteToWideChar(codePage, 0, line, len, wide, len);
}

int CountSync(const WCHAR* s) {
  int n = 0;
  for (const WCHAR* p = FindNoCase(s, TEXT("<SYNC")); p; p = FindNoCase(p + 5, TEXT("<SYNC"))) n++;
  return n;
}

}  // namespace

CSamiText::CSamiText()
    : m_bPairsMode(0),
      m_pEntries(NULL),
      m_nCurrent(0),
      m_nCount(0),
      m_bFirst(1),
      m_hOwner(NULL),
      m_nPrevious(0),
      m_llGap(0),
      m_bLongGap(0) {}

CSamiText::~CSamiText() { free(m_pEntries); }

void CSamiText::Reset() {
  free(m_pEntries);
  m_pEntries = NULL;
  m_nCurrent = 0;
  m_nCount = 0;
  m_bFirst = 1;
}

void CSamiText::AppendChar(int e, WCHAR c) {
  if (e < 0 || e >= m_nCount) return;
  WCHAR* text = m_pEntries[e].szText;
  size_t len = wcsnlen(text, SAMI_TEXT_CHARS - 1);
  if (len < SAMI_TEXT_CHARS - 1) {
    text[len] = c;
    text[len + 1] = 0;
  }
}

BOOL CSamiText::Load(LPCWSTR pszPath, HWND hOwner) {
  m_hOwner = hOwner;
  if (GetFileAttributes(pszPath) == INVALID_FILE_ATTRIBUTES) return 0;
  FILE* fp = _wfopen(pszPath, TEXT("r"));
  if (!fp) return 0;

  const DWORD codePage = SubtitleCodePage();
  char line[kLineBytes];
  WCHAR wide[SAMI_TEXT_CHARS];
  int nSync = 0;
  while (fgets(line, kLineBytes, fp) && nSync <= SAMI_MAX_ENTRIES) {
    ConvertLine(codePage, line, wide);
    nSync += CountSync(wide);
  }

  Reset();
  if (nSync > SAMI_MAX_ENTRIES) {
    RETAILMSG(1, (TEXT("### SAMI: %s holds over %d entries, not loaded\r\n"), pszPath, SAMI_MAX_ENTRIES));
    fclose(fp);
    return 0;
  }
  if (nSync > 0) {
    m_pEntries = static_cast<SAMI_ENTRY*>(calloc(nSync, sizeof(SAMI_ENTRY)));
    if (!m_pEntries) {
      RETAILMSG(1, (TEXT("### SAMI: no memory for %d entries of %s\r\n"), nSync, pszPath));
      fclose(fp);
      return 0;
    }
  }
  m_nCount = nSync;

  rewind(fp);
  int e = 0;
  BOOL bStarted = FALSE;
  while (fgets(line, kLineBytes, fp)) {
    ConvertLine(codePage, line, wide);
    if (wide[0] == 0) continue;
    ParseLine(wide, e, bStarted);
  }
  fclose(fp);
  return 1;
}

// One line of the second pass. `e` (the entry in work) and `bStarted` (a
// start time was read) carry over from line to line. Text and line breaks
// before the first start time belong to no entry and are dropped; a file
// changed between the passes cannot move `e` past the entries counted.
void CSamiText::ParseLine(const WCHAR* s, int& e, BOOL& bStarted) {
  const int len = static_cast<int>(wcslen(s));
  int i = 0;
  while (i < len) {
    const WCHAR c = s[i];
    if (c == TEXT('<') && StartsWithNoCase(s + i, TEXT("<SYNC"))) {
      i += 5;
      const WCHAR* start = FindNoCase(s + i, TEXT("Start="));
      if (start) {
        if (bStarted) {
          if (e + 1 >= m_nCount) return;
          e++;
        }
        if (e < m_nCount) m_pEntries[e].nStart = ParseStart(start + 6);
        bStarted = TRUE;
        i = static_cast<int>(start - s) + 6;
      }
      i = AfterTagEnd(s, i);
    } else if (c == TEXT('<') && StartsWithNoCase(s + i, TEXT("<br"))) {
      if (bStarted) AppendChar(e, TEXT('\n'));
      i = AfterTagEnd(s, i);
    } else if (c == TEXT(' ')) {
      // A space after a tag drops the line up to its next tag.
      const WCHAR* lt = wcschr(s + i, TEXT('<'));
      if (!lt) return;
      i = static_cast<int>(lt - s);
    } else if (!bStarted) {
      i++;
    } else {
      while (i < len) {
        if (StartsWithNoCase(s + i, TEXT("&nbsp;"))) {
          i += 6;
          break;
        }
        if (StartsWithNoCase(s + i, TEXT("&nbsp"))) {
          i += 5;
          break;
        }
        if (s[i] == TEXT('\n')) {
          i++;
          break;
        }
        if (s[i] == TEXT('<')) {
          if (StartsWithNoCase(s + i, TEXT("<br"))) AppendChar(e, TEXT('\n'));
          i = AfterTagEnd(s, i);
          break;
        }
        AppendChar(e, s[i]);
        i++;
      }
    }
  }
}

BOOL CSamiText::Lookup(LONGLONG llPosMs, LONG lWindowMs) {
  if (m_nCount <= 0) return 0;
  const LONGLONG half = lWindowMs / 2;
  const LONGLONG d = llPosMs - m_pEntries[m_nCurrent].nStart;
  if (m_nCurrent == 0 && d < 0) return 0;
  if ((d < 0 ? -d : d) < half) {
    if (m_bFirst) {
      m_bFirst = 0;
      return 1;
    }
    return 0;
  }
  if (d < 0) {
    for (int k = m_nCurrent - 1; k >= 0; k--) {
      const LONGLONG ek = llPosMs - m_pEntries[k].nStart;
      if ((ek < 0 ? -ek : ek) < lWindowMs) {
        m_nCurrent = k;
        return 1;
      }
      if (ek > 0) return 0;
    }
    m_nCurrent = 0;
    return 0;
  }
  for (int k = m_nCurrent + 1; k < m_nCount; k++) {
    const LONGLONG ek = llPosMs - m_pEntries[k].nStart;
    if ((ek < 0 ? -ek : ek) < lWindowMs) {
      m_nCurrent = k;
      return 1;
    }
    if (ek < 0) return 0;
  }
  m_nCurrent = m_nCount - 1;
  return 0;
}

LPCWSTR CSamiText::PickText() {
  if (m_nCount <= 0) return NULL;
  const int step = m_nCurrent - m_nPrevious;
  m_nPrevious = m_nCurrent;
  if (step == 2) m_bPairsMode = 1;
  // The last entry has no follower: its gap counts as long, so a blank
  // closing entry clears the line.
  m_llGap = m_nCurrent + 1 < m_nCount
                ? static_cast<LONGLONG>(m_pEntries[m_nCurrent + 1].nStart) - m_pEntries[m_nCurrent].nStart
                : LLONG_MAX;
  if (m_llGap > SAMI_LONG_GAP_MS) m_bLongGap = 1;
  if (m_bPairsMode && (m_nCurrent & 1)) {
    if (m_bLongGap)
      m_bLongGap = 0;
    else if (m_nCurrent + 1 < m_nCount)
      m_nCurrent++;
  }
  return m_pEntries[m_nCurrent].szText;
}
