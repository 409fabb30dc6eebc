// The name thread against a fake deck that answers at once, late, never or
// with the wrong item.
#include <map>

#include "loader_fixture.h"

namespace loadertest {
namespace {

class NamesTest : public LoaderTest {
 protected:
  enum class Answer { kOk, kNever, kLate, kOther };

  void SetUp() override {
    LoaderTest::SetUp();
    link_->OnMessage(WM_COPYDATA, [this](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
      const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      const BYTE* p = static_cast<const BYTE*>(cds->lpData);
      if (cds->dwData == DECK_FILE_REQUEST && p[0] == 2) {
        const int item = p[1] << 8 | p[2];
        requests_.push_back({item, GetTickCount()});
        if (answer_ == Answer::kOk) Name(item, "item" + std::to_string(item));
        if (answer_ == Answer::kOther) Name(item + 100, "wrong");
        if (answer_ == Answer::kLate) late_.push_back({item, GetTickCount() + lateMs_});
      }
      return 1;
    });
    Start();
  }

  // A file disc in the deck, playing, with `count` items.
  void FileDisc(int version, int count, int position) {
    deckVersion_ = version;
    f().m_nDeckVersion = version;
    Insert(3);
    Ubar(1);
    f().m_nListBlockTicks = 0;
    f().m_bNewFileDisc = 0;
    f().m_nItemCount = count;
    f().m_nFolderNumber = 1;
    f().m_nListPosition = position;
  }

  // Steps the clock, delivering late answers when due.
  bool Run(uint64_t ms, std::function<bool()> until = [] { return false; }) {
    return StepUntil(ms, [&] {
      for (size_t i = 0; i < late_.size();) {
        if (late_[i].second <= GetTickCount()) {
          int item = late_[i].first;
          late_.erase(late_.begin() + i);
          Name(item, "late" + std::to_string(item));
        } else {
          i++;
        }
      }
      return until();
    });
  }

  std::vector<int> Items() {
    std::vector<int> out;
    for (auto& r : requests_) out.push_back(r.first);
    return out;
  }
  std::vector<DWORD> TimesOf(int item) {
    std::vector<DWORD> out;
    for (auto& r : requests_)
      if (r.first == item) out.push_back(r.second);
    return out;
  }

  Answer answer_ = Answer::kOk;
  DWORD lateMs_ = 0;
  std::vector<std::pair<int, DWORD>> requests_;
  std::vector<std::pair<int, DWORD>> late_;
};

TEST_F(NamesTest, NewDeckAsksForTheItemsAroundTheCursor) {
  FileDisc(300, 15, 8);
  ASSERT_TRUE(Run(3000, [&] { return f().NameList().IsValid(15); }));
  EXPECT_EQ((std::vector<int>{7, 8, 9, 10, 11, 12, 13, 14, 15}), Items());
  DISC_ENTRY e;
  f().NameList().Get(9, &e);
  EXPECT_EQ(u"item9", e.name);
  EXPECT_FALSE(f().NameList().IsValid(6));
  // Nothing more while the cursor stays.
  Run(500);
  EXPECT_EQ(9u, requests_.size());
}

TEST_F(NamesTest, ANewFileDiscAsksForTheTopFolderFirst) {
  FileDisc(300, 3, 1);
  f().m_bNewFileDisc = 1;
  ASSERT_TRUE(Run(3000, [&] { return f().NameList().IsValid(3); }));
  auto cmds = CommandsCoded(140);
  ASSERT_LE(2u, cmds.size());
  EXPECT_EQ(Cmd(140, {1, 0, 1}), cmds[0]);
  EXPECT_EQ(Cmd(140, {2, 0, 1}), cmds[1]);
}

TEST_F(NamesTest, OldDeckWalksTheWholeFolder) {
  FileDisc(299, 8, 0);
  ASSERT_TRUE(Run(5000, [&] { return f().NameList().IsValid(8); }));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}), Items());
}

TEST_F(NamesTest, UnansweredRequestsAreRepeated) {
  struct Case {
    int version;
    DWORD retry;
  } cases[] = {{300, 300}, {299, 600}};
  for (const Case& c : cases) {
    requests_.clear();
    answer_ = Answer::kNever;
    FileDisc(c.version, 9, 1);
    Run(2 * c.retry + 200, [&] { return TimesOf(1).size() >= 3; });
    auto times = TimesOf(1);
    ASSERT_LE(3u, times.size()) << c.version;
    for (size_t i = 1; i < times.size(); i++) {
      EXPECT_GT(times[i] - times[i - 1], c.retry) << c.version;
      EXPECT_LT(times[i] - times[i - 1], c.retry + 150) << c.version;
    }
    EXPECT_TRUE(Logged("Request Error File Name 1 "));
    // The disc goes before the next case.
    Deck(0xCB, {7, 0});
    Run(200);
  }
}

