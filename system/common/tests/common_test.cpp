// The shared helpers: strings, paths, files, debug output, the message pump,
// window centring and custom resources.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "common.h"
#include "hu/testing.h"

namespace {

// A null pointer becomes visible text, so a comparison fails with a readable message instead of
// building a string from null.
std::u16string S(LPCWSTR p) { return p ? std::u16string(p) : std::u16string(u"<null>"); }

// The pointers themselves are compared, which proves that the result lies in the caller's buffer:
// ".AVI" starts at index 5. An empty search text must give null, unlike strstr, which returns the
// start of the text.
TEST(Strings, CaseInsensitiveSearchPointsIntoTheCallersText) {
  const WCHAR name[] = TEXT("Movie.AVI");
  EXPECT_EQ(name + 5, _tcsistr(name, TEXT(".avi")));
  EXPECT_EQ(name, _tcsistr(name, TEXT("mOvIe")));
  EXPECT_EQ(nullptr, _tcsistr(name, TEXT(".mp3")));
  EXPECT_EQ(nullptr, _tcsistr(name, TEXT("")));
  EXPECT_EQ(nullptr, _tcsistr(TEXT(""), TEXT("a")));
}

TEST(Strings, NumbersParseTheAnsiFormAndLongTextsAreCut) {
  EXPECT_EQ(-42, _atoiW(TEXT("-42abc")));
  EXPECT_DOUBLE_EQ(2.5, _atofW(TEXT("2.5")));
  EXPECT_EQ(0, _atoiW(TEXT("")));
  // 63 characters are parsed, the 64th and later are not.
  std::u16string digits(62, u'0');
  // 62 zeros and a 7 make 63 characters, so the 7 still counts. One more zero pushes it to the
  // 64th place, and only zeros are parsed.
  EXPECT_EQ(7, _atoiW((digits + u"7").c_str()));
  EXPECT_EQ(0, _atoiW((digits + u"07").c_str()));
}

// Three characters and the terminator give 4, and an empty string gives 1. Byte E9 is U+00E9 in
// code page 1252, so the result depends on the code page that the unit sets.
TEST(Strings, AnsiConversionsCountTheTerminator) {
  hu::test::Unit unit;  // the unit's ANSI code page (1252)
  WCHAR wide[8];
  EXPECT_EQ(4, Ansi2Unicode("ab\xE9", wide));
  EXPECT_EQ(u"ab\u00E9", std::u16string(wide));
  char narrow[8];
  EXPECT_EQ(4, Unicode2Ansi(TEXT("ab\u00E9"), narrow));
  EXPECT_STREQ("ab\xE9", narrow);
  EXPECT_EQ(1, Ansi2Unicode("", wide));
  EXPECT_EQ(0, wide[0]);
}

TEST(Paths, Table) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
    const char16_t* ext;
    const char16_t* dir_keep;
    const char16_t* dir_cut;
  } cases[] = {
      {u"\\A\\b.txt", u"b.txt", u"txt", u"\\A\\", u"\\A"},
      {u"b.txt", u"b.txt", u"txt", u"", u""},
      {u"name", u"name", u"", u"", u""},
      {u"\\a.b\\c", u"c", u"b\\c", u"\\a.b\\", u"\\a.b"},  // the dot search covers the whole path
      {u"\\NAND Flash\\APP\\", u"", u"", u"\\NAND Flash\\APP\\", u"\\NAND Flash\\APP"},
  };
  // The trace names the failing path; copying it character by character into a narrow string works
  // because the paths in the table are plain ASCII.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(S(c.name), S(GetFileNameOnly(c.path)));
    LPCWSTR ext = GetFileExt(c.path);
    // A path without an extension must yield an empty string, not null.
    ASSERT_NE(nullptr, ext);
    EXPECT_EQ(S(c.ext), S(ext));
    WCHAR dir[MAX_PATH];
    GetPathDirOnly(c.path, dir, TRUE);
    EXPECT_EQ(S(c.dir_keep), S(dir));
    GetPathDirOnly(c.path, dir, FALSE);
    EXPECT_EQ(S(c.dir_cut), S(dir));
  }
  // These steps share one buffer and build on each other. An empty path gets no slash at either
  // end, and a second call must not add another.
  WCHAR p[16] = TEXT("");
  AddBackSlash(p);
  EXPECT_EQ(u"", S(p));
  AddStartSlash(p);
  EXPECT_EQ(u"", S(p));
  wcscpy(p, TEXT("x"));
  AddBackSlash(p);
  EXPECT_EQ(u"x\\", S(p));
  AddBackSlash(p);
  EXPECT_EQ(u"x\\", S(p));
  AddStartSlash(p);
  EXPECT_EQ(u"\\x\\", S(p));
  AddStartSlash(p);
  EXPECT_EQ(u"\\x\\", S(p));
}

