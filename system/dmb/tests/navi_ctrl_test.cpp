// CNavi_Ctrl against a stand-in "Lumo" window and an owner window: the
// broadcast table, the split-screen requests and answers, the TPEG file
// notices with the deletion of the file before, the antenna level.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "Navi_Ctrl.h"
#include "hu/testing.h"
#include "kvo_messages.h"

namespace {

// One message caught by a fake window. WM_COPYDATA fills code and path and leaves lp 0; other
// recorded messages carry wp and lp, with code 0 and an empty path.
struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  DWORD code;  // WM_COPYDATA's
  std::u16string path;
};
// The window procedures append here in arrival order. Link's constructor empties both lists, and
// the tests clear them between steps so that each count covers one step.
std::vector<Seen> g_navi, g_owner;

// Stands in for the navigation program. WM_COPYDATA is a sent message, so its record exists as
// soon as the call under test returns; the path is copied out because the sender's block is valid
// only while the message is handled.
LRESULT CALLBACK NaviProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
    std::u16string path;
    // Only a block of exactly the notice's size is read as one. The path is taken at the fixed
    // length TPEG_PATH_CHARS, with no search for a terminator, so an expected path matches only if
    // it has that many characters.
    if (cds->cbData == sizeof(TPEG_FILE_NOTICE))
      path.assign(static_cast<TPEG_FILE_NOTICE*>(cds->lpData)->path, TPEG_PATH_CHARS);
    g_navi.push_back({m, wp, 0, static_cast<DWORD>(cds->dwData), path});
    return TRUE;
  }
  // RegisterWindowMessage hands out values from 0xC000 up, so this catches registered messages
  // without knowing their names.
  if (m >= 0xC000) {
    g_navi.push_back({m, wp, lp, 0, u""});
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PIP_CHANGE || m >= 0xC000) {
    g_owner.push_back({m, wp, lp, 0, u""});
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

// Builds the windows first and the link last: Init_Navi_Ctrl is given only the owner, so a "Lumo"
// window must already exist for it to be found.
struct Link {
  hu::test::Unit unit;
  HWND navi = nullptr, owner = nullptr;
  UINT owner_msg = RegisterWindowMessage(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));
  CNavi_Ctrl nav;

  explicit Link(bool with_navi = true) {
    g_navi.clear();
    g_owner.clear();
    WNDCLASS wc = {};
    wc.lpfnWndProc = NaviProc;
    wc.lpszClassName = TEXT("Lumo");
    RegisterClass(&wc);
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = TEXT("Owner");
    RegisterClass(&wc);
    if (with_navi) navi = CreateWindow(TEXT("Lumo"), TEXT("Lumo"), 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    owner = CreateWindow(TEXT("Owner"), TEXT("KVO_DMB"), 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    nav.Init_Navi_Ctrl(owner, owner_msg);
  }
  // Delivers what is queued and returns without waiting. Tests call it before they look at posted
  // messages.
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
};

TEST(NaviLink, InitAndBroadcasts) {
  {
    // With no "Lumo" window no flag is set, and the split state starts at 3.
    Link l(false);
    EXPECT_EQ(0u, l.nav.navi_flags);
    EXPECT_EQ(3u, l.nav.pip_state);
  }
  Link l;
  EXPECT_EQ(l.navi, l.nav.navi_wnd);
  EXPECT_EQ(NAVI_ACTIVE | NAVI_TPEG_WANTED | NAVI_SEEN, l.nav.navi_flags);
  // The rows run in order on one link, so each starts from the flags the row before left.
  // NAVBC_INACTIVE drops only NAVI_ACTIVE, NAVBC_NAVI_START drops NAVI_TPEG_WANTED and tells the
  // owner 0, and NAVBC_NAVI_EXIT clears all the flags and alone answers 1.
  const struct {
    WPARAM code;
    DWORD answer;
    DWORD flags_after;
    LPARAM owner_tpeg;  // -1: nothing posted to the owner
  } rows[] = {
      {NAVBC_INACTIVE, 0, NAVI_TPEG_WANTED | NAVI_SEEN, -1},
      {NAVBC_ACTIVE, 0, NAVI_ACTIVE | NAVI_TPEG_WANTED | NAVI_SEEN, -1},
      {NAVBC_NAVI_START, 0, NAVI_ACTIVE | NAVI_SEEN, 0},
      {NAVBC_TPEG_ON, 0, NAVI_ACTIVE | NAVI_TPEG_WANTED | NAVI_SEEN, 1},
      {999, 0, NAVI_ACTIVE | NAVI_TPEG_WANTED | NAVI_SEEN, -1},
      {1022, 0, NAVI_ACTIVE | NAVI_TPEG_WANTED | NAVI_SEEN, -1},
      {NAVBC_NAVI_EXIT, 1, 0, 0},
  };
  for (const auto& r : rows) {
    g_owner.clear();
    EXPECT_EQ(r.answer, l.nav.Navi_Msg_Proc(r.code, 0)) << r.code;
    l.Pump();
    EXPECT_EQ(r.flags_after, l.nav.navi_flags) << r.code;
    if (r.owner_tpeg < 0) {
      EXPECT_TRUE(g_owner.empty()) << r.code;
    } else {
      ASSERT_EQ(1u, g_owner.size()) << r.code;
      EXPECT_EQ(l.owner_msg, g_owner[0].msg);
      EXPECT_EQ(0x800120D4u, g_owner[0].wp);
      EXPECT_EQ(r.owner_tpeg, g_owner[0].lp);
    }
  }
}

TEST(NaviLink, SplitRequestsAndAnswers) {
  Link l;
  // Requests 0 and 3 send the same code. Request 4 has no code, yet it is still stored in
  // pip_request.
  const struct {
    DWORD request;
    DWORD code;  // 0: nothing sent
  } requests[] = {{0, CD_NAV_PIP_OFF}, {1, CD_NAV_PIP_1}, {2, CD_NAV_PIP_2}, {3, CD_NAV_PIP_OFF}, {4, 0}};
  for (const auto& r : requests) {
    g_navi.clear();
    l.nav.Set_Pip_State(r.request);
    EXPECT_EQ(r.request, l.nav.pip_request);
    if (r.code) {
      ASSERT_EQ(1u, g_navi.size()) << r.request;
      EXPECT_EQ(r.code, g_navi[0].code);
    } else {
      EXPECT_TRUE(g_navi.empty());
    }
  }
  // Inactive: nothing sent, the request kept.
  l.nav.Set_Pip_State(1);
  l.nav.Navi_Msg_Proc(NAVBC_INACTIVE, 0);
  g_navi.clear();
  l.nav.Set_Pip_State(2);
  EXPECT_TRUE(g_navi.empty());
  EXPECT_EQ(1u, l.nav.pip_request);

  // The navigation's layout answers, by the last request.
  const struct {
    DWORD request;
    LPARAM layout;
    WPARAM wp;
    LPARAM lp;  // -1: nothing
  } answers[] = {{1, 0, 1, WM_PIP_CHANGE}, {1, 1, 2, WM_PIP_CHANGE}, {3, 2, 3, WM_PIP_CHANGE},
                 {0, 2, 0, WM_PIP_CHANGE}, {1, 2, 0, 0},             {2, 2, 0, 0},
                 {1, 7, 0, -1}};
  // pip_request is set directly so that no request goes out. Layout 2 depends on it: requests 3
  // and 0 come back as themselves with WM_PIP_CHANGE in lParam, while 1 and 2 give 0 in both
  // parameters.
  for (const auto& a : answers) {
    l.nav.pip_request = a.request;
    g_owner.clear();
    l.nav.Navi_Msg_Proc(NAVBC_SPLIT, a.layout);
    l.Pump();
    // NAVBC_INACTIVE above cleared this flag, so the first pass shows that a split answer itself
    // marks the navigation active again.
    EXPECT_TRUE(l.nav.navi_flags & NAVI_ACTIVE);
    if (a.lp < 0) {
      EXPECT_TRUE(g_owner.empty());
      continue;
    }
    ASSERT_EQ(1u, g_owner.size()) << a.request << " " << a.layout;
    EXPECT_EQ(static_cast<UINT>(WM_PIP_CHANGE), g_owner[0].msg);
    EXPECT_EQ(a.wp, g_owner[0].wp) << a.request << " " << a.layout;
    EXPECT_EQ(a.lp, g_owner[0].lp) << a.request << " " << a.layout;
  }
}

TEST(NaviLink, TpegFilesAndLevels) {
  Link l;
  CreateDirectory(TEXT("/dmb"), nullptr);
  CreateDirectory(TEXT("/dmb/tmp"), nullptr);
  std::ofstream(l.unit.fs() + "/dmb/tmp/tpeg_cl3_5.bin") << "before";
  std::ofstream(l.unit.fs() + "/dmb/tmp/tpg_oilo_2.bin") << "before";
  const struct {
    DWORD type, seq;
    DWORD code;
    const char16_t* path;
  } rows[] = {
      {0, 0, 0, u"/dmb/tmp/tpeg_cl3_0.bin"}, {3, 1, 11, u"/dmb/tmp/tpeg_sdi_1.bin"},
      {4, 2, 15, u"/dmb/tmp/tpeg_rtm_2.bin"}, {8, 3, 21, u"/dmb/tmp/tpg_oilo_3.bin"},
      {7, 5, 22, u"/dmb/tmp/tpg_oilm_5.bin"},
  };
  for (const auto& r : rows) {
    g_navi.clear();
    // The type goes in the high word and the sequence in the low word: type 3, sequence 1 is
    // 0x30001 and gives code 11 with tpeg_sdi_1.bin. Only types 0 and 8 have an earlier file here;
    // the others show that the notice goes out without one.
    l.nav.Send_Tpeg_Data((r.type << 16) | r.seq);
    ASSERT_EQ(1u, g_navi.size()) << r.type;
    EXPECT_EQ(r.code, g_navi[0].code);
    EXPECT_EQ(std::u16string(r.path), g_navi[0].path);
  }
  // Sequence 0 took the file of digit 5, sequence 3 that of digit 2.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(TEXT("/dmb/tmp/tpeg_cl3_5.bin")));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(TEXT("/dmb/tmp/tpg_oilo_2.bin")));
  // Outside the table: logged, nothing sent.
  g_navi.clear();
  // The first call has a type past the table with a good sequence, the second a sequence past the
  // last digit, 5.
  l.nav.Send_Tpeg_Data((9u << 16) | 0);
  l.nav.Send_Tpeg_Data((1u << 16) | 6);
  EXPECT_TRUE(g_navi.empty());

  // Levels: only changes, only while TPEG is wanted.
  g_navi.clear();
  // 3 is sent, its repeat is dropped and 2 is sent. NAVBC_NAVI_START then clears NAVI_TPEG_WANTED,
  // so 4 is held back and two messages remain.
  l.nav.Send_Ant_Level(3);
  l.nav.Send_Ant_Level(3);
  l.nav.Send_Ant_Level(2);
  l.nav.Navi_Msg_Proc(NAVBC_NAVI_START, 0);
  l.nav.Send_Ant_Level(4);
  l.Pump();
  ASSERT_EQ(2u, g_navi.size());
  EXPECT_EQ(3u, g_navi[0].wp);
  EXPECT_EQ(3, g_navi[0].lp);
  EXPECT_EQ(2u, g_navi[1].wp);
  l.nav.Navi_Msg_Proc(NAVBC_TPEG_ON, 0);
  g_navi.clear();
  // The 4 held back above must not count as already sent, or this call would look like a repeat
  // and the navigation would miss the level.
  l.nav.Send_Ant_Level(4);
  l.Pump();
  ASSERT_EQ(1u, g_navi.size());
  EXPECT_EQ(4u, g_navi[0].wp);
}

}  // namespace
