// The edition: the name on the first line of the edition file, looked up in
// BUYERCODE_NAMES at every call (the file may be replaced by an update while
// programs run).
#include "buyercode.h"
#include "sysapi.h"

BOOL ReadBuyerCodeLine(LPCWSTR path, WCHAR line[BUYERCODE_LINE_CHARS]) {
  line[0] = 0;
  FILE* fp = _wfopen(path, TEXT("r"));
  if (!fp) return FALSE;
  BOOL read = fgetws(line, BUYERCODE_LINE_CHARS, fp) != NULL;
  fclose(fp);
  if (!read) line[0] = 0;
  return read;
}

DWORD FindBuyerCodeRow(const WCHAR* line) {
  // Exact comparison: a line end or trailing blank read with the name
  // matches no edition.
  for (DWORD i = 0; i < BUYERCODE_COUNT; i++) {
    if (wcscmp(line, BUYERCODE_NAMES[i]) == 0) return i;
  }
  return BUYERCODE_COUNT;
}

DWORD GetBuyerCode(int wantIndex) {
  WCHAR szLine[BUYERCODE_LINE_CHARS];
  if (!ReadBuyerCodeLine(BUYERCODE_FILE, szLine)) return 0;
  DWORD i = FindBuyerCodeRow(szLine);
  if (i < BUYERCODE_COUNT) return wantIndex ? i : BUYERCODE_CODES[i];
  RETAILMSG(1, (TEXT("#### SYSAPI::Error in BuyerCode:Current BuyerCode:%s \r\n"), szLine));
  return 0;
}

DWORD GetLCIDNumber(void) { return BUYERCODE_REGION(GetBuyerCode(0)); }
