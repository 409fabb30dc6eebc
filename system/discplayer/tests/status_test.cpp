// Deck statuses and the player model they make.
#include "loader_fixture.h"

namespace loadertest {
namespace {

class DeckStatusTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Start();
    ClearCommands();
  }
  // The start play after a power-on, and the deck playing file 2 it kept
  // from its start: the seek the player sends for its place follows.
  void StartPlayOfTheKeptFile() {
    ClearCommands();
    RunFor(1600);
    Deck(0xCC, {2, 0, 0});
    FileItem(2, 5, 2);
    Deck(0xCE, {0, 0, 1});
    RunFor(600);
  }
};

TEST_F(DeckStatusTest, TrayStates) {
  const int expected[] = {-1, -1, -1, 1, 3, 1, 0, 0, 2, 1, -1};  // -1: unchanged
  for (int b = 0; b <= 10; b++) {
    f().m_nTrayState = 2;
    Deck(0xCB, {static_cast<uint8_t>(b), 0});
    EXPECT_EQ(expected[b] == -1 ? 2 : expected[b], f().m_nTrayState) << "byte " << b;
  }
  EXPECT_EQ(10, screens_->trayShown);
}

TEST_F(DeckStatusTest, DiscRemovalClearsTheModelOnlyFromOddToEven) {
  Insert(3);
  FileItem(2, 5, 2);
  Name(2, "two");
  screens_->modeA = 1;
  f().m_nOpenPanel = 2;
  ASSERT_EQ(1, f().NameList().Count() > 0);
  // Loaded (3) to loading (1): nothing goes.
  Deck(0xCB, {4, 0});
  Deck(0xCB, {5, 0});
  EXPECT_EQ(4, f().m_nDiscKind);
  EXPECT_EQ(2, f().NameList().Count());
  // 1 to 0: the disc is gone.
  Deck(0xCB, {7, 0});
  EXPECT_EQ(0, f().m_nDiscKind);
  EXPECT_EQ(0, f().NameList().Count());
  EXPECT_EQ(0, f().m_nCurrentItem);
  EXPECT_EQ(-1, f().m_nOpenPanel);
  EXPECT_EQ(0u, screens_->modeA);
  EXPECT_EQ(255, f().m_LastDaFlags);
  EXPECT_EQ(-1, f().m_nFolderNumber);
  // From 0 to 1 nothing is cleared.
  f().m_nCurrentItem = 5;
  Deck(0xCB, {3, 0});
  EXPECT_EQ(5, f().m_nCurrentItem);
}

TEST_F(DeckStatusTest, PlayStates) {
  const int expected[14] = {1, 1, 3, 3, 4, 5, 6, 7, 2, 2, 0, 1, 1, 1};
  for (int b = 0; b < 14; b++) {
    Deck(0xCC, {static_cast<uint8_t>(b), 0, 0});
    EXPECT_EQ(expected[b], f().m_nPlayState) << b;
  }
  Deck(0xCC, {14, 0, 0});
  EXPECT_EQ(1, f().m_nPlayState);  // unchanged
  f().m_nModeBlockTicks = 0;
  Deck(0xCC, {2, 3, 0});
  EXPECT_EQ(10, f().m_nModeBlockTicks);
}

TEST_F(DeckStatusTest, DiscKinds) {
  struct Case {
    int deckVersion;
    int typeByte;
    int kind;
  } cases[] = {{300, 1, 1},   {300, 2, 1},   {300, 9, 2},   {300, 128, 2}, {300, 132, 2}, {300, 5, 3},
               {300, 6, 3},   {300, 7, 5},   {300, 8, 5},   {300, 3, 4},   {300, 4, 4},   {300, 19, 4},
               {300, 49, 4},  {300, 50, 4},  {300, 48, 6},  {299, 48, 6},  {300, 0, 0},   {300, 133, 0},
               {300, 0x30, 6}};
  for (const Case& c : cases) {
    f().m_nDeckVersion = c.deckVersion;
    f().m_nDiscKind = 0;
    Deck(0xCD, {static_cast<uint8_t>(c.typeByte), 0});
    EXPECT_EQ(c.kind, f().m_nDiscKind) << "type " << c.typeByte;
  }
  Deck(0xCD, {19, 0});
  EXPECT_TRUE(f().m_bNamesInCodePage);
  Deck(0xCD, {3, 0});
  EXPECT_FALSE(f().m_bNamesInCodePage);
}

