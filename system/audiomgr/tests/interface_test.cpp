// The exports and the control-code tables: payload sizes, undefined codes,
// the "ready" gate, initialisation and closing, the defaults, range checks
// and the mutex time-out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "audio_unit.h"

using namespace amtest;

namespace {

// One control code with the exact number of bytes it takes. The size test also tries one byte less
// and one byte more, so a listed size must be at least 1 (0 - 1 would wrap in a DWORD) and, with
// the extra byte, fit the test's 80-byte buffer.
struct SizeCase {
  DWORD code;
  DWORD size;
};

// Set and Get are listed apart because the same code can differ by direction: CTL_SrcVolOffset is
// set with 2 bytes for one source but read as a table of 19.
const SizeCase kSetSizes[] = {
    {CTL_Settings, 60},      {CTL_AudioSrc, 5},       {CTL_AudioSrcMain, 1},   {CTL_Volume, 1},
    {CTL_Mute, 1},           {CTL_SrcMute, 2},        {CTL_MultiZone, 2},      {CTL_NaviIntStartOpt, 1},
    {CTL_PhoneIntStart, 1},  {CTL_SrcVolOffset, 2},   {CTL_NaviIntMix, 1},     {CTL_SrcIntStart, 2},
    {CTL_SubSpk, 2},         {CTL_SubSpkLevelA, 1},   {CTL_SubSpkLevelB, 1},   {CTL_Balance, 1},
    {CTL_Fader, 1},          {CTL_Loudness1, 1},      {CTL_Loudness2, 1},      {CTL_Tone, 3},
    {CTL_Bass, 1},           {CTL_Mid, 1},            {CTL_Treble, 1},         {CTL_EQMem, 4},
    {CTL_EQMemActiveItem, 1}, {CTL_Defaults, 64},     {CTL_AmpOption, 1},      {CTL_THXOption, 4},
};

const SizeCase kGetSizes[] = {
    {CTL_Settings, 60},      {CTL_AudioSrc, 5},       {CTL_AudioSrcMain, 1}, {CTL_Volume, 1},
    {CTL_Mute, 1},           {CTL_SrcVolOffset, 19},  {CTL_SubSpk, 2},       {CTL_SubSpkLevelA, 1},
    {CTL_SubSpkLevelB, 1},   {CTL_Balance, 1},        {CTL_Fader, 1},        {CTL_Loudness1, 1},
    {CTL_Loudness2, 1},      {CTL_Tone, 3},           {CTL_Bass, 1},         {CTL_Mid, 1},
    {CTL_Treble, 1},         {CTL_EQMem, 4},          {CTL_EQMemActiveItem, 1}, {CTL_Defaults, 64},
    {CTL_AmpOption, 1},
};

// The codes that need this process's driver and initialised audio, with a
// valid payload each.
const struct ReadyCase {
  DWORD code;
  // An empty payload reaches the library as a NULL buffer of length 0, because Set passes NULL for
  // it.
  std::vector<BYTE> payload;
} kReadyCodes[] = {
    {CTL_AudioSrc, {1, 255, 0, 2, 1}}, {CTL_AudioSrcMain, {1}}, {CTL_Volume, {5}},   {CTL_Mute, {1}},
    {CTL_SrcMute, {1, 1}},             {CTL_NaviIntStartOpt, {0}}, {CTL_NaviIntEnd, {}}, {CTL_PhoneIntStart, {0}},
    {CTL_PhoneIntEnd, {}},             {CTL_NaviIntStart, {}},  {CTL_NaviIntMix, {0}}, {CTL_SrcIntStart, {80, 0}},
    {CTL_SrcIntEnd, {}},               {CTL_SubSpk, {1, 2}},    {CTL_SubSpkLevelA, {1}}, {CTL_SubSpkLevelB, {1}},
    {CTL_Balance, {1}},                {CTL_Fader, {1}},        {CTL_Loudness1, {1}},  {CTL_Loudness2, {1}},
    {CTL_Tone, {1, 1, 1}},             {CTL_Bass, {1}},         {CTL_Mid, {1}},        {CTL_Treble, {1}},
    {CTL_EQMem, {0, 1, 2, 3}},         {CTL_EQMemActiveItem, {1}}, {CTL_SrcVolOffset, {1, 2}},
};

// Wrapping both sides in strings compares the text; the bare pointers would differ.
TEST(Interface, VersionText) { EXPECT_EQ(std::u16string(u"V1.41"), std::u16string(AudiomgrGetVersion())); }

TEST(Interface, PayloadOfAnotherSizeOrWithoutBufferFailsSilently) {
  AudioUnit au({.conductor = false});
  au.OpenAndInit();
  ASSERT_TRUE(au.Armed(5000));  // the amplifier thread has given up on its first start
  // Taken only after the amplifier thread is in its 5 s wait. The manual clock stands still during
  // the loops, so that wait cannot end and the thread cannot add lines of its own to the count.
  size_t lines = au.unit().LogLines().size();
  BYTE buf[80] = {};
  for (const SizeCase& c : kSetSizes) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(0, AudiomgrSet(c.code, NULL, c.size));
    EXPECT_EQ(0, AudiomgrSet(c.code, buf, c.size + 1));
    // For the one-byte codes this is a valid pointer with length 0, which must fail just as the
    // NULL buffer does.
    EXPECT_EQ(0, AudiomgrSet(c.code, buf, c.size - 1));
  }
  for (const SizeCase& c : kGetSizes) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(0, AudiomgrGet(c.code, NULL, c.size));
    EXPECT_EQ(0, AudiomgrGet(c.code, buf, c.size + 1));
    EXPECT_EQ(0, AudiomgrGet(c.code, buf, c.size - 1));
  }
  EXPECT_EQ(lines, au.unit().LogLines().size());
}