TEST(Paths, ExePathHasNoTrailingBackslash) {
  hu::test::Unit unit;
  WCHAR path[MAX_PATH];
  WCHAR module[MAX_PATH];
  GetModuleFileName(NULL, module, MAX_PATH);
  std::u16string full(module);
  // A test program outside the unit has a host path: no backslash in it.
  if (full.find(u'\\') == std::u16string::npos) {
    EXPECT_FALSE(GetExePath(path));
  } else {
    ASSERT_TRUE(GetExePath(path));
    // The expected folder is the text before the last backslash: \A\b.exe would give \A.
    EXPECT_EQ(full.substr(0, full.rfind(u'\\')), S(path));
  }
}

TEST(Files, ExistenceSizeReadAndWrite) {
  hu::test::Unit unit;
  // The folder has to exist first, since CREATE_ALWAYS creates a file but not its parent
  // directory.
  CreateDirectory(TEXT("\\NAND Flash"), NULL);
  const WCHAR* file = TEXT("\\NAND Flash\\a.bin");
  EXPECT_FALSE(IsExistFile(file));
  HANDLE h = wfopen(file, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, 0, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(5u, wfwrite("hello", 5, h));
  EXPECT_EQ(5u, wfsize(h));
  // From offset 1 only 4 of the 5 bytes remain, so asking for 8 returns 4. The zeroed buffer
  // supplies the terminator for the string comparison.
  SetFilePointer(h, 1, NULL, FILE_BEGIN);
  char buf[8] = {};
  EXPECT_EQ(4u, wfread(buf, 8, h));
  EXPECT_STREQ("ello", buf);
  CloseHandle(h);
  EXPECT_EQ(0u, wfsize(INVALID_HANDLE_VALUE));
  EXPECT_EQ(INVALID_HANDLE_VALUE, wfopen(TEXT("\\NAND Flash\\none"), GENERIC_READ, OPEN_EXISTING, 0, 0));

  // The same names go to both functions, because a file must not pass as a directory, nor a
  // directory as a file.
  EXPECT_TRUE(IsExistFile(file));
  EXPECT_FALSE(IsExistDir(file));
  EXPECT_TRUE(IsExistDir(TEXT("\\NAND Flash")));
  EXPECT_FALSE(IsExistFile(TEXT("\\NAND Flash")));
  EXPECT_FALSE(IsExistDir(TEXT("\\NAND Flash\\none")));
}

TEST(Debug, OutputFormatsBothWaysAndCutsAt255Characters) {
  hu::test::Unit unit;
  DebugOutput("narrow %d %s\r\n", 7, "x");
  DebugOutput(TEXT("wide %d %s\r\n"), 8, TEXT("y"));
  // The 300-character texts go through the narrow and the wide overload, so the cut at 255 is
  // checked for both.
  DebugOutput(std::string(300, 'a').c_str());
  DebugOutput(std::u16string(300, u'b').c_str());
  auto lines = unit.LogLines();
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ("narrow 7 x\r\n", lines[0]);
  EXPECT_EQ("wide 8 y\r\n", lines[1]);
  EXPECT_EQ(std::string(255, 'a'), lines[2]);
  EXPECT_EQ(std::string(255, 'b'), lines[3]);
}

// WM_QUIT is delivered only once no other posted message waits, so the second call takes WM_APP
// and the third meets the quit. The quit is then used up, and the fourth call returns TRUE again.
TEST(Messages, PeekAndPumpHandlesOneMessageAndStopsAtQuit) {
  hu::test::Unit unit;
  EXPECT_TRUE(PeekAndPump());  // nothing waiting: at once
  PostThreadMessage(GetCurrentThreadId(), WM_APP, 0, 0);
  PostQuitMessage(0);
  EXPECT_TRUE(PeekAndPump());
  EXPECT_FALSE(PeekAndPump());
  EXPECT_TRUE(PeekAndPump());
}

TEST(Windows, CenterWindowTruncatesTowardZero) {
  hu::test::Unit unit;
  WNDCLASS wc = {};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = TEXT("WtCenter");
  RegisterClass(&wc);
  HWND over = CreateWindowEx(0, TEXT("WtCenter"), TEXT("O"), WS_POPUP, 100, 50, 301, 201, NULL, NULL, NULL, NULL);
  HWND win = CreateWindowEx(0, TEXT("WtCenter"), TEXT("W"), WS_POPUP, 0, 0, 100, 50, NULL, NULL, NULL, NULL);
  HWND wide = CreateWindowEx(0, TEXT("WtCenter"), TEXT("X"), WS_POPUP, 0, 0, 302, 10, NULL, NULL, NULL, NULL);
  CenterWindow(win, over);
  RECT r;
  GetWindowRect(win, &r);
  EXPECT_EQ(100 + 100, r.left);  // (301 - 100) / 2 = 100
  EXPECT_EQ(50 + 75, r.top);     // (201 - 50) / 2 = 75
  EXPECT_EQ(100, r.right - r.left);
  // The window is one pixel wider than the one below it. Integer division gives 0 for -1 / 2,
  // whereas a right shift would give -1 and place it at 99.
  CenterWindow(wide, over);
  GetWindowRect(wide, &r);
  EXPECT_EQ(100, r.left);  // (301 - 302) / 2 = 0, not -1
  CenterWindow(win, NULL);  // over the desktop
  GetWindowRect(win, &r);
  // These values expect a desktop of 800 x 480: (800 - 100) / 2 = 350 and (480 - 50) / 2 = 215.
  EXPECT_EQ(350, r.left);
  EXPECT_EQ(215, r.top);
  CenterWindow(NULL, over);  // nothing to move
  DestroyWindow(over);
  DestroyWindow(win);
  DestroyWindow(wide);
}

TEST(Resources, CustomResourceIsCopiedIntoTheLocalHeap) {
  hu::test::Unit unit;
  // The 99 is a marker: success must overwrite it with the real size, and a missing resource must
  // leave it alone.
  DWORD size = 99;
  BYTE* data = static_cast<BYTE*>(LoadCustomResource(NULL, 105, TEXT("RGN"), &size));
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(5u, size);
  EXPECT_EQ(5u, LocalSize(data));
  EXPECT_EQ(0x01, data[0]);
  EXPECT_EQ(0x05, data[4]);
  // The caller owns the copy and frees it with LocalFree.
  LocalFree(data);
  size = 99;
  EXPECT_EQ(nullptr, LoadCustomResource(NULL, 107, TEXT("RGN"), &size));
  EXPECT_EQ(99u, size);
}

}  // namespace

