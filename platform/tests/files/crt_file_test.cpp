// The C library's streams on CE paths and the platform's text mode.
#include <windows.h>

#include "file_test_util.h"
#include "hu/testing.h"

namespace {

using files_test::GetHost;
using files_test::PutHost;
using files_test::Utf16Le;

std::vector<std::u16string> Lines(const WCHAR* path, const WCHAR* mode, int n = 261) {
  std::vector<std::u16string> lines;
  FILE* f = _wfopen(path, mode);
  if (!f) return lines;
  std::u16string buf(static_cast<size_t>(n), u'\0');
  while (fgetws(buf.data(), n, f)) lines.push_back(buf.c_str());
  fclose(f);
  return lines;
}

using Lines16 = std::vector<std::u16string>;

TEST(CrtFiles, TextModeWritesThroughTheCodePageWithCrLf) {
  hu::test::Unit unit;
  FILE* f = _wfopen(u"\\NAND Flash\\BTVer.dat", u"w");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(9, fwprintf(f, u"%s\n%d\n", u"V1.2\u00e9", 42));
  EXPECT_EQ(0, fputws(u"\u20ac\u6F22", f));  // the second cannot be held by 1252
  fclose(f);
  EXPECT_EQ("V1.2\xE9\r\n42\r\n\x80?", GetHost(unit.fs() + "/NAND Flash/BTVer.dat"));

  // Reading back widens the bytes; CR LF becomes LF and stays in the line.
  EXPECT_EQ((Lines16{u"V1.2\u00e9\n", u"42\n", u"\u20ac?"}), Lines(u"\\NAND Flash\\BTVer.dat", u"r"));
  // In binary mode nothing is translated.
  f = fopen("/NAND Flash/BTVer.dat", "rb");
  ASSERT_NE(nullptr, f);
  char narrow[32];
  ASSERT_NE(nullptr, fgets(narrow, sizeof(narrow), f));
  EXPECT_STREQ("V1.2\xE9\r\n", narrow);
  fclose(f);
  f = fopen("/NAND Flash/BTVer.dat", "r");
  ASSERT_NE(nullptr, fgets(narrow, sizeof(narrow), f));
  EXPECT_STREQ("V1.2\xE9\n", narrow);
  fclose(f);
}

TEST(CrtFiles, BinaryModeMovesUtf16Units) {
  hu::test::Unit unit;
  FILE* f = _wfopen(u"\\NAND Flash\\App\\PairInfoList.lst", u"wb");
  EXPECT_EQ(nullptr, f);  // the folder does not exist
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP/Appls");
  f = _wfopen(u"\\NAND Flash\\App\\appls\\PairInfoList.lst", u"wb");
  ASSERT_NE(nullptr, f);
  fwprintf(f, u"%s\n", u"<Pair Info>");
  fwprintf(f, u"%s\n", u"");
  fwprintf(f, u"%s\n", u"\uD64D\uAE38\uB3D9");
  fclose(f);
  EXPECT_EQ(Utf16Le(u"<Pair Info>\n\n\uD64D\uAE38\uB3D9\n"), GetHost(unit.fs() + "/NAND Flash/APP/Appls/PairInfoList.lst"));
  EXPECT_EQ((Lines16{u"<Pair Info>\n", u"\n", u"\uD64D\uAE38\uB3D9\n"}),
            Lines(u"\\NAND Flash\\APP\\Appls\\PairInfoList.lst", u"rb"));
  // A CR before the LF is kept in binary mode.
  PutHost(unit.fs() + "/x.lst", Utf16Le(u"a\r\nb"));
  EXPECT_EQ((Lines16{u"a\r\n", u"b"}), Lines(u"\\x.lst", u"rb"));
}

TEST(CrtFiles, TheEditionFileReadsAsUtf16Text) {
  hu::test::Unit unit;
  const std::string host = unit.fs() + "/NAND Flash/APP/BuyerCode.kvo";
  struct Case {
    std::string bytes;
    Lines16 lines;
  } cases[] = {
      {Utf16Le(u"BUYERCODE_01_KR_X"), {u"BUYERCODE_01_KR_X"}},
      {Utf16Le(u"BUYERCODE_01_KR_X\r\n"), {u"BUYERCODE_01_KR_X\n"}},  // a line end prevents a match
      {"\xFF\xFE" + Utf16Le(u"BUYERCODE_01_KR_X"), {u"BUYERCODE_01_KR_X"}},  // the mark is not text
      {"BUYERCODE_01_KR_X\r\n", {u"BUYERCODE_01_KR_X\n"}},                      // an 8-bit file
      {"", {}},
  };
  for (const Case& c : cases) {
    PutHost(host, c.bytes);
    EXPECT_EQ(c.lines, Lines(u"\\NAND Flash\\APP\\BuyerCode.kvo", u"r"));
  }
  // Lines longer than the buffer come in several reads.
  PutHost(host, Utf16Le(u"abcdef\n"));
  EXPECT_EQ((Lines16{u"abc", u"def", u"\n"}), Lines(u"\\NAND Flash\\APP\\BuyerCode.kvo", u"r", 4));
}

TEST(CrtFiles, TextModeFollowsTheUnitsCodePage) {
  hu::test::Unit unit;
  std::ofstream(unit.root() + "/unit.conf") << "ansi_codepage=949\n";
  PutHost(unit.fs() + "/NAND Flash/CANVersion.dat", "\xB0\xA1\xB3\xAA V1\r\nV2");
  EXPECT_EQ((Lines16{u"\uAC00\uB098 V1\n", u"V2"}), Lines(u"\\NAND Flash\\CANVersion.dat", u"r"));
  // A double-byte character is one unit: it never splits over two reads.
  EXPECT_EQ((Lines16{u"\uAC00", u"\uB098", u" ", u"V", u"1", u"\n", u"V", u"2"}),
            Lines(u"\\NAND Flash\\CANVersion.dat", u"r", 2));
  FILE* f = _wfopen(u"\\NAND Flash\\CANVersion.dat", u"w");
  fwprintf(f, u"%s\n", u"\uB2E4");
  fclose(f);
  EXPECT_EQ("\xB4\xD9\r\n", GetHost(unit.fs() + "/NAND Flash/CANVersion.dat"));
}

TEST(CrtFiles, TextModePositionsAreFileBytes) {
  hu::test::Unit unit;
  // The audio log dump: write the text, then seek past it by its length and
  // its line feeds (each became two bytes) and mark the end.
  const std::string text = "a\nbb\nccc";
  FILE* f = fopen("\\SDMMC Card\\DBG_AUDIOMGR.log", "w");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(text.size(), fwrite(text.data(), 1, text.size(), f));
  EXPECT_EQ(10, ftell(f));
  EXPECT_EQ(0, fseek(f, static_cast<long>(text.size() + 2), SEEK_SET));
  fwrite("[END]", 1, 5, f);
  fclose(f);
  EXPECT_EQ("a\r\nbb\r\nccc[END]", GetHost(unit.fs() + "/SDMMC Card/DBG_AUDIOMGR.log"));

  f = fopen("\\SDMMC Card\\DBG_AUDIOMGR.log", "r");
  char line[16];
  ASSERT_NE(nullptr, fgets(line, sizeof(line), f));
  EXPECT_STREQ("a\n", line);
  EXPECT_EQ(3, ftell(f));
  EXPECT_EQ('b', fgetc(f));
  EXPECT_EQ(0, fseek(f, -5, SEEK_END));
  EXPECT_EQ('[', fgetc(f));
  fclose(f);
}

TEST(CrtFiles, AppendAndUpdateModes) {
  hu::test::Unit unit;
  PutHost(unit.fs() + "/log.txt", "one\r\n");
  FILE* f = _wfopen(u"\\LOG.TXT", u"a");
  ASSERT_NE(nullptr, f);
  fputs("two\n", f);
  fclose(f);
  EXPECT_EQ("one\r\ntwo\r\n", GetHost(unit.fs() + "/log.txt"));

  f = _wfopen(u"\\log.txt", u"r+b");
  ASSERT_NE(nullptr, f);
  fwrite("ONE", 1, 3, f);
  fseek(f, 0, SEEK_END);
  EXPECT_EQ(10, ftell(f));
  fclose(f);
  EXPECT_EQ("ONE\r\ntwo\r\n", GetHost(unit.fs() + "/log.txt"));

  EXPECT_EQ(nullptr, _wfopen(u"\\missing.txt", u"r"));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(nullptr, _wfopen(u"\\NAND Flash", u"r"));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ(nullptr, _wfopen(u"\\log.txt", u"x"));
  EXPECT_EQ(EINVAL, errno);

  f = _wfopen(u"\\log.txt", u"rb");
  EXPECT_FALSE(DeleteFile(u"\\log.txt"));  // open streams hold their files
  fclose(f);
  EXPECT_EQ(0, _wremove(u"\\log.txt"));
}

}  // namespace
