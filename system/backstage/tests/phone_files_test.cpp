// The Bluetooth window's files: list files, the phonebook transfer, names,
// the caller lookup, the pairing file and the version file.
#include <string.h>

#include <atomic>

#include "PhoneFiles.h"
#include "bt_test_support.h"
#include "hu/cut_safe_save.h"
#include "hu/testing_power_cut.h"
#include "kvo_messages.h"

namespace backstagetest {
namespace {

std::u16string U(const char* s) { return std::u16string(s, s + strlen(s)); }

Bytes FileBytes(hu::test::Unit& unit, const std::string& ce_relative) {
  Bytes b;
  FILE* f = ::fopen((unit.fs() + "/" + ce_relative).c_str(), "rb");
  if (!f) return b;
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
  fclose(f);
  return b;
}

Bytes Utf16(const std::vector<const char*>& lines) {
  Bytes b;
  for (const char* l : lines) {
    for (const char* p = l; *p; p++) {
      b.push_back(static_cast<uint8_t>(*p));
      b.push_back(0);
    }
    b.push_back('\n');
    b.push_back(0);
  }
  return b;
}

// Lines of a UTF-16LE file, each ended by a line feed.
size_t ParsedLineCount(const Bytes& b) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < b.size(); i += 2) n += b[i] == '\n' && b[i + 1] == 0;
  return n;
}

void WriteFile(hu::test::Unit& unit, const std::string& ce_relative, const Bytes& b) {
  std::string path = unit.fs() + "/" + ce_relative;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = ::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f) << path;
  // An empty file has no bytes to pass: fwrite takes no null buffer.
  if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

std::vector<const char*> Record(const char* pbn, const char* name, const char* mobile, const char* home,
                                const char* office, const char* other) {
  return {" ", "[PBN]", pbn, "[NAME]", name, "[MOBILE]", mobile, "[HOME]", home, "[OFFICE]", office, "[UNKNOWN]", other};
}

LINE_LIST Lines(std::initializer_list<std::vector<const char*>> records) {
  LINE_LIST l;
  for (const auto& r : records)
    for (const char* s : r) l.push_back(U(s));
  return l;
}

class FilesTest : public BackstageTest {};