namespace {

// Writes the match through the HWND pointer passed as out. Returning TRUE continues the
// enumeration, so the last matching child wins, and out stays unchanged if there is none.
BOOL CALLBACK FindStatic(HWND h, LPARAM out) {
  WCHAR cls[16] = {};
  GetClassName(h, cls, 16);
  if (std::u16string(cls) == u"STATIC") *reinterpret_cast<HWND*>(out) = h;
  return TRUE;
}

TEST(Debug, MessageBoxShowsTheTextUnderTheCaptionDebug) {
  hu::test::Unit unit;
  std::u16string shown;
  // DebugMsgBox blocks the test thread until the box closes, so a second thread has to find, read
  // and dismiss it. Each wait is bounded at 1000 sleeps of 5 ms, about 5 seconds.
  std::thread user([&] {
    HWND box = NULL;
    for (int i = 0; i < 1000 && !(box = FindWindow(NULL, TEXT("Debug"))); i++) Sleep(5);
    ASSERT_TRUE(box);
    // The box is findable from inside its own creation, before its text
    // control exists: wait for the control, not just the box.
    WCHAR buf[64] = {};
    for (int i = 0; i < 1000 && !buf[0]; i++) {
      HWND text = NULL;
      EnumChildWindows(box, FindStatic, reinterpret_cast<LPARAM>(&text));
      if (text) GetWindowText(text, buf, 64);
      if (!buf[0]) Sleep(5);
    }
    shown = buf;
    // keybd_event sends keys to whichever window is in the foreground, so the box must be in front
    // before Enter can close it.
    for (int i = 0; i < 1000 && GetForegroundWindow() != box; i++) Sleep(5);
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
  });
  DebugMsgBox(NULL, "level %d", 3);
  // The join comes before shown is read, since the other thread writes it.
  user.join();
  EXPECT_EQ(u"level 3", shown);
}

}  // namespace
