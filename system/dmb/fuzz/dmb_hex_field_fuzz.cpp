// The video DAC dialog's hex fields on any text: a value is accepted only
// from one or two hex digits, and only a register of the table has a row.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "Cx25874Dlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CString text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    WCHAR c[2] = {static_cast<WCHAR>(data[i] | (data[i + 1] << 8)), 0};
    text += CString(c);
  }
  DWORD value = 0;
  if (Parse_Hex_Field(text, &value)) {
    if (text.GetLength() < 1 || text.GetLength() > 2 || value > 0xFF) abort();
    int row = Cx_Register_Row(value);
    if (row >= kCxRegCount || (row >= 0 && CX25874_REG_ADDR[row] != value)) abort();
  }
  return 0;
}