TEST_F(FilesTest, NamesAsTheModuleSendsThem) {
  struct Case {
    const char* bytes;
    UINT codepage;
    const char16_t* text;
  };
  const Case cases[] = {
      {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=41=42;;;", 1252, u"AB"},
      {"Andr\xC3\xA9", 1252, u"Andr\u00E9"},            // plain UTF-8
      {"Andr=E9", 1252, u"Andr\u00E9"},                 // an escape outside a vCard: the code page
      {"N;ENCODING=QUOTED-PRINTABLE:;;;;;Kim=E9;;;;", 1252, u"Kim\u00E9"},  // five ';' skipped, four dropped
      {"N;CHARSET=UTF-8:\xEC\x95\x88", 949, u"\uC548"},
      {"plain", 1252, u"plain"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::u16string(c.text),
              DecodeBtName(reinterpret_cast<const BYTE*>(c.bytes), static_cast<int>(strlen(c.bytes)), c.codepage))
        << c.bytes;
}

// A contact's name or number that reads like a placeholder or a record's
// tag is the contact's own: it keeps its line, and its record counts once.
TEST_F(FilesTest, PlaceholderLikeTextsStayTheContacts) {
  struct Case {
    const char16_t* name;
    const char16_t* none;  // the number's placeholder
    const char16_t* number;
    size_t line;  // the number's line, the separator first
  };
  const Case cases[] = {
      {u"MOBILE-NONE", u"MOBILE-NONE", u"0123", 6},
      {u"HOME-NONE", u"HOME-NONE", u"555", 8},
      {u"UNKNOWN-NONE", u"UNKNOWN-NONE", u"777", 12},
      {u"[PBN]", u"MOBILE-NONE", u"0123", 6},
      {u"Ann", u"OFFICE-NONE", u"[PBN]", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    LINE_LIST list;
    AddEmptyRecord(&list);
    ASSERT_TRUE(FillHeadRecord(&list, u"NAME-NONE", c.name));
    ASSERT_TRUE(FillHeadRecord(&list, u"PBN-NONE", u"0"));
    ASSERT_TRUE(FillHeadRecord(&list, c.none, c.number));
    EXPECT_FALSE(FillHeadRecord(&list, c.none, u"999"));  // a second number of the kind
    list.insert(list.begin(), u" ");
    EXPECT_EQ(c.name, list[4]);
    EXPECT_EQ(c.number, list[c.line]);
    EXPECT_EQ(1, CountRecords(list));
    ASSERT_TRUE(SaveListFile(TEXT("\\pb.lst"), list));
    LINE_LIST got;
    EXPECT_EQ(1, LoadListFile(TEXT("\\pb.lst"), 1252, &got, nullptr));
    EXPECT_EQ(list, got);
    EXPECT_EQ(c.name, FindCaller(got, c.number).name);
  }
}

// A name goes into one line of its record whatever the phone put in it: a
// line feed, raw or quoted-printable, would push the record past its 12
// lines, so that the lookup misses it and every reload cuts the oldest.
TEST_F(FilesTest, ControlCharactersInANameBecomeSpaces) {
  struct Case {
    const char* bytes;
    const char16_t* name;
  };
  const Case cases[] = {
      {"Li\nne", u"Li ne"},
      {"Ann=0ALee", u"Ann Lee"},
      {"N;ENCODING=QUOTED-PRINTABLE:Bo=0D=0Ab;;;", u"Bo  b"},
      {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Z=00oe=C2=85", u"Z oe "},  // NUL, and NEL (C1)
      {"Tab\there\x7F", u"Tab here "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    LINE_LIST list;
    for (int i = 0; i < 2; i++) {
      AddEmptyRecord(&list);
      std::u16string name = DecodeBtName(reinterpret_cast<const BYTE*>(c.bytes), static_cast<int>(strlen(c.bytes)), 1252);
      ASSERT_TRUE(FillHeadRecord(&list, u"NAME-NONE", name));
      ASSERT_TRUE(FillHeadRecord(&list, u"PBN-NONE", i ? u"1" : u"0"));
      ASSERT_TRUE(FillHeadRecord(&list, u"HOME-NONE", i ? u"0222" : u"0111"));
      list.insert(list.begin(), u" ");
    }
    ASSERT_TRUE(SaveListFile(TEXT("\\pb.lst"), list));
    // Each load is saved again, as a download after it would.
    for (int reload = 0; reload < 3; reload++) {
      LINE_LIST got;
      EXPECT_EQ(2, LoadListFile(TEXT("\\pb.lst"), 1252, &got, nullptr)) << reload;
      EXPECT_EQ(26u, got.size()) << reload;
      ASSERT_TRUE(SaveListFile(TEXT("\\pb.lst"), got));
    }
    LINE_LIST got;
    LoadListFile(TEXT("\\pb.lst"), 1252, &got, nullptr);
    for (const char* number : {"0111", "0222"}) {
      CALLER_MATCH m = FindCaller(got, U(number));
      EXPECT_EQ(2, m.kind) << number;
      EXPECT_EQ(std::u16string(c.name), m.name) << number;
    }
  }
}

TEST_F(FilesTest, CallerLookupMatchesOnlyNumberLines) {
  LINE_LIST book = Lines({Record("112", "Neighbour", "0101", "HOME-NONE", "OFFICE-NONE", "UNKNOWN-NONE"),
                          Record("0", "Ann", "0123", "555", "777", "999")});
  struct Case {
    const char* number;
    BYTE kind;
    const char* name;
  };
  const Case cases[] = {
      {"0123", 1, "Ann"}, {"555", 2, "Ann"},        {"777", 3, "Ann"},   {"999", 4, "Ann"},
      {"0101", 1, "Neighbour"},
      {"112", 0, ""},     // a record number is no phone number
      {"[NAME]", 0, ""},  {"4711", 0, ""},
  };
  for (const Case& c : cases) {
    CALLER_MATCH m = FindCaller(book, U(c.number));
    EXPECT_EQ(c.kind, m.kind) << c.number;
    EXPECT_EQ(U(c.name), m.name) << c.number;
  }
}

TEST_F(FilesTest, ListFilesKeepWholeRecordsAfterACutAtEveryOffset) {
  Bytes whole = Utf16(Record("1", "B", "MOBILE-NONE", "HOME-NONE", "OFFICE-NONE", "UNKNOWN-NONE"));
  Bytes second = Utf16(Record("0", "A", "0123", "HOME-NONE", "OFFICE-NONE", "UNKNOWN-NONE"));
  whole.insert(whole.end(), second.begin(), second.end());
  size_t first_end = whole.size() - second.size();
  for (size_t cut = 0; cut <= whole.size(); cut++) {
    WriteFile(unit(), "list.lst", Bytes(whole.begin(), whole.begin() + cut));
    LINE_LIST lines;
    int records = LoadListFile(TEXT("\\list.lst"), 1252, &lines, nullptr);
    // A record is whole once the line feed of its last line is there.
    int expected = cut == whole.size() ? 2 : cut >= first_end ? 1 : 0;
    EXPECT_EQ(expected, records) << cut;
    EXPECT_EQ(static_cast<size_t>(expected) * 13, lines.size()) << cut;
  }
}

TEST_F(FilesTest, ACutSaveLeavesTheOldOrTheNewList) {
  LINE_LIST old_list = Lines({Record("0", "Old", "1", "HOME-NONE", "OFFICE-NONE", "UNKNOWN-NONE")});
  LINE_LIST new_list = Lines({Record("1", "New", "2", "HOME-NONE", "OFFICE-NONE", "UNKNOWN-NONE"),
                              Record("0", "Old", "1", "HOME-NONE", "OFFICE-NONE", "UNKNOWN-NONE")});
  ASSERT_TRUE(SaveListFile(TEXT("\\pb.lst"), old_list));
  Bytes new_bytes = Utf16(Record("1", "New", "2", "HOME-NONE", "OFFICE-NONE", "UNKNOWN-NONE"));
  Bytes rest = Utf16(Record("0", "Old", "1", "HOME-NONE", "OFFICE-NONE", "UNKNOWN-NONE"));
  new_bytes.insert(new_bytes.end(), rest.begin(), rest.end());
  // A cut while the new file was written: the old one stays.
  for (size_t cut : {size_t(0), size_t(7), new_bytes.size() / 2}) {
    WriteFile(unit(), "pb.lst.new", Bytes(new_bytes.begin(), new_bytes.begin() + cut));
    LINE_LIST got;
    LoadListFile(TEXT("\\pb.lst"), 1252, &got, nullptr);
    EXPECT_EQ(old_list, got) << cut;
  }
  // A cut after the rename: the new one is there.
  ASSERT_TRUE(SaveListFile(TEXT("\\pb.lst"), new_list));
  LINE_LIST got;
  EXPECT_EQ(2, LoadListFile(TEXT("\\pb.lst"), 1252, &got, nullptr));
  EXPECT_EQ(new_list, got);
  // A cut between the old file's removal and the rename is not possible
  // (rename over), but a lone whole leftover is taken.
  std::filesystem::remove(unit().fs() + "/pb.lst");
  WriteFile(unit(), "pb.lst.new", new_bytes);
  EXPECT_EQ(2, LoadListFile(TEXT("\\pb.lst"), 1252, &got, nullptr));
}

TEST_F(FilesTest, PowerCutsLeaveTheOldOrTheNewFiles) {
  // A list of version + 1 records.
  auto save_list = [](int version) {
    LINE_LIST l;
    for (int i = 0; i <= version; i++) {
      AddEmptyRecord(&l);
      FillHeadRecord(&l, u"PBN-NONE", std::u16string(1, static_cast<char16_t>(u'0' + i)));
      l.insert(l.begin(), u" ");
    }
    SaveListFile(TEXT("\\pb.lst"), l);
  };
  auto load_list = [] {
    LINE_LIST l;
    int n = LoadListFile(TEXT("\\pb.lst"), 1252, &l, nullptr);
    return n <= 0 ? -1 : n - 1;
  };
  EXPECT_GT(hu::test::CheckPowerCuts(unit().fs(), save_list, load_list).cuts, 0);
  // The pairing file: slot 0's name carries the version.
  std::filesystem::create_directories(unit().fs() + "/NAND Flash/App/appls");
  auto save_pair = [](int version) {
    LINE_LIST l;
    DefaultPairInfo(&l);
    l[3] = std::u16string(1, static_cast<char16_t>(u'0' + version));
    SavePairInfo(l);
  };
  auto load_pair = [] {
    LINE_LIST l;
    if (!LoadPairInfo(&l)) return -1;
    return static_cast<int>(l[3][0] - u'0');
  };
  EXPECT_GT(hu::test::CheckPowerCuts(unit().fs() + "/NAND Flash/App/appls", save_pair, load_pair).cuts, 0);
  // The module's version file, rewritten when the module reports another.
  auto save_version = [](int version) {
    CheckVersionFile(u"BTM-" + std::u16string(1, static_cast<char16_t>(u'0' + version)));
  };
  auto load_version = [] {
    std::vector<BYTE> bytes;
    if (!hu::LoadFileCutSafe(BT_VERSION_FILE, &bytes)) return -1;
    const std::string text(bytes.begin(), bytes.end());
    return text.size() == 5 && text.rfind("BTM-", 0) == 0 ? text[4] - '0' : -1;
  };
  EXPECT_GT(hu::test::CheckPowerCuts(unit().fs() + "/NAND Flash", save_version, load_version).cuts, 0);
}

TEST_F(FilesTest, ALegacyListIsConvertedAtFirstLoad) {
  std::string legacy = " \n[PBN]\n0\n[NAME]\nJos\xE9\n[MOBILE]\n0123\n[HOME]\nHOME-NONE\n[OFFICE]\nOFFICE-NONE\n"
                       "[UNKNOWN]\nUNKNOWN-NONE\n";
  WriteFile(unit(), "legacy.lst", Bytes(legacy.begin(), legacy.end()));
  LINE_LIST lines;
  BOOL converted = FALSE;
  EXPECT_EQ(1, LoadListFile(TEXT("\\legacy.lst"), 1252, &lines, &converted));
  EXPECT_TRUE(converted);
  EXPECT_EQ(u"Jos\u00E9", lines[4]);
}

TEST_F(FilesTest, PairingFile) {
  std::filesystem::create_directories(unit().fs() + "/NAND Flash/App/appls");
  // Missing, foreign or short: defaults in memory, nothing written.
  struct Case {
    const char* name;
    Bytes contents;
    bool present;
  };
  Bytes short_file = Utf16({"<Pair Info>", "", "0012:AB:34CD56"});
  const Case cases[] = {{"missing", {}, false},
                        {"foreign", Utf16({"hello", "", "", "", "", "", "", "", "", "", "", "", "", ""}), true},
                        {"short", short_file, true}};
  for (const Case& c : cases) {
    std::string path = "NAND Flash/App/appls/PairInfoList.lst";
    std::filesystem::remove(unit().fs() + "/" + path);
    if (c.present) WriteFile(unit(), path, c.contents);
    LINE_LIST lines;
    EXPECT_FALSE(LoadPairInfo(&lines)) << c.name;
    ASSERT_EQ(14u, lines.size()) << c.name;
    EXPECT_EQ(u"xxxx:xx:xxxxxx", lines[2]) << c.name;
    EXPECT_EQ(c.contents, FileBytes(unit(), path)) << c.name;
  }
  // Six addresses: written once; the same six again: untouched.
  LINE_LIST lines;
  DefaultPairInfo(&lines);
  BYTE slots[6][7] = {{0x00, 0x12, 0xAB, 0x34, 0xCD, 0x56, 0}, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 1}};
  EXPECT_TRUE(UpdatePairAddresses(&lines, slots));
  EXPECT_EQ(u"0012:AB:34CD56", lines[2]);
  lines[3] = u"Alice";
  ASSERT_TRUE(SavePairInfo(lines));
  EXPECT_FALSE(UpdatePairAddresses(&lines, slots));
  // A new phone in slot 2 (index 2): the others keep their names.
  BYTE with_new[6][7] = {{0x00, 0x12, 0xAB, 0x34, 0xCD, 0x56, 0}, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 1},
                         {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 2}};
  EXPECT_TRUE(UpdatePairAddresses(&lines, with_new));
  EXPECT_EQ(u"Alice", lines[3]);
  EXPECT_EQ(u"A0A1:A2:A3A4A5", lines[6]);
  EXPECT_EQ(u"NO_DEV_NAME", lines[7]);
  // The old name moves with its address to another slot.
  BYTE moved[6][7] = {{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 2}, {0x00, 0x12, 0xAB, 0x34, 0xCD, 0x56, 0}};
  EXPECT_TRUE(UpdatePairAddresses(&lines, moved));
  EXPECT_EQ(u"0012:AB:34CD56", lines[4]);
  EXPECT_EQ(u"Alice", lines[5]);
  LINE_LIST loaded;
  EXPECT_TRUE(LoadPairInfo(&loaded));
  EXPECT_EQ(lines, loaded);
}

TEST_F(FilesTest, VersionFileIsWrittenOnlyOnChange) {
  EXPECT_TRUE(CheckVersionFile(u"BTM-2.1.7"));
  Bytes want = {'B', 'T', 'M', '-', '2', '.', '1', '.', '7'};
  EXPECT_EQ(want, FileBytes(unit(), "NAND Flash/BTVer.dat"));
  EXPECT_FALSE(CheckVersionFile(u"BTM-2.1.7"));
  EXPECT_TRUE(CheckVersionFile(u"BTM-2.2.0"));
}

class TransferTest : public BtTest {};

TEST_F(TransferTest, TransferAThenBAndTheCallerOfADialledNumber) {
  StartToKeepAlive();
  ConnectPhone();
  DWORD phonebook = 0;
  ASSERT_EQ(1, Request(REQ_BLUETOOTH_CMD39, &phonebook, 4));
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().transferState == 6 ||
                                          g_GhostBlueTooth.List(BT_LIST_PHONEBOOK).size() == 26; }));
  Step(100);
  // The phone's own file in the user folder: " ", B, " ", A. (Folder names
  // fold case: the program folder exists as APP.)
  std::string file = "NAND Flash/APP/appls/UserPB/0012AB34CD56_PBList.lst";
  Bytes want = Utf16(Record("1", "AB", "MOBILE-NONE", "HOME-NONE", "777", "UNKNOWN-NONE"));
  Bytes a = Utf16(Record("0", "Bob", "0123", "555", "OFFICE-NONE", "UNKNOWN-NONE"));
  want.insert(want.end(), a.begin(), a.end());
  EXPECT_EQ(want, FileBytes(unit(), file));

  // The factory reset clears the folder by another spelling: it is the same.
  WIN32_FIND_DATA fd;
  HANDLE find = FindFirstFile(TEXT("\\NAND Flash\\APP\\Appls\\UserPB\\0012AB34CD56_PBList.lst"), &fd);
  EXPECT_NE(INVALID_HANDLE_VALUE, find);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  // Dialling Bob's home number names him.
  const char16_t digits[] = u"555";
  Request(REQ_BLUETOOTH_BUTTON_DIAL, digits, 6);
  BT_STATUS s = g_GhostBlueTooth.Status();
  EXPECT_EQ(2, s.callerKind);
  EXPECT_EQ(u"Bob", std::u16string(s.callerName));
  // A second download continues the record numbers.
  ASSERT_EQ(1, Request(REQ_BLUETOOTH_CMD39, &phonebook, 4));
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.List(BT_LIST_PHONEBOOK).size() == 52; }));
  EXPECT_EQ(u"3", g_GhostBlueTooth.List(BT_LIST_PHONEBOOK)[2]);
}

