// The upgrader's own work on the raw NAND: the reserved size in the boot
// arguments, and the format of the file-system area behind it.
#pragma once

#include <afx.h>
#include <windows.h>

#define RESERVED_SIZE_MB 28

// Sets the boot arguments' reserved size to 28 MB when it reads otherwise:
// block 0 is rewritten only then, and read back. TRUE when it was changed
// and the new block 0 verified.
BOOL CheckReservedSize();

// Erases every good block behind the reserved area; *text receives what
// the user reads. FALSE on a failure that left the area unerased.
BOOL FormatNANDFlash(CString* text);
