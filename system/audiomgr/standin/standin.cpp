/*
 * Reads and sets board lines through one kernel I/O control, and takes the edition code from the
 * first line of a text file.
 */
#include <pkfuncs.h>
#include <string.h>
#include <windows.h>

#include "gpio.h"
#include "sysapi.h"

namespace {

const DWORD kIoctlHalBoardGpio = 0x01013F9F;
const DWORD kGpioWrite = 6;
const DWORD kGpioRead = 8;

}  // namespace

int GetGpioInput(DWORD line) {
  DWORD in[17] = {kGpioRead, line};
  DWORD out[17] = {};
  // A failed request gives 0, which the caller cannot tell from a low line.
  if (!KernelIoControl(kIoctlHalBoardGpio, in, sizeof(in), out, sizeof(out), NULL)) return 0;
  return out[1] ? 1 : 0;
}

int SetGpioOutput(DWORD line, DWORD level) {
  DWORD in[17] = {kGpioWrite, line, level};
  DWORD out[17] = {};
  return KernelIoControl(kIoctlHalBoardGpio, in, sizeof(in), out, sizeof(out), NULL);
}

// Edition names of the form "BUYERCODE_xxxx" (the code in hex).
DWORD GetBuyerCode(int wantIndex) {
  FILE* f = _wfopen(TEXT("\\NAND Flash\\APP\\BuyerCode.kvo"), TEXT("r"));
  if (!f) return 0;
  WCHAR line[260] = {};
  WCHAR* got = fgetws(line, 260, f);
  fclose(f);
  if (!got || wantIndex) return 0;
  if (wcsncmp(line, TEXT("BUYERCODE_"), 10) != 0) return 0;
  WCHAR* end = NULL;
  DWORD code = wcstoul(line + 10, &end, 16);
  // The hex digits must run to the end of the line: "BUYERCODE_0012" gives 0x12, "BUYERCODE_12x"
  // gives 0.
  return (end && *end == 0) ? code : 0;
}
