// Writes the stand-in boot image of the simulated DMB chip to the file
// named on the command line (run by the build).
#include <stdio.h>

#include "boot_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: dmb_make_image FILE\n");
    return 2;
  }
  std::vector<uint8_t> img = dmbsim::StandinImage();
  FILE* f = fopen(argv[1], "wb");
  if (!f || fwrite(img.data(), 1, img.size(), f) != img.size() || fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
