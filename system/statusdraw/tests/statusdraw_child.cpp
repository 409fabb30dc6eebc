// A second process of the unit for the statusdraw tests:
//   statusdraw_child write   stores edition index 7, 23:59 and source 2 running
//   statusdraw_child read    exits with the stored edition index
#include <string.h>
#include <windows.h>

#include "statusdraw.h"

int main(int argc, char** argv) {
  if (argc < 2) return 200;
  if (!strcmp(argv[1], "write")) {
    SetStatusdraw_BUYERINDEX(7);
    SetStatusdraw_TIME(23, 59);
    SetStatusdraw_EXECUTE(2, 1);
    return 0;
  }
  if (!strcmp(argv[1], "read")) return static_cast<int>(GetStatusdraw_BUYERINDEX());
  return 201;
}
