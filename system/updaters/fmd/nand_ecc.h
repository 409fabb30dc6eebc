// The 3-byte Hamming code that guards every 512 bytes of a NAND page: line
// parities over the byte offset and column parities over the bit number,
// complemented so that an erased chunk reads FF FF FF.
#pragma once

#include <windows.h>

#define NAND_ECC_CHUNK 512
#define NAND_ECC_BYTES 3

// The code of 512 data bytes (any alignment).
void NandEccCompute(const BYTE* pData, BYTE* pEcc);

// Results of NandEccCorrect.
#define NAND_ECC_NO_ERROR 0
#define NAND_ECC_CORRECTED 1   // one data bit was wrong and is flipped back
#define NAND_ECC_CODE_ERROR 2  // the stored code differs in one bit
#define NAND_ECC_UNCORRECTABLE 3

// Compares the code computed over pData with the stored one; a single
// wrong data bit is corrected in place. The outputs may be null.
int NandEccCorrect(const BYTE* pComputed, const BYTE* pStored, BYTE* pData, DWORD* pdwOffset, BYTE* pbCorrected);
