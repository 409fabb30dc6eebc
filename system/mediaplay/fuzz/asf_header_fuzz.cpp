// A .wma or .asf file from a card, whatever its bytes: the header walk that
// looks for the encryption object must end, within the file, on any sizes.
#include <stddef.h>
#include <stdint.h>

#include "PlayableFile.h"
#include "fuzz/fuzz_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::fuzz::PutFile("MUL_SD/song.wma", data, size);
  IsUnprotectedAsf(TEXT("\\MUL_SD\\song.wma"));
  IsPlayableFile(TEXT("\\MUL_SD\\song.wma"));
  return 0;
}
