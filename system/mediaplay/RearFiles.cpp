/*
 * Turns playlist and resume files into lists and REAR_RESUME values and back, and picks the entry
 * to play next. Text files are UTF-16LE and are split by ForEachWideLine; fixed records go through
 * LoadRecord, which checks size and magic. A playlist owns its strings, while a shuffled list made
 * from it holds the same pointers, so the shuffled list must not free them or be used once the
 * playlist's texts are gone.
 */
#include "RearFiles.h"

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <vector>

#include "common.h"
#include "hu/cut_safe_save.h"

namespace {

// A playlist longer than this is no playlist the front players write.
const DWORD kMaxListBytes = 16 * 1024 * 1024;
// Wide lines as the players read them: at most 259 characters, a longer one
// goes on as the next line.
const size_t kLineChars = REAR_PATH_CHARS - 1;

// Calls `line` with each line of the UTF-16LE text, its line feed removed.
void ForEachWideLine(const std::vector<BYTE>& bytes, const std::function<void(const WCHAR*)>& line) {
  // An odd last byte is ignored. A line of 300 characters arrives as two calls, of 259 and 41; a
  // carriage return stays in the text.
  const size_t units = bytes.size() / 2;
  WCHAR text[REAR_PATH_CHARS];
  size_t n = 0;
  for (size_t i = 0; i < units; i++) {
    WCHAR c = static_cast<WCHAR>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    text[n++] = c;
    if (c == 0x000A || n == kLineChars) {
      // The line feed was stored and counted, so it is taken off again; a full buffer without one
      // keeps its last character.
      if (c == 0x000A) n--;
      text[n] = 0;
      line(text);
      n = 0;
    }
  }
  if (n > 0) {
    text[n] = 0;
    line(text);
  }
}

BOOL LoadRecord(LPCWSTR pszFile, void* pRecord, DWORD cbRecord) {
  std::vector<BYTE> bytes;
  auto whole = [cbRecord](const BYTE* data, DWORD size) {
    // The bytes 4D 50 give 0x504D. Bytes beyond the record are accepted and ignored, but a file
    // shorter than cbRecord is refused, since the memcpy below reads that many.
    WORD magic = size >= 2 ? static_cast<WORD>(data[0] | (data[1] << 8)) : 0;
    return size >= cbRecord && magic == MP_MAGIC;
  };
  if (!hu::LoadFileCutSafe(pszFile, &bytes, whole)) return FALSE;
  memcpy(pRecord, bytes.data(), cbRecord);
  return TRUE;
}

DWORD ModeOf(DWORD dwShuffle, DWORD dwRepeat) {
  // Repeat wins when a file has both flags set, as the mode holds a single value.
  if (dwRepeat) return REAR_MODE_REPEAT_ONE;
  return dwShuffle ? REAR_MODE_SHUFFLE : REAR_MODE_NORMAL;
}

void Save(LPCWSTR pszFile, const void* data, DWORD size) {
  if (!hu::SaveFileCutSafe(pszFile, data, size))
    RETAILMSG(1, (TEXT("### REAR: cannot write %s (%u)\r\n"), pszFile, GetLastError()));
}

}  // namespace

void ReadPlaylist(LPCWSTR pszFile, STR_LIST* pList) {
  std::vector<BYTE> bytes;
  auto fits = [](const BYTE*, DWORD size) { return size <= kMaxListBytes; };
  if (!hu::LoadFileCutSafe(pszFile, &bytes, fits)) return;
  ForEachWideLine(bytes, [pList](const WCHAR* line) {
    WCHAR* text = _wcsdup(line);
    if (!text) return;
    // On success the list owns the copy. A missing file or a failed append goes on to free it, and
    // the remaining lines are still tried.
    if (IsExistFile(text) && StrListAddTail(pList, text)) return;
    free(text);
  });
}

void EmptyPlaylist(STR_LIST* pList, BOOL bFreeTexts) {
  for (int n = pList->count; n > 0; n--) {
    LPCWSTR text = StrListRemoveTail(pList);
    if (bFreeTexts) free(const_cast<LPWSTR>(text));
  }
}

void ReadMovieResume(REAR_RESUME* pResume) {
  MOVIEPLAY_CFG cfg;
  if (LoadRecord(MOVIE_RESUME_FILE, &cfg, sizeof(cfg))) {
    pResume->dwMode = ModeOf(cfg.dwShuffle, cfg.dwRepeat);
    pResume->dwResumeSeconds = cfg.dwPosition;
    pResume->bResume = cfg.dwPlaying;
  }
  std::vector<BYTE> bytes;
  // The path file is read even when the record was refused. Of several lines the last existing
  // path stays, and one line that names no file is enough to clear bResume.
  if (!hu::LoadFileCutSafe(MOVIE_RESUME_PATH_FILE, &bytes)) return;
  ForEachWideLine(bytes, [pResume](const WCHAR* line) {
    if (IsExistFile(line))
      _snwprintf(pResume->szPath, ARRAYSIZE(pResume->szPath), TEXT("%s"), line);
    else
      pResume->bResume = 0;
  });
}