TEST_F(DeckStatusTest, VideoFileOnANewDeckCountsAsAFileDisc) {
  for (int version : {300, 601}) {
    f().m_nDeckVersion = version;
    f().m_bDeckAbove600 = version > 600;
    f().m_nCurrentItem = 1;
    DISC_ENTRY video;
    video.type = version > 600 ? FILE_TYPE_VIDEO_600 : FILE_TYPE_VIDEO;
    video.valid = TRUE;
    f().NameList().Put(1, video);
    f().m_nDiscKind = 0;
    Deck(0xCD, {48, 0});
    EXPECT_EQ(4, f().m_nDiscKind) << version;
  }
  // Not the video code of this deck: a file-video disc.
  f().m_nDeckVersion = 300;
  f().m_bDeckAbove600 = FALSE;
  DISC_ENTRY other;
  other.type = FILE_TYPE_VIDEO_600;
  f().NameList().Put(1, other);
  f().m_nDiscKind = 0;
  Deck(0xCD, {48, 0});
  EXPECT_EQ(6, f().m_nDiscKind);
}

TEST_F(DeckStatusTest, DiscKindIsIgnoredWhileStarting) {
  f().m_bIgnoreDiscKind = TRUE;
  Deck(0xCD, {1, 0});
  EXPECT_EQ(0, f().m_nDiscKind);
}

TEST_F(DeckStatusTest, ChangeToAFileDiscBlocksTheListAndMarksANewDisc) {
  Insert(1);
  f().m_nOpenPanel = 1;
  Deck(0xCD, {3, 0});
  EXPECT_EQ(20, f().m_nListBlockTicks);
  EXPECT_EQ(1, f().m_bNewFileDisc);
  EXPECT_EQ(-1, f().m_nOpenPanel);
  // File kind to file kind keeps the panels.
  f().m_nOpenPanel = 1;
  Deck(0xCD, {0x30, 0});
  EXPECT_EQ(6, f().m_nDiscKind);
  EXPECT_EQ(1, f().m_nOpenPanel);
}

TEST_F(DeckStatusTest, PlayTimeFoldsMinutesIntoHours) {
  Insert(1);
  Deck(0xCE, {0, 75, 10, 0});
  EXPECT_EQ(1, f().m_nCurHours);
  EXPECT_EQ(15, f().m_nCurMinutes);
  EXPECT_EQ(10, f().m_nCurSeconds);
  EXPECT_EQ(4510, f().m_nCurTime);
  // Unchanged: no redraw.
  int before = screens_->Count(OP_REDRAW_PROGRESS);
  Deck(0xCE, {0, 75, 10, 0});
  EXPECT_EQ(before, screens_->Count(OP_REDRAW_PROGRESS));
  // The seek guard keeps the boxes as they are.
  f().m_bSeekGuard = TRUE;
  Deck(0xCE, {0, 1, 2, 0});
  EXPECT_EQ(before, screens_->Count(OP_REDRAW_PROGRESS));
  EXPECT_EQ(62, f().m_nCurTime);
}

TEST_F(DeckStatusTest, ItemLengths) {
  struct Case {
    const char* what;
    int typeByte;
    Bytes cf;
    int total;
  } cases[] = {
      {"track: BCD 01 23 45", 9, {1, 0, 0, 0, 0, 0, 9, 0x01, 0x23, 0x45, 0, 0, 0}, 5025},
      {"255 in a length byte", 9, {1, 0, 0, 0, 0, 0, 9, 0x01, 0xFF, 0x45, 0, 0, 0}, 0},
      {"minutes above 59 folded", 9, {1, 0, 0, 0, 0, 0, 9, 0x00, 0x75, 0x00, 0, 0, 0}, 4500},
      {"titled disc: bytes 10-12", 1, {1, 0, 2, 0, 3, 0, 9, 0x09, 0x09, 0x09, 0x02, 0x00, 0x01}, 7201},
  };
  for (const Case& c : cases) {
    f().m_nDiscKind = 0;
    Insert(c.typeByte);
    Deck(0xCF, c.cf);
    EXPECT_EQ(c.total, f().m_nTotalTime) << c.what;
  }
  EXPECT_EQ(3, f().m_nTitleCount);
  EXPECT_EQ(1, f().m_nTitleNumber);
  EXPECT_EQ(2, f().m_nCurrentItem);
}

