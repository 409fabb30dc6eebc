// The edition: the name on the first line of the edition file, looked up in
// BUYERCODE_NAMES at every call (the file may be replaced by an update while
// programs run).
#include "buyercode.h"
#include "sysapi.h"

DWORD GetBuyerCode(int wantIndex) {
  FILE* fp = _wfopen(BUYERCODE_FILE, TEXT("r"));
  if (!fp) return 0;
  WCHAR szLine[BUYERCODE_LINE_CHARS] = {};
  if (!fgetws(szLine, BUYERCODE_LINE_CHARS, fp)) {
    fclose(fp);
    return 0;
  }
  fclose(fp);
  // Exact comparison: a line end or trailing blank read with the name
  // matches no edition.
  for (DWORD i = 0; i < BUYERCODE_COUNT; i++) {
    if (wcscmp(szLine, BUYERCODE_NAMES[i]) == 0) return wantIndex ? i : BUYERCODE_CODES[i];
  }
  RETAILMSG(1, (TEXT("#### SYSAPI::Error in BuyerCode:Current BuyerCode:%s \r\n"), szLine));
  return 0;
}

DWORD GetLCIDNumber(void) { return BUYERCODE_REGION(GetBuyerCode(0)); }
