// The register values the library writes to the simulated chips for given
// settings. Expected values are worked out by hand from the chips' codings:
// attenuation A(dB) = dB for 0..15, 16 - dB below 0; tone T(v) = -v for
// v <= 0, v + 16 above; the volume curve step 10 = -30 dB, +3 dB on top.
#include <gtest/gtest.h>

#include "audio_unit.h"

using namespace amtest;
using hu::sim::ChipAccess;
namespace audio = hu::sim::audio;

namespace {

struct Code {
  // Codes and payloads go to Set() as they stand; a negative setting is written as its two's
  // complement byte, so 0xFE is -2 and 0xF9 is -7.
  DWORD code;
  std::vector<BYTE> payload;
};
// The values expected in one register of the front chip, Tda7419(0), and the rear chip,
// Tda7419(1). They are int because an expression such as Tone(2) | 0x40 is an int.
struct Reg {
  int reg;
  int front;
  int rear;
};
// The codes are sent in the order given and the registers are read only after the last one, so a
// case checks the end state and not the steps towards it.
struct RegCase {
  const char* name;
  std::vector<Code> codes;
  std::vector<Reg> regs;
};

// Front and rear play source 1 at volume step 10 (-27 dB), faded in.
class Registers : public ::testing::Test {
 protected:
  void SetUp() override {
    au_.Play({1, 255, 0, 2, 1}, {1, 1, 255, 1});
    // Opening, initialising and fading in write the same registers, so their accesses are dropped
    // and a test sees its own writes only.
    au_.chips().ClearAccesses();
  }
  // Gives the values written to one register, in order. Failed attempts are left out because a
  // retry would show the same value twice; the size check keeps to single writes, a register byte
  // followed by its value.
  std::vector<BYTE> RegWrites(uint32_t code, BYTE reg) {
    std::vector<BYTE> v;
    for (const ChipAccess& a : au_.Accesses(code))
      if (!a.failed && a.bytes.size() == 2 && a.bytes[0] == reg) v.push_back(a.bytes[1]);
    return v;
  }
  AudioUnit au_;
};

// Worked examples: balance 3 takes 8 dB off register 10 and fader -2 takes 5 dB off the rear, both
// from a base of -3 dB, giving -11 front and -16 rear. Sub level B sits on -6 dB: 0 gives Att(-6)
// = 22 and -14 gives Att(-20) = 36. A loudness boost is in the low four bits of register 1 and is
// added to the volume: 0x6C goes with 0 + 12 dB. At +4 dB only 11 fits below the top gain of 15,
// hence 0x6B.
const RegCase kCases[] = {
    {"faded-in source 1 at step 10", {}, {{3, Att(-27), Att(-27)}, {2, 0xF9, 0xF9}, {0, 0x12, 0x12}}},
    {"step 31", {{CTL_Volume, {31}}}, {{3, Att(4), Att(4)}}},
    {"step 40 acts as 31", {{CTL_Volume, {40}}}, {{3, Att(4), Att(4)}}},
    {"step 1", {{CTL_Volume, {1}}}, {{3, Att(-69), Att(-69)}}},
    {"step 0 mutes", {{CTL_Volume, {0}}}, {{2, 0xF4, 0xF4}, {3, Att(-79), Att(-79)}}},
    {"offset +3 on source 1 adds 6 dB", {{CTL_SrcVolOffset, {1, 3}}}, {{3, Att(-21), Att(-21)}}},
    {"offset of another source", {{CTL_SrcVolOffset, {2, 3}}}, {{3, Att(-27), Att(-27)}}},
    {"bass 5 is sent as 8", {{CTL_Bass, {5}}}, {{6, Tone(8), Tone(8)}}},
    {"bass -2 is sent as -4", {{CTL_Bass, {0xFE}}}, {{6, Tone(-4), Tone(-4)}}},
    {"mid 1", {{CTL_Mid, {1}}}, {{5, Tone(2) | 0x40, Tone(2) | 0x40}}},
    {"treble 7", {{CTL_Treble, {7}}}, {{4, Tone(10) | 0x80, Tone(10) | 0x80}}},
    {"tone -7 0 3",
     {{CTL_Tone, {0xF9, 0, 3}}},
     {{6, Tone(-10), Tone(-10)}, {5, 0x40, 0x40}, {4, Tone(6) | 0x80, Tone(6) | 0x80}}},
    {"balance -7", {{CTL_Balance, {0xF9}}}, {{10, Att(-3), Att(-3)}, {11, Att(-41), Att(-41)}}},
    {"balance 9 is clamped to 7", {{CTL_Balance, {9}}}, {{10, Att(-41), Att(-41)}, {11, Att(-3), Att(-3)}}},
    {"fader 7", {{CTL_Fader, {7}}}, {{10, Att(-41), Att(-3)}, {11, Att(-41), Att(-3)}}},
    {"balance 3 fader -2",
     {{CTL_Balance, {3}}, {CTL_Fader, {0xFE}}},
     {{10, Att(-11), Att(-16)}, {11, Att(-3), Att(-8)}}},
    {"sub level B 0", {{CTL_SubSpkLevelB, {0}}}, {{15, 22, 0x7F}}},
    {"sub level B -14", {{CTL_SubSpkLevelB, {0xF2}}}, {{15, 36, 0x7F}}},
    {"sub level B 20 is clamped to 14", {{CTL_SubSpkLevelB, {20}}}, {{15, Att(8), 0x7F}}},
    {"sub mode 1", {{CTL_SubSpk, {1, 1}}}, {{8, 0xE5, 0xE4}}},
    {"loudness 2 at 0 dB", {{CTL_Volume, {27}}, {CTL_Loudness2, {1}}}, {{1, 0x6C, 0x6C}, {3, Att(12), Att(12)}}},
    {"loudness 1 at 0 dB",
     {{CTL_Volume, {27}}, {CTL_Loudness1, {1}}},
     {{1, 0x69, 0x69}, {3, Att(9), Att(9)}, {4, Tone(6) | 0x80, Tone(6) | 0x80}}},
    {"loudness 1 at -27 dB", {{CTL_Loudness1, {1}}}, {{1, 0x69, 0x69}, {3, Att(-18), Att(-18)}}},
    {"loudness 2 at +4 dB keeps within the gain",
     {{CTL_Volume, {31}}, {CTL_Loudness2, {1}}},
     {{1, 0x6B, 0x6B}, {3, Att(15), Att(15)}}},
    {"both loudness flags: the bass boost of flag 2, the treble of flag 1",
     {{CTL_Volume, {27}}, {CTL_Loudness1, {1}}, {CTL_Loudness2, {1}}},
     {{1, 0x6C, 0x6C}, {3, Att(12), Att(12)}, {4, Tone(6) | 0x80, Tone(6) | 0x80}}},
};

TEST_F(Registers, ValuesForSettings) {
  // All cases run on one unit. A refused code ends the whole test, so no later case runs from a
  // half-changed state, while a wrong register is reported and the loop goes on.
  for (const RegCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the faded-in state: undo the previous one.
    for (const Code& code : c.codes) ASSERT_EQ(1, Set(code.code, code.payload));
    for (const Reg& r : c.regs) {
      EXPECT_EQ(r.front, au_.chips().Tda7419(0)[r.reg]) << "front register " << r.reg;
      EXPECT_EQ(r.rear, au_.chips().Tda7419(1)[r.reg]) << "rear register " << r.reg;
    }
    // Brings back what the cases change, except the sub-speaker level and mode, which carry over.
    // A new case that reads register 8 or 15 must set them itself. A case that touches another
    // setting needs its reset added here.
    ASSERT_EQ(1, Set(CTL_Loudness1, {0}));
    ASSERT_EQ(1, Set(CTL_Loudness2, {0}));
    ASSERT_EQ(1, Set(CTL_Tone, {0, 0, 0}));
    ASSERT_EQ(1, Set(CTL_SrcVolOffset, {1, 0}));
    ASSERT_EQ(1, Set(CTL_SrcVolOffset, {2, 0}));
    ASSERT_EQ(1, Set(CTL_Balance, {0}));
    ASSERT_EQ(1, Set(CTL_Fader, {0}));
    ASSERT_EQ(1, Set(CTL_Volume, {10}));
  }
}

// The value already in the register is not written again: the first write is one step away from
// it. The last step is cut to land on the target, as in 9 to 10 for the bass.
TEST_F(Registers, VolumeAndToneMoveInSmallSteps) {
  ASSERT_EQ(1, Set(CTL_Volume, {15}));  // -27 dB to -17 dB, 2 dB a step
  EXPECT_EQ((std::vector<BYTE>{Att(-25), Att(-23), Att(-21), Att(-19), Att(-17)}),
            RegWrites(audio::kTda7419FrontSet, 3));
  au_.chips().ClearAccesses();
  ASSERT_EQ(1, Set(CTL_Bass, {7}));  // 0 to 10, 3 a step
  EXPECT_EQ((std::vector<BYTE>{Tone(3), Tone(6), Tone(9), Tone(10)}), RegWrites(audio::kTda7419FrontSet, 6));
}

TEST_F(Registers, LoudnessIsWrittenBeforeARaisedVolume) {
  ASSERT_EQ(1, Set(CTL_Volume, {27}));
  au_.chips().ClearAccesses();
  // At step 27 the volume is 0 dB, so the boost of 12 dB raises register 3 in several steps. Only
  // the first and last entries are checked, as the number of writes between them does not matter
  // here.
  ASSERT_EQ(1, Set(CTL_Loudness2, {1}));
  std::vector<BYTE> order;
  for (const ChipAccess& a : au_.Accesses(audio::kTda7419FrontSet))
    if (a.bytes[0] == 1 || a.bytes[0] == 3) order.push_back(a.bytes[0]);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(1, order.front()) << "the boost goes to the loudness register first";
  EXPECT_EQ(3, order.back());

  // Without a boost the volume comes first.
  ASSERT_EQ(1, Set(CTL_Loudness2, {0}));
  au_.chips().ClearAccesses();
  // One step down from 27, so that the volume has to change. Register 1 is expected to be written
  // as well, although the loudness is already off.
  ASSERT_EQ(1, Set(CTL_Volume, {26}));
  order.clear();
  for (const ChipAccess& a : au_.Accesses(audio::kTda7419FrontSet))
    if (a.bytes[0] == 1 || a.bytes[0] == 3) order.push_back(a.bytes[0]);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(3, order.front());
  EXPECT_EQ(1, order.back());
}

// The cases follow one another on one unit, so each level is also reached from the previous
// source's. Source 255 is no source and brings the level to 0, the value a muted auxiliary output
// has too.
TEST_F(Registers, AuxiliaryLevelFollowsItsSource) {
  // Zone 1, multizone byte 2: the auxiliary output plays the second source.
  const struct {
    BYTE source;
    BYTE level;
  } cases[] = {{0, 238}, {1, 219}, {2, 233}, {3, 209}, {17, 234}, {33, 230}, {5, 215}, {255, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.source));
    // With these bytes the front keeps source 1 while rear and auxiliary take the second source;
    // Settle() comes before the reading because the level is still moving after a change of
    // source.
    au_.ApplySource({1, c.source, 1, 2, 1}, {1, c.source, 255, c.source});
    au_.Settle();
    EXPECT_EQ(c.level, au_.chips().Njw1109()[0]);
  }
}