// 255 is "no item" only in the byte of a track disc; a titled or file
// disc's 16-bit item 255 is its 255th chapter or file.
TEST_F(DeckStatusTest, Item255ByTheWidthOfTheItem) {
  struct Case {
    int typeByte;
    Bytes cf;
    int item;  // the current item after it
  } cases[] = {
      {9, {255, 0, 0, 0, 0, 1, 44, 0, 0, 0, 0, 0, 0}, 1},          // track disc: byte 0
      {5, {255, 0, 0, 0, 0, 1, 44, 0, 0, 0, 0, 0, 0}, 1},          // the other track kind
      {1, {1, 0, 255, 0, 1, 1, 44, 0, 0, 0, 0, 0, 0}, 255},        // titled disc: bytes 1-2
      {3, {0, 0, 255, 0, 1, 1, 44, 0, 0, 0, 0, 1, 44}, 255},       // file disc
      {7, {0, 0, 255, 0, 1, 1, 44, 0, 0, 0, 0, 1, 44}, 255},       // track disc of files
      {0x30, {0, 0, 255, 0, 1, 1, 44, 0, 0, 0, 0, 1, 44}, 255},    // file-video disc
      {3, {0, 0xFF, 0xFF, 0, 1, 0xFF, 0xFF, 0, 0, 0, 0, 1, 44}, 65535},
  };
  for (const Case& c : cases) {
    f().m_nDiscKind = 0;
    Insert(c.typeByte);
    f().m_nCurrentItem = 1;
    const int redraws = screens_->Count(OP_REDRAW_BOX, BOX_CHAPTER);
    Deck(0xCF, c.cf);
    EXPECT_EQ(c.item, f().m_nCurrentItem) << "type " << c.typeByte;
    EXPECT_EQ(redraws + (c.item != 1 ? 1 : 0), screens_->Count(OP_REDRAW_BOX, BOX_CHAPTER)) << "type " << c.typeByte;
  }
}

// The bar shows a new item's length as it comes, not with its first second.
TEST_F(DeckStatusTest, ANewLengthRedrawsTheProgressBar) {
  Insert(9);
  auto item = [&](int track, uint8_t minutes) {
    Deck(0xCF, {static_cast<uint8_t>(track), 0, 0, 0, 0, 0, 9, 0x00, minutes, 0x00, 0, 0, 0});
  };
  int before = screens_->Count(OP_REDRAW_PROGRESS);
  item(2, 0x04);
  EXPECT_EQ(240, f().m_nTotalTime);
  EXPECT_EQ(before + 1, screens_->Count(OP_REDRAW_PROGRESS));
  // The same length again: nothing to draw.
  item(2, 0x04);
  EXPECT_EQ(before + 1, screens_->Count(OP_REDRAW_PROGRESS));
  // Under the seek guard the bar keeps the place sought, as for the time.
  f().m_bSeekGuard = TRUE;
  item(3, 0x05);
  EXPECT_EQ(300, f().m_nTotalTime);
  EXPECT_EQ(before + 1, screens_->Count(OP_REDRAW_PROGRESS));
}

// What belongs to a disc leaves with it: the tag request it never had an
// answer to (asked again every 200 ms for good), the page its list stood
// at, its pop-up, and the resume point of the disc in at the start.
TEST_F(DeckStatusTest, NothingOfADiscOutlivesIt) {
  Insert(3);
  f().m_nListBlockTicks = 0;
  FileItem(2, 20, 15);
  ASSERT_EQ(3, screens_->listPage);
  RunFor(450);
  ASSERT_FALSE(CommandsCoded(140).empty());
  Deck(0xD2, {0, 0, 0, 0, 8, 0, 0});
  HWND popup = f().Popup().GetSafeHwnd();
  ASSERT_TRUE(IsWindowVisible(popup));

  Deck(0xCB, {7, 0});
  ClearCommands();
  RunFor(1000);
  EXPECT_EQ(std::vector<Command>{}, CommandsCoded(140));
  EXPECT_EQ(0, screens_->listSelected);
  EXPECT_EQ(0, screens_->listPageStart);
  EXPECT_EQ(1, screens_->listPage);
  EXPECT_EQ(1, screens_->listPageCount);
  EXPECT_FALSE(IsWindowVisible(popup));
}

