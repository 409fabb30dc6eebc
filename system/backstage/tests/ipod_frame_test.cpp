// The iPod frame: checksums of known frames, the long form, and the
// extractor's one-frame-per-call and failure paths.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GhostIpod.h"
#include "IpodFrame.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(IpodFrameTest, Vectors) {
  EXPECT_EQ((Bytes{0x55, 0x02, 0x00, 0x05, 0xF9}), BuildIpodFrame(0, 0x05, nullptr, 0));
  EXPECT_EQ((Bytes{0x55, 0x03, 0x04, 0x00, 0x1C, 0xDD}), BuildIpodFrame(4, 0x001C, nullptr, 0));
  EXPECT_EQ((Bytes{0x55, 0x04, 0x04, 0x00, 0x29, 0x01, 0xCE}), BuildIpodFrame(4, 0x0029, Bytes{1}));
  Bytes identify = {0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes f = BuildIpodFrame(0, 0x13, identify);
  ASSERT_EQ(17u, f.size());
  EXPECT_EQ(0x0E, f[1]);
  EXPECT_EQ(0xCE, f.back());
}

IPOD_FRAME Take(CIpodReceiveBuffer& b, IpodExtract want) {
  IPOD_FRAME frame = {};
  EXPECT_EQ(want, b.Next(&frame));
  return frame;
}

TEST(IpodFrameTest, LongFormAndTwoFramesInOneRead) {
  // A 258-byte long frame carries data.
  Bytes data(255, 0xA5);
  Bytes longFrame = {0x55, 0x00, 0x01, 0x02, 0x04, 0x00, 0x11};
  longFrame.insert(longFrame.end(), data.begin(), data.end());
  longFrame.push_back(IpodChecksum(longFrame.data() + 1, static_cast<DWORD>(longFrame.size() - 1)));
  Bytes shortFrame = BuildIpodFrame(0, 0x02, Bytes{0, 0x13});
  Bytes both = longFrame;
  both.insert(both.end(), shortFrame.begin(), shortFrame.end());

  auto b = std::make_unique<CIpodReceiveBuffer>();
  b->Append(both.data(), static_cast<DWORD>(both.size()));
  IPOD_FRAME f1 = Take(*b, IPOD_FRAME_OK);
  EXPECT_EQ(258u, f1.length);
  EXPECT_EQ(0x11, f1.payload[2]);
  EXPECT_EQ(0xA5, f1.payload[257]);
  IPOD_FRAME f2 = Take(*b, IPOD_FRAME_OK);
  EXPECT_EQ(4u, f2.length);
  EXPECT_EQ(0x13, f2.payload[3]);
  Take(*b, IPOD_NEED_MORE);
}

// A long frame whose payload is `n` bytes: lingo 4, command 0x0021, text.
Bytes LongFrame(size_t n) {
  Bytes f = {0x55, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0x04, 0x00, 0x21};
  for (size_t i = 3; i < n; i++) f.push_back(static_cast<uint8_t>('a' + i % 26));
  f.push_back(IpodChecksum(f.data() + 1, static_cast<DWORD>(f.size() - 1)));
  return f;
}

