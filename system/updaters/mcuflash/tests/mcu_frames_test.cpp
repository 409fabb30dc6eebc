// The boot loader's frames byte for byte, the answer check and the
// signature's fields.
#include "mcu_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// The builder's return value is the frame's length and ends the copied range, so a comparison
// covers the length as well as the bytes. For empty data the pointer may be null and the count is
// 0.
Bytes Command(BYTE com, const Bytes& data) {
  BYTE out[MCU_FRAME_MAX];
  return Bytes(out, out + BuildCommandFrame(com, data.data(), static_cast<int>(data.size()), out));
}

// The frame's first address stays 0 and only the last one varies, each as three bytes with the
// high byte first: 0x01FFFF goes out as 01 FF FF.
Bytes Range(BYTE com, DWORD last) {
  BYTE out[MCU_FRAME_MAX];
  return Bytes(out, out + BuildRangeFrame(com, last, out));
}

TEST(McuFramesTest, CommandFramesAsTheBootLoaderTakesThem) {
  struct Case {
    const char* what;
    Bytes frame, expected;
  };
  // The length byte counts the command and its data, and the sum byte brings everything from the
  // length on to 0 modulo 256. For the frequency frame, 0x05 + 0x90 + 0x02 + 0x05 = 0x9C, so the
  // sum is 0x64.
  const Case cases[] = {
      {"reset", Command(MCU_CMD_RESET, {}), {0x01, 0x01, 0x00, 0xFF, 0x03}},
      {"frequency", Command(MCU_CMD_FREQUENCY, {0x02, 0x00, 0x00, 0x05}),
       {0x01, 0x05, 0x90, 0x02, 0x00, 0x00, 0x05, 0x64, 0x03}},
      {"signature", Command(MCU_CMD_SIGNATURE, {}), {0x01, 0x01, 0xC0, 0x3F, 0x03}},
      {"erase", Command(MCU_CMD_CHIP_ERASE, {}), {0x01, 0x01, 0x20, 0xDF, 0x03}},
      {"blank check", Range(MCU_CMD_BLANK_CHECK, 0xFFFF),
       {0x01, 0x07, 0x90, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x6B, 0x03}},
      {"program", Range(MCU_CMD_PROGRAM, 0xFFFF), {0x01, 0x07, 0x40, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xBB, 0x03}},
      {"verify", Range(MCU_CMD_VERIFY, 0xFFFF), {0x01, 0x07, 0x13, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xE8, 0x03}},
      {"program 3 bytes of address", Range(MCU_CMD_PROGRAM, 0x01FFFF),
       {0x01, 0x07, 0x40, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xBA, 0x03}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.frame) << c.what;
}

// One length byte cannot hold 256, so a full block is sent with 0 there; the frame is still 260
// bytes, the data plus start, length, sum and end. The end byte tells the last frame (0x03) from
// one with more to follow (0x17).
TEST(McuFramesTest, DataFrameOf256BytesCarriesLengthZero) {
  const Bytes ff(256, 0xFF);
  BYTE out[MCU_FRAME_MAX];
  for (BOOL last : {FALSE, TRUE}) {
    ASSERT_EQ(260, BuildDataFrame(ff.data(), 256, last, out));
    EXPECT_EQ(0x02, out[0]);
    EXPECT_EQ(0x00, out[1]);
    EXPECT_EQ(Bytes(256, 0xFF), Bytes(out + 2, out + 258));
    EXPECT_EQ(0x00, out[258]);
    EXPECT_EQ(last ? 0x03 : 0x17, out[259]);
  }
  // A short frame carries its real length, which enters the sum: 0x02 + 0x10 + 0x20 = 0x32, and
  // 0x100 - 0x32 = 0xCE.
  const Bytes small = {0x10, 0x20};
  ASSERT_EQ(6, BuildDataFrame(small.data(), 2, TRUE, out));
  EXPECT_EQ((Bytes{0x02, 0x02, 0x10, 0x20, 0xCE, 0x03}), Bytes(out, out + 6));
}

TEST(McuFramesTest, AnswerAcceptedOnlyWhenWholeAcknowledgedAndSummed) {
  struct Case {
    const char* what;
    Bytes buf;
    int accepted;
  };
  // An accepted answer gives its own length, the length byte plus 4, so bytes behind it are not
  // counted: six bytes holding a five-byte answer give 5. The end byte must have arrived, though
  // its value is free. The negative acknowledge has a correct sum (0x01 + 0x15 + 0xEA = 0x100), so
  // its status alone refuses it.
  const Case cases[] = {
      {"acknowledge", {0x02, 0x01, 0x06, 0xF9, 0x03}, 5},
      {"end byte not examined", {0x02, 0x01, 0x06, 0xF9, 0x77}, 5},
      {"data-frame answer", {0x02, 0x02, 0x06, 0x06, 0xF2, 0x03}, 6},
      {"second status not the caller's here", {0x02, 0x02, 0x06, 0x15, 0xE3, 0x03}, 6},
      {"followed by more", {0x02, 0x01, 0x06, 0xF9, 0x03, 0x02}, 5},
      {"one byte", {0x02}, 0},
      {"empty", {}, 0},
      {"wrong start", {0x01, 0x01, 0x06, 0xF9, 0x03}, 0},
      {"not yet whole", {0x02, 0x01, 0x06, 0xF9}, 0},
      {"negative acknowledge", {0x02, 0x01, 0x15, 0xEA, 0x03}, 0},
      {"bad sum", {0x02, 0x01, 0x06, 0xF8, 0x03}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.accepted, AcceptedAnswer(c.buf.data(), static_cast<int>(c.buf.size()))) << c.what;
}

// The device name is sent with the high bit set on each character; the parser has to strip it for
// the plain name to compare equal. The same goes for 0x8A and 0x81, read back as 0x0A and 0x01.
Bytes SignatureFrame(BYTE vendor, BYTE a0, BYTE a1, BYTE a2) {
  Bytes d = {vendor, 0x8A, 0x81, 0x00, a0, a1, a2};
  for (char c : std::string("uPD78F0547")) d.push_back(static_cast<BYTE>(c) | 0x80);
  d.push_back(0x00);
  BYTE out[MCU_FRAME_MAX];
  return Bytes(out, out + BuildDataFrame(d.data(), static_cast<int>(d.size()), TRUE, out));
}

TEST(McuFramesTest, SignatureGivesVendorLastAddressAndDevice) {
  MCU_SIGNATURE sig;
  // The address comes low part first, seven bits a byte: 0x7F + (0x7F << 7) + (0x03 << 14) =
  // 0xFFFF.
  Bytes f = SignatureFrame(0x10, 0x7F, 0x7F, 0x03);
  ASSERT_TRUE(ParseSignature(f.data(), static_cast<int>(f.size()), &sig));
  EXPECT_EQ(0x10, sig.bVendor);
  EXPECT_EQ(0x0A, sig.bId);
  EXPECT_EQ(0x01, sig.bElectrical);
  EXPECT_EQ(0xFFFFu, sig.dwLastAddress);
  EXPECT_EQ((0xFFFFu + 1) / 256, 256u);
  EXPECT_STREQ("uPD78F0547", sig.szDevice);
  f = SignatureFrame(0x10, 0xFF, 0x8F, 0x00);  // high bits are not address
  // With the high bits dropped this is 0x7F + (0x0F << 7) = 0x07FF.
  ASSERT_TRUE(ParseSignature(f.data(), static_cast<int>(f.size()), &sig));
  EXPECT_EQ(0x07FFu, sig.dwLastAddress);
  // Losing just the end byte makes the frame incomplete, and it is refused.
  f.pop_back();
  EXPECT_FALSE(ParseSignature(f.data(), static_cast<int>(f.size()), &sig));
  const Bytes short_frame = {0x02, 0x03, 0x10, 0x7F, 0x7F, 0x70, 0x03};
  EXPECT_FALSE(ParseSignature(short_frame.data(), static_cast<int>(short_frame.size()), &sig));
}

}  // namespace