void WriteMovieResume(const REAR_RESUME* pResume, DWORD dwSeconds) {
  MOVIEPLAY_CFG cfg = {};
  cfg.wMagic = MP_MAGIC;
  cfg.dwShuffle = pResume->dwMode == REAR_MODE_SHUFFLE;
  cfg.dwRepeat = pResume->dwMode == REAR_MODE_REPEAT_ONE;
  cfg.dwPosition = dwSeconds;
  cfg.dwPlaying = pResume->bResume;
  Save(MOVIE_RESUME_FILE, &cfg, sizeof(cfg));

  WCHAR line[REAR_PATH_CHARS + 1];
  // At most 259 characters are taken, which leaves room for the line feed; no terminator is
  // written. A path of 10 characters makes 22 bytes, low byte first, as ForEachWideLine reads
  // them.
  size_t n = wcsnlen(pResume->szPath, REAR_PATH_CHARS - 1);
  wmemcpy(line, pResume->szPath, n);
  line[n++] = 0x000A;
  std::vector<BYTE> bytes(n * 2);
  for (size_t i = 0; i < n; i++) {
    bytes[2 * i] = static_cast<BYTE>(line[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<BYTE>(line[i] >> 8);
  }
  Save(MOVIE_RESUME_PATH_FILE, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void ReadMusicResume(REAR_RESUME* pResume) {
  TUNEPLAY_CFG cfg;
  if (!LoadRecord(MUSIC_RESUME_FILE, &cfg, sizeof(cfg))) return;
  pResume->dwMode = ModeOf(cfg.dwShuffle, cfg.dwRepeat);
  pResume->dwKept[0] = cfg.dwKept[0];
  pResume->dwKept[1] = cfg.dwKept[1];
  // The folder goes back byte for byte; the path is used, so it is ended.
  memcpy(pResume->szFolder, cfg.szFolder, sizeof(cfg.szFolder));
  wmemcpy(pResume->szPath, cfg.szLastPath, REAR_PATH_CHARS - 1);
  pResume->szPath[REAR_PATH_CHARS - 1] = 0;
  pResume->dwResumeSeconds = cfg.dwPosition;
}

void WriteMusicResume(const REAR_RESUME* pResume, DWORD dwSeconds) {
  TUNEPLAY_CFG cfg;
  memset(&cfg, 0, sizeof(cfg));
  cfg.wMagic = MP_MAGIC;
  cfg.dwShuffle = pResume->dwMode == REAR_MODE_SHUFFLE;
  cfg.dwRepeat = pResume->dwMode == REAR_MODE_REPEAT_ONE;
  cfg.dwKept[0] = pResume->dwKept[0];
  cfg.dwKept[1] = pResume->dwKept[1];
  memcpy(cfg.szFolder, pResume->szFolder, sizeof(cfg.szFolder));
  // For a path of 259 characters wcsncpy adds no terminator; the zero left by the memset ends it.
  wcsncpy(cfg.szLastPath, pResume->szPath, REAR_PATH_CHARS - 1);
  cfg.dwPosition = dwSeconds;
  Save(MUSIC_RESUME_FILE, &cfg, sizeof(cfg));
}

DWORD ResumeSecondsOf(LONGLONG llPosition) {
  if (llPosition <= 0) return 0;
  // 10,000,000 units make a second and the remainder is dropped: 25,000,000 gives 2. A result too
  // large for a DWORD is held at its maximum instead of wrapping.
  LONGLONG s = llPosition / 10000000;
  return s > 0xFFFFFFFFLL ? 0xFFFFFFFF : static_cast<DWORD>(s);
}

STR_LIST_POSITION FindResumeEntry(const STR_LIST* pList, LPCWSTR pszPath, BOOL bLast, BOOL bNoCase) {
  STR_LIST_POSITION found = NULL;
  if (!pszPath || !pszPath[0]) return NULL;
  for (STR_LIST_POSITION pos = StrListGetHeadPosition(pList); pos;) {
    // StrListGetNext moves pos on, so the entry's own position is kept for the answer.
    STR_LIST_POSITION at = pos;
    LPCWSTR text = StrListGetNext(pList, pos);
    if ((bNoCase ? _wcsicmp(text, pszPath) : wcscmp(text, pszPath)) != 0) continue;
    found = at;
    if (!bLast) break;
  }
  return found;
}

BOOL SubtitlePathOf(LPCWSTR pszMovie, WCHAR szSubtitle[REAR_PATH_CHARS]) {
  LPCWSTR dot = wcsrchr(pszMovie, TEXT('.'));
  if (!dot) return FALSE;
  const size_t stem = static_cast<size_t>(dot - pszMovie);
  // The four characters of ".smi" and the terminator must fit: a stem of 255 gives 259 and passes,
  // 256 does not.
  if (stem + 4 > REAR_PATH_CHARS - 1) return FALSE;
  wmemcpy(szSubtitle, pszMovie, stem);
  _snwprintf(szSubtitle + stem, REAR_PATH_CHARS - stem, TEXT(".smi"));
  return TRUE;
}

DWORD MoviePixelLimit(LPCWSTR pszMovie) {
  LPCWSTR dot = wcsrchr(pszMovie, TEXT('.'));
  if (dot && (!wcscmp(dot + 1, TEXT("avi")) || !wcscmp(dot + 1, TEXT("AVI")))) return 720 * 480;
  return 320 * 240;
}

void ShufflePlaylist(STR_LIST* pList) {
  // Unsigned: the tick count passes 2^31 after 24.8 days.
  const DWORD t = GetTickCount();
  STR_LIST order;
  StrListInit(&order);
  for (int n = pList->count; n > 0; n--) {
    // n is the number of entries left in pList, so the index stays within it. With 5 left, rand()
    // = 7 and t = 1001 pick 1008 % 5 = 3; a sum past 32 bits just wraps.
    int index = static_cast<int>((static_cast<DWORD>(rand()) + t) % static_cast<DWORD>(n));
    STR_LIST_POSITION pos = StrListFindIndex(pList, index);
    LPCWSTR text = StrListGetAt(pList, pos);
    // The text is appended before its old entry is removed, so a failed append leaves it in pList.
    if (!StrListAddTail(&order, text)) {
      // Short of memory: the rest stays in list order.
      break;
    }
    StrListRemoveAt(pList, pos);
  }
  for (STR_LIST_POSITION pos = StrListGetHeadPosition(&order); pos;) StrListAddTail(pList, StrListGetNext(&order, pos));
  StrListRemoveAll(&order);
}

namespace {

int IndexOfPath(const STR_LIST* pList, LPCWSTR pszPath) {
  int i = 0;
  for (STR_LIST_POSITION pos = StrListGetHeadPosition(pList); pos; i++)
    if (_wcsicmp(StrListGetNext(pList, pos), pszPath) == 0) return i;
  return pList->count;
}

}  // namespace

int ShuffledNeighbour(const STR_LIST* pPlaylist, const STR_LIST* pShuffled, LPCWSTR pszCurrent, WORD wDirection) {
  if (!pszCurrent) return 0;
  const int count = pShuffled->count;
  // A path missing from the shuffled list gives i = count, so next leads to the first entry and
  // previous to the last.
  const int i = IndexOfPath(pShuffled, pszCurrent);
  int j;
  if (wDirection == REAR_SKIP_NEXT) {
    j = i + 1;
    if (j >= count) j = 0;
  } else {
    j = i - 1;
    if (j < 0) j = count - 1;
  }
  STR_LIST_POSITION pos = StrListFindIndex(pShuffled, j);
  if (!pos) return pPlaylist->count;
  return IndexOfPath(pPlaylist, StrListGetAt(pShuffled, pos));
}

STR_LIST_POSITION PlaylistNeighbour(const STR_LIST* pList, LPCWSTR pszCurrent, WORD wDirection) {
  STR_LIST_POSITION at = pszCurrent ? StrListFind(pList, pszCurrent) : NULL;
  if (!at) return NULL;
  // With a single entry both directions return that entry. A direction other than REAR_SKIP_NEXT
  // counts as previous.
  if (wDirection == REAR_SKIP_NEXT) return at->next ? at->next : pList->head;
  return at->prev ? at->prev : pList->tail;
}

void MakeShuffledList(const STR_LIST* pPlaylist, STR_LIST* pShuffled) {
  EmptyPlaylist(pShuffled, FALSE);
  if (pPlaylist->count == 0) return;
  for (STR_LIST_POSITION pos = StrListGetHeadPosition(pPlaylist); pos;)
    StrListAddTail(pShuffled, StrListGetNext(pPlaylist, pos));
  ShufflePlaylist(pShuffled);
}