TEST_F(Registers, SubSpeakerProcessorForItsOwnSource) {
  // Source 16 becomes 20 on every channel with multizone mode 32, parameter
  // above 4, one zone.
  ASSERT_EQ(1, Set(CTL_SubSpkLevelA, {2}));
  // 0xFD is -3, below level A's 2, so the two levels can be told apart in the register value
  // below.
  ASSERT_EQ(1, Set(CTL_SubSpkLevelB, {0xFD}));
  // Has to come before the source is applied: the multizone setting decides whether 16 becomes 20,
  // and ApplySource() expects 20 on the channels.
  ASSERT_EQ(1, Set(CTL_MultiZone, {32, 5}));
  au_.ApplySource({16, 255, 0, 2, 1}, {20, 20, 20, 20});
  au_.Settle();
  auto tef = au_.chips().Tef6901();
  EXPECT_EQ(0x92, tef[0x10]);
  EXPECT_EQ(28 - (-27 + 2), tef[0x11]);  // -27 dB with the higher level, 2
  EXPECT_EQ(0x85, tef[0x16]);
  EXPECT_EQ(0x31, au_.chips().Tda7419(0)[0]);  // input 1, gain 6
  EXPECT_EQ(0x83, au_.chips().Tda7419(1)[7]);  // second input 3

  // +10 dB: step 31 (+4 dB) and offset +3 of source 20.
  ASSERT_EQ(1, Set(CTL_Volume, {31}));
  ASSERT_EQ(1, Set(CTL_SrcVolOffset, {20, 3}));
  // 4 dB from the step, 6 dB from the offset and 2 dB from the level make 12, and 28 - 12 = 16.
  EXPECT_EQ(16, au_.chips().Tef6901()[0x11]);
  EXPECT_EQ(0x85, au_.chips().Tef6901()[0x16]);

  ASSERT_EQ(1, Set(CTL_Tone, {5, 0, 7}));  // 8 and 10 after conversion
  EXPECT_EQ(0x4C, au_.chips().Tef6901()[0x13]);
  EXPECT_EQ(0x5A, au_.chips().Tef6901()[0x12]);
  ASSERT_EQ(1, Set(CTL_Bass, {0xF9}));  // -10
  EXPECT_EQ(0x54, au_.chips().Tef6901()[0x13]);
}

