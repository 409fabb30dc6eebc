// The rear players' playlists and resume files over files the tests write as
// the front-seat players do, the shuffle order, and power cuts while saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "RearFiles.h"
#include "hu/testing.h"
#include "hu/testing_power_cut.h"

namespace {

namespace fs = std::filesystem;

std::string Utf16(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

template <typename T>
std::string BytesOf(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

std::vector<std::u16string> Texts(const STR_LIST* list) {
  std::vector<std::u16string> v;
  for (STR_LIST_POSITION pos = StrListGetHeadPosition(list); pos;) v.push_back(StrListGetNext(list, pos));
  return v;
}

class RearFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Appls());
    fs::create_directories(unit_.fs() + "/MUL_SD");
    StrListInit(&list_);
    StrListInit(&shuffled_);
  }
  void TearDown() override {
    EmptyPlaylist(&shuffled_, FALSE);
    EmptyPlaylist(&list_, TRUE);
  }
  std::string Appls() const { return unit_.fs() + "/NAND Flash/App/appls"; }
  void Write(const std::string& host, const std::string& bytes) {
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Read(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // A media file on the card; its CE path.
  std::u16string Media(const std::string& name) {
    Write(unit_.fs() + "/MUL_SD/" + name, "media");
    return u"\\MUL_SD\\" + std::u16string(name.begin(), name.end());
  }
  void AddAll(STR_LIST* list, const std::vector<std::u16string>& texts) {
    for (const auto& t : texts) StrListAddTail(list, _wcsdup(t.c_str()));
  }

  hu::test::Unit unit_;
  STR_LIST list_;
  STR_LIST shuffled_;
};

TEST_F(RearFilesTest, APlaylistKeepsThePathsOfExistingFiles) {
  const std::u16string a = Media("a.avi"), b = Media("b.mpg");
  const std::string long_name(251, 'x');
  const std::u16string longest = Media(long_name);  // 259 characters
  ASSERT_EQ(259u, longest.size());
  struct Case {
    const char* what;
    bool exists;
    std::string bytes;
    std::vector<std::u16string> list;
  } cases[] = {
      {"one of three missing", true, Utf16(a + u"\n\\MUL_SD\\gone.avi\n" + b + u"\n"), {a, b}},
      {"a carriage return before the line feed", true, Utf16(a + u"\r\n" + b + u"\n"), {b}},
      {"a byte-order mark on the first line", true, Utf16(u"\uFEFF" + a + u"\n" + b + u"\n"), {b}},
      {"the last line without a line feed", true, Utf16(a + u"\n" + b), {a, b}},
      {"empty lines", true, Utf16(u"\n\n" + a + u"\n\n"), {a}},
      {"a line over 259 characters goes on as the next", true, Utf16(longest + u"\\MUL_SD\\gone.avi\n" + b + u"\n"), {longest, b}},
      {"a stray odd byte at the end", true, Utf16(a + u"\n") + "\x41", {a}},
      {"the same file twice", true, Utf16(a + u"\n" + a + u"\n"), {a, a}},
      {"upper case names the same file", true, Utf16(u"\\mul_sd\\A.AVI\n"), {u"\\mul_sd\\A.AVI"}},
      {"no playlist", false, "", {}},
      {"an empty playlist", true, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Appls() + "/VideoPlayList.lst");
    if (c.exists) Write(Appls() + "/VideoPlayList.lst", c.bytes);
    ReadPlaylist(VIDEO_PLAYLIST_FILE, &list_);
    EXPECT_EQ(c.list, Texts(&list_));
    EmptyPlaylist(&list_, TRUE);
    EXPECT_EQ(0, list_.count);
    EXPECT_EQ(nullptr, list_.head);
  }
}

TEST_F(RearFilesTest, MovieResumeFilesGiveModePositionAndPath) {
  const std::u16string film = Media("film.avi");
  auto cfg = [](DWORD shuffle, DWORD repeat, DWORD pos, DWORD playing, WORD magic = MP_MAGIC) {
    MOVIEPLAY_CFG c = {magic, 0, shuffle, repeat, pos, playing};
    return BytesOf(c);
  };
  struct Case {
    const char* what;
    std::string cfg;  // "-": no file
    std::string path;
    DWORD mode, seconds, resume;
    std::u16string resume_path;
  } cases[] = {
      {"normal", cfg(0, 0, 95, 1), Utf16(film + u"\n"), REAR_MODE_NORMAL, 95, 1, film},
      {"shuffle", cfg(1, 0, 12, 0), Utf16(film + u"\n"), REAR_MODE_SHUFFLE, 12, 0, film},
      {"shuffle and repeat give repeat-one", cfg(1, 1, 3, 1), Utf16(film + u"\n"), REAR_MODE_REPEAT_ONE, 3, 1, film},
      {"another magic", cfg(1, 1, 3, 1, 0x4D50), "-", 7, 77, 7, u"before"},
      {"a short record", cfg(1, 1, 3, 1).substr(0, 19), "-", 7, 77, 7, u"before"},
      {"no record", "-", "-", 7, 77, 7, u"before"},
      {"a resume path that is gone clears the flag", cfg(0, 0, 40, 1), Utf16(u"\\MUL_SD\\gone.avi\n"),
       REAR_MODE_NORMAL, 40, 0, u"before"},
      {"a resume path without its line feed", cfg(0, 0, 40, 1), Utf16(film), REAR_MODE_NORMAL, 40, 1, film},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Appls() + "/movieplay.cfg");
    fs::remove(Appls() + "/movieplay2.cfg");
    if (c.cfg != "-") Write(Appls() + "/movieplay.cfg", c.cfg);
    if (c.path != "-") Write(Appls() + "/movieplay2.cfg", c.path);
    REAR_RESUME r = {};
    r.dwMode = 7;
    r.dwResumeSeconds = 77;
    r.bResume = 7;
    wcscpy(r.szPath, u"before");
    ReadMovieResume(&r);
    EXPECT_EQ(c.mode, r.dwMode);
    EXPECT_EQ(c.seconds, r.dwResumeSeconds);
    EXPECT_EQ(c.resume, r.bResume);
    EXPECT_EQ(c.resume_path, std::u16string(r.szPath));
  }
}

TEST_F(RearFilesTest, MovieResumeFilesAreWrittenAsTheFrontPlayerReadsThem) {
  const std::u16string film = Media("film.avi");
  struct Case {
    DWORD mode;
    LONGLONG position;  // 100 ns
    DWORD shuffle, repeat, seconds;
  } cases[] = {
      {REAR_MODE_NORMAL, 959000000, 0, 0, 95},  // 95.9 s
      {REAR_MODE_REPEAT_ONE, 0, 0, 1, 0},
      {REAR_MODE_SHUFFLE, 19999999, 1, 0, 1},
      {REAR_MODE_NORMAL, -5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    REAR_RESUME r = {};
    r.dwMode = c.mode;
    r.bResume = 1;
    wcscpy(r.szPath, film.c_str());
    WriteMovieResume(&r, ResumeSecondsOf(c.position));
    MOVIEPLAY_CFG want = {MP_MAGIC, 0, c.shuffle, c.repeat, c.seconds, 1};
    EXPECT_EQ(BytesOf(want), Read(Appls() + "/movieplay.cfg"));
    EXPECT_EQ(Utf16(film + u"\n"), Read(Appls() + "/movieplay2.cfg"));
  }
  EXPECT_EQ(0xFFFFFFFFu, ResumeSecondsOf(0x7FFFFFFFFFFFFFFFLL));
}

TEST_F(RearFilesTest, TuneplayKeepsTheFrontPlayersValues) {
  const std::u16string song = Media("song.mp3");
  TUNEPLAY_CFG front;
  memset(&front, 0xA5, sizeof(front));  // whatever the front player left in the gaps
  front.wMagic = MP_MAGIC;
  front.wZero = 0;
  front.dwShuffle = 1;
  front.dwRepeat = 0;
  front.dwKept[0] = 0x11223344;
  front.dwKept[1] = 0xAABBCCDD;
  wcscpy(front.szFolder, u"\\MUL_SD\\Music");  // the rest of the folder stays 0xA5A5
  for (WCHAR& c : front.szLastPath) c = u'p';    // no terminator: 260 characters
  front.dwPosition = 61;
  Write(Appls() + "/tuneplay.cfg", BytesOf(front));

  REAR_RESUME r = {};
  ReadMusicResume(&r);
  EXPECT_EQ(static_cast<DWORD>(REAR_MODE_SHUFFLE), r.dwMode);
  EXPECT_EQ(61u, r.dwResumeSeconds);
  EXPECT_EQ(std::u16string(259, u'p'), std::u16string(r.szPath));

  wcscpy(r.szPath, song.c_str());
  WriteMusicResume(&r, ResumeSecondsOf(45 * 10000000LL + 9999999));
  const std::string written = Read(Appls() + "/tuneplay.cfg");
  ASSERT_EQ(1064u, written.size());
  const std::string old = BytesOf(front);
  EXPECT_EQ(old.substr(0, 540), written.substr(0, 540));  // magic, modes, kept values, folder byte for byte
  TUNEPLAY_CFG back;
  memcpy(&back, written.data(), sizeof(back));
  EXPECT_EQ(song, std::u16string(back.szLastPath));
  for (size_t i = song.size(); i < 260; i++) EXPECT_EQ(0, back.szLastPath[i]);
  EXPECT_EQ(45u, back.dwPosition);

  // A record one byte short, or of another program, changes nothing.
  for (const std::string& bad : {written.substr(0, 1063), std::string("PM") + written.substr(2)}) {
    Write(Appls() + "/tuneplay.cfg", bad);
    REAR_RESUME kept = {};
    kept.dwResumeSeconds = 9;
    ReadMusicResume(&kept);
    EXPECT_EQ(9u, kept.dwResumeSeconds);
    EXPECT_EQ(0, kept.szPath[0]);
  }
}

TEST_F(RearFilesTest, ShuffleIsAPermutation) {
  const std::vector<std::u16string> texts = {u"a", u"b", u"c", u"d", u"e", u"f"};
  std::set<std::vector<std::u16string>> orders;
  for (unsigned seed = 1; seed <= 8; seed++) {
    srand(seed);
    AddAll(&list_, texts);
    ShufflePlaylist(&list_);
    std::vector<std::u16string> order = Texts(&list_);
    ASSERT_EQ(texts.size(), static_cast<size_t>(list_.count));
    EXPECT_EQ(std::multiset<std::u16string>(texts.begin(), texts.end()),
              std::multiset<std::u16string>(order.begin(), order.end()));
    EXPECT_EQ(nullptr, list_.head->prev);
    orders.insert(order);
    EmptyPlaylist(&list_, TRUE);
  }
  EXPECT_GT(orders.size(), 1u);

  AddAll(&list_, {u"only"});
  ShufflePlaylist(&list_);
  EXPECT_EQ(std::vector<std::u16string>({u"only"}), Texts(&list_));
  ShufflePlaylist(&shuffled_);  // empty
  EXPECT_EQ(0, shuffled_.count);
}

TEST_F(RearFilesTest, ShuffledNeighbourWrapsAroundTheShuffledOrder) {
  AddAll(&list_, {u"\\MUL_SD\\a", u"\\MUL_SD\\b", u"\\MUL_SD\\c", u"\\MUL_SD\\d"});
  // Shuffled: c a d b (sharing no texts with the playlist: compared by name).
  AddAll(&shuffled_, {u"\\MUL_SD\\C", u"\\MUL_SD\\a", u"\\MUL_SD\\d", u"\\mul_sd\\b"});
  struct Case {
    const char16_t* current;
    WORD direction;
    int index;
  } cases[] = {
      {u"\\MUL_SD\\a", REAR_SKIP_NEXT, 3},    // a -> d
      {u"\\MUL_SD\\a", REAR_SKIP_PREV, 2},    // a -> c
      {u"\\MUL_SD\\c", REAR_SKIP_PREV, 1},    // first shuffled, previous: the last (b)
      {u"\\MUL_SD\\b", REAR_SKIP_NEXT, 2},    // last shuffled, next: the first (c)
      {u"\\MUL_SD\\none", REAR_SKIP_NEXT, 2},  // not shuffled: next wraps to the first
      {u"\\MUL_SD\\none", REAR_SKIP_PREV, 1},  // previous gives the last
      {nullptr, REAR_SKIP_NEXT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current ? std::string(c.current, c.current + std::char_traits<char16_t>::length(c.current))
                           : std::string("none"));
    EXPECT_EQ(c.index, ShuffledNeighbour(&list_, &shuffled_, c.current, c.direction));
  }
  EmptyPlaylist(&shuffled_, TRUE);
  // A shuffled entry no longer in the playlist: the playlist's count (none).
  AddAll(&shuffled_, {u"\\MUL_SD\\a", u"\\MUL_SD\\x"});
  EXPECT_EQ(4, ShuffledNeighbour(&list_, &shuffled_, u"\\MUL_SD\\a", REAR_SKIP_NEXT));
  EmptyPlaylist(&shuffled_, TRUE);
  EXPECT_EQ(4, ShuffledNeighbour(&list_, &shuffled_, u"\\MUL_SD\\a", REAR_SKIP_NEXT));
  EmptyPlaylist(&list_, TRUE);
  AddAll(&list_, {u"\\MUL_SD\\only"});
  AddAll(&shuffled_, {u"\\MUL_SD\\only"});
  EXPECT_EQ(0, ShuffledNeighbour(&list_, &shuffled_, u"\\MUL_SD\\only", REAR_SKIP_NEXT));
  EXPECT_EQ(0, ShuffledNeighbour(&list_, &shuffled_, u"\\MUL_SD\\only", REAR_SKIP_PREV));
}

TEST_F(RearFilesTest, APowerCutLeavesEachResumeFileWhole) {
  for (int v = 0; v < 3; v++) Media("v" + std::to_string(v) + ".avi");
  auto resume = [](int v) {
    REAR_RESUME r = {};
    r.dwMode = REAR_MODE_SHUFFLE;
    r.bResume = 1;
    swprintf(r.szPath, REAR_PATH_CHARS, TEXT("\\MUL_SD\\v%d.avi"), v);
    return r;
  };
  auto movie_save = [&](int v) {
    REAR_RESUME r = resume(v);
    WriteMovieResume(&r, 100 + v);
  };
  auto seconds = [] {
    REAR_RESUME r = {};
    r.dwResumeSeconds = 0;
    ReadMovieResume(&r);
    return r.dwResumeSeconds >= 100 ? static_cast<int>(r.dwResumeSeconds) - 100 : -1;
  };
  auto path = [] {
    REAR_RESUME r = {};
    ReadMovieResume(&r);
    std::u16string p(r.szPath);
    return p.size() == 14 && p.substr(0, 9) == u"\\MUL_SD\\v" ? p[9] - u'0' : -1;
  };
  EXPECT_GT(hu::test::CheckPowerCuts(Appls(), movie_save, seconds).steps, 0);
  EXPECT_GT(hu::test::CheckPowerCuts(Appls(), movie_save, path).steps, 0);

  auto music_save = [&](int v) {
    REAR_RESUME r = resume(v);
    WriteMusicResume(&r, 200 + v);
  };
  auto music_load = [] {
    REAR_RESUME r = {};
    ReadMusicResume(&r);
    std::u16string p(r.szPath);
    int v = static_cast<int>(r.dwResumeSeconds) - 200;
    return v >= 0 && p == u"\\MUL_SD\\v" + std::u16string(1, char16_t(u'0' + v)) + u".avi" ? v : -1;
  };
  EXPECT_GT(hu::test::CheckPowerCuts(Appls(), music_save, music_load).steps, 0);
}

}  // namespace

namespace {

TEST_F(RearFilesTest, AStartResumesOnlyTheResumePathsEntry) {
  AddAll(&list_, {u"\\MUL_SD\\a.mp3", u"\\MUL_SD\\B.mp3", u"\\MUL_SD\\c.mp3", u"\\MUL_SD\\b.mp3"});
  struct Case {
    const char16_t* path;
    BOOL last, nocase;
    int index;  // -1: none (the first entry, from 0 s)
  } cases[] = {
      {u"\\MUL_SD\\b.mp3", TRUE, TRUE, 3},
      {u"\\MUL_SD\\b.mp3", FALSE, TRUE, 1},
      {u"\\MUL_SD\\b.mp3", FALSE, FALSE, 3},
      {u"\\MUL_SD\\B.MP3", FALSE, FALSE, -1},
      {u"\\MUL_SD\\gone.mp3", TRUE, TRUE, -1},
      {u"", TRUE, TRUE, -1},
      {nullptr, TRUE, TRUE, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(c.index, StrListIndexOf(&list_, FindResumeEntry(&list_, c.path, c.last, c.nocase)));
  }
}

TEST_F(RearFilesTest, SubtitlesLieBesideTheMovie) {
  const std::u16string folder = u"\\MUL_SD\\" + std::u16string(240, u'f') + u"\\";
  struct Case {
    std::u16string movie;
    const char16_t* smi;  // nullptr: no subtitles
  } cases[] = {
      {u"\\MUL_SD\\film.avi", u"\\MUL_SD\\film.smi"},
      {u"\\MUL_SD\\a.b.c", u"\\MUL_SD\\a.b.smi"},
      {u"\\MUL_SD\\v1.0\\film", u"\\MUL_SD\\v1.smi"},  // the last "." wherever it is
      {u"\\MUL_SD\\noext", nullptr},
  };
  for (const Case& c : cases) {
    WCHAR smi[REAR_PATH_CHARS];
    BOOL ok = SubtitlePathOf(c.movie.c_str(), smi);
    EXPECT_EQ(c.smi != nullptr, ok);
    if (ok && c.smi) {
      EXPECT_EQ(std::u16string(c.smi), std::u16string(smi));
    }
  }
  WCHAR smi[REAR_PATH_CHARS];
  const std::u16string fits = folder + std::u16string(259 - 4 - folder.size(), u'x') + u".avi";
  ASSERT_TRUE(SubtitlePathOf(fits.c_str(), smi));
  EXPECT_EQ(259u, std::u16string(smi).size());
  const std::u16string over = folder + std::u16string(259 - 4 - folder.size() + 1, u'x') + u".avi";
  EXPECT_FALSE(SubtitlePathOf(over.c_str(), smi)) << "a subtitle path over 259 characters";

  EXPECT_EQ(345600u, MoviePixelLimit(u"\\MUL_SD\\a.avi"));
  EXPECT_EQ(345600u, MoviePixelLimit(u"\\MUL_SD\\a.AVI"));
  EXPECT_EQ(76800u, MoviePixelLimit(u"\\MUL_SD\\a.Avi"));
  EXPECT_EQ(76800u, MoviePixelLimit(u"\\MUL_SD\\a.mpg"));
  EXPECT_EQ(76800u, MoviePixelLimit(u"\\MUL_SD\\avi"));
}

}  // namespace
