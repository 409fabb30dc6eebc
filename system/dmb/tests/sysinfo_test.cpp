// The driver database view: its record lines, the ensemble index check,
// the header's ensemble count reused, and the decoded components.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "DbLines.h"
#include "DmbRes.h"
#include "SysInfoView.h"
#include "dmb_app_fixture.h"
#include "hu/testing_windows.h"
#include "popups_fixture.h"

namespace {

using hu::test::FakeWindow;
using popups::Lines;


// Tests the database view by planting raw driver records in the fake, pressing a record's button
// and then Read, and comparing the lines of the list box. This helper turns a record into the
// bytes the fake hands out. The records are keyed by a kind and an ensemble index, and the service
// records must agree with the separately answered service count. The decoding of a component's
// type is also tested alone, without a window.
template <class T>
std::vector<BYTE> Bytes(const T& v) {
  std::vector<BYTE> b(sizeof(v));
  memcpy(b.data(), &v, sizeof(v));
  return b;
}

// The flags are set before the dialog is created, because whether the DMA button is enabled is
// decided from them by then.
struct View : DmbAppFixture {
  FakeWindow main{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  CSysINfo_View dlg{CWnd::FromHandle(main.hwnd())};
  explicit View(DWORD sys_flag = 0x400000) {
    Status(sys_flag, 0);
    EXPECT_TRUE(dlg.Create(IDD_SYSINFO_VIEW, CWnd::FromHandle(main.hwnd())));
  }
  ~View() { dlg.DestroyWindow(); }
  // Selects the kind of record first, then types the index if one is given, and reads last. A null
  // index leaves the box as it is.
  void Read(int sel_button, const char16_t* index = nullptr) {
    dlg.SendMessage(WM_COMMAND, sel_button, 0);
    if (index) SetDlgItemTextW(dlg.m_hWnd, IDC_DB_ESB_INDEX, index);
    dlg.SendMessage(WM_COMMAND, IDC_DB_READ, 0);
  }
};

TEST(DmbDbView, ComponentsDecodeTheTransportAndType) {
  struct Case {
    // The transport sits from bit 7 up, the type in bits 1 to 6. For example (2 << 7) | (7 << 1)
    // is 0x10E, transport 2 and type 7. The same type means different things by transport: 5 is an
    // error for audio but the TDC for data.
    WORD p;
    const char16_t* first;
    const char16_t* second;
  } cases[] = {
      {0x0002, u"MSC Stream - Audio(0) : ASCTy = 1", u" * background sound (mpeg i or ii coding)"},
      {0x0000, u"MSC Stream - Audio(0) : ASCTy = 0", u" * foreground sound (mpeg i or ii coding)"},
      {5 << 1, u"MSC Stream - Audio(0) : ASCTy = 5", u" * ERROR : not supported type"},
      {(1 << 7) | (5 << 1), u"MSC Stream - Data(1) : DSCTy = 5", u" * Transparent Data Channel (TDC)"},
      {(2 << 7) | (7 << 1), u"FIDC(2) : DSCTy = 7", u" * rfu"},
      {(3 << 7) | (60 << 1), u"Packet Mode(3) : DSCTy = 60", u" * Multimedia Object Transfer (MOT)"},
  };
  for (const Case& c : cases) {
    DbLines lines;
    Component_Lines(c.p, &lines);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(std::u16string(c.first), lines[0].str());
    EXPECT_EQ(std::u16string(c.second), lines[1].str());
  }
}

TEST(DmbDbView, DmaIsOffOnThisSystemAndRecordsPrintTheirFields) {
  View v;
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(v.dlg.m_hWnd, IDC_DB_DMA)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(v.dlg.m_hWnd, IDC_DB_ESB_INDEX)));
  {
    DMB_SYS_INFO sys = {};
    sys.sys_flag = 0x400005;
    sys.tpeg_pkt_cnt = 0x33;
    std::lock_guard<std::mutex> g(v.fake.lock);
    v.fake.contexts[{3, 0}] = Bytes(sys);
  }
  v.Read(IDC_DB_SYS);
  auto lines = Lines(v.dlg.m_hWnd, IDC_DB_LIST);
  // The test stops on any other count, so front and back below are not used on an empty list. The
  // flags print padded to eight digits, the counter without padding.
  ASSERT_EQ(31u, lines.size());
  EXPECT_EQ(u"sys_flag = 0x00400005", lines.front());
  EXPECT_EQ(u"tpeg_pkt_cnt = 0x33", lines.back());
}