TEST(Interface, UndefinedCodesFailWithALine) {
  AudioUnit au({.conductor = false});
  au.OpenAndInit();
  BYTE buf[4] = {};
  EXPECT_EQ(0, AudiomgrSet(200, buf, 1));
  EXPECT_EQ(1, au.CountLog("Error: AudiomgrSet Undefined Control Code = 200\r\n"));
  EXPECT_EQ(0, AudiomgrSet(0x18, buf, 1));
  EXPECT_EQ(1, au.CountLog("Error: AudiomgrSet Undefined Control Code = 24\r\n"));
  EXPECT_EQ(0, AudiomgrGet(200, buf, 1));
  EXPECT_EQ(1, au.CountLog("Error: AudiomgrGet Undefined Control Code = 200\r\n"));
  // The low byte equals that of CTL_SubSpk and 2 is its valid size, so a lookup that cut the code
  // to a byte would wrongly accept this call.
  EXPECT_EQ(0, AudiomgrGet(CTL_SubSpk + 0x100, buf, 2));
}

// Puts the unit in each half-ready state in turn: first initialised but not connected, then
// connected but not initialised. Every payload is valid, so a result of 0 comes from the gate and
// not from a size or range check.
TEST(Interface, ReadyGate) {
  AudioUnit au({.conductor = false});
  // Audio initialised (as by another process), this process not connected.
  ASSERT_EQ(1, SetNone(CTL_Init));
  for (const ReadyCase& c : kReadyCodes) {
    SCOPED_TRACE(c.code);
    // Lines pile up over the loop, so the count is compared with the one just before the call:
    // each refused code must add exactly one.
    int before = au.CountLog("ERROR: ADD Not connected!\r\n");
    EXPECT_EQ(0, Set(c.code, c.payload));
    EXPECT_EQ(before + 1, au.CountLog("ERROR: ADD Not connected!\r\n"));
  }
  ASSERT_EQ(1, SetNone(CTL_DeInit));
  // Connected, audio not initialised.
  ASSERT_EQ(1, AudiomgrOpen());
  for (const ReadyCase& c : kReadyCodes) {
    SCOPED_TRACE(c.code);
    int before = au.CountLog("ERROR: Audio Not Initialized!\r\n");
    EXPECT_EQ(0, Set(c.code, c.payload));
    EXPECT_EQ(before + 1, au.CountLog("ERROR: Audio Not Initialized!\r\n"));
  }
  BYTE b[5] = {};
  EXPECT_EQ(0, AudiomgrGet(CTL_Volume, b, 1));
  EXPECT_EQ(0, AudiomgrGet(CTL_AudioSrc, b, 5));
  // The offset is stored whatever the state.
  signed char offsets[19] = {};
  ASSERT_EQ(1, AudiomgrGet(CTL_SrcVolOffset, offsets, 19));
  // The last entry of kReadyCodes sent {1, 2}. Both of its calls returned 0, yet the 2 is in slot
  // 1.
  EXPECT_EQ(2, offsets[1]);
  // Multizone is stored in any state and succeeds.
  EXPECT_EQ(1, Set(CTL_MultiZone, {32, 7}));
  EXPECT_EQ(7, au.shared()->control.multiZoneParam);
  EXPECT_EQ(1, Set(CTL_MultiZone, {16, 7}));
  // The first byte decides what happens to the second: with 32 the 7 was kept, with 16 the same 7
  // ends up as 2.
  EXPECT_EQ(2, au.shared()->control.multiZoneParam);
}

