#include "nand_ecc.h"

#include <stdint.h>

namespace {

// Bit parity of every byte value.
struct ParityTable {
  uint8_t v[256];
  ParityTable() {
    for (int i = 0; i < 256; i++) {
      int p = 0;
      for (int b = 0; b < 8; b++) p ^= (i >> b) & 1;
      v[i] = static_cast<uint8_t>(p);
    }
  }
};
const ParityTable kParity;

int BitCount(uint32_t v) { return __builtin_popcount(v); }

}  // namespace

void NandEccCompute(const BYTE* pData, BYTE* pEcc) {
  // A byte with odd parity toggles the line parities of its offset bits;
  // the XOR of all bytes carries the column parities.
  uint32_t lines = 0;  // XOR of the offsets of the odd-parity bytes
  uint32_t all = 0;    // parity of every data bit
  uint8_t columns = 0;
  for (uint32_t i = 0; i < NAND_ECC_CHUNK; i++) {
    uint8_t b = pData[i];
    uint32_t odd = kParity.v[b];
    lines ^= i & (0u - odd);
    all ^= odd;
    columns ^= b;
  }
  uint32_t code = 0;
  for (int k = 0; k < 9; k++) {
    uint32_t o = (lines >> k) & 1;
    code |= o << (2 * k + 1);
    code |= (o ^ all) << (2 * k);
  }
  for (int m = 0; m < 3; m++) {
    uint32_t c = 0;
    for (int bit = 0; bit < 8; bit++)
      if (bit & (1 << m)) c ^= (columns >> bit) & 1;
    code |= c << (19 + 2 * m);
    code |= (c ^ all) << (18 + 2 * m);
  }
  code = ~code;
  pEcc[0] = static_cast<BYTE>(code);
  pEcc[1] = static_cast<BYTE>(code >> 8);
  pEcc[2] = static_cast<BYTE>(code >> 16);
}

int NandEccCorrect(const BYTE* pComputed, const BYTE* pStored, BYTE* pData, DWORD* pdwOffset, BYTE* pbCorrected) {
  uint32_t s = 0;
  for (int i = 0; i < 3; i++) s |= static_cast<uint32_t>(pStored[i] ^ pComputed[i]) << (8 * i);
  int count = BitCount(s);
  if (count == 0) return NAND_ECC_NO_ERROR;
  if (count == 1) {
    OutputDebugString(TEXT("NAND ECC :: ECC code 1 bit fail\n"));
    return NAND_ECC_CODE_ERROR;
  }
  if (count == 12) {
    // One wrong data bit flips exactly one bit of each parity pair.
    if (((s >> 0) & 1) == ((s >> 1) & 1)) return NAND_ECC_UNCORRECTABLE;
    DWORD offset = 0;
    for (int k = 8; k >= 0; k--) offset = (offset << 1) | ((s >> (2 * k + 1)) & 1);
    DWORD bit = 0;
    for (int m = 2; m >= 0; m--) bit = (bit << 1) | ((s >> (19 + 2 * m)) & 1);
    BYTE old = pData[offset];
    BYTE fixed = static_cast<BYTE>(old ^ (1u << bit));
    pData[offset] = fixed;
    NKDbgPrintfW(TEXT("iCompecc = %d\n"), static_cast<int>(s));
    NKDbgPrintfW(TEXT("RESULT : one bit error\r\n"));
    NKDbgPrintfW(TEXT("byte = %d, bit = %d\r\n"), static_cast<int>(offset), static_cast<int>(bit));
    NKDbgPrintfW(TEXT("corrupted = %x, corrected = %x\r\n"), old, fixed);
    if (pdwOffset) *pdwOffset = offset;
    if (pbCorrected) *pbCorrected = fixed;
    return NAND_ECC_CORRECTED;
  }
  OutputDebugString(TEXT("NAND ECC ERROR :: unrecoverable error\n"));
  return NAND_ECC_UNCORRECTABLE;
}