// These tests make their own units, since the Registers fixture clears the accesses made during
// initialisation.
TEST(RegistersAtInit, ProcessorsStartFromTheirInitialRegisters) {
  AudioUnit au({.conductor = false});
  au.OpenAndInit();
  // Takes the first group write, the one from initialisation. If there was none, the empty vector
  // fails the comparison instead of front() being called on nothing.
  auto group = [&](uint32_t code) {
    auto v = au.Accesses(code);
    return v.empty() ? std::vector<BYTE>() : v.front().bytes;
  };
  // A group write is the first register, the values, then their number: 0, registers 0 to 17, 18.
  // Front and rear differ in registers 9 and 15; 0x16 in the front's register 15 is 22, the sub
  // level B of 0.
  EXPECT_EQ((std::vector<BYTE>{0, 0x02, 0x40, 0xF6, 0xFF, 0x80, 0x80, 0x80, 0x82, 0xE4, 0xF7,
                               0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0x16, 0x1F, 0xFE, 18}),
            group(audio::kTda7419FrontGroup));
  EXPECT_EQ((std::vector<BYTE>{0, 0x02, 0x40, 0xF6, 0xFF, 0x80, 0x80, 0x80, 0x82, 0xE4, 0xFF,
                               0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0x7F, 0x1F, 0xFE, 18}),
            group(audio::kTda7419RearGroup));
  EXPECT_EQ((std::vector<BYTE>{0x10, 0x00, 0x7F, 0x0C, 0x0C, 0x00, 0x00, 0x80, 0x0C, 8}),
            group(audio::kTef6901Group));
  auto njw = au.Accesses(audio::kNjw1109Set);
  // More writes may follow, so only the first three are fixed, in order; the assertion also guards
  // the indexing.
  ASSERT_GE(njw.size(), 3u);
  EXPECT_EQ((std::vector<BYTE>{0x00, 0x00}), njw[0].bytes);
  EXPECT_EQ((std::vector<BYTE>{0x01, 0x00}), njw[1].bytes);
  EXPECT_EQ((std::vector<BYTE>{0x01, 0x80}), njw[2].bytes);
}