// A status reader on a thread of its own that takes `ms` of the unit's
// time for each record, as a page that paints for every one does.
class SlowStatusReader {
 public:
  explicit SlowStatusReader(DWORD ms) : ms_(ms) {
    ready_ = CreateEvent(NULL, TRUE, FALSE, NULL);
    thread_ = CreateThread(NULL, 0, Run, this, 0, &id_);
    WaitForSingleObject(ready_, INFINITE);
  }
  ~SlowStatusReader() {
    PostThreadMessage(id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(ready_);
  }
  size_t Records() const { return records_; }
  // Records that report a finished transfer.
  size_t Ends() const { return ends_; }

 private:
  static DWORD WINAPI Run(LPVOID param) {
    auto* self = static_cast<SlowStatusReader*>(param);
    hu::test::FakeWindow window(TEXT("KVO_Setup"), TEXT("KVO_Setup"));
    window.OnMessage(WM_COPYDATA, [self](HWND, UINT, WPARAM, LPARAM lParam) -> LRESULT {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (cds && cds->cbData == sizeof(BT_STATUS)) {
        self->records_++;
        self->ends_ += static_cast<const BT_STATUS*>(cds->lpData)->transferState == 6;
      }
      Sleep(self->ms_);
      return 1;
    });
    SetEvent(self->ready_);
    MSG msg;
    while (GetMessage(&msg, NULL, 0, 0) > 0) DispatchMessage(&msg);
    return 0;
  }

  const DWORD ms_;
  HANDLE ready_ = NULL;
  HANDLE thread_ = NULL;
  DWORD id_ = 0;
  std::atomic<size_t> records_{0};
  std::atomic<size_t> ends_{0};
};

// The module sends a phonebook at its own pace and waits for no one: a
// status reader slow to take each record must not hold the line's reading
// back, or the port's queue fills and records are lost (a paced 5,000
// records with setup's Bluetooth page open kept 1,715). Here the
// simulator's bytes wait on the wire until the unit reads them, so a held
// reader thread shows as a download slower than the line.
TEST_F(TransferTest, ASlowStatusReaderLeavesTheLineReadAtItsSpeed) {
  SlowStatusReader reader(20);  // nine frames' time on the wire
  StartToKeepAlive();
  std::string text = "phone 0012AB34CD56 Alice phone\n";
  for (int i = 0; i < 200; i++) text += "pb Contact " + std::to_string(i) + " | m:0" + std::to_string(100000 + i) + "\n";
  Sim({"load", PhoneFile(text.c_str())});
  Sim({"connect", "0012AB34CD56"});
  ASSERT_TRUE(StepUntil(2000, [] { return g_GhostBlueTooth.LinkState() == 5; }));
  Sim({"pace", "on"});
  Step(1000);
  sim_->record().Clear();
  const uint64_t asked = Now();
  DWORD phonebook = 0;
  Request(REQ_BLUETOOTH_CMD39, &phonebook, 4);
  auto transferring = [] { return (g_GhostBlueTooth.Status().flags & 0x02) != 0; };
  ASSERT_TRUE(StepUntil(1000, transferring));
  ASSERT_TRUE(StepUntil(60000, [&] { return !transferring(); }));
  const uint64_t took = Now() - asked;
  size_t frames = 0;
  for (const auto& e : sim_->record().Entries()) frames += e.dir == '>' && e.bytes.size() == BT_FRAME_SIZE;
  const uint64_t wire = frames * BT_FRAME_SIZE * 10 * 1000 / 115200;
  EXPECT_LT(took, 2 * wire) << frames << " frames";
  Step(1000);
  const LINE_LIST list = g_GhostBlueTooth.List(BT_LIST_PHONEBOOK);
  EXPECT_EQ(200, CountRecords(list));
  EXPECT_EQ(2600u, list.size());
  // The reader still hears the transfer, and its end once.
  EXPECT_LT(20u, reader.Records());
  EXPECT_EQ(1u, reader.Ends());
}

// Names with line feeds from the phone: the download and every reload keep
// 12 lines a record, and the callers are found by their numbers.
TEST_F(TransferTest, NamesWithLineFeedsKeepTheRecordsWhole) {
  StartToKeepAlive();
  Sim({"load", PhoneFile("phone 0012AB34CD56 Feed phone\n"
                          "pb Li\\x0Ane | m:0111\n"
                          "pb N;ENCODING=QUOTED-PRINTABLE:Ann=0ALee;;; | h:0222\n"
                          "pb Bob | m:0333\n")});
  Sim({"connect", "0012AB34CD56"});
  ASSERT_TRUE(StepUntil(2000, [] { return g_GhostBlueTooth.LinkState() == 5; }));
  DWORD phonebook = 0;
  Request(REQ_BLUETOOTH_CMD39, &phonebook, 4);
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.List(BT_LIST_PHONEBOOK).size() == 39; }));
  ASSERT_TRUE(StepUntil(1000, [&] { return Logged("Save PhoneBook"); }));
  for (int reload = 0; reload < 3; reload++) {
    SendMessage(g_GhostBlueTooth.GetSafeHwnd(), WM_BT_PHONEBOOK_RELOAD, 0, 0);
    LINE_LIST list = g_GhostBlueTooth.List(BT_LIST_PHONEBOOK);
    ASSERT_EQ(39u, list.size()) << reload;
    for (size_t i = 0; i < list.size(); i += 13) EXPECT_EQ(u"[NAME]", list[i + 3]) << reload << " " << i;
  }
  EXPECT_FALSE(Logged("of a cut record dropped"));
  const struct {
    const char16_t* number;
    BYTE kind;
    const char16_t* name;
  } callers[] = {{u"0111", 1, u"Li ne"}, {u"0222", 2, u"Ann Lee"}, {u"0333", 1, u"Bob"}};
  for (const auto& c : callers) {
    Request(REQ_BLUETOOTH_BUTTON_DIAL, c.number, 8);
    BT_STATUS s = g_GhostBlueTooth.Status();
    EXPECT_EQ(c.kind, s.callerKind) << std::string(c.number, c.number + 4);
    EXPECT_EQ(std::u16string(c.name), std::u16string(s.callerName)) << std::string(c.number, c.number + 4);
    ASSERT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.Status().callState == 3; }));
    Request(REQ_BLUETOOTH_BUTTON_HANG_UP, nullptr, 0);
    ASSERT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.Status().callState == 0; }));
  }
}