TEST(DmbDbView, DmaIsOnWithTwoChips) {
  // Without the bit 0x400000 that the fixture sets by default, the button must be enabled.
  View two(0x1);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(two.dlg.m_hWnd, IDC_DB_DMA)));
}

TEST(DmbDbView, AnEnsembleIndexPastTheListIsRefusedAlone) {
  // With three ensembles the valid indexes are 0 to 2, so 3 is the first one past the end. A
  // negative number must be refused as well, not taken as a large one.
  for (const char16_t* index : {u"5", u"-1", u"3"}) {
    View v;
    {
      std::lock_guard<std::mutex> g(v.fake.lock);
      v.fake.replies[{DMB_IOCTL(18), 0}] = {{3, 0, 0, 0}};
    }
    v.Read(IDC_DB_ESB, index);
    std::u16string want = u"Invalid Ensemble Index - no_esb = 3, sel_idx = " + std::u16string(index);
    EXPECT_EQ(std::vector<std::u16string>{want}, Lines(v.dlg.m_hWnd, IDC_DB_LIST));
    // The service count was not asked for, so the index is checked before anything is requested
    // with it.
    EXPECT_TRUE(v.Inputs(DMB_IOCTL(19)).empty());
  }
}

TEST(DmbDbView, TheHeaderGivesTheEnsembleCountAndAnEnsemblePrintsItsServices) {
  View v;
  {
    DMB_INFO h = {};
    h.no_esb = 2;
    h.total_vs_num = 4;
    ENSEMBLE_INFO e = {};
    e.label_len = 3;
    memcpy(e.label, "KBS", 3);
    e.no_svc = 2;
    e.freq_idx = 7;
    e.index = 1;
    SERVICE_INFO sv[2] = {};
    sv[0].label_len = 0;  // no label line
    sv[0].primary_sc_type = 0x0002;
    sv[1].label_len = 4;
    memcpy(sv[1].label, "MBC1", 4);
    sv[1].primary_sc_type = (3 << 7) | (24 << 1);
    std::lock_guard<std::mutex> g(v.fake.lock);
    v.fake.contexts[{6, 0}] = Bytes(h);
    // Stored under index 1, as are the services and their count, so the reading shows that the
    // typed index reaches all three requests.
    v.fake.contexts[{8, 1}] = Bytes(e);
    std::vector<BYTE> s(sizeof(sv));
    memcpy(s.data(), sv, sizeof(sv));
    v.fake.contexts[{9, 1}] = s;
    v.fake.replies[{DMB_IOCTL(19), 1}] = {{2, 0, 0, 0}};
  }
  v.Read(IDC_DB_DMB);
  auto header = Lines(v.dlg.m_hWnd, IDC_DB_LIST);
  ASSERT_EQ(14u, header.size());
  EXPECT_EQ(u"total_vs_num = 4", header[2]);
  EXPECT_EQ(u"no_esb = 2", header[10]);
  // The count from the header is kept in the dialog, and the next read checks its index against
  // it.
  EXPECT_EQ(2, v.dlg.esbCount);

  v.Read(IDC_DB_ESB, u"1");
  EXPECT_TRUE(v.Inputs(DMB_IOCTL(18)).empty());  // the header's count
  auto lines = Lines(v.dlg.m_hWnd, IDC_DB_LIST);
  // Gives the position of a line, or the number of lines when it is missing; a result below the
  // size therefore means it was found.
  auto at = [&](const char16_t* text) {
    return std::find(lines.begin(), lines.end(), std::u16string(text)) - lines.begin();
  };
  EXPECT_EQ(u"Ensemble Info Display", lines.front());
  EXPECT_LT(at(u"label : KBS"), static_cast<long>(lines.size()));
  EXPECT_EQ(u"freq_idx = 7", lines[at(u"sumchk = 0x0") - 1]);
  // The first service: label_len 0 and straight on to its component.
  long first = at(u"Service Info Display");
  EXPECT_EQ(u"label_len = 0", lines[first + 2]);
  // With an empty label no "label" line is printed, so the type follows directly at the third
  // place after the heading.
  EXPECT_EQ(u"primary_sc_type = 0x2", lines[first + 3]);
  EXPECT_EQ(u"MSC Stream - Audio(0) : ASCTy = 1", lines[first + 4]);
  EXPECT_EQ(u" * background sound (mpeg i or ii coding)", lines[first + 5]);
  EXPECT_LT(at(u"label : MBC1"), static_cast<long>(lines.size()));
  EXPECT_LT(at(u" * MPEG-2 Transport Stream"), static_cast<long>(lines.size()));
  // The list closes with a line of a single space after the last service.
  EXPECT_EQ(u" ", lines.back());
}

}  // namespace
