// The registry file format: what is written reads back exactly, and a
// damaged file loses only its damaged lines.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "server/registry_text.h"

namespace hu::server::reg {
namespace {

// Tests the text form of the registry directly on Roots trees, with no unit or server running.
// Trees are built by hand or by Parse, written with ToText and parsed again, and both the trees
// and the refused line numbers are compared. The other inputs are damaged lines, different line
// endings and random text. U16 copies just the characters it is given, so a terminator is stored
// only where a test spells it out.
std::vector<uint8_t> U16(std::u16string_view s) {
  std::vector<uint8_t> v(s.size() * 2);
  if (!s.empty()) memcpy(v.data(), s.data(), v.size());
  return v;
}

// Returns the count from FromText, which covers the keys and values taken. Refused lines arrive
// through the callback, numbered from 1; their message is dropped, and without bad_lines the
// numbers are too.
size_t Parse(const std::string& text, Roots& roots, std::vector<size_t>* bad_lines = nullptr) {
  return FromText(text, roots, [&](size_t line, const char*) {
    if (bad_lines) bad_lines->push_back(line);
  });
}

TEST(RegistryFile, EverythingWrittenReadsBackExactly) {
  Roots roots = MakeRoots();
  // roots[2] is HKEY_LOCAL_MACHINE and roots[1] is HKEY_CURRENT_USER.
  auto dmb = roots[2]->AddSub(u"SOFTWARE")->AddSub(u"KVO")->AddSub(u"DMB");
  dmb->SetValue(u"VER_DRV", 1, U16(u"DMBDRIVER - V0.0.7.0"));         // no terminator
  // The explicit length of 6 keeps the final null, where a plain literal would end before it. The
  // quotes and backslashes have meaning in the format, so they must be escaped in both name and
  // data.
  dmb->SetValue(u"With\"Quote\\", 1, U16(std::u16string(u"a\"b\\c\0", 6)));  // terminator kept
  dmb->SetValue(u"Odd", 1, {0x41, 0, 0x42});                        // an odd byte count
  dmb->SetValue(u"Hangul", 1, U16(u"\uD55C\uAE00 \U0001F600"));   // beyond ASCII and the BMP
  // Half of a surrogate pair has no valid UTF-8 form, yet it must come back unchanged.
  dmb->SetValue(u"Lone", 1, U16(std::u16string(1, char16_t(0xD800))));
  dmb->SetValue(u"Ctl", 2, U16(u"line\r\n\ttab\x01"));
  dmb->SetValue(u"Multi", 7, U16(std::u16string(u"a\0b\0\0", 5)));
  dmb->SetValue(u"DMB_ERR", 4, {0x1a, 0, 0, 0});
  // Two bytes under the DWORD type must stay two and not be padded to four.
  dmb->SetValue(u"ShortDword", 4, {1, 2});
  dmb->SetValue(u"Blob", 3, {0, 0xff, 0x10});
  dmb->SetValue(u"EmptyBlob", 3, {});
  dmb->SetValue(u"", 0, {9});
  dmb->SetValue(u"Big", 0x12345678, {7});
  // The bracket, percent sign and newline would otherwise end the key line or start an escape.
  roots[2]->AddSub(u"Empty Key")->AddSub(u"100% [x]\nodd");
  roots[1]->SetValue(u"AtRoot", 4, {1, 0, 0, 0});

  std::string text = ToText(roots);
  Roots back = MakeRoots();
  std::vector<size_t> bad;
  Parse(text, back, &bad);
  EXPECT_TRUE(bad.empty()) << text;
  // Equal texts alone would not show something that ToText leaves out both times, so the values
  // are also compared with the original tree below.
  EXPECT_EQ(text, ToText(back));
  auto dmb2 = back[2]->FindSub(u"software")->FindSub(u"kvo")->FindSub(u"dmb");
  ASSERT_TRUE(dmb2);
  ASSERT_EQ(dmb->values().size(), dmb2->values().size());
  for (size_t i = 0; i < dmb->values().size(); i++) {
    EXPECT_EQ(dmb->values()[i].name, dmb2->values()[i].name);
    EXPECT_EQ(dmb->values()[i].type, dmb2->values()[i].type);
    EXPECT_EQ(dmb->values()[i].data, dmb2->values()[i].data);
  }
  EXPECT_TRUE(back[2]->FindSub(u"Empty Key")->FindSub(u"100% [x]\nodd"));
  EXPECT_NE(std::string::npos, text.find("\"VER_DRV\"=sz:\"DMBDRIVER - V0.0.7.0\"\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\"DMB_ERR\"=dword:0000001a\n")) << text;
}

TEST(RegistryFile, DamagedLinesAreSkippedAndTheRestKept) {
  const std::string text =
      "# comment\n"
      "\"orphan\"=dword:00000001\n"              // 2: before any key
      "[HKEY_LOCAL_MACHINE\\A]\n"
      "\"ok1\"=dword:00000001\n"
      "\"bad\"=dword:1\n"                        // 5: short dword
      "\"bad2\"=sz:\"unterminated\n"             // 6
      "\"bad3\"=binary:0g\n"                     // 7
      "\"bad4\"=nosuch:1\n"                      // 8
      "\"bad5\"=sz:\"x\\q\"\n"                   // 9: unknown escape
      "\"bad6\"=sz:\"\xff\xfe\"\n"               // 10: not UTF-8
      "noquote=dword:00000001\n"                 // 11
      "[HKEY_NOWHERE\\B]\n"                      // 12: unknown root
      "\"lost\"=dword:00000001\n"                // 13: belongs to the refused key
      "[HKEY_LOCAL_MACHINE\\A\\%zz]\n"           // 14: bad escape in a key name
      "[HKEY_LOCAL_MACHINE\\C]\r\n"
      "\"ok2\"=hex(5):01 02\r\n";
  Roots roots = MakeRoots();
  std::vector<size_t> bad;
  // Four taken: key A, ok1, key C and ok2. With the comment and the 11 refused lines that accounts
  // for all 16 lines.
  EXPECT_EQ(4u, Parse(text, roots, &bad));
  EXPECT_EQ((std::vector<size_t>{2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}), bad);
  auto a = roots[2]->FindSub(u"A");
  ASSERT_TRUE(a);
  // Only ok1 is there. No refused value left a part behind, and "lost" did not fall into A, the
  // last good key before it.
  EXPECT_EQ(1u, a->values().size());
  ASSERT_TRUE(roots[2]->FindSub(u"C"));
  // The number in hex(5) is the value's type. This line also ends in CR LF, which must not count
  // as data.
  EXPECT_EQ(5u, roots[2]->FindSub(u"C")->FindValue(u"ok2")->type);
}

TEST(RegistryFile, LinesEndInCrLfLfOrACrAlone) {
  // A file a person edited on another system: a CR alone once made the
  // whole file one comment line, dropped without a word.
  const std::string lf =
      "# The unit's registry\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVO\\SYSTEM]\n"
      "\"OSVersion\"=sz:\"V1.41\\0\"\n"
      "\"Logoflash\"=dword:00000001\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software]\n"
      "\"Blob\"=binary:01 02 ff\n";
  const std::pair<const char*, const char*> ends[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    std::string text;
    // Rewrites the same sample with the ending under test, so the three rounds must give the same
    // result.
    for (char ch : lf) text += ch == '\n' ? std::string(end) : std::string(1, ch);
    Roots roots = MakeRoots();
    std::vector<size_t> bad;
    EXPECT_EQ(5u, Parse(text, roots, &bad));  // two keys, three values
    EXPECT_TRUE(bad.empty());
    auto system = roots[2]->FindSub(u"SOFTWARE");
    ASSERT_TRUE(system && system->FindSub(u"KVO") && system->FindSub(u"KVO")->FindSub(u"SYSTEM"));
    EXPECT_TRUE(system->FindSub(u"KVO")->FindSub(u"SYSTEM")->FindValue(u"Logoflash"));
    ASSERT_TRUE(roots[1]->FindSub(u"Software"));
    EXPECT_TRUE(roots[1]->FindSub(u"Software")->FindValue(u"Blob"));
  }
}

TEST(RegistryFile, GarbageNeverBreaksTheReader) {
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  // Mostly the format's own punctuation and digits, so that some lines get past the first checks,
  // plus line ends and bytes that break UTF-8.
  const std::string alphabet = "[]\"\\=:%u0123456789abcdefxyz() \n\r\t\x80\xc3\xff";
  for (int round = 0; round < 2000; round++) {
    // Odd rounds begin under a valid key, where a random line can be taken as a value. Even rounds
    // begin with no key at all.
    std::string text = round % 2 ? "[HKEY_LOCAL_MACHINE\\K]\n" : "";
    size_t n = rng() % 80;
    for (size_t i = 0; i < n; i++) text.push_back(alphabet[rng() % alphabet.size()]);
    Roots roots = MakeRoots();
    // Refused lines are expected here, so neither they nor the count are checked.
    Parse(text, roots);
    Roots again = MakeRoots();
    std::vector<size_t> bad;
    Parse(ToText(roots), again, &bad);  // what was taken is written back readably
    EXPECT_TRUE(bad.empty()) << text;
  }
}

}  // namespace
}  // namespace hu::server::reg