// A device's name as the module reports it (at most 16 bytes, cut where
// they end): a line feed becomes a space in the pairing file, which keeps
// its 14 lines for setup's page; a character cut short is dropped.
TEST_F(TransferTest, DeviceNamesInTheStatusAndThePairingFile) {
  StartToKeepAlive();
  ConnectPhone();
  // The module's table read, and the name asked on the connection, are done.
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.PairInfo()[2] == u"0012:AB:34CD56"; }));
  Step(1500);
  struct Case {
    const char* what;
    Bytes name;
    const char16_t* text;
    const char16_t* status;  // the status record's, when not the text
  };
  const Case cases[] = {
      {"a line feed", {'A', 'l', '\n', 'i', 'c', 'e'}, u"Al ice", u"Al\nice"},
      {"two bytes cut to one", {'M', 'o', 'b', 'i', 'l', 'e', ' ', 0xC3, 0x9C, 'n', 0xC3, 0xAF, 'c', 0xC3, 0xB6, 0xC3},
       u"Mobile \u00DCn\u00EFc\u00F6", nullptr},
      {"three bytes cut to two", {0xE7, 0x94, 0xB5, 0xE8, 0xAF, 0x9D, 0xE7, 0x94, 0xB5, 0xE8, 0xAF, 0x9D, 0xE7, 0x94,
                                  0xB5, 0xE8}, u"\u7535\u8BDD\u7535\u8BDD\u7535", nullptr},
      {"four bytes cut to three", {'C', 'a', 'r', ' ', 0xF0, 0x9F, 0x9A, 0x97, ' ', 'p', 'h', 'o', 'n', 'e', 0xF0, 0x9F},
       u"Car \U0001F697 phone", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> event = {"event", "15", "0x00", "0x12", "0xAB", "0x34", "0xCD", "0x56"};
    for (uint8_t b : c.name) event.push_back(std::to_string(b));
    Sim(event);
    ASSERT_TRUE(StepUntil(1000, [&] { return g_GhostBlueTooth.PairInfo()[3] == c.text; })) << c.what;
    EXPECT_EQ(std::u16string(c.status ? c.status : c.text), std::u16string(g_GhostBlueTooth.Status().phoneName))
        << c.what;
    LINE_LIST file;
    EXPECT_TRUE(LoadPairInfo(&file)) << c.what;
    EXPECT_EQ(u"0012:AB:34CD56", file[2]) << c.what;
    EXPECT_EQ(std::u16string(c.text), file[3]) << c.what;
    EXPECT_EQ(u"xxxx:xx:xxxxxx", file[4]) << c.what;
    EXPECT_EQ(14u, ParsedLineCount(FileBytes(unit(), "NAND Flash/APP/appls/PairInfoList.lst"))) << c.what;
  }
}

TEST_F(TransferTest, AnIncomingCallerIsLookedUp) {
  StartToKeepAlive();
  ConnectPhone();
  DWORD phonebook = 0;
  Request(REQ_BLUETOOTH_CMD39, &phonebook, 4);
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.List(BT_LIST_PHONEBOOK).size() == 26; }));
  Sim({"call", "in", "0123"});
  ASSERT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.Status().callerKind == 1; }));
  EXPECT_EQ(u"Bob", std::u16string(g_GhostBlueTooth.Status().callerName));
  Sim({"call", "end"});
  ASSERT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.Status().callState == 0; }));
  EXPECT_EQ(0, g_GhostBlueTooth.Status().callerKind);
}

}  // namespace
}  // namespace backstagetest
