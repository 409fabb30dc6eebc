// discplayer's commands as the deck link frames them on COM3.
#include <gtest/gtest.h>

#include <vector>

#include "GhostLoader.h"

namespace {

std::vector<BYTE> Frame(BYTE command, std::vector<BYTE> params) {
  params.resize(9);
  BYTE frame[16] = {};
  DWORD n = CGhostLoader::BuildFrame(command, params.data(), frame);
  return std::vector<BYTE>(frame, frame + n);
}

TEST(DiscplayerWireTest, CommandsOnTheWire) {
  struct Case {
    BYTE command;
    std::vector<BYTE> params;  // the 9-byte block, leading bytes
    std::vector<BYTE> wire;
  } cases[] = {
      {140, {2, 0, 10}, {0x05, 0x8C, 0x02, 0x00, 0x0A, 0x62}},
      // Bytes beyond the command's count never reach the deck.
      {79, {7, 7, 7}, {0x02, 0x4F, static_cast<BYTE>(~(0x02 + 0x4F))}},
      {72, {1, 23, 45, 0}, {0x06, 0x48, 1, 23, 45, 0, static_cast<BYTE>(~(0x06 + 0x48 + 1 + 23 + 45))}},
      {100, {1, 44}, {0x04, 0x64, 1, 44, static_cast<BYTE>(~(0x04 + 0x64 + 1 + 44))}},
      {106, {1}, {0x03, 0x6A, 1, static_cast<BYTE>(~(0x03 + 0x6A + 1))}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.wire, Frame(c.command, c.params)) << int(c.command);
}

}  // namespace