TEST_F(NamesTest, AnAnswerForAnotherItemEndsTheWait) {
  answer_ = Answer::kOther;
  FileDisc(300, 3, 1);
  Run(1000, [&] { return TimesOf(3).size() >= 1; });
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Items());
  // The wrong answer is kept where it belongs, not as item 1.
  EXPECT_FALSE(f().NameList().IsValid(1));
  EXPECT_TRUE(f().NameList().IsValid(101));
}

TEST_F(NamesTest, LateAnswersAreWaitedFor) {
  answer_ = Answer::kLate;
  lateMs_ = 200;
  FileDisc(300, 4, 1);
  ASSERT_TRUE(Run(3000, [&] { return f().NameList().IsValid(4); }));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Items());
}

TEST_F(NamesTest, ACursorMoveAbandonsTheBatch) {
  answer_ = Answer::kNever;
  FileDisc(300, 40, 1);
  Run(500, [&] { return !requests_.empty(); });
  f().m_nListPosition = 20;  // page start 18: items 19-31
  ASSERT_TRUE(Run(1000, [&] { return !TimesOf(19).empty(); }));
  for (int item : Items()) EXPECT_TRUE(item == 1 || item == 19) << item;
}

// A folder change frees the list and puts the cursor to 0; the next item
// status puts it back within milliseconds, often to the same place (a " .."
// exit, a folder that is its parent's first entry). The new folder's names
// are asked for all the same.
TEST_F(NamesTest, AFolderChangeIsNeverMissed) {
  FileDisc(300, 6, 1);
  ASSERT_TRUE(Run(3000, [&] { return f().NameList().IsValid(6); }));
  Run(300);  // the thread rests on its 100 ms sleep
  requests_.clear();
  // 0xD5 folder 2 with 3 items, then the cursor back on 1, between two looks.
  Deck(0xD5, {1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(0, f().NameList().Count());
  FileItem(1, 3, 1, 2);
  ASSERT_EQ(1, f().m_nListPosition);
  ASSERT_TRUE(Run(3000, [&] { return f().NameList().IsValid(3); }));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Items());
}

// An older deck walks a folder once; the next disc's folder 1 is another
// folder 1.
TEST_F(NamesTest, AnOldDeckAsksForTheNextDiscsNames) {
  FileDisc(299, 4, 0);
  ASSERT_TRUE(Run(5000, [&] { return f().NameList().IsValid(4); }));
  Deck(0xCB, {7, 0});
  ASSERT_EQ(0, f().NameList().Count());
  requests_.clear();
  FileDisc(299, 3, 0);
  ASSERT_TRUE(Run(5000, [&] { return f().NameList().IsValid(3); }));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Items());
}

TEST_F(NamesTest, NothingWithoutAFileDiscOrDiscState) {
  FileDisc(300, 9, 1);
  f().m_nDiscKind = 3;
  Run(500);
  EXPECT_TRUE(requests_.empty());
  f().m_nDiscKind = 4;
  Ubar(0);
  Run(500);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(NamesTest, ExitWhileTheDeckIsSilent) {
  answer_ = Answer::kNever;
  FileDisc(300, 9, 1);
  Run(500, [&] { return !requests_.empty(); });
  Close();  // waits for the thread, which is waiting for the deck
  const size_t after = requests_.size();
  Run(1000);
  EXPECT_EQ(after, requests_.size());
}

TEST_F(NamesTest, TrayRemovalAndReplacedNamesWhileTheThreadWalks) {
  answer_ = Answer::kLate;
  lateMs_ = 30;
  for (int round = 0; round < 3; round++) {
    FileDisc(round == 1 ? 299 : 300, 30, 1);
    Run(300);
    // Names replaced under the thread, then the disc leaves.
    for (int i = 1; i <= 12; i++) Name(i, "again" + std::to_string(i));
    Run(100);
    Deck(0xCB, {7, 0});
    EXPECT_EQ(0, f().NameList().Count());
    Run(100);
  }
}

}  // namespace
}  // namespace loadertest