TEST(IpodFrameTest, Failures) {
  Bytes good = BuildIpodFrame(4, 0x001D, Bytes{0, 0, 0, 1, 0, 0, 0, 2, 1});
  Bytes badsum = good;
  badsum.back() ^= 1;
  Bytes badstart = good;
  badstart[0] = 0x54;
  Bytes badsumLong = {0x55, 0x00, 0x00, 0x02, 0x00, 0x05, 0x00};
  Bytes overBuffer = {0x55, 0x00, 0xFF, 0xFF, 0x04};
  struct Case {
    const char* name;
    Bytes bad;
    std::vector<IpodExtract> results;  // until the good frame, or until the buffer is empty
    bool kept;                         // the good frame behind survived
  } cases[] = {
      {"bad sum", badsum, {IPOD_BAD_SUM}, false},
      {"bad sum, long form", badsumLong, {IPOD_BAD_SUM_LONG}, false},
      // A frame that does not start with 0x55 costs only itself: the bytes up
      // to the good frame's start.
      {"bad start", badstart, {IPOD_BAD_START}, true},
      {"two stray bytes", {0xA0, 0xA7}, {IPOD_BAD_START}, true},
      {"a length no buffer holds", overBuffer, {IPOD_TOO_LONG, IPOD_BAD_START}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = std::make_unique<CIpodReceiveBuffer>();
    Bytes in = c.bad;
    in.insert(in.end(), good.begin(), good.end());
    b->Append(in.data(), static_cast<DWORD>(in.size()));
    for (IpodExtract r : c.results) Take(*b, r);
    if (c.kept) {
      EXPECT_EQ(0x1D, Take(*b, IPOD_FRAME_OK).payload[2]);
    } else {
      EXPECT_EQ(0u, b->Pending());  // the good frame went with it
    }
    b->Append(good.data(), static_cast<DWORD>(good.size()));
    EXPECT_EQ(0x1D, Take(*b, IPOD_FRAME_OK).payload[2]);
  }
  // A frame over the payload buffer is cut to it; the frame behind stays.
  for (size_t n : {size_t(260), size_t(261), size_t(304), size_t(2000)}) {
    SCOPED_TRACE(n);
    auto b = std::make_unique<CIpodReceiveBuffer>();
    Bytes in = LongFrame(n);
    in.insert(in.end(), good.begin(), good.end());
    b->Append(in.data(), static_cast<DWORD>(in.size()));
    IPOD_FRAME f = Take(*b, IPOD_FRAME_OK);
    EXPECT_EQ(static_cast<DWORD>(IPOD_MAX_PAYLOAD), f.length);
    EXPECT_EQ(0x21, f.payload[2]);
    EXPECT_EQ('a' + 259 % 26, f.payload[259]);
    EXPECT_EQ(0x1D, Take(*b, IPOD_FRAME_OK).payload[2]);
  }
  // A frame split across reads waits for its last byte.
  auto b = std::make_unique<CIpodReceiveBuffer>();
  b->Append(good.data(), 5);
  Take(*b, IPOD_NEED_MORE);
  b->Append(good.data() + 5, static_cast<DWORD>(good.size() - 5));
  Take(*b, IPOD_FRAME_OK);
}

// The accessory's name goes to the iPod as UTF-8 from each region's code
// page, cut to 62 bytes at a character's start.
TEST(IpodAccessoryNameTest, EveryRegionsCodePage) {
  struct Row {
    UINT codePage;
    const char* ansi;
    Bytes utf8;
  } rows[] = {
      {1252, "Caf\xE9", {'C', 'a', 'f', 0xC3, 0xA9, 0}},
      {949, "\xB0\xA1", {0xEA, 0xB0, 0x80, 0}},        // Hangul GA
      {874, "\xA1", {0xE0, 0xB8, 0x81, 0}},            // Thai KO KAI
      {1251, "\xC0\xE1", {0xD0, 0x90, 0xD0, 0xB1, 0}},  // Cyrillic A, be
      {936, "\xD6\xD0", {0xE4, 0xB8, 0xAD, 0}},        // CJK "middle"
      {1254, "\xDE\xFE", {0xC5, 0x9E, 0xC5, 0x9F, 0}},  // S and s with cedilla
      {1256, "\xC7", {0xD8, 0xA7, 0}},                  // Arabic alef
      {1255, "\xE0", {0xD7, 0x90, 0}},                  // Hebrew alef
      {1250, "\x8A", {0xC5, 0xA0, 0}},                  // S with caron
  };
  for (const Row& r : rows) EXPECT_EQ(r.utf8, IpodAccessoryName(r.codePage, r.ansi)) << r.codePage;
  // 21 three-byte characters are 63 bytes: cut to 20 of them, never inside one.
  std::string thai(21, '\xA1');
  Bytes cut = IpodAccessoryName(874, thai.c_str());
  EXPECT_EQ(61u, cut.size());
  EXPECT_EQ(0, cut.back());
  EXPECT_EQ(0xE0, cut[57]);
  // 62 one-byte characters fit whole.
  std::string ascii(70, 'A');
  EXPECT_EQ(63u, IpodAccessoryName(1252, ascii.c_str()).size());
}

}  // namespace
