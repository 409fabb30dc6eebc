// The boot-loader, MBOOT and OS image files of each board, chosen by the
// NAND size (line 19) and the memory size (line 58).
#pragma once

#include <windows.h>

struct BoardFiles {
  LPCTSTR log;
  LPCTSTR loader;
  LPCTSTR mboot;
  LPCTSTR os;
};

const BoardFiles& BoardFilesFor(BOOL line19High, BOOL line58High);