TEST(Interface, InitOnceAndDeInitWhenNotInitialised) {
  AudioUnit au;
  ASSERT_EQ(1, AudiomgrOpen());
  // Stopping audio that was never started counts as success, and must not send the conductor any
  // notice.
  EXPECT_EQ(1, SetNone(CTL_DeInit));
  EXPECT_TRUE(au.peers()->Notices(WM_MICOM_SWITCH).empty());
  EXPECT_EQ(1, AudiomgrGet(CTL_GetNotInitialized, NULL, 0));
  EXPECT_EQ(0, AudiomgrGet(CTL_GetInitialized, NULL, 0));

  EXPECT_EQ(1, SetNone(CTL_Init));
  EXPECT_EQ(1, SetNone(CTL_Init));
  EXPECT_EQ(1, AudiomgrGet(CTL_GetInitialized, NULL, 0));
  EXPECT_EQ(0, AudiomgrGet(CTL_GetNotInitialized, NULL, 0));
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return au.peers()->Notices(WM_MICOM_SWITCH).size() >= 3; }));
  // One copy for all the checks below, since the window thread may still append. A second Init
  // that repeated its notices would push the count past 3.
  auto n = au.peers()->Notices(WM_MICOM_SWITCH);
  // 9/1 and 10/1 once, then the amplifier thread's power-on notice.
  ASSERT_EQ(3u, n.size());
  EXPECT_EQ(9u, n[0].id);
  EXPECT_EQ(1, n[0].value);
  EXPECT_EQ(10u, n[1].id);
  EXPECT_EQ(1, n[1].value);
  EXPECT_EQ(11u, n[2].id);
}

TEST(Interface, InitWithABufferOfAnotherSizeLoadsTheFile) {
  AudioUnit au({.conductor = false});
  ASSERT_EQ(1, AudiomgrOpen());
  BYTE buf[7] = {};
  EXPECT_EQ(1, AudiomgrSet(CTL_Init, buf, sizeof(buf)));
  EXPECT_EQ(1, au.CountLog("AudiomgrSet-CTL_Init: nInBufferSize undefined! -> NULL\r\n"));
  // The buffer holds only zeros, so a step of 10 shows that its bytes were not taken as settings.
  EXPECT_EQ(10, AmLoadByte(au.shared()->settings.volumeStep));
}

TEST(Interface, CloseWithoutOpen) {
  AudioUnit au({.conductor = false});
  EXPECT_EQ(0, AudiomgrClose());
  EXPECT_EQ(1, au.CountLog("Aborted: CAvMan::ControlClose: because of Incomplete ControlOpen!\r\n"));
  ASSERT_EQ(1, AudiomgrOpen());
  EXPECT_EQ(1, AudiomgrClose());
  EXPECT_EQ(0, AudiomgrClose());
}

TEST(Interface, OpenWithoutTheDriver) {
  // A bare unit is used because AudioUnit always loads the simulated chips and aborts if it
  // cannot. That also means no CountLog, so the lines are counted by hand.
  hu::test::Unit unit;
  EXPECT_EQ(0, AudiomgrOpen());
  int n = 0;
  for (const std::string& l : unit.LogLines()) n += l.find("ERROR: CAvMan::ControlOpen: Can't create ADD1!") != std::string::npos;
  EXPECT_EQ(1, n);
  EXPECT_EQ(0, AudiomgrClose());
}

TEST(Interface, DefaultsWithoutOpening) {
  AudioUnit au({.conductor = false});
  // The variant is matched as a whole value, not by its bits: 1 turns subSpkOn on, but 17 (16 + 1)
  // leaves it off.
  const struct {
    BYTE variant;
    BYTE subSpkOn, loudness1;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {64, 1, 1}, {16, 0, 0}, {17, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.variant));
    BYTE buf[64];
    // The fill shows which bytes the call writes: 1 to 3 must stay 0xAA, while the 60 settings
    // bytes from offset 4 must all be replaced, most of them by 0.
    memset(buf, 0xAA, sizeof(buf));
    buf[0] = c.variant;
    ASSERT_EQ(1, AudiomgrGet(CTL_Defaults, buf, sizeof(buf)));
    EXPECT_EQ(0xAA, buf[1]);
    EXPECT_EQ(0xAA, buf[2]);
    EXPECT_EQ(0xAA, buf[3]);
    BYTE want[60] = {0xFF, 0xFF, 0x00, 0x02, 0x01, 0x0A, 0x00, c.subSpkOn, 0x02};
    want[32] = c.loudness1;
    want[52] = 0xFF;
    EXPECT_EQ(0, memcmp(want, buf + 4, 60));
  }
}

