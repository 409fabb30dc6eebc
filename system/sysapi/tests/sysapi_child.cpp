// Helper process of the sysapi tests: a program of the unit (HU_UNIT) that
// issues platform commands, each argument "command,argument" (decimal or
// 0x hex), and exits with the value the last one reported (low 8 bits).
#include <stdlib.h>

#include "sysapi.h"

int main(int argc, char** argv) {
  int out = 0;
  for (int i = 1; i < argc; i++) {
    char* comma = NULL;
    DWORD cmd = static_cast<DWORD>(strtoul(argv[i], &comma, 0));
    if (!comma || *comma != ',') return 250;
    CmdIssueMM(cmd, static_cast<int>(strtol(comma + 1, NULL, 0)), &out);
  }
  return out & 0xFF;
}