TEST_F(DeckStatusTest, TheResumePointStaysWithTheDiscInAtTheStart) {
  // Track 3 at 1:40 when the player last closed; a CD in, not yet playing.
  Close();  // which writes its own resume point
  WriteFile("NAND Flash/APP/Appls/LoaderResume.cfg", std::string("\x64\0\0\0\x03\0\0\0", 8));
  Restart();
  ASSERT_TRUE(f().m_bResumePending);
  Deck(0xCB, {3, 0});
  Deck(0xCD, {9, 0});
  RunFor(1600);  // the start play, the resume waiting for the disc to play
  // The user changes the disc before it plays: the next one starts at its own start.
  Deck(0xCB, {7, 0});
  ClearCommands();
  Insert(9);
  Deck(0xCF, {1, 0, 0, 0, 0, 0, 4, 0x00, 0x03, 0x20, 0, 0, 0});
  RunFor(1500);
  EXPECT_EQ(std::vector<Command>{}, CommandsCoded(99));
  EXPECT_EQ(std::vector<Command>{}, CommandsCoded(72));
}

// A file disc goes on after a power-on where it stopped: an mp3 disc, and a
// video file disc (0x30) too, whose kind the player does not know yet at
// its start play, the names of its items not having come.
TEST_F(DeckStatusTest, AFileDiscGoesOnAtItsFileAndTime) {
  struct Case {
    const char* what;
    uint8_t type;
  } cases[] = {{"mp3 disc", 3}, {"video file disc", 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // File 2 at 1:40 when the player last closed.
    Close();
    WriteFile("NAND Flash/APP/Appls/LoaderResume.cfg", std::string("\x64\0\0\0\x02\0\0\0", 8));
    Restart();
    ASSERT_TRUE(f().m_bResumePending);
    Deck(0xCB, {3, 0});
    Deck(0xCD, {c.type, 0});
    StartPlayOfTheKeptFile();
    EXPECT_EQ(std::vector<Command>{Cmd(72, {0, 1, 40, 0})}, CommandsCoded(72));
    EXPECT_FALSE(f().m_bResumePending);
  }
}

// The deck link relays the deck's answer to the player's status request the
// moment it comes, which on a busy unit is while the player still waits in
// that request at its start. The disc kind in it was dropped as one come
// before the window was made: the player knew no disc, so it kept no place
// at its close and gave back none at the next start, and a file disc played
// on from the start of its file after a power-off.
TEST_F(DeckStatusTest, TheAnswerToTheStartsRequestCountsWhileItIsSent) {
  std::vector<std::pair<int, Bytes>> answer;
  link_->OnMessage(WM_COPYDATA, [&](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
    const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
    if (cds && cds->dwData == DECK_STATUS_REQUEST)
      for (const auto& [code, data] : answer) Deck(code, data);
    return 1;
  });
  // An mp3 disc plays file 2 at 0:15.
  answer = {{0xCB, {5, 0}}, {0xCC, {2, 0, 0}}, {0xCD, {3, 0}}, {0xCE, {0, 0, 15}}};
  Restart();
  FileItem(2, 5, 2);
  EXPECT_EQ(4, f().m_nDiscKind);
  // The power goes: the place is kept.
  Close();
  EXPECT_EQ(std::string("\x0F\0\0\0\x02\0\0\0", 8), ReadFile("NAND Flash/APP/Appls/LoaderResume.cfg"));
  // The power comes back: the deck has the disc stopped at that file.
  answer = {{0xCB, {5, 0}}, {0xCC, {1, 0, 0}}, {0xCD, {3, 0}}, {0xCE, {0, 0, 0}}};
  Restart();
  ASSERT_TRUE(f().m_bResumePending);
  StartPlayOfTheKeptFile();
  EXPECT_EQ(std::vector<Command>{Cmd(72, {0, 0, 15, 0})}, CommandsCoded(72));
}

TEST_F(DeckStatusTest, ListPositionPagesTheFileList) {
  Insert(3);
  f().m_nListBlockTicks = 0;
  FileItem(1, 13, 7);
  EXPECT_EQ(7, f().m_nListPosition);
  EXPECT_EQ(6, screens_->listSelected);
  EXPECT_EQ(6, screens_->listPageStart);
  EXPECT_EQ(2, screens_->listPage);
  EXPECT_EQ(3, screens_->listPageCount);
  EXPECT_EQ(1, screens_->Count(OP_LIST_REDRAW));
  // Same page: only the two rows.
  FileItem(1, 13, 8);
  EXPECT_EQ((ScreenOp{OP_LIST_ROWS, 6, 7}), screens_->ops.back());
  // Blocked while the list settles.
  f().m_nListBlockTicks = 5;
  FileItem(1, 13, 2);
  EXPECT_EQ(8, f().m_nListPosition);
}

TEST_F(DeckStatusTest, OldDeckFolderChangeAsksForTheFolder) {
  f().m_nDeckVersion = 299;
  Insert(3);
  ClearCommands();
  FileItem(1, 5, 1, 0x0102);
  EXPECT_EQ(std::vector<Command>{Cmd(140, {1, 1, 2})}, Commands());
  EXPECT_TRUE(Logged("############## Folder Changed! : -1 --> 258"));
}

TEST_F(DeckStatusTest, ItemNamesFillTheListWithGaps) {
  Insert(3);
  for (int i = 1; i <= 3; i++) Name(i, "n" + std::to_string(i));
  Name(10, "ten");
  EXPECT_EQ(10, f().NameList().Count());
  for (int i = 4; i <= 9; i++) EXPECT_FALSE(f().NameList().IsValid(i)) << i;
  DISC_ENTRY e;
  ASSERT_TRUE(f().NameList().Get(10, &e));
  EXPECT_EQ(u"ten", e.name);
  EXPECT_TRUE(e.valid);
  // A name replaces the one there.
  Name(2, "again");
  f().NameList().Get(2, &e);
  EXPECT_EQ(u"again", e.name);
}

TEST_F(DeckStatusTest, NameDecodingByDeckAndDisc) {
  // bytes 00 41 00 42 2E 6D 70 33, the last ones of the data
  auto frame = [](int type) {
    Bytes d = {2, 0, 1, static_cast<uint8_t>(type), 0, 0, 0, 0, 0, 0, 0, 0, 'A', 0, 'B', '.', 'm', 'p', '3'};
    return d;
  };
  struct Case {
    int version;
    int typeByte;  // 3 plain, 19 code page
    int fileType;
    std::u16string name;
  } cases[] = {
      {300, 3, 3, u"AB.mp3"},
      {300, 3, FILE_TYPE_FOLDER, u"AB\u2E6D\u7033"},
      {299, 3, 3, u"AB\u2E6D\u7033"},
  };
  for (const Case& c : cases) {
    f().m_nDeckVersion = c.version;
    f().m_nDiscKind = 0;
    f().m_nItemCount = 5;
    Insert(c.typeByte);
    f().m_nItemCount = 5;
    Deck(0xD5, frame(c.fileType));
    DISC_ENTRY e;
    f().NameList().Get(1, &e);
    EXPECT_EQ(c.name, e.name) << c.version << " " << c.fileType;
  }
}

TEST_F(DeckStatusTest, CodePageNamesOnAKoreanDisc) {
  WriteEdition(4);  // region 1: code page 949
  Restart();
  Insert(19);
  Deck(0xD5, {2, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0xC7, 0xD1, 0xB1, 0xDB, '.', 'm', 'p', '3'});
  DISC_ENTRY e;
  f().NameList().Get(1, &e);
  EXPECT_EQ(u"\uD55C\uAE00.mp3", e.name);
}

TEST_F(DeckStatusTest, FolderNames) {
  Insert(3);
  f().m_bNewFileDisc = 0;
  // Deck 300+: folder 0 is the top.
  Deck(0xD5, {1, 0, 0, 0, 9});
  EXPECT_EQ(u"ROOT", f().m_FolderName);
  Bytes d = {1, 0, 4, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (char c : std::string("\\a\\sub")) {
    d.push_back(0);
    d.push_back(static_cast<uint8_t>(c));
  }
  // The name runs to the end of the data: nothing follows it but the checksum.
  Deck(0xD5, d);
  EXPECT_EQ(u"sub", f().m_FolderName);
  EXPECT_EQ(4, f().m_nFolderNumber);
}

TEST_F(DeckStatusTest, AFolderChangeStopsOnlyADiscPlayingAtSpeed) {
  struct Case {
    uint8_t play;  // 0xCC byte 0
    std::vector<Command> sent;
  } cases[] = {{2, {Cmd(66, {1})}}, {7, {}}, {5, {}}, {8, {}}};
  int folder = 10;
  for (const Case& c : cases) {
    Insert(3);
    f().m_bNewFileDisc = 0;
    Deck(0xCC, {c.play, 0, 0});
    ClearCommands();
    Deck(0xD5, {1, 0, static_cast<uint8_t>(++folder), 0, 9});
    EXPECT_EQ(c.sent, Commands()) << static_cast<int>(c.play);
  }
}

TEST_F(DeckStatusTest, FolderNameLengthIsBoundedByTheFrameAndTheRecord) {
  f().m_nDeckVersion = 299;
  Insert(3);
  f().m_bNewFileDisc = 0;
  // Byte 16 = 255 with a frame of 20 bytes: only the frame's bytes count,
  // not what a longer frame before it left in the slot.
  Bytes longer(40, 'Z');
  longer[0] = 1;
  longer[1] = longer[3] = 0;
  longer[2] = 4;
  Deck(0xD5, longer);
  Bytes d = {1, 0, 5, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 'X', 0};
  Deck(0xD5, d);
  EXPECT_EQ(u"X", f().m_FolderName);
  // The longest frame (142 data bytes): its own bytes and no more.
  Bytes big(142, 0);
  big[0] = 1;
  big[2] = 6;
  big[16] = 255;
  for (size_t i = 17; i < big.size(); i++) big[i] = 'Z';
  Deck(0xD5, big);
  EXPECT_EQ(static_cast<size_t>((142 - 17 + 1) / 2), f().m_FolderName.size());  // the odd byte too
  // A record whose length byte runs to the end of the slot.
  big.assign(254, 'Z');
  big[0] = 1;
  big[1] = big[3] = big[4] = 0;
  big[2] = 8;
  big[16] = 255;
  Deck(0xD5, big);
  EXPECT_EQ(static_cast<size_t>((254 - 17 + 1) / 2), f().m_FolderName.size());
  // A 300+ deck's frame that ends before byte 17 has no name, not a negative one.
  f().m_nDeckVersion = 300;
  Deck(0xD5, {1, 0, 7, 0, 9, 0, 0});
  EXPECT_EQ(u"", f().m_FolderName);
}

TEST_F(DeckStatusTest, TagsOfTheCurrentFile) {
  WriteEdition(0);
  Insert(3);
  Bytes d(133, 0);
  d[0] = 3;
  memcpy(&d[7], "Title", 5);
  memset(&d[37], ' ', 30);
  memcpy(&d[37], "Artist", 6);
  memcpy(&d[67], "Album", 5);
  d[131] = 92;
  f().m_bInfoRequestPending = TRUE;
  Deck(0xD5, d);
  EXPECT_EQ(u"Title", f().m_Id3Title);
  EXPECT_EQ(u"Artist", f().m_Id3Artist);
  EXPECT_EQ(u"Album", f().m_Id3Album);
  EXPECT_EQ(u"Progessive Rock", f().m_Id3Genre);
  EXPECT_FALSE(f().m_bInfoRequestPending);
  // 255 in byte 3: no tags, the old ones stay.
  d[3] = 255;
  memcpy(&d[7], "Other", 5);
  Deck(0xD5, d);
  EXPECT_EQ(u"Title", f().m_Id3Title);
}

TEST_F(DeckStatusTest, ShortRecordsChangeNothing) {
  Insert(1);
  const int kind = f().m_nDiscKind;
  std::vector<BYTE> bytes(sizeof(DECK_STATE) - 1, 0);
  bytes[0] = 0xCD;
  bytes[DECK_SLOT_CD] = 3;
  COPYDATASTRUCT cds = {CD_DECK_STATE, static_cast<DWORD>(bytes.size()), bytes.data()};
  SendMessage(hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  EXPECT_EQ(kind, f().m_nDiscKind);
  EXPECT_TRUE(Logged("::LOADER:deck record of 345 bytes ignored"));
  UBAR_DATA u = {};
  u.rearZoneOn = 1;
  cds = {CD_UBAR_DATA, sizeof(u) - 4, &u};
  SendMessage(hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  EXPECT_EQ(0u, f().m_Ubar.rearZoneOn);
}

TEST_F(DeckStatusTest, PlayModeAlignment) {
  struct Case {
    int playMode, typeByte, version, deckModeByte;
    std::vector<Command> sent;
    int playModeAfter;
  } cases[] = {
      {0, 1, 299, 4, {Cmd(88, {3})}, 0},
      {0, 1, 300, 4, {Cmd(88, {0})}, 0},
      {0, 9, 300, 15, {Cmd(90, {0}), Cmd(88, {2})}, 0},
      {0, 9, 300, 4, {Cmd(88, {2})}, 0},
      {1, 9, 300, 3, {Cmd(88, {1})}, 1},
      {2, 9, 300, 3, {Cmd(88, {0}), Cmd(90, {1})}, 2},
      {2, 1, 300, 3, {}, 0},  // mode A falls back on a titled disc
      {1, 9, 300, 4, {}, 1},  // deck already in mode B
  };
  for (const Case& c : cases) {
    f().m_nDeckVersion = c.version;
    f().m_nDiscKind = 0;
    f().m_nTrayState = 0;
    Insert(c.typeByte);
    f().m_nModeBlockTicks = 0;
    f().m_nPlayMode = c.playMode;
    ClearCommands();
    Deck(0xD2, {0, 0, static_cast<uint8_t>(c.deckModeByte), 0, 0, 0, 0});
    EXPECT_EQ(c.sent, Commands()) << "mode " << c.playMode << " type " << c.typeByte << " v" << c.version;
    EXPECT_EQ(c.playModeAfter, f().m_nPlayMode);
  }
}

TEST_F(DeckStatusTest, PlayModeAlignmentWaitsForItsGuards) {
  Insert(9);
  f().m_nPlayMode = 1;
  struct Guard {
    const char* what;
    std::function<void()> set;
  } guards[] = {
      {"mode block", [this] { f().m_nModeBlockTicks = 3; }},
      {"tray", [this] { f().m_nTrayState = 3; }},
      {"paused", [this] { f().m_nPlayState = 2; }},
      {"0xCC byte 1", [this] { Deck(0xCC, {2, 1, 0}); }},
  };
  for (const Guard& g : guards) {
    Deck(0xCC, {2, 0, 0});
    f().m_nModeBlockTicks = 0;
    f().m_nTrayState = 1;
    g.set();
    ClearCommands();
    Deck(0xD2, {0, 0, 3, 0, 0, 0, 0});
    EXPECT_TRUE(Commands().empty()) << g.what;
  }
}

TEST_F(DeckStatusTest, PopupCodes) {
  WriteFile("NAND Flash/APP/Appls/LoaderPassword.cfg", std::string("\1\0\0\0\322\4\0\0", 8));
  Insert(1);
  HWND popup = f().Popup().GetSafeHwnd();
  for (int code : {5, 8, 10, 11}) {
    Deck(0xD2, {0, 0, 0, 0, static_cast<uint8_t>(code), 0, 0});
    EXPECT_TRUE(IsWindowVisible(popup)) << code;
    EXPECT_EQ(code, f().Popup().Code());
  }
  Deck(0xD2, {0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_TRUE(CommandsCoded(106).empty());
}

TEST_F(DeckStatusTest, PasswordQuestionWithTheLockOffIsAnsweredAtOnce) {
  WriteFile("NAND Flash/APP/Appls/LoaderPassword.cfg", std::string("\0\0\0\0\322\4\0\0", 8));
  Insert(1);
  ClearCommands();
  Deck(0xD2, {0, 0, 0, 0, 11, 0, 0});
  EXPECT_EQ(std::vector<Command>{Cmd(106, {1})}, CommandsCoded(106));
  EXPECT_FALSE(IsWindowVisible(f().Popup().GetSafeHwnd()));
}

TEST_F(DeckStatusTest, FileCategories) {
  Insert(3);
  f().m_nFolderNumber = 4;
  Deck(0xDA, {1, 5});
  EXPECT_EQ(1, f().m_LastDaFlags);
  EXPECT_TRUE(f().m_CategoryAvailable[0]);
  EXPECT_FALSE(f().m_CategoryAvailable[1]);
  EXPECT_TRUE(f().m_CategoryAvailable[2]);
  EXPECT_EQ(-2, f().m_nFolderNumber);
  f().m_nFolderNumber = 4;
  Deck(0xDA, {1, 0});
  EXPECT_EQ(4, f().m_nFolderNumber);  // same flags: nothing
}

}  // namespace
}  // namespace loadertest
