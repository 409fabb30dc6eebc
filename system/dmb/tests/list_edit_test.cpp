// The channel-list editor against dmbfake: paging, the questions and their
// forms, erase and delete, the new-name path and what each leaves in
// `flags` and in the driver for the main dialog to reload by.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>

#include "DmbRes.h"
#include "ListEditDlg.h"
#include "dmb_app_fixture.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "popups_fixture.h"
#include "skinctl.h"
#include "vkeyboard.h"

namespace {

using hu::test::FakeWindow;
using namespace popups;

std::vector<std::u16string> Strings(CListEditDlg::StringList& list) {
  std::vector<std::u16string> out;
  for (POSITION p = list.GetHeadPosition(); p;) out.push_back(list.GetNext(p).str());
  return out;
}

struct EditRun : DmbAppFixture {
  FakeWindow main{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  CListEditDlg::StringList names;
  std::unique_ptr<CListEditDlg> dlg;
  Answers answers;

  EditRun(std::vector<const char16_t*> lists, int channels) {
    for (const char16_t* n : lists) {
      CString s(n);
      names.AddTail(s);
    }
    std::lock_guard<std::mutex> g(fake.lock);
    fake.service_number[0] = static_cast<DWORD>(channels);
    for (int i = 0; i < channels; i++) fake.service_names[{0, static_cast<DWORD>(i)}] = "CH" + std::to_string(i);
  }
  ~EditRun() {
    if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
    dlg.reset();
    std::lock_guard<std::mutex> g(fake.lock);
    fake.service_names.clear();
    fake.service_number.clear();
  }
  void Open(int in_use) {
    dlg = std::make_unique<CListEditDlg>(names, CWnd::FromHandle(main.hwnd()));
    dlg->Set_List_Page(CListEditDlg::kLeft, static_cast<DWORD>(in_use));
    dlg->Set_In_Use(names.GetAt(names.FindIndex(in_use)), CString(TEXT("KBS")));
    ASSERT_TRUE(dlg->Create(IDD_LIST_EDIT, CWnd::FromHandle(main.hwnd())));
    hu::test::RunFor(unit, 0);
  }
  void Press(UINT id) {
    dlg->PostMessage(WM_COMMAND, id, 0);
    hu::test::RunFor(unit, 0);
  }
  void Click(int x, int y) {
    dlg->PostMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
    hu::test::RunFor(unit, 0);
  }
  // The list names the driver was given by `code`, in turn.
  std::vector<std::u16string> Paths(DWORD code) {
    std::vector<std::u16string> out;
    std::lock_guard<std::mutex> g(fake.lock);
    for (const auto& c : fake.calls) {
      if (c.code != code) continue;
      std::u16string p(c.in.size() / 2, u'\0');
      if (!p.empty()) memcpy(&p[0], c.in.data(), p.size() * 2);
      while (!p.empty() && p.back() == 0) p.pop_back();
      const std::u16string folder = u"\\NAND Flash\\APP\\Appls\\";
      if (p.rfind(folder, 0) == 0) p = p.substr(folder.size());
      if (p.size() >= 4 && p.compare(p.size() - 4, 4, u".dmb") == 0) p.resize(p.size() - 4);
      out.push_back(p);
    }
    return out;
  }
};

TEST(DmbListEdit, ColumnsPageSixRowsAndStopAtTheirEnds) {
  struct Case {
    int names;
    DWORD last_page;
  } cases[] = {{0, 0}, {1, 0}, {6, 0}, {7, 1}, {12, 1}, {13, 2}};
  for (const Case& c : cases) {
    std::vector<std::u16string> store;
    for (int i = 0; i < c.names; i++) store.push_back(u"list" + std::u16string(1, u'a' + i));
    CListEditDlg::StringList list;
    for (auto& s : store) {
      CString n(s.c_str());
      list.AddTail(n);
    }
    CListEditDlg dlg(list);
    dlg.Set_List_Page(CListEditDlg::kLeft, 0);
    EXPECT_EQ(c.last_page, dlg.col[CListEditDlg::kLeft].lastPage) << c.names;
  }
  EditRun e({u"a", u"b", u"c", u"d", u"e", u"f", u"g"}, 8);
  e.Open(0);
  auto& left = e.dlg->col[CListEditDlg::kLeft];
  EXPECT_EQ(1u, left.lastPage);
  e.Press(IDC_EDIT_LIST_DOWN);
  EXPECT_EQ(1u, left.page);
  e.Press(IDC_EDIT_LIST_DOWN);
  EXPECT_EQ(1u, left.page);
  e.Press(IDC_EDIT_LIST_UP);
  e.Press(IDC_EDIT_LIST_UP);
  EXPECT_EQ(0u, left.page);
  // The channels of the list in use, on their own pages.
  EXPECT_EQ(8u, e.dlg->channelCount);
  EXPECT_EQ(1u, e.dlg->col[CListEditDlg::kRight].lastPage);
  e.Press(IDC_EDIT_CH_DOWN);
  EXPECT_EQ(1u, e.dlg->col[CListEditDlg::kRight].page);
  EXPECT_EQ((std::vector<std::u16string>{u"a"}), e.Paths(DMB_IOCTL(11)));
  // DAB has none here: the right column empties.
  e.Press(IDC_DAB);
  EXPECT_EQ(1u, e.dlg->type);
  EXPECT_EQ(0u, e.dlg->channelCount);
  EXPECT_EQ(0u, e.dlg->col[CListEditDlg::kRight].page);
}

TEST(DmbListEdit, ClicksSelectRowsWithItemsInsideTheColumnsOnly) {
  struct Case {
    const char* name;
    int x, y;
    int left, right;  // selections after the click
  } cases[] = {
      {"left, first row top edge", 12, 164, 0, 0},
      {"left, third row", 200, 240, 2, 0},
      {"left, past the last name", 200, 310, 0, 0},
      {"left of the column", 11, 170, 0, 0},
      {"between the columns", 351, 170, 0, 0},
      {"right, last row bottom edge", 740, 379, 0, 5},
      {"right, below the rows", 500, 380, 0, 0},
      {"above the rows", 500, 163, 0, 0},
  };
  for (const Case& c : cases) {
    EditRun e({u"a", u"b", u"c"}, 7);
    e.Open(0);
    e.Click(c.x, c.y);
    EXPECT_EQ(static_cast<DWORD>(c.left), e.dlg->col[CListEditDlg::kLeft].selection) << c.name;
    EXPECT_EQ(static_cast<DWORD>(c.right), e.dlg->col[CListEditDlg::kRight].selection) << c.name;
    // A click on a name opens that list for editing, the same one too.
    bool on_name = c.x <= 350 && c.x >= 12 && c.y >= 164 && c.y < 164 + 3 * 36;
    EXPECT_EQ(on_name ? 2u : 1u, e.Paths(DMB_IOCTL(11)).size()) << c.name;
  }
}

TEST(DmbListEdit, DeletingAChannelAsksToSaveAtExitInTheFormTheNameFits) {
  struct Case {
    const char16_t* list;
    int answer;
    const char16_t* question;
    bool writes;
  } cases[] = {
      {u"ABCDEFGHIJ", kNo, u"'ABCDEFGHIJ' List Change. Save ?|", false},
      {u"ABCDEFGHIJK", kNo, u"'ABCDEFGHIJK' List Change.|Save ?", false},
      {u"ABCDEFGHIJ", kYes, u"'ABCDEFGHIJ' List Change. Save ?|", true},
  };
  for (const Case& c : cases) {
    EditRun e({u"x", c.list}, 3);
    e.Open(1);
    e.dlg->col[CListEditDlg::kRight].selection = 2;
    e.answers.Push({kYes});
    e.Press(IDC_EDIT_DELETE);
    EXPECT_EQ(CString(TEXT("'CH2' Channel Erase ?|")).str(), e.dlg->last_question.str());
    EXPECT_EQ((std::vector<std::vector<DWORD>>{{0, 2}}), e.Inputs(DMB_IOCTL(31)));
    EXPECT_EQ((std::vector<std::u16string>{u"CH0", u"CH1"}), Strings(e.dlg->channels));
    EXPECT_EQ(1u, e.dlg->col[CListEditDlg::kRight].selection);  // the new last one
    EXPECT_TRUE(e.dlg->flags & EDIT_F_CHANGED);
    e.answers.Push({c.answer});
    e.Press(IDC_EXIT);
    EXPECT_EQ(CString(c.question).str(), e.dlg->last_question.str());
    EXPECT_EQ(IDOK, e.dlg->Result());
    EXPECT_EQ(c.writes ? 1u : 0u, e.Paths(DMB_IOCTL(13)).size());
    EXPECT_EQ(1u, e.Paths(DMB_IOCTL(12)).size());  // the edit list closed
    // The list in use was written: it is reloaded.
    EXPECT_EQ(c.writes ? 1u : 0u, e.Paths(DMB_IOCTL(9)).size());
  }
}

TEST(DmbListEdit, ARefusedDeleteKeepsTheChannelAndNoChange) {
  {
    // With no channels delete asks nothing.
    EditRun none({u"a"}, 0);
    none.Open(0);
    none.Press(IDC_EDIT_DELETE);
    EXPECT_EQ(0, none.dlg->questions);
  }
  EditRun e({u"a"}, 2);
  e.Open(0);
  {
    std::lock_guard<std::mutex> g(e.fake.lock);
    e.fake.results[DMB_IOCTL(31)] = FALSE;
  }
  e.answers.Push({kYes});
  e.Press(IDC_EDIT_DELETE);
  EXPECT_EQ((std::vector<std::u16string>{u"CH0", u"CH1"}), Strings(e.dlg->channels));
  EXPECT_EQ(2u, e.dlg->channelCount);
  EXPECT_FALSE(e.dlg->flags & EDIT_F_CHANGED);
}

// A list the driver does not open for editing (its file gone, a scan that
// runs) is said so and shows no channels: the driver's lists are then the
// list in use's, and nothing of it is deleted from here.
TEST(DmbListEdit, AListTheDriverDoesNotOpenShowsNothingToDelete) {
  EditRun e({u"use", u"other"}, 3);
  e.Open(0);
  ASSERT_EQ(3u, e.dlg->channelCount);
  {
    std::lock_guard<std::mutex> g(e.fake.lock);
    e.fake.results[DMB_IOCTL(11)] = FALSE;
  }
  e.Click(100, 200);  // "other"
  EXPECT_EQ(CString(TEXT("'other' List|Can not Open !!")).str(), e.dlg->last_question.str());
  EXPECT_EQ(0u, e.dlg->channelCount);
  EXPECT_EQ(0, e.dlg->channels.GetCount());
  int asked = e.dlg->questions;
  e.Press(IDC_EDIT_DELETE);
  EXPECT_EQ(asked, e.dlg->questions);
  EXPECT_TRUE(e.Inputs(DMB_IOCTL(31)).empty());
  e.Press(IDC_EXIT);
  EXPECT_EQ(IDOK, e.dlg->Result());
  EXPECT_TRUE(e.Paths(DMB_IOCTL(13)).empty());
  EXPECT_TRUE(e.Paths(DMB_IOCTL(9)).empty());
}

// More channels of a kind than the driver's 8-bit count holds: it lists
// 255, and still 255 after a delete while more remain. The column shows
// what the driver lists, every one of them reachable.
TEST(DmbListEdit, AfterADeleteTheColumnIsWhatTheDriverLists) {
  EditRun e({u"use"}, 255);
  {
    std::lock_guard<std::mutex> g(e.fake.lock);
    e.fake.replies[{DMB_IOCTL(17), 0}] = {Words({255})};
  }
  e.Open(0);
  e.dlg->col[CListEditDlg::kRight].selection = 10;
  e.answers.Push({kYes});
  e.Press(IDC_EDIT_DELETE);
  EXPECT_EQ((std::vector<std::vector<DWORD>>{{0, 10}}), e.Inputs(DMB_IOCTL(31)));
  EXPECT_EQ(255u, e.dlg->channelCount);
  EXPECT_EQ(255, e.dlg->channels.GetCount());
  EXPECT_EQ(42u, e.dlg->col[CListEditDlg::kRight].lastPage);
  EXPECT_EQ(10u, e.dlg->col[CListEditDlg::kRight].selection);
  EXPECT_EQ(CString(TEXT("CH11")).str(), e.dlg->channels.GetAt(e.dlg->channels.FindIndex(10)).str());
}

TEST(DmbListEdit, EraseRefusesTheListInUseAndMovesOffTheLastEntry) {
  {
    EditRun e({u"short", u"a-long-name"}, 1);
    e.Open(0);
    e.answers.Push({kOk});
    e.Press(IDC_EDIT_ERASE);
    EXPECT_EQ(CString(TEXT("Current 'short' List Can not Erase !!|")).str(), e.dlg->last_question.str());
    EXPECT_EQ(2, e.names.GetCount());
  }
  {
    EditRun e({u"a-long-name", u"x"}, 1);
    e.Open(0);
    e.answers.Push({kOk});
    e.Press(IDC_EDIT_ERASE);
    EXPECT_EQ(CString(TEXT("Current List is 'a-long-name'.|This List Can not Erase !!")).str(), e.dlg->last_question.str());
  }
  EditRun e({u"use", u"mid", u"seoulbusan"}, 1);
  std::string folder = e.unit.fs() + "/NAND Flash/APP/Appls";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/seoulbusan.dmb") << "x";
  e.Open(0);
  e.Click(100, 240);  // the third name, opened for editing
  EXPECT_EQ(CString(TEXT("seoulbusan")).str(), e.dlg->editName.str());
  e.answers.Push({kYes});
  e.Press(IDC_EDIT_ERASE);
  // "'seoulbusan' List" is past ten characters: two lines.
  EXPECT_EQ(CString(TEXT("'seoulbusan' List| Erase ?")).str(), e.dlg->last_question.str());
  EXPECT_FALSE(std::filesystem::exists(folder + "/seoulbusan.dmb"));
  EXPECT_EQ((std::vector<std::u16string>{u"use", u"mid"}), Strings(e.names));
  EXPECT_EQ(1u, e.dlg->col[CListEditDlg::kLeft].selection);
  EXPECT_EQ(CString(TEXT("mid")).str(), e.dlg->editName.str());
  EXPECT_EQ(u"mid", e.Paths(DMB_IOCTL(11)).back());
  EXPECT_EQ(DWORD{EDIT_F_ERASED}, e.dlg->flags);
  // A short one asks in one line; NO keeps it.
  e.answers.Push({kNo});
  e.Press(IDC_EDIT_ERASE);
  EXPECT_EQ(CString(TEXT("'mid' List Erase ?|")).str(), e.dlg->last_question.str());
  EXPECT_EQ(2, e.names.GetCount());
}

TEST(DmbListEdit, ErasingEveryOtherNameLeavesNothingToEdit) {
  // The list in use is not among the names: erasing the only one empties
  // both columns, and erase then has nothing to act on.
  EditRun e({u"gone"}, 2);
  e.dlg = std::make_unique<CListEditDlg>(e.names, CWnd::FromHandle(e.main.hwnd()));
  e.dlg->Set_List_Page(CListEditDlg::kLeft, 0);
  e.dlg->Set_In_Use(CString(TEXT("elsewhere")), CString(TEXT("KBS")));
  e.dlg->editName = TEXT("gone");
  ASSERT_TRUE(e.dlg->Create(IDD_LIST_EDIT, CWnd::FromHandle(e.main.hwnd())));
  e.answers.Push({kYes});
  e.Press(IDC_EDIT_ERASE);
  EXPECT_EQ(0, e.names.GetCount());
  EXPECT_EQ(CString().str(), e.dlg->editName.str());
  EXPECT_EQ(0u, e.dlg->channelCount);
  EXPECT_EQ(0, e.dlg->channels.GetCount());
  int asked = e.dlg->questions;
  e.Press(IDC_EDIT_ERASE);
  EXPECT_EQ(asked, e.dlg->questions);
  e.Press(IDC_EDIT_OPEN);
  EXPECT_EQ(-1, e.dlg->Result());
  EXPECT_TRUE(e.Paths(DMB_IOCTL(9)).empty());
}

TEST(DmbListEdit, ANewNameIsPutInUseAndAnExistingOneOnlyAfterYes) {
  struct Case {
    const char* name;
    const char16_t* typed;
    int answer;  // 0: no question
    bool ends;
    std::vector<std::u16string> names;
  } cases[] = {
      {"new name", u"KVO_TEST_1", 0, true, {u"ABC", u"seoul", u"KVO_TEST_1"}},
      {"same name in another case, yes", u"abc", kYes, true, {u"ABC", u"seoul"}},
      {"existing, no", u"seoul", kNo, false, {u"ABC", u"seoul"}},
  };
  for (const Case& c : cases) {
    EditRun e({u"ABC", u"seoul"}, 1);
    e.Open(0);
    e.Press(IDC_EDIT_NEW);
    ASSERT_NE(nullptr, e.dlg->keyboard) << c.name;
    e.dlg->keyboard->Edit().Clear_Text_Data();
    e.dlg->keyboard->Edit().Add_String_Data(c.typed);
    if (c.answer) e.answers.Push({c.answer});
    e.dlg->SendMessage(e.dlg->skinctl_msg, SKINCTL_KEY_ENTER, 0);
    hu::test::RunFor(e.unit, 0);
    EXPECT_EQ(c.names, Strings(e.names)) << c.name;
    EXPECT_EQ(nullptr, e.dlg->keyboard) << c.name;
    EXPECT_EQ(c.answer ? 1 : 0, e.dlg->questions) << c.name;
    EXPECT_EQ(c.ends ? IDOK : -1, e.dlg->Result()) << c.name;
    if (!c.ends) {
      EXPECT_TRUE(e.Paths(DMB_IOCTL(10)).empty()) << c.name;
      continue;
    }
    EXPECT_EQ((std::vector<std::u16string>{c.typed}), e.Paths(DMB_IOCTL(10))) << c.name;
    EXPECT_EQ((std::vector<std::u16string>{c.typed}), e.Paths(DMB_IOCTL(9))) << c.name;
    EXPECT_EQ(DWORD{EDIT_F_NEW_IN_USE}, e.dlg->flags) << c.name;
    EXPECT_EQ(CString(c.typed).str(), e.dlg->editName.str()) << c.name;
  }
}

// A name the driver refuses (".x" names no list file of the folder) makes
// no list: the editor says so and stays, with no new name in its column
// and nothing put in use, so that no list shows as in use that the driver
// does not have.
TEST(DmbListEdit, ANameTheDriverRefusesMakesNoList) {
  EditRun e({u"ABC", u"seoul"}, 2);
  e.Open(0);
  e.Press(IDC_EDIT_NEW);
  ASSERT_NE(nullptr, e.dlg->keyboard);
  e.dlg->keyboard->Edit().Clear_Text_Data();
  e.dlg->keyboard->Edit().Add_String_Data(u".x");
  e.dlg->SendMessage(e.dlg->skinctl_msg, SKINCTL_KEY_ENTER, 0);
  hu::test::RunFor(e.unit, 0);
  EXPECT_EQ(CString(TEXT("'.x' List Can not Make !!|")).str(), e.dlg->last_question.str());
  EXPECT_EQ((std::vector<std::u16string>{u"ABC", u"seoul"}), Strings(e.names));
  EXPECT_EQ(-1, e.dlg->Result());
  EXPECT_EQ(0u, e.dlg->flags);
  EXPECT_EQ((std::vector<std::u16string>{u".x"}), e.Paths(DMB_IOCTL(10)));
  EXPECT_TRUE(e.Paths(DMB_IOCTL(9)).empty());
  // The list in use is still the one open for editing.
  EXPECT_EQ(CString(TEXT("ABC")).str(), e.dlg->editName.str());
  EXPECT_EQ(2u, e.dlg->channelCount);
}

// The shell closes dmb (the ignition off, HOME then RADIO) while the
// editor holds a deleted channel it has not saved. The question that is
// open then (the save question after exit) ends as its close answers it,
// no other is asked, the change is dropped and said so, and dmb closes.
TEST(DmbListEdit, AClosingShellAsksNothingMoreAndEndsDmb) {
  struct Case {
    const char* name;
    bool exit_first;  // the save question is open when the close comes
  } cases[] = {{"no question open", false}, {"the save question open", true}};
  for (const Case& c : cases) {
    popups::MainRun m;
    m.Start({u"use", u"c"});
    bool ended = true;
    {
      Helper h([&] {
        HWND editor = WaitFor(TEXT("DMB List Edit"));
        m.answers.Push({kYes});
        PostMessageW(editor, WM_COMMAND, IDC_EDIT_DELETE, 0);
        while (m.answers.answered == 0) std::this_thread::yield();
        while (FindWindowW(nullptr, TEXT("CMsgBox Window"))) std::this_thread::yield();
        if (!c.exit_first) {
          SendMessageW(m.dlg.m_hWnd, WM_CLOSE, 0, 0);  // as the conductor sends it
          return;
        }
        m.answers.hold = true;
        PostMessageW(editor, WM_COMMAND, IDC_EXIT, 0);
        WaitFor(TEXT("CMsgBox Window"));
        SendMessageW(m.dlg.m_hWnd, WM_CLOSE, 0, 0);
        ended = ::WaitFor([] { return !FindWindowW(nullptr, TEXT("CMsgBox Window")); }, std::chrono::seconds(3));
        m.answers.hold = false;  // whatever is asked after it gets NO
      });
      m.dlg.SendMessage(WM_COMMAND, IDC_EDIT, 0);
    }
    hu::test::RunFor(m.unit, 0);
    EXPECT_TRUE(ended) << c.name;
    EXPECT_EQ(1, m.answers.answered) << c.name;  // the delete's question only
    EXPECT_EQ(IDCANCEL, m.dlg.Result()) << c.name;
    EXPECT_TRUE(m.Inputs(DMB_IOCTL(13)).empty()) << c.name;
    EXPECT_EQ(1, m.Logged("'use' List Change dropped")) << c.name;
    EXPECT_EQ(nullptr, FindWindowW(nullptr, TEXT("DMB List Edit"))) << c.name;
  }
}

TEST(DmbListEdit, ExitClosesTheKeyboardFirstAndReloadsTheSavedListInUse) {
  EditRun e({u"use", u"other"}, 2);
  e.Open(0);
  e.Press(IDC_EDIT_NEW);
  ASSERT_NE(nullptr, e.dlg->keyboard);
  e.Press(IDC_EXIT);
  EXPECT_EQ(nullptr, e.dlg->keyboard);
  EXPECT_EQ(-1, e.dlg->Result());
  // Delete, save (the list in use), open another for editing, exit: the
  // list in use is reloaded, not the one last edited.
  e.answers.Push({kYes});
  e.Press(IDC_EDIT_DELETE);
  e.Press(IDC_EDIT_SAVE);
  EXPECT_EQ((std::vector<std::u16string>{u"use"}), e.Paths(DMB_IOCTL(13)));
  EXPECT_TRUE(e.dlg->flags & EDIT_F_SAVED_IN_USE);
  e.Click(100, 200);
  EXPECT_EQ(CString(TEXT("other")).str(), e.dlg->editName.str());
  e.Press(IDC_EXIT);
  EXPECT_EQ(IDOK, e.dlg->Result());
  EXPECT_EQ((std::vector<std::u16string>{u"use"}), e.Paths(DMB_IOCTL(9)));
}

TEST(DmbListEdit, OpenPutsTheEditedListInUse) {
  EditRun e({u"use", u"other"}, 2);
  e.Open(0);
  e.Click(100, 200);
  e.Press(IDC_EDIT_OPEN);
  EXPECT_EQ(IDOK, e.dlg->Result());
  EXPECT_EQ(DWORD{EDIT_F_OPENED}, e.dlg->flags);
  EXPECT_EQ((std::vector<std::u16string>{u"other"}), e.Paths(DMB_IOCTL(9)));
}


// What the main dialog reloads after the editor: the list button, its
// index and the Debug button follow the list the driver has in use.
TEST(DmbListEdit, TheMainDialogFollowsTheListInUseAfterEachResult) {
  struct Case {
    const char* name;
    std::vector<std::pair<UINT, LPARAM>> steps;  // WM_COMMAND ids, or WM_LBUTTONDOWN points (id 0)
    std::vector<int> answers;
    const char16_t* list;
    int index;
    bool reloads;  // NEW_DB_FILE to dmbwatch, a new selection
  } cases[] = {
      {"open another", {{0, MAKELPARAM(100, 200)}, {IDC_EDIT_OPEN, 0}}, {}, u"KVO_TEST_b", 1, true},
      {"erase the last one", {{0, MAKELPARAM(100, 240)}, {IDC_EDIT_ERASE, 0}, {IDC_EXIT, 0}}, {kYes}, u"use", 0, false},
      {"save the list in use",
       {{IDC_EDIT_DELETE, 0}, {IDC_EDIT_SAVE, 0}, {0, MAKELPARAM(100, 200)}, {IDC_EXIT, 0}},
       {kYes},
       u"use",
       0,
       true},
      {"exit unchanged", {{IDC_EXIT, 0}}, {}, u"use", 0, false},
  };
  for (const Case& c : cases) {
    popups::MainRun m;
    m.Start({u"use", u"KVO_TEST_b", u"c"});
    for (int a : c.answers) m.answers.Push({a});
    {
      Helper h([&] {
        HWND editor = WaitFor(TEXT("DMB List Edit"));
        for (const auto& step : c.steps) {
          // A step that asks is answered before the next one comes.
          int answered = m.answers.answered;
          if (step.first) PostMessageW(editor, WM_COMMAND, step.first, 0);
          else PostMessageW(editor, WM_LBUTTONDOWN, 0, step.second);
          bool asks = step.first == IDC_EDIT_DELETE || step.first == IDC_EDIT_ERASE;
          while (asks && m.answers.answered == answered) std::this_thread::yield();
          while (asks && FindWindowW(nullptr, TEXT("CMsgBox Window"))) std::this_thread::yield();
        }
      });
      m.dlg.SendMessage(WM_COMMAND, IDC_EDIT, 0);
    }
    hu::test::RunFor(m.unit, 0);
    EXPECT_EQ(CString(c.list).str(), m.dlg.list_text.str()) << c.name;
    EXPECT_EQ(c.index, m.dlg.list_index) << c.name;
    EXPECT_EQ(CString(c.list).Left(9) == CString(TEXT("KVO_TEST_")), (m.dlg.flags & DMB_F_DEBUG_SHOWN) != 0) << c.name;
    auto codes = m.WatchCodes();
    bool told = std::find(codes.begin(), codes.end(), 0x8001202Cu) != codes.end();
    EXPECT_EQ(c.reloads, told) << c.name;
    EXPECT_TRUE(m.Running(10)) << c.name;
  }
}

// A next press just before EDIT: its selection falls due while the editor
// has its own list open in the driver. Nothing is selected then (it would
// come from the edited list); the main dialog selects once the editor ends.
TEST(DmbListEdit, ASelectionDueWhileTheEditorRunsWaitsForItsEnd) {
  popups::MainRun m;
  m.Start({u"use", u"c"});
  m.dlg.sel_index = 0;  // the next press chose service 0, due in 1 ms
  m.dlg.Start_Timer(6, 1);
  m.ClearCalls();
  size_t during = 99;
  bool fired = false;
  {
    Helper h([&] {
      HWND editor = WaitFor(TEXT("DMB List Edit"));
      Sleep(5);  // the selection falls due; its timer ends itself when it runs
      for (int i = 0; i < 100000 && m.Running(6); i++) SendMessageW(editor, WM_NULL, 0, 0);
      fired = !m.Running(6);
      during = m.Inputs(DMB_IOCTL(29)).size();
      PostMessageW(editor, WM_COMMAND, IDC_EXIT, 0);
    });
    m.dlg.SendMessage(WM_COMMAND, IDC_EDIT, 0);
  }
  EXPECT_TRUE(fired);
  EXPECT_EQ(0u, during);
  hu::test::RunFor(m.unit, 10);
  EXPECT_EQ((std::vector<std::vector<DWORD>>{{0, 0}}), m.Inputs(DMB_IOCTL(29)));
  EXPECT_EQ(0, m.dlg.cur_index);
}

}  // namespace
