// Any byte stream on SPI0, with register reads in between: the chip's frame
// parser, registers, memory window and mailbox take it without a crash or
// an access outside the chip's memory.
#include <stddef.h>
#include <stdint.h>

#include "dmb_chip.h"

namespace {
uint64_t now = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One chip for every input (its 8 MB memory is made once), reset by a
  // reset pulse before each.
  static dmbsim::Chip chip([] { return now; });
  static dmbsim::Spi0 spi(&chip);
  static bool world = (chip.SetWorld(dmbsim::DefaultWorld()), true);
  (void)world;
  chip.SetLine(41, 0);
  now += 10;
  chip.SetLine(41, 1);
  chip.ClearRecord();
  // 0xFC escapes: FC 00 lets 7 ms pass, FC 01 flips the reset line, FC 02 C
  // queues a DLS notice in charset C, FC X sends X. Every other byte goes out
  // as it is, so that any register value (INTR_MASK 0xFFFE, which starts the
  // firmware, among them) can be written.
  uint32_t line = 1;
  for (size_t i = 0; i < size; i++) {
    uint8_t b = data[i];
    if (b == 0xFC && i + 1 < size) {
      b = data[++i];
      if (b == 0x00) {
        now += 7;
        continue;
      }
      if (b == 0x01) {
        line ^= 1;
        chip.SetLine(41, line);
        continue;
      }
      if (b == 0x02) {
        if (i + 1 < size) chip.Dls(data[++i], "text");
        continue;
      }
    }
    spi.Write(0x04, b);
    spi.Read(0x04);
  }
  chip.State();
  return 0;
}