// Register 0 is the input in the low bits and the gain from bit 3 up: 2 | 9 << 3 is 0x4A, input 2
// with gain 9. Source 32 shows the edition at work, with gain 9, 10 or 6; source 4 has gain 0.
TEST(RegistersAtInit, InputGainBySourceAndEdition) {
  const struct {
    DWORD edition;
    BYTE source;
    BYTE reg0;
  } cases[] = {{0x100, 1, 2 | 2 << 3},   {0x100, 2, 2 | 9 << 3},  {0x001, 32, 2 | 9 << 3},
               {0x722, 32, 2 | 10 << 3}, {0x100, 32, 2 | 6 << 3}, {0x100, 33, 2 | 12 << 3},
               {0x022, 34, 2 | 9 << 3},  {0x100, 81, 2 | 3 << 3}, {0x100, 4, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "edition " << c.edition << " source " << int(c.source));
    // The edition is given when the unit is made, so each case needs a new one.
    AudioUnit au({.conductor = false, .edition = c.edition});
    au.OpenAndInit();
    au.ApplySource({c.source, 255, 0, 2, 1}, {c.source, c.source, 255, c.source});
    EXPECT_EQ(c.reg0, au.chips().Tda7419(0)[0]);
    EXPECT_EQ(c.reg0, au.chips().Tda7419(1)[0]);
  }
}