TEST(Interface, RangeChecks) {
  AudioUnit au({.conductor = false});
  au.OpenAndInit();
  EXPECT_EQ(0, Set(CTL_Mute, {2}));
  EXPECT_EQ(0, Set(CTL_SrcMute, {1, 2}));
  EXPECT_EQ(0, Set(CTL_SubSpk, {2, 1}));

  // Loudness: the byte is stored, the code fails.
  EXPECT_EQ(0, Set(CTL_Loudness1, {2}));
  EXPECT_EQ(2, au.shared()->settings.loudness1);
  EXPECT_EQ(1, Set(CTL_Loudness1, {0}));

  // Equaliser memories.
  EXPECT_EQ(1, Set(CTL_EQMem, {4, 1, 0xFE, 3}));
  // The first byte selects the memory on input; the call fills in the other three.
  BYTE item[4] = {4};
  ASSERT_EQ(1, AudiomgrGet(CTL_EQMem, item, 4));
  EXPECT_EQ(1, item[1]);
  EXPECT_EQ(0xFE, item[2]);
  EXPECT_EQ(3, item[3]);
  EXPECT_EQ(0, Set(CTL_EQMem, {242, 1, 1, 1}));
  EXPECT_EQ(1, au.CountLog("ERROR: SetEQMem: index=0xf2 Read only.\r\n"));
  EXPECT_EQ(0, Set(CTL_EQMem, {5, 1, 1, 1}));
  EXPECT_EQ(1, au.CountLog("ERROR: SetEQMem: index=0x5 not defined.\r\n"));
  // Memories 242 and 243 are presets: they can be read or made active, but writing 242 is refused
  // above.
  BYTE preset[4] = {243};
  ASSERT_EQ(1, AudiomgrGet(CTL_EQMem, preset, 4));
  EXPECT_EQ((std::vector<BYTE>{243, 4, 0, 5}), std::vector<BYTE>(preset, preset + 4));
  BYTE bad[4] = {9};
  EXPECT_EQ(0, AudiomgrGet(CTL_EQMem, bad, 4));
  EXPECT_EQ(1, au.CountLog("ERROR: GetEQMem: index=0x9 not defined.\r\n"));

  EXPECT_EQ(1, Set(CTL_EQMemActiveItem, {242}));
  EXPECT_EQ(242, au.shared()->settings.activeEq);
  EXPECT_EQ(0, Set(CTL_EQMemActiveItem, {7}));
  // A refused item does not leave the earlier choice in place: 242 is replaced by 255.
  EXPECT_EQ(255, au.shared()->settings.activeEq);
  EXPECT_EQ(1, au.CountLog("ERROR: SetEQMemActiveItem: itemIdx=0x7 not defined.\r\n"));

  EXPECT_EQ(1, Set(CTL_AmpOption, {5}));
  // Starts at 9 so that the 0 read back must come from the call. The 5 was accepted but is not
  // what is stored.
  BYTE option = 9;
  ASSERT_EQ(1, AudiomgrGet(CTL_AmpOption, &option, 1));
  EXPECT_EQ(0, option);

  // A source the library has no offset slot for is not stored.
  EXPECT_EQ(1, Set(CTL_SrcVolOffset, {5, 4}));
  signed char offsets[19];
  ASSERT_EQ(1, AudiomgrGet(CTL_SrcVolOffset, offsets, 19));
  for (signed char o : offsets) EXPECT_EQ(0, o);
  EXPECT_EQ(1, Set(CTL_SrcVolOffset, {33, 4}));
  ASSERT_EQ(1, AudiomgrGet(CTL_SrcVolOffset, offsets, 19));
  // Slots are not indexed by source number: source 33 uses slot 8.
  EXPECT_EQ(4, offsets[8]);
}

TEST(Interface, LockedCodeFailsWhenTheMutexStaysTaken) {
  AudioUnit au({.conductor = false});
  au.OpenAndInit();
  // The constructor returns only once its thread owns the mutex, so the caller below cannot get it
  // first. The pointer lets the test release it midway.
  auto holder = std::make_unique<MutexHolder>();
  std::atomic<int> result{-1};
  // The call blocks on the manual clock, so it needs its own thread while this one moves the time.
  // -1 means it has not returned yet.
  std::thread caller([&] { result = Set(CTL_Volume, {12}); });
  // Time passes until the caller gives up (the wait is 5 s).
  for (int i = 0; i < 200 && result < 0; i++) {
    // Real time for the caller to reach its wait; steps taken before that do not count towards its
    // 5 s. The loop allows up to 200 * 100 ms = 20 s of clock time.
    usleep(2000);
    au.unit().Advance(100);
  }
  caller.join();
  EXPECT_EQ(0, result);
  EXPECT_EQ(1, au.CountLog("Error: Taking Mutex for AM Control was failed. rc=0x102\r\n"));
  // The value is not stored when the lock was not had.
  holder.reset();
  // The holder's destructor joined its thread, so the mutex is already free and this call needs no
  // clock movement.
  EXPECT_EQ(1, Set(CTL_Volume, {12}));
  EXPECT_EQ(12, AmLoadByte(au.shared()->settings.volumeStep));
}

}  // namespace
