// CONTROL: its layout, paint, progress bar, boxes, toggles and touches.
#include "screen_fixture.h"
#include "sysapi.h"

namespace loadertest {
namespace {

class ControlTest : public ScreenTest {
 protected:
  CControlWnd& c() { return screens_->Control(); }
  HWND w() { return Screen(SCREEN_CONTROL); }
  bool Shown(int id) { return (c().Buttons().GetButtonStyle(id) & BUTTON_STYLE_VISIBLE) != 0; }
  std::vector<int> ShownIds() {
    std::vector<int> out;
    for (int id = 0; id <= 13; id++)
      if (Shown(id)) out.push_back(id);
    return out;
  }
  // A DVD playing at 0:10:00 of 1:23:45.
  void Dvd() {
    Insert(1);
    Deck(0xCE, {0, 10, 0, 0});
    f().m_nTotalTime = 5025;
    f().m_nCurTime = 600;
  }
  int Knob(const std::vector<hu::test::GdiCall>& calls) {
    RECT r;
    return DrewBitmap(calls, 158, &r) ? r.right : -1;
  }
};

TEST_F(ControlTest, LayoutBySplitPlayStateAndKind) {
  struct Case {
    int split, play, kind;
    std::vector<int> shown;
    DWORD menu;
  } cases[] = {
      {3, 1, 1, {0, 1, 2, 3, 4, 6, 7, 8, 9}, BUTTON_STATE_NORMAL},
      {3, 3, 1, {0, 1, 2, 3, 5, 6, 7, 8, 9}, BUTTON_STATE_NORMAL},
      {0, 3, 3, {0, 1, 2, 3, 5, 6, 7, 8, 9}, BUTTON_STATE_NORMAL},
      {3, 3, 2, {0, 1, 2, 3, 5, 6, 7, 8, 9}, BUTTON_STATE_DISABLED},
      {2, 1, 4, {0, 1, 2, 3, 4, 6, 7, 8, 9}, BUTTON_STATE_DISABLED},
      {1, 1, 2, {10, 12, 13}, BUTTON_STATE_DISABLED},
      {1, 3, 4, {11, 12, 13}, BUTTON_STATE_DISABLED},
  };
  for (const Case& k : cases) {
    f().m_nSplitState = k.split;
    f().m_nPlayState = k.play;
    f().m_nDiscKind = k.kind;
    c().Layout();
    EXPECT_EQ(k.shown, ShownIds()) << k.split << " " << k.play << " " << k.kind;
    if (k.split != 1) {
      EXPECT_EQ(k.menu, c().Buttons().GetButtonState(9)) << k.kind;
    }
  }
}

TEST_F(ControlTest, PlayOrPauseFollowsTheDeck) {
  Insert(1);  // playing
  EXPECT_TRUE(Shown(5));
  EXPECT_FALSE(Shown(4));
  Deck(0xCC, {8, 0, 0});  // paused
  EXPECT_TRUE(Shown(4));
  EXPECT_FALSE(Shown(5));
  // Half screen: the half-screen pair.
  f().m_nSplitState = 1;
  c().Layout();
  Deck(0xCC, {2, 0, 0});
  EXPECT_TRUE(Shown(11));
  EXPECT_FALSE(Shown(10));
  EXPECT_FALSE(Shown(4));
  EXPECT_FALSE(Shown(5));
}

TEST_F(ControlTest, KnobPosition) {
  struct Case {
    int t, total, knob;  // the knob's right edge
    bool endCap;
  } cases[] = {{0, 5025, 193, false}, {2512, 5025, 330, false}, {5025, 5025, 468, true}, {300, 0, 193, false}};
  Dvd();
  for (const Case& k : cases) {
    f().m_nCurTime = k.t;
    f().m_nTotalTime = k.total;
    auto calls = Record([&] { c().RedrawProgress(); });
    EXPECT_EQ(k.knob, Knob(calls)) << k.t << "/" << k.total;
    RECT cap;
    EXPECT_EQ(k.endCap, DrewBitmap(calls, 156, &cap)) << k.t;
    if (k.endCap) {
      EXPECT_EQ(468, cap.left);
    }
    RECT fill = {};
    if (DrewBitmap(calls, 157, &fill)) {
      EXPECT_EQ(R(RECT{174, 4, k.knob - 19, 33}), R(fill));
    }
    if (k.t == 0) {
      EXPECT_FALSE(DrewBitmap(calls, 157)) << "no fill at the start";
    }
  }
}

TEST_F(ControlTest, DraggingTheKnobSeeks) {
  struct Case {
    int pressX, releaseX;
    Command sent;
  } cases[] = {
      {400, 10, Cmd(72, {0, 0, 0, 0})},      // captured left of the track: the start
      {400, 790, Cmd(72, {1, 23, 45, 0})},   // past its end: the item's length
      {346 + 110, 346 + 110, Cmd(72, {0, 33, 30, 0})},  // 110 of 275 pixels of 5025 s
  };
  Dvd();
  for (const Case& k : cases) {
    ClearCommands();
    Down(w(), k.pressX, 415);
    EXPECT_TRUE(c().Dragging());
    Move(w(), k.releaseX, 300);
    Up(w(), k.releaseX, 300);
    EXPECT_FALSE(c().Dragging());
    ASSERT_EQ(1u, CommandsCoded(72).size()) << k.releaseX;
    EXPECT_EQ(k.sent, CommandsCoded(72)[0]) << k.releaseX;
  }
}

TEST_F(ControlTest, NoDragOverAnOlderDecksVideoItem) {
  deckVersion_ = 299;
  Restart();
  Insert(3);
  FileItem(1, 3, 1);
  Name(1, "clip.avi", FILE_TYPE_VIDEO);
  f().m_nTotalTime = 600;
  ClearCommands();
  Down(w(), 400, 415);
  EXPECT_FALSE(c().Dragging());
  Up(w(), 500, 415);
  EXPECT_TRUE(CommandsCoded(72).empty());
}

TEST_F(ControlTest, BoxPressAndRelease) {
  struct Case {
    int kind, language;
    POINT press, release;
    int panel;     // the panel open after the release
    int marked;    // the box marked between press and release
  } cases[] = {
      {1, 1, {200, 80}, {200, 80}, 0, BOX_TITLE},
      {1, 1, {200, 80}, {200, 300}, -1, BOX_TITLE},  // released outside: nothing opens
      {1, 1, {300, 80}, {300, 80}, 1, BOX_CHAPTER},
      {1, 1, {500, 80}, {500, 80}, 3, BOX_TIME},
      {1, 0, {500, 80}, {500, 80}, -1, -1},  // the time box wants a language
      {3, 1, {200, 80}, {200, 80}, 1, BOX_CHAPTER},
      {3, 1, {500, 80}, {500, 80}, 3, BOX_TIME},
      {4, 0, {500, 80}, {500, 80}, 2, BOX_NAME},
  };
  for (const Case& k : cases) {
    f().m_nLanguage = k.language;
    Insert(k.kind == 1 ? 1 : k.kind == 3 ? 5 : 3);
    FileItem(1, 3, 1);
    screens_->padValue = 7;
    screens_->padDigits = 1;
    Down(w(), k.press.x, k.press.y);
    for (int b = 0; b < BOX_COUNT; b++) EXPECT_EQ(b == k.marked, screens_->boxMark[b] != 0) << k.kind << " box " << b;
    if (k.marked == BOX_TITLE || k.marked == BOX_CHAPTER) {
      EXPECT_EQ(0, screens_->padDigits);
    }
    Up(w(), k.release.x, k.release.y);
    EXPECT_EQ(k.panel, f().m_nOpenPanel) << k.kind << " " << k.press.x;
    for (int b = 0; b < BOX_COUNT; b++) EXPECT_EQ(b == k.panel, screens_->boxMark[b] != 0) << "after, box " << b;
    f().CloseAllPanels();
    Deck(0xCB, {7, 0});  // the disc goes before the next case
  }
}

TEST_F(ControlTest, ButtonsOfASplitScreenActOnTheirRelease) {
  struct Case {
    int split;
    POINT at;
    std::vector<Command> tap;  // a short tap
    bool searches;             // held, it searches until released
  } cases[] = {
      {1, {317, 400}, {Cmd(79)}, true},   // half-screen next
      {1, {252, 400}, {Cmd(80)}, true},   // half-screen previous
      {1, {115, 400}, {Cmd(74)}, false},  // half-screen pause, the disc playing
      {2, {100, 362}, {Cmd(79)}, true},   // next, below the touch area
  };
  for (const Case& k : cases) {
    Insert(1);
    f().m_nSplitState = k.split;
    c().Layout();
    ClearCommands();
    Down(w(), k.at.x, k.at.y);
    RunFor(100);
    Up(w(), k.at.x, k.at.y);
    EXPECT_EQ(k.tap, Commands()) << k.split << " " << k.at.x;
    if (!k.searches) continue;
    // Held past 800 ms: one fast search, which the release ends.
    ClearCommands();
    Down(w(), k.at.x, k.at.y);
    RunFor(900);
    Up(w(), k.at.x, k.at.y);
    RunFor(3000);
    const int search = k.at.x == 252 ? 78 : 77;
    EXPECT_EQ(std::vector<Command>{Cmd(search, {128})}, Commands()) << k.split << " " << k.at.x;
    EXPECT_EQ(0, f().m_nSearchState);
  }
}

// A hold that the touch leaves before its release (another window takes
// the capture, or the player is deactivated, as when the camera comes
// over): the volume stops repeating, the fast search stops, and nothing
// that only the release does happens.
TEST_F(ControlTest, AHoldEndsWhenTheTouchGoesElsewhere) {
  hu::test::FakeWindow other(TEXT("Other"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
  struct Case {
    const char* what;
    POINT at;
    bool deactivate;  // else another window takes the capture
    bool volume;      // volume keys to the shell until it let go
    std::vector<Command> sent;
  };
  const Case cases[] = {
      {"volume up, capture", {730, 160}, false, true, {}},
      {"next, capture", {100, 330}, false, false, {Cmd(77, {128})}},
      {"previous, deactivated", {30, 330}, true, false, {Cmd(78, {128})}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Dvd();
    SetForegroundWindow(hwnd());
    hu::test::PumpMessages();
    ClearCommands();
    conductor_->Clear();
    Down(w(), k.at.x, k.at.y);
    RunFor(900);  // past the first fast search
    if (k.deactivate) SetForegroundWindow(other.hwnd());
    else SetCapture(other.hwnd());
    hu::test::PumpMessages();
    const size_t keys = conductor_->Messages(WM_SHELL_KEY).size();
    EXPECT_EQ(k.volume, keys >= 6) << keys;
    RunFor(3000);
    ReleaseCapture();
    EXPECT_EQ(keys, conductor_->Messages(WM_SHELL_KEY).size());
    EXPECT_EQ(k.sent, Commands());
    EXPECT_EQ(0, f().m_nSearchState);
    for (int id = 0; id <= 13; id++) EXPECT_NE(static_cast<DWORD>(BUTTON_STATE_PRESSED), c().Buttons().GetButtonState(id)) << id;
  }
}

TEST_F(ControlTest, PlayModeToggles) {
  struct Step {
    int kind, version;
    POINT at;
    DWORD modeA, modeB;
    int playMode;
  } steps[] = {
      {1, 300, {30, 400}, 0, 0, 0},   // A refused for a DVD
      {4, 300, {30, 400}, 1, 0, 2},   // A
      {4, 300, {100, 400}, 0, 1, 1},  // B clears A
      {4, 300, {30, 400}, 1, 0, 2},   // and A clears B
      {5, 299, {30, 400}, 1, 0, 2},   // an older deck's video files: A stays as it is
  };
  for (const Step& s : steps) {
    f().m_nDiscKind = s.kind;
    f().m_nDeckVersion = s.version;
    const size_t beeps = Beeps();
    Tap(w(), s.at.x, s.at.y);
    EXPECT_EQ(s.modeA, screens_->modeA) << s.kind << " " << s.at.x;
    EXPECT_EQ(s.modeB, screens_->modeB) << s.kind << " " << s.at.x;
    EXPECT_EQ(s.playMode, f().m_nPlayMode) << s.kind;
    EXPECT_EQ(s.kind == 4 ? beeps + 1 : beeps, Beeps()) << "id 24 beeps";
  }
  // Kept in discplayer.cfg for the next run.
  Restart();
  EXPECT_EQ(1u, screens_->modeA);
  EXPECT_EQ(0u, screens_->modeB);
  EXPECT_EQ(2, f().m_nPlayMode);
}

TEST_F(ControlTest, PaintChoosesItsBackgroundAndImageSet) {
  Dvd();
  // Picture with video allowed: the key colour with the strip under it.
  auto calls = Paint(w());
  bool keyed = false;
  for (const auto& k : calls)
    if (k.op == "FillRect" && k.color == f().m_KeyColour && R(k.rect) == "0,0,800,480") keyed = true;
  EXPECT_TRUE(keyed);
  RECT r;
  ASSERT_TRUE(DrewBitmap(calls, 101, &r));
  EXPECT_EQ("0,448,800,480", R(r));
  EXPECT_TRUE(DrewBitmap(calls, 180));
  EXPECT_TRUE(DrewBitmap(calls, 102));
  EXPECT_FALSE(DrewBitmap(calls, 400));

  // Video not allowed: the lock-out page, never hidden.
  SendMessage(hwnd(), WM_AV_PORT_INFO, 2, 0);
  calls = Paint(w());
  EXPECT_TRUE(DrewText(calls, u"VIDEO SAFETY", &r));
  EXPECT_EQ("200,160,600,220", R(r));
  EXPECT_TRUE(DrewText(calls, u"LOCK OUT"));
  EXPECT_TRUE(DrewBitmap(calls, 400)) << "the dimmer set";
  EXPECT_TRUE(DrewBitmap(calls, 429));
  EXPECT_TRUE(DrewBitmap(calls, 268) || DrewBitmap(calls, 267));
  RunFor(5000);
  EXPECT_TRUE(IsWindowVisible(w()));
  SendMessage(hwnd(), WM_AV_PORT_INFO, 0, 0);

  // A disc without picture: the background image.
  Deck(0xCD, {9, 0});
  calls = Paint(w());
  ASSERT_TRUE(DrewBitmap(calls, 101, &r));
  EXPECT_EQ("0,0,800,480", R(r));
  EXPECT_TRUE(DrewBitmap(calls, 400));
  EXPECT_TRUE(DrewText(calls, u"AUDIO TRACK 0"));

  // Half screen: the narrow page with the half-screen buttons.
  f().m_nSplitState = 1;
  c().Layout();
  calls = Paint(w());
  ASSERT_TRUE(DrewBitmap(calls, 429, &r));
  EXPECT_EQ("117,0,282,51", R(r));
  EXPECT_TRUE(DrewBitmap(calls, 421)) << "half-screen pause";
  EXPECT_FALSE(DrewBitmap(calls, 400));
  bool times = false;
  for (const auto& k : calls)
    if (k.op == "DrawText" && k.text.rfind(u"[ ", 0) == 0 && R(k.rect) == "100,335,300,365") times = true;
  EXPECT_TRUE(times);
}

// In split screen the track box stands over the tag area: what restores or
// writes the area leaves the box whole, on a track disc ("AUDIO TRACK") and
// on a file disc (the tags).
TEST_F(ControlTest, SplitScreenTagsLeaveTheTrackBoxWhole) {
  const RECT box = CControlWnd::kTrackBox;
  // The calls after the box was drawn (or all, when it was drawn before)
  // that write over it with anything but its own number.
  auto over = [&](const std::vector<hu::test::GdiCall>& calls, bool boxDrawn) {
    std::vector<std::string> out;
    for (const auto& k : calls) {
      RECT x;
      const bool mine = k.bitmap_module == GetModuleHandle(NULL);
      if (mine && (k.bitmap_id == 162 || k.bitmap_id == 433) && EqualRect(&k.rect, &box)) {
        boxDrawn = true;
        continue;
      }
      if (!boxDrawn || !IntersectRect(&x, &k.rect, &box)) continue;
      if (mine && k.bitmap_id == 101) out.push_back("restore " + R(k.rect));
      if (k.op == "DrawText" && k.text != u"1") out.push_back("text " + R(k.rect));
    }
    return out;
  };
  struct Case {
    int split, typeByte;
  } cases[] = {{1, 9}, {1, 3}, {2, 9}, {2, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.split) + " " + std::to_string(k.typeByte));
    f().m_nSplitState = 3;
    Deck(0xCB, {7, 0});
    Insert(k.typeByte);
    if (k.typeByte == 3)
      FileItem(1, 3, 1);
    else
      Deck(0xCF, {1, 0, 0, 0, 0, 0, 4, 0x00, 0x03, 0x20, 0, 0, 0});
    f().m_Id3Title = u"A title";
    f().m_Id3Artist = u"An artist";
    f().m_nSplitState = k.split;
    c().Layout();
    EXPECT_EQ(std::vector<std::string>{}, over(Paint(w()), false));
    EXPECT_EQ(std::vector<std::string>{}, over(Record([&] { c().RedrawBox(BOX_CHAPTER); }), false));
    EXPECT_EQ(std::vector<std::string>{}, over(Record([&] { c().RedrawTags(); }), true));
    EXPECT_EQ(std::vector<std::string>{}, over(Record([&] { c().ClearTags(); }), true));
  }
}

TEST_F(ControlTest, SpeedMark) {
  struct Case {
    int speed, play;
    std::u16string text;  // empty: none
  } cases[] = {{3, 7, u"▶▶ 8 X"}, {1, 5, u"◀◀ 2 X"}, {5, 7, u"▶▶ 32 X"}, {0, 7, u""}, {6, 7, u""}, {3, 2, u""}};
  Insert(3);
  for (const Case& k : cases) {
    Deck(0xCC, {static_cast<uint8_t>(k.play), 0, 0});
    screens_->speed = k.speed;
    auto calls = Record([&] { c().RedrawSpeed(); });
    RECT restored;
    EXPECT_TRUE(DrewBitmap(calls, 101, &restored));
    EXPECT_EQ("550,10,650,50", R(restored));
    EXPECT_EQ(k.text.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{k.text}, Texts(calls))
        << k.speed << " " << k.play;
  }
}

TEST_F(ControlTest, AStripTouchTellsTheConductorTheSlotsSource) {
  Insert(1);
  UBAR_DATA u = {};
  u.execute[2] = 1;
  u.execute[5] = 1;
  COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(u), &u};
  SendMessage(hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  conductor_->Clear();
  Tap(w(), 50, 460);
  Tap(w(), 120, 460);
  Tap(w(), 300, 460);  // no third source
  auto got = conductor_->Messages(WM_UBAR_TOUCH);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(2u, got[0].wParam);
  EXPECT_EQ(5u, got[1].wParam);
  EXPECT_EQ(0, got[0].lParam);
  EXPECT_EQ(0, got[1].lParam);
}

TEST_F(ControlTest, TagsAreShapedOnAnArabicEdition) {
  WriteEdition(20);
  Restart();
  Insert(3);
  FileItem(1, 3, 1);
  const std::u16string title = u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645";
  f().m_Id3Title = title;
  f().m_Id3Artist = u"\u0641\u064a\u0631\u0648\u0632";
  LPWSTR shaped = Arabize(title.c_str());
  ASSERT_TRUE(shaped);
  const std::u16string want(shaped);
  free(shaped);
  ASSERT_NE(title, want);
  auto calls = Record([&] { c().RedrawTags(); });
  RECT r;
  ASSERT_TRUE(DrewText(calls, want, &r));
  EXPECT_EQ("154,150,642,190", R(r));
  EXPECT_FALSE(DrewText(calls, title));
}

TEST_F(ControlTest, ShortNamesOfANewerDeckDrawEmpty) {
  struct Case {
    std::string name;
    std::u16string line;
  } cases[] = {{"song.mp3", u"song"}, {".mp3", u""}, {"ab", u""}};
  Insert(3);
  FileItem(1, 3, 1);
  for (const Case& k : cases) {
    DISC_ENTRY e;
    e.name = std::u16string(k.name.begin(), k.name.end());
    e.type = 3;
    e.valid = TRUE;
    f().NameList().Put(1, e);
    f().m_Id3Title.clear();
    auto calls = Record([&] { c().RedrawTags(); });
    EXPECT_EQ(k.line.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{k.line}, Texts(calls))
        << k.name;
  }
}

}  // namespace
}  // namespace loadertest