// Each byte holds two three-bit fields. Front and rear carry the same number in both, 0x2D being 5
// and 5 for source 4; the auxiliary byte has the source's number above a fixed 2, 0x22 being 4 and
// 2 for source 96.
TEST(RegistersAtInit, SwitchBytesBySource) {
  const struct {
    std::vector<BYTE> src;
    std::vector<BYTE> channels;
    BYTE front, rear, aux;
  } cases[] = {
      {{1, 255, 0, 2, 1}, {1, 1, 255, 1}, 0x09, 0x09, 0x0A},
      {{0, 255, 0, 2, 1}, {0, 0, 255, 0}, 0x3F, 0x3F, 0x3A},
      {{3, 255, 0, 2, 1}, {3, 3, 255, 3}, 0x36, 0x36, 0x32},
      {{4, 0, 1, 2, 1}, {4, 0, 255, 0}, 0x2D, 0x3F, 0x3A},
      {{49, 96, 1, 2, 1}, {49, 96, 255, 96}, 0x00, 0x24, 0x22},
  };
  AudioUnit au({.conductor = false});
  au.OpenAndInit();
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.src[0]));
    au.ApplySource(c.src, c.channels);
    auto bytes = au.chips().Cxa2069q();
    EXPECT_EQ(c.front, bytes[0]);
    EXPECT_EQ(c.rear, bytes[1]);
    EXPECT_EQ(c.aux, bytes[2]);
  }
}

TEST(RegistersAtInit, SourceTheSwitchDoesNotKnowLeavesItsBytes) {
  AudioUnit au({.conductor = false});
  au.OpenAndInit();
  au.ApplySource({1, 255, 0, 2, 1}, {1, 1, 255, 1});
  int before = au.CountLog("undefined videoSrcIdx is input. 0x5");
  // The channels do take source 5, which also has an auxiliary level of its own (215 above); only
  // the switch has no entry for it and keeps the bytes of source 1.
  au.ApplySource({5, 255, 0, 2, 1}, {5, 5, 255, 5});
  EXPECT_EQ(before + 1, au.CountLog("ERROR: CASW_CXA2069Q::GetRegValForFrontCh - undefined videoSrcIdx is input. 0x5"));
  EXPECT_EQ(1, au.CountLog("ERROR: CASW_CXA2069Q::GetRegValForRearCh - undefined videoSrcIdx is input. 0x5"));
  EXPECT_EQ(1, au.CountLog("ERROR: CASW_CXA2069Q::GetRegValForAuxCh - undefined SrcIdx is input. 0x5"));
  auto bytes = au.chips().Cxa2069q();
  EXPECT_EQ(0x09, bytes[0]);
  EXPECT_EQ(0x09, bytes[1]);
  EXPECT_EQ(0x0A, bytes[2]);
}

}  // namespace
