// The AUDIO and SCREEN tabs and their pages: menus, packing of what they
// send, limits, editions.
#include <functional>

#include "AudioPages.h"
#include "audiomgr.h"
#include "avmandef.h"
#include "setup_fixture.h"
#include "sysapi.h"

namespace setuptest {
namespace {

// ---- Menus --------------------------------------------------------------------------------

TEST_F(SetupTest, MenuTouchRows) {
  // A touch on the menu column at x 60 is turned into a page by its height. In the AUDIO rows each
  // entry is 54 pixels high: 53 / 54 is row 0, 54 / 54 is row 1 and 270 / 54 is row 5.
  struct Case {
    DWORD edition;
    int tab;
    int y;
    int page;  // after the touch, from page 0
    // Touching the page already shown, or a place below the last entry, gives no beep.
    size_t beeps;
  };
  // The end of the menu depends on tab and edition: y 270 opens page 5 on AUDIO but nothing on
  // SCREEN in kEurope, and y 216 opens page 4 in kEurope but page 3 in kUsaVoxa.
  const Case cases[] = {
      {kEurope, SETUP_TAB_AUDIO, 0, 0, 0},    {kEurope, SETUP_TAB_AUDIO, 53, 0, 0},
      {kEurope, SETUP_TAB_AUDIO, 54, 1, 1},   {kEurope, SETUP_TAB_AUDIO, 270, 5, 1},
      {kEurope, SETUP_TAB_AUDIO, 325, 0, 0},  // row 6: the last pixel rows do nothing
      {kEurope, SETUP_TAB_SCREEN, 216, 4, 1}, {kEurope, SETUP_TAB_SCREEN, 270, 0, 0},
      {kUsaVoxa, SETUP_TAB_SCREEN, 216, 3, 1}, {kUsaVoxa, SETUP_TAB_SCREEN, 230, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    TearDown();
    SetUp();
    StartRunning(c.edition);
    if (c.tab != SETUP_TAB_SCREEN) SwitchTo(c.tab);
    Clear();
    // Both tabs are handled through their common base, so one set of checks serves either.
    CTabContainer& tab = c.tab == SETUP_TAB_AUDIO ? static_cast<CTabContainer&>(g_SetupFrm.m_AudioTab)
                                                  : static_cast<CTabContainer&>(g_SetupFrm.m_ScreenTab);
    Touch(tab.GetSafeHwnd(), 60, c.y);
    EXPECT_EQ(c.page, tab.GetCurrentPage());
    EXPECT_EQ(c.beeps, Beeps());
    // Page gives null for a number the tab has no page for, and those are skipped. Of the rest
    // exactly the expected one may be shown, so an old page left visible fails too.
    for (int p = 0; p < 8; p++)
      if (tab.Page(p)) {
        EXPECT_EQ(p == c.page, tab.Page(p)->IsShown() != FALSE) << p;
      }
  }
}

TEST_F(SetupTest, MenuHighlightPlacement) {
  struct Case {
    DWORD edition;
    int page;
    // The picture changes with the place in the menu: 136 for the first entry, 138 for the last
    // one and 137 between them. Page 4 is last in kEurope and page 3 in kUsaVoxa, so both use 138.
    UINT bitmap;  // 0: none
    // The tops in the table fit page * 105 / 2: page 2 gives 105, page 3 gives 157 and page 4
    // gives 210. Each highlight is 64 pixels high.
    RECT rc;
  };
  const Case cases[] = {
      {kEurope, 0, 136, {5, 0, 133, 64}},   {kEurope, 2, 137, {5, 105, 133, 169}},
      {kEurope, 4, 138, {5, 210, 133, 274}}, {kUsaVoxa, 3, 138, {5, 157, 133, 221}},
      {kUsaVoxa, 2, 137, {5, 105, 133, 169}}, {kUsa, 6, 0, {}},
      {kUsa, 7, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    TearDown();
    SetUp();
    StartRunning(c.edition);
    CScreenTab& screen = g_SetupFrm.m_ScreenTab;
    screen.ShowPage(c.page);
    // Lets the painting caused by the page change finish before the recording starts; otherwise a
    // highlight could be counted twice.
    hu::test::PumpMessages();
    hu::test::StartGdiRecording();
    // InvalidateRect with UpdateWindow paints before it returns, so the recording holds one
    // complete paint of the tab.
    InvalidateRect(screen.GetSafeHwnd(), NULL, FALSE);
    UpdateWindow(screen.GetSafeHwnd());
    std::vector<hu::test::GdiCall> highlights;
    for (const auto& call : hu::test::AllGdiCalls())
      if (call.bitmap_id >= 136 && call.bitmap_id <= 138) highlights.push_back(call);
    hu::test::StopGdiRecording();
    // Pages 6 and 7 have no menu entry, so no highlight may be drawn for them.
    if (!c.bitmap) {
      EXPECT_TRUE(highlights.empty());
      continue;
    }
    ASSERT_EQ(1u, highlights.size());
    EXPECT_EQ(c.bitmap, highlights[0].bitmap_id);
    EXPECT_EQ(c.rc.top, highlights[0].rect.top);
    EXPECT_EQ(c.rc.bottom, highlights[0].rect.bottom);
    EXPECT_EQ(c.rc.left, highlights[0].rect.left);
  }
}

// A page change has effects beyond the page: the video program is told whether picture or dimmer
// is up, the clock page has the time of the last status record, and an unsaved LED colour is taken
// back.
TEST_F(SetupTest, ScreenPageChangeSideEffects) {
  hu::test::FakeWindow& video = Fake(TEXT("KVO_Video"));
  StartRunning(kUsa);
  CScreenTab& screen = g_SetupFrm.m_ScreenTab;
  UBAR_DATA d = {};
  d.hour = 14, d.minute = 5;
  Record(CD_UBAR_DATA, &d, sizeof(d));
  const std::pair<int, int> pages[] = {{1, 1}, {2, 0}, {3, 0}, {0, 1}};
  for (auto [page, told] : pages) {
    // Forgets the message of the page before, so that the count of one belongs to this change.
    video.Clear();
    screen.ShowPage(page);
    auto got = video.Messages(WM_SETUP_SCREEN);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(static_cast<WPARAM>(told), got[0].wParam);
  }
  EXPECT_EQ(14, screen.m_Clock.m_nHour);
  EXPECT_EQ(5, screen.m_Clock.m_nMinute);
  // A colour tried on the LED page goes back when another page opens.
  screen.ShowPage(6);
  Clear();
  Release(screen.m_LedColour, 0);  // red + 16
  screen.ShowPage(1);
  auto sent = ToConductor(WM_COPYDATA);
  // The first record is the colour being tried, the second the one put back on leaving.
  ASSERT_EQ(2u, sent.size());
  // Copied out instead of cast, because the bytes of a recorded message need not be aligned for
  // the structure.
  LED_COLOUR back;
  memcpy(&back, sent[1].data.data(), sizeof(back));
  EXPECT_EQ(16u, back.red);
}

// Bands are sent while they are being tried, so leaving must send the saved values again. Bass was
// saved as 2 and treble as 0.
TEST_F(SetupTest, LeavingTheUserEqualiserRevertsUnsavedBands) {
  bands_[0] = 2;
  StartRunning(kEurope);
  SwitchTo(SETUP_TAB_AUDIO);
  CAudioTab& audio = g_SetupFrm.m_AudioTab;
  audio.ShowPage(3);
  Clear();
  Release(audio.m_MyEq, 1);  // bass 3
  Release(audio.m_MyEq, 5);  // treble 1
  audio.ShowPage(5);
  auto sent = ToConductor(WM_EQ_BAND);
  // Two messages for the steps and two for the way back. Band 1 was not touched, so none is sent
  // for it.
  ASSERT_EQ(4u, sent.size());
  EXPECT_EQ(0u, sent[2].w);
  EXPECT_EQ(2, sent[2].l);
  EXPECT_EQ(2u, sent[3].w);
  EXPECT_EQ(0, sent[3].l);
  EXPECT_EQ(2, audio.m_MyEq.m_nWork[0]);
  // Leaving the tab reverts as well.
  audio.ShowPage(3);
  // Changes the bass alone, hence the single message when the tab is left.
  Release(audio.m_MyEq, 0);
  Clear();
  SwitchTo(SETUP_TAB_SCREEN);
  ASSERT_EQ(1u, ToConductor(WM_EQ_BAND).size());
  EXPECT_EQ(2, ToConductor(WM_EQ_BAND)[0].l);
}

// ---- Audio pages ----------------------------------------------------------------------------

TEST_F(SetupTest, SpeakerPagePackingAndLimits) {
  // Values that differ from each other, so that a swapped byte shows in the packed message.
  ms_.fader = -3, ms_.balance = 2, ms_.loudness1 = 1, ms_.loudness2 = 0, ms_.maxStartVolume = 11;
  StartRunning(kEurope);
  SwitchTo(SETUP_TAB_AUDIO);
  CSpkCtrlPage& spk = g_SetupFrm.m_AudioTab.m_SpkCtrl;
  Clear();
  Release(spk, 4);  // maximum volume 12
  auto sent = ToConductor(WM_SPEAKER_SET);
  ASSERT_EQ(1u, sent.size());
  // Balance is in the high byte and fader in the low one, each moved up by 7 so that it cannot be
  // negative: 2 + 7 = 9 and -3 + 7 = 4.
  EXPECT_EQ(0x0904u, sent[0].w);
  // From the top: maximum volume 12 as 0x0C, then loudness1 as 1 and loudness2 as 0.
  EXPECT_EQ(0x0C0100, sent[0].l);
  EXPECT_EQ(1u, Beeps());
  // Balance at -7: nothing sent, drawn or beeped.
  spk.m_nBalance = -6;
  Release(spk, 2);
  EXPECT_EQ(0u, ToConductor(WM_SPEAKER_SET)[1].w >> 8);
  // Paints what the step to -7 invalidated, so that HasUpdate below can speak for the refused
  // step.
  hu::test::PumpMessages();
  Clear();
  Release(spk, 2);
  EXPECT_TRUE(ToConductor().empty());
  EXPECT_EQ(0u, Beeps());
  EXPECT_FALSE(HasUpdate(spk.GetSafeHwnd()));
  // Toggles flip on the press.
  Touch(spk, 530, 150);
  EXPECT_EQ(1, spk.m_nBassExt);
  ASSERT_EQ(1u, ToConductor(WM_SPEAKER_SET).size());
  EXPECT_EQ(1, ToConductor(WM_SPEAKER_SET)[0].l & 0xFF);
}

// The pages' Default buttons must agree with what the audio driver gives for the edition's
// selector, which is 17 for kUsaVoxa, 16 for kUsa and 1 for the two others here.
TEST_F(SetupTest, DefaultButtonsReadTheEditionsDefaults) {
  const std::pair<DWORD, int> cases[] = {{kUsaVoxa, 17}, {kUsa, 16}, {kEurope, 1}, {kKorea, 1}};
  for (auto [edition, selector] : cases) {
    SCOPED_TRACE(selector);
    TearDown();
    SetUp();
    ms_.balance = 5, ms_.subSpkLevelA = 9;
    StartRunning(edition);
    EXPECT_EQ(selector, g_SetupFrm.DefaultSelector());
    // One buffer serves both ways: its first byte carries the selector in, and the defaults come
    // back in it, with the settings record at AM_DEFAULTS_RECORD_OFFSET.
    BYTE buffer[AM_DEFAULTS_PAYLOAD] = {static_cast<BYTE>(selector)};
    ASSERT_TRUE(AudiomgrGet(CTL_Defaults, buffer, sizeof(buffer)));
    const AVMAN_SETTINGS* def = reinterpret_cast<const AVMAN_SETTINGS*>(buffer + AM_DEFAULTS_RECORD_OFFSET);
    CAudioTab& audio = g_SetupFrm.m_AudioTab;
    Release(audio.m_SpkCtrl, 6);
    EXPECT_EQ(def->balance, audio.m_SpkCtrl.m_nBalance);
    // The maximum volume is compared with a fixed 10 and not with a field of the driver's record.
    EXPECT_EQ(10, audio.m_SpkCtrl.m_nMaxVolume);
    Release(audio.m_SubSpk, 4);
    EXPECT_EQ(def->subSpkLevelA, audio.m_SubSpk.m_nCentre);
    EXPECT_EQ(def->subSpkOn, audio.m_SubSpk.m_nVirtualWoofer);
    Release(audio.m_EqSelect, 0);
    // Turns the driver's equaliser number into the page's preset: 241 to 243 become 1 to 3, the
    // user memories 0 to 2 become 4 to 6, and anything else becomes 0. Memory 1, for example, is
    // preset 5.
    const int want = def->activeEq == 241 ? 1 : def->activeEq == 242 ? 2 : def->activeEq == 243 ? 3
                   : def->activeEq <= 2   ? def->activeEq + 4 : 0;
    EXPECT_EQ(want, audio.m_EqSelect.m_nPreset);
    EXPECT_EQ(3u, Beeps());
  }
}

// Each level is packed with 14 added: centre 14 gives 28, or 0x1C, in the high byte, and woofer
// -14 gives 0 in the low one. Of the three releases two are at a limit and send nothing, so one
// message remains.
TEST_F(SetupTest, CentreWooferAndVoicePacking) {
  ms_.subSpkLevelA = 13, ms_.subSpkLevelB = -14;
  StartRunning(kEurope);
  CAudioTab& audio = g_SetupFrm.m_AudioTab;
  Clear();
  Release(audio.m_SubSpk, 0);  // centre 14
  Release(audio.m_SubSpk, 0);  // at the limit
  Release(audio.m_SubSpk, 3);  // woofer at -14
  auto sent = ToConductor(WM_SUBSPK_SET);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(0x1C00u, sent[0].w);
  Clear();
  // Touching the choice already in force must not send it again.
  Touch(audio.m_Voice, 130, 130);  // ON while on
  EXPECT_TRUE(ToConductor().empty());
  Touch(audio.m_Voice, 270, 130);  // OFF
  Release(audio.m_Voice, 1);       // call voice 17
  sent = ToConductor(WM_VOICE_SET);
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(16u, sent[0].w);
  EXPECT_EQ(0, sent[0].l);
  // The call voice goes up from 16, the value in the message before, to 17.
  EXPECT_EQ(17u, sent[1].w);
}

// Saving takes two messages in this order: the band message with 255 stores the bands in memory 1,
// counted from 0, and the preset message then selects it as 4 + 1 = 5. The selection page must
// follow along.
TEST_F(SetupTest, MemorySaveSelectsTheUserPreset) {
  StartRunning(kEurope);
  CAudioTab& audio = g_SetupFrm.m_AudioTab;
  audio.ShowPage(3);
  Clear();
  Touch(audio.m_MyEq, 530, 170);  // memory 2
  auto sent = ToConductor();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(WM_EQ_BAND, sent[0].msg);
  EXPECT_EQ(1u, sent[0].w);
  EXPECT_EQ(255, sent[0].l);
  EXPECT_EQ(WM_EQ_PRESET, sent[1].msg);
  EXPECT_EQ(5u, sent[1].w);
  EXPECT_EQ(5, audio.m_EqSelect.m_nPreset);
  Clear();
  // The memory is already chosen and no band has changed, so there is nothing to send.
  Touch(audio.m_MyEq, 530, 170);  // the chosen memory again
  EXPECT_TRUE(ToConductor().empty());
  // A preset touch sends the preset.
  Touch(audio.m_EqSelect, 60, 50);
  ASSERT_EQ(1u, ToConductor(WM_EQ_PRESET).size());
  EXPECT_EQ(1u, ToConductor(WM_EQ_PRESET)[0].w);
}

TEST_F(SetupTest, SourceOffsetColumnsByEdition) {
  struct Case {
    DWORD edition;
    int column;
    // The number the conductor knows the source by. Columns are numbered as drawn, and editions
    // leave some out or order them differently: column 3 is source 3 in kThailand but 4 in
    // kUsaVoxa.
    int index;  // -1: no such column
  };
  const Case cases[] = {{kThailand, 3, 3}, {kThailand, 6, 4}, {kThailand, 7, -1}, {kEurope, 7, 7},
                        {kUsaVoxa, 3, 4},  {kUsaVoxa, 4, 3},  {kUsaVoxa, 7, -1}, {kEurope, 4, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition * 10 + c.column);
    TearDown();
    SetUp();
    StartRunning(c.edition);
    CSrcOffsetPage& page = g_SetupFrm.m_AudioTab.m_SrcOffset;
    // The plus buttons start at 8, so column 3 is button 11. Button 16, after the eight columns,
    // is Default.
    Release(page, c.column + 8);
    auto sent = ToConductor(WM_SOURCE_OFFSET);
    if (c.index < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(static_cast<WPARAM>(c.index), sent[0].w);
    EXPECT_EQ(1, sent[0].l);
    Release(page, 16);  // Default
    // 255 in place of a source number stands for the reset, after which the page's offset is back
    // at 0.
    EXPECT_EQ(255u, ToConductor(WM_SOURCE_OFFSET).back().w);
    EXPECT_EQ(0, page.m_nOffset[c.index]);
  }
}

// ---- Screen pages ------------------------------------------------------------------------------

TEST_F(SetupTest, PicturePageWorksOnlyOverVideo) {
  ms_.brightness = 112, ms_.hue = -162;
  StartRunning(kEurope);
  CPicturePage& pic = g_SetupFrm.m_ScreenTab.m_Picture;
  Release(pic, 1);
  EXPECT_TRUE(ToConductor().empty());
  EXPECT_EQ(BUTTON_STATE_DISABLED, pic.m_Buttons.GetButtonState(1));
  Release(pic, 8);  // Default works without video
  auto sent = ToConductor(WM_PICTURE_SET);
  ASSERT_EQ(4u, sent.size());
  EXPECT_EQ(3u, sent[3].w);
  EXPECT_EQ(64, sent[3].l);
  EXPECT_EQ(1u, Beeps());

  Fake(TEXT("KVO_Video"));
  // The window alone changes nothing; the decision has to be run again before the buttons become
  // usable.
  g_SetupFrm.SetVideoBehind(1);
  // Default has just overwritten the values of the record, so they are set once more, one step
  // short of their limits.
  pic.m_nValue[0] = 112, pic.m_nValue[2] = -162;
  Clear();
  // The step is 16, from 112 to 128. The second release is at the limit and is neither sent nor
  // beeped, and the same goes for the hue below, which moves by 18 from -162 to -180.
  Release(pic, 1);  // brightness 128
  Release(pic, 1);
  Release(pic, 4);  // hue -180
  Release(pic, 4);
  sent = ToConductor(WM_PICTURE_SET);
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(128, sent[0].l);
  EXPECT_EQ(-180, static_cast<int>(sent[1].l));
  // The page shows steps rather than raw values: 128 / 16 is 8 and -180 / 18 is -10.
  EXPECT_EQ(8, pic.Shown(0));
  EXPECT_EQ(-10, pic.Shown(2));
  EXPECT_EQ(2u, Beeps());
}

// Unlike the speaker and picture pages, the dimmer sends and beeps on a release that cannot change
// the value. Day stays 9 and night 6, packed as 0x0906.
TEST_F(SetupTest, DimmerSendsEvenAtItsLimits) {
  ms_.dimmerDay = 9;
  StartRunning(kEurope);
  CDimmerPage& dim = g_SetupFrm.m_ScreenTab.m_Dimmer;
  Release(dim, 1);
  auto sent = ToConductor(WM_DIMMER_SET);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(0x0906u, sent[0].w);
  EXPECT_EQ(1u, Beeps());
  Touch(dim, 490, 40);  // automatic off
  // The automatic switch travels in lParam, beside the two levels; Default sets it back to 1.
  EXPECT_EQ(0, ToConductor(WM_DIMMER_SET).back().l);
  Release(dim, 4);  // Default: daytime 8 outside service editions
  EXPECT_EQ(0x0806u, ToConductor(WM_DIMMER_SET).back().w);
  EXPECT_EQ(1, ToConductor(WM_DIMMER_SET).back().l);
}

// The arrows change just the page's own time, and the conductor hears nothing until Set is
// released. The hour wraps from 23 to 0 without touching the minutes.
TEST_F(SetupTest, ClockPageArrowsWrapAndSetSends) {
  StartRunning(kKorea);
  CClockPage& clock = g_SetupFrm.m_ScreenTab.m_Clock;
  clock.m_nHour = 23, clock.m_nMinute = 7;
  Release(clock, 2);
  EXPECT_EQ(0, clock.m_nHour);
  EXPECT_TRUE(ToConductor().empty());
  Release(clock, 0);
  ASSERT_EQ(1u, ToConductor(WM_CLOCK_SET).size());
  // Hour in the high byte and minute in the low one; 00:07 therefore packs to 7.
  EXPECT_EQ(7u, ToConductor(WM_CLOCK_SET)[0].w);
  Touch(clock, 250, 50);  // SYNC on (a DMB edition)
  // 0xFFFF is no possible time and marks the message as being about the sync switch, whose state
  // is in lParam.
  EXPECT_EQ(0xFFFFu, ToConductor(WM_CLOCK_SET).back().w);
  EXPECT_EQ(1, ToConductor(WM_CLOCK_SET).back().l);
  // The conductor's own time.
  SendMessage(hwnd_, WM_CLOCK_SET, 0x0C1E, 1);
  EXPECT_EQ(12, clock.m_nHour);
  EXPECT_EQ(30, clock.m_nMinute);
}

// The touch lands on the same spot in every edition. Where sync is not offered, it must fall
// through without a message.
TEST_F(SetupTest, ClockSyncOnlyWhereOffered) {
  const std::pair<DWORD, bool> cases[] = {{kKorea, true}, {kUsa, true}, {kArabiaTv, false}, {kEurope, false}};
  for (auto [edition, offered] : cases) {
    SCOPED_TRACE(edition);
    TearDown();
    SetUp();
    StartRunning(edition);
    CClockPage& clock = g_SetupFrm.m_ScreenTab.m_Clock;
    EXPECT_EQ(offered, clock.SyncOffered() != FALSE);
    Touch(clock, 250, 50);
    EXPECT_EQ(offered ? 1u : 0u, ToConductor(WM_CLOCK_SET).size());
  }
}

// The rear seats cannot take a source that is in use: with the disc player's window up, Movie is
// refused while Music is accepted. The refusal must leave the page's own choice as it was, not
// just hold the message back.
TEST_F(SetupTest, RearZoneRefusesBusySources) {
  Fake(TEXT("KVO_Loader"));
  ms_.rearZoneOn = 1, ms_.rearSource = 0;
  StartRunning(kEurope);
  CMultiZonePage& zone = g_SetupFrm.m_ScreenTab.m_MultiZone;
  // The first row begins at y 69 and rows are 64 apart, so row 3 begins 128 lower; the 5 puts the
  // touch inside it.
  Touch(zone, 420, 69 + 128 + 5);  // Movie, row 3 left: refused while the disc player runs
  EXPECT_TRUE(ToConductor().empty());
  EXPECT_EQ(0, zone.m_nSource);
  Touch(zone, 565, 69 + 128 + 5);  // Music
  ASSERT_EQ(1u, ToConductor(WM_MULTIZONE_SET).size());
  // Source 7 in the high word, and in the low word the 1 of the rear zone being on.
  EXPECT_EQ(0x70001u, ToConductor(WM_MULTIZONE_SET)[0].w);
  Touch(zone, 170, 70);  // single zone: the source goes to 0
  EXPECT_EQ(0u, ToConductor(WM_MULTIZONE_SET).back().w);
  // Once the rear is reported as playing, the zone choice is locked as well.
  SendMessage(hwnd_, WM_REAR_PLAY, 1, 0);
  Clear();
  Touch(zone, 170, 150);
  EXPECT_TRUE(ToConductor().empty());
}

// The rear-zone page's labels are left-aligned and vertically centred, the
// title of its source panel among them.
TEST_F(SetupTest, RearZoneLabelsAreLeftAligned) {
  ms_.rearZoneOn = 1, ms_.rearSource = 0;
  StartRunning(kEurope);
  CScreenTab& screen = g_SetupFrm.m_ScreenTab;
  screen.ShowPage(4);
  hu::test::PumpMessages();
  hu::test::StartGdiRecording();
  InvalidateRect(screen.m_MultiZone.GetSafeHwnd(), NULL, FALSE);
  UpdateWindow(screen.m_MultiZone.GetSafeHwnd());
  const std::vector<hu::test::GdiCall> calls = hu::test::AllGdiCalls();
  hu::test::StopGdiRecording();
  struct Label {
    std::u16string text;
    // Left and right are compared, top and bottom are not.
    RECT rect;
  } labels[] = {
      // A source's label ends 5 pixels before its choice box.
      {u"Rear Source", {309, 18, 634, 50}}, {u"R.Speaker", {10, 266, 110, 308}},
      {u"Radio", {342, 69, 412, 111}},      {u"DVD/CD", {485, 69, 555, 111}},
  };
  for (const Label& l : labels) {
    const hu::test::GdiCall* drawn = nullptr;
    // If a text was drawn more than once, the last drawing is taken, as that is the one left on
    // the screen.
    for (const auto& c : calls)
      if (c.op == "DrawText" && c.text == l.text) drawn = &c;
    ASSERT_NE(nullptr, drawn) << std::string(l.text.begin(), l.text.end());
    // Just the alignment bits are compared, so other flags in the call do not matter.
    EXPECT_EQ(static_cast<UINT>(DT_LABEL), drawn->format & (DT_CENTER | DT_RIGHT | DT_VCENTER | DT_SINGLELINE))
        << std::string(l.text.begin(), l.text.end());
    EXPECT_EQ(l.rect.left, drawn->rect.left) << std::string(l.text.begin(), l.text.end());
    EXPECT_EQ(l.rect.right, drawn->rect.right) << std::string(l.text.begin(), l.text.end());
  }
}

// Texts the page leaves less room than their font takes are drawn smaller,
// inside that room: the factory page's count after an error, the rear
// zone's "DVD/CD" before its choice box, the Bluetooth profiles between the
// state icon and the buttons under it.
TEST_F(SetupTest, TextsFitTheRoomTheirPagesLeaveThem) {
  ms_.rearZoneOn = 1, ms_.rearSource = 0;
  StartRunning(kEurope);
  CScreenTab& screen = g_SetupFrm.m_ScreenTab;
  struct Case {
    const char* what;
    // Run when the case has its turn, so that the states do not mix. It brings the page up with
    // the text on it and returns the window to repaint.
    std::function<HWND()> show;
    std::u16string text;
    RECT room;
  } cases[] = {
      {"factory count after an error",
       [&] {
         screen.m_Factory.m_nCount = 12;
         screen.m_Factory.m_bTiltError = 1;
         screen.ShowPage(7);
         return screen.m_Factory.GetSafeHwnd();
       },
       u"Count : 12 !! Error !!", {180, 140, 297, 200}},
      {"rear zone source label",
       [&] {
         screen.ShowPage(4);
         return screen.m_MultiZone.GetSafeHwnd();
       },
       u"DVD/CD", {485, 69, 560, 111}},
      {"Bluetooth profiles",
       [&] {
         SwitchTo(SETUP_TAB_SYSTEM);
         g_SetupFrm.m_SystemTab.ShowPage(1);
         BT_STATUS st = {};
         st.linkState = 6;
         // Five bits for the five profiles, which gives the longest text the line has to hold
         // here.
         st.profiles = 0x1F;
         Record(CD_BT_STATUS, &st, sizeof(st));
         return g_SetupFrm.m_SystemTab.m_Phone.GetSafeHwnd();
       },
       u"HFP::HSP::A2DP::PBAP::OPP", {73, 132, 213, 148}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<hu::test::GdiCall> calls = Repaint(c.show());
    const hu::test::GdiCall* drawn = nullptr;
    for (const auto& call : calls)
      if (call.op == "DrawText" && call.text == c.text) drawn = &call;
    ASSERT_NE(nullptr, drawn);
    // The text's cell where DrawText puts it: one line, centred vertically,
    // left-aligned or centred.
    const SIZE size = DrawnTextSize(*drawn);
    const RECT& r = drawn->rect;
    const LONG left = drawn->format & DT_CENTER ? (r.left + r.right - size.cx) / 2 : r.left;
    const LONG top = (r.top + r.bottom - size.cy) / 2;
    EXPECT_GE(left, c.room.left);
    EXPECT_LE(left + size.cx, c.room.right);
    EXPECT_GE(top, c.room.top);
    EXPECT_LE(top + size.cy, c.room.bottom);
  }
}

// ---- Hidden pages ------------------------------------------------------------------------------

TEST_F(SetupTest, LedColourStepsAndStillSendsAtItsLimits) {
  led_ = {128, 16, 0};
  StartRunning(kUsa);
  CLedColourPage& led = g_SetupFrm.m_ScreenTab.m_LedColour;
  g_SetupFrm.m_ScreenTab.ShowPage(6);
  // The index counts all colour records since the start of the test, as nothing is cleared in
  // between.
  auto colour = [&](size_t i) {
    LED_COLOUR c;
    memcpy(&c, ToConductor(WM_COPYDATA).at(i).data.data(), sizeof(c));
    return std::vector<DWORD>{c.red, c.green, c.blue};
  };
  Release(led, 0);  // red 144
  Release(led, 0);  // 144 again, still sent
  Release(led, 3);  // green 0
  Release(led, 5);  // blue at 0, still sent
  ASSERT_EQ(4u, ToConductor(WM_COPYDATA).size());
  EXPECT_EQ((std::vector<DWORD>{144, 16, 0}), colour(0));
  EXPECT_EQ((std::vector<DWORD>{144, 16, 0}), colour(1));
  EXPECT_EQ((std::vector<DWORD>{144, 0, 0}), colour(3));
  EXPECT_EQ(4u, Beeps());
  Release(led, 7);  // Cancel: the saved colour comes back and is sent
  EXPECT_EQ((std::vector<DWORD>{128, 16, 0}), colour(4));
  EXPECT_EQ(0, g_SetupFrm.m_ScreenTab.GetCurrentPage());
  g_SetupFrm.m_ScreenTab.ShowPage(6);
  Release(led, 0);
  Release(led, 6);  // Done: kept, nothing sent
  // Four steps, the colour sent by Cancel and the one new step make six; Done adds none.
  EXPECT_EQ(6u, ToConductor(WM_COPYDATA).size());
  EXPECT_EQ(144, led.m_nSaved[0]);
}

// kUsa goes through all five tests. The others skip 1 and 2, so after 0 the selector jumps to 3
// again.
TEST_F(SetupTest, FactoryTestSelectorCyclesByEdition) {
  const std::pair<DWORD, std::vector<int>> cases[] = {
      {kUsa, {1, 2, 3, 4, 0}}, {kEurope, {3, 4, 0, 3}}, {kUsaVoxa, {3, 4, 0, 3}}};
  for (const auto& [edition, cycle] : cases) {
    SCOPED_TRACE(edition);
    TearDown();
    SetUp();
    StartRunning(edition);
    CFactoryPage& factory = g_SetupFrm.m_ScreenTab.m_Factory;
    std::vector<int> got;
    for (size_t i = 0; i < cycle.size(); i++) {
      Release(factory, 0);
      got.push_back(factory.m_nSelected);
    }
    EXPECT_EQ(cycle, got);
  }
}

// The tilt test is a dialogue with the conductor: start sends 1, the report 0 is answered with 2,
// and each report 3 is answered with 1 and counted. That gives 1, 2, 1, 1 and a count of 2.
TEST_F(SetupTest, FactoryTiltTestAndFactorySet) {
  StartRunning(kUsa);
  CFactoryPage& factory = g_SetupFrm.m_ScreenTab.m_Factory;
  factory.m_nSelected = 3;
  Release(factory, 1);
  SendMessage(hwnd_, WM_EJECT_TEST, 0, 0);
  SendMessage(hwnd_, WM_EJECT_TEST, 3, 0);
  SendMessage(hwnd_, WM_EJECT_TEST, 3, 0);
  std::vector<WPARAM> sent;
  for (const Sent& s : ToConductor(WM_EJECT_TEST)) sent.push_back(s.w);
  EXPECT_EQ((std::vector<WPARAM>{1, 2, 1, 1}), sent);
  EXPECT_EQ(2, factory.m_nCount);
  // 255 reports a failure, which the page keeps as a flag until told otherwise; the test is still
  // stopped by hand, with 0.
  SendMessage(hwnd_, WM_EJECT_TEST, 255, 0);
  EXPECT_EQ(1, factory.m_bTiltError);
  Release(factory, 1);  // stop
  EXPECT_EQ(0u, ToConductor(WM_EJECT_TEST).back().w);
  factory.m_nSelected = 2;  // XM test
  Release(factory, 1);
  // The command is the selector's position plus one, so position 2 sends 3; lParam 1 switches the
  // test on.
  EXPECT_EQ(3u, ToConductor(WM_FACTORY_CMD).back().w);
  EXPECT_EQ(1, ToConductor(WM_FACTORY_CMD).back().l);
  // Factory set uses command 0, which no selector position can produce because of that plus one.
  Release(factory, 2);
  EXPECT_EQ(0u, ToConductor(WM_FACTORY_CMD).back().w);
  EXPECT_EQ(0, ToConductor(WM_FACTORY_CMD).back().l);
  // The video format cannot change before the deck reported it.
  Touch(factory, 100, 230);
  EXPECT_EQ(0, g_SetupFrm.m_nVideoFormat);
}

}  // namespace
}  // namespace setuptest
