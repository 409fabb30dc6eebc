// CSys_ictrl: the key colour, the status text record, registry values
// written without a terminator, the version value and the single-instance
// test.
#include <gtest/gtest.h>
#include <windows.h>

#include "Sys_ictrl.h"
#include "hu/testing.h"
#include "kvo_messages.h"
#include "kvo_records.h"

namespace {

// Checks the system helper against a simulated registry and real windows. The registry tests write
// raw values and read them back through the helper, looking at both the answer code and what is
// left in the output. The status texts go to a window of the test's own, whose procedure gathers
// the records in this global list; the list must be emptied before a test counts them. The
// instance test creates and destroys a window with the title looked for.
std::vector<STATUS_TEXT> g_texts;

// The record is copied, because the data of a WM_COPYDATA is valid only while the message is
// handled. A record of another kind or size is answered but not kept.
LRESULT CALLBACK ConductorProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
    if (cds->dwData == CD_STATUS_TEXT && cds->cbData == sizeof(STATUS_TEXT))
      g_texts.push_back(*static_cast<STATUS_TEXT*>(cds->lpData));
    return TRUE;
  }
  return DefWindowProc(w, m, wp, lp);
}

// Opens the key if it exists and creates it otherwise. The handle is the caller's to close.
HKEY MakeKey(LPCWSTR path) {
  HKEY key;
  DWORD disp;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, &disp));
  return key;
}

TEST(SysCtl, KeyColourFromTheRenderersValue) {
  hu::test::Unit unit;
  CSys_ictrl sys;
  sys.Read_Key_Color();
  EXPECT_EQ(0x090909u, sys.key_color);  // no key
  HKEY key = MakeKey(TEXT("Software\\Microsoft\\DirectShow\\VideoRenderer"));
  sys.Read_Key_Color();
  EXPECT_EQ(0x090909u, sys.key_color);  // no value
  // The top byte must be dropped: 0xFF102030 is read as 0x102030.
  DWORD v = 0xFF102030;
  RegSetValueEx(key, TEXT("KeyColor"), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  sys.Read_Key_Color();
  EXPECT_EQ(0x102030u, sys.key_color);
  // A value of the wrong type has to bring back the default, not keep the colour read just before.
  RegSetValueEx(key, TEXT("KeyColor"), 0, REG_SZ, reinterpret_cast<const BYTE*>(u"x"), 2);
  sys.Read_Key_Color();
  EXPECT_EQ(0x090909u, sys.key_color);  // another type
  RegCloseKey(key);
}

TEST(SysCtl, StatusTextRecord) {
  hu::test::Unit unit;
  WNDCLASS wc = {};
  wc.lpfnWndProc = ConductorProc;
  wc.lpszClassName = TEXT("FakeConductor");
  RegisterClass(&wc);
  CSys_ictrl sys;
  g_texts.clear();
  // The conductor's window is not set yet, so this text must not appear among the three counted
  // below.
  sys.Send_Status_Text(1, CString(TEXT("nobody")));  // no conductor: nothing sent
  sys.conductor_wnd = CreateWindow(TEXT("FakeConductor"), TEXT("KVO_Conductor"), 0, 0, 0, 0, 0, nullptr, nullptr,
                                   nullptr, nullptr);
  sys.Send_Status_Text(1, CString(TEXT("KBS Music")));
  // 300 characters are cut to 259, which leaves one unit for the terminator.
  sys.Send_Status_Text(1, CString(TEXT('x'), 300));
  sys.Send_Status_Text(0, CString(TEXT("hidden")));
  ASSERT_EQ(3u, g_texts.size());
  EXPECT_EQ(1u, g_texts[0].show);
  EXPECT_EQ(u"KBS Music", std::u16string(g_texts[0].text));
  EXPECT_EQ(259u, std::u16string(g_texts[1].text).size());  // cut, terminated
  EXPECT_EQ(0u, g_texts[2].show);
  // Hiding sends a record with an empty text: "hidden" must not travel, and the whole array is
  // zero, not just its first unit.
  for (WCHAR c : g_texts[2].text) EXPECT_EQ(0, c);
  DestroyWindow(sys.conductor_wnd);
}

TEST(SysCtl, RegistryTextsWithoutTerminator) {
  hu::test::Unit unit;
  CSys_ictrl sys;
  HKEY key = MakeKey(DMB_REG_PATH);
  const std::u16string lng(100, u'v');
  struct {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    DWORD answer;
    std::u16string text;
  } cases[] = {
      {"two units, no terminator", REG_SZ, {'V', 0, '1', 0}, 0, u"V1"},
      {"one unit is too short", REG_SZ, {'V', 0}, 1, u"before"},
      {"longer than 160 bytes", REG_SZ, std::vector<BYTE>(reinterpret_cast<const BYTE*>(lng.data()),
                                                           reinterpret_cast<const BYTE*>(lng.data()) + 200),
       1, u"before"},  // the query refuses it: more data
      {"a number", REG_DWORD, {0x2A, 0, 0, 0}, 1, u"2a"},
  };
  // The answer is 0 for a text read and 1 otherwise. The output starts as "before" to show that a
  // refused read leaves it alone. A number is the exception: it answers 1 yet leaves its value as
  // hex digits, 0x2A becoming "2a".
  for (const auto& c : cases) {
    // The size is that of the data alone, so "V1" is stored as four bytes with no terminator
    // behind them.
    RegSetValueEx(key, TEXT("V"), 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
    CString out(TEXT("before"));
    EXPECT_EQ(c.answer, sys.Reg_Read_Key_Value(DMB_REG_PATH, TEXT("V"), out)) << c.name;
    EXPECT_EQ(c.text, std::u16string(static_cast<LPCWSTR>(out))) << c.name;
  }
  RegCloseKey(key);
  // The version value: its text without a terminator, read back whole.
  sys.Write_App_Version();
  CString ver;
  EXPECT_EQ(0u, sys.Reg_Read_Key_Value(DMB_REG_PATH, TEXT("VER_APP"), ver));
  EXPECT_EQ(u"DMB_APP - V0.0.4.0", std::u16string(static_cast<LPCWSTR>(ver)));
  DWORD n = 0;
  EXPECT_EQ(0u, sys.Reg_Write_Key_Value(DMB_REG_PATH, TEXT("N"), 7u));
  EXPECT_EQ(0u, sys.Reg_Read_Key_Value(DMB_REG_PATH, TEXT("N"), &n));
  EXPECT_EQ(7u, n);
  // A key that does not exist answers 1.
  EXPECT_EQ(1u, sys.Reg_Read_Key_Value(TEXT("SOFTWARE\\KVO\\NONE"), TEXT("N"), &n));
}

TEST(SysCtl, SingleInstanceByWindowTitle) {
  hu::test::Unit unit;
  CSys_ictrl sys;
  EXPECT_EQ(0u, sys.Check_Single_Instance(TEXT("KVO_DMB")));
  WNDCLASS wc = {};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = TEXT("DmbMain");
  RegisterClass(&wc);
  // Created without WS_VISIBLE: a hidden window with the title counts as a running instance too.
  HWND w = CreateWindow(TEXT("DmbMain"), TEXT("KVO_DMB"), 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(1u, sys.Check_Single_Instance(TEXT("KVO_DMB")));
  DestroyWindow(w);
  EXPECT_EQ(0u, sys.Check_Single_Instance(TEXT("KVO_DMB")));
}

}  // namespace
