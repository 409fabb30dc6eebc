// mediaplay's windows in the test's process on the manual clock: the
// control window's start, stop, volume and key handling, and both players
// over generated movies and songs on \MUL_SD\, with fakes of the conductor
// and of layerctl (on a thread of its own, as its process would be).
#include <gtest/gtest.h>
#include <mes_filters.h>
#include <objbase.h>
#include <windows.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "GhostMovie.h"
#include "GhostMusic.h"
#include "MediaplayWnd.h"
#include "gdi/display_control.h"
#include "hu/dshow_testing.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "kvo_records.h"
#include "mediagen.h"

namespace {

constexpr LONGLONG kSecond = 10000000;

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    if (x - y > 40 || y - x > 40) return false;
  }
  return true;
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A recording window on a thread of its own: a peer process's window, which
// a send from any of our threads reaches while our window thread waits.
class PeerWindow {
 public:
  PeerWindow(LPCWSTR cls, LPCWSTR title) {
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, cls, title, ready] {
      window_ = std::make_unique<hu::test::FakeWindow>(cls, title);
      window_->Answer(WM_COPYDATA, 1);
      tid_ = GetCurrentThreadId();
      SetEvent(ready);
      MSG msg;
      while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
      window_.reset();
    });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
  }
  ~PeerWindow() {
    PostThreadMessage(tid_, WM_QUIT, 0, 0);
    thread_.join();
  }
  // The WM_COPYDATA codes and texts it got, as "code:text".
  std::vector<std::string> Records() const {
    std::vector<std::string> v;
    for (const auto& m : window_->Messages(WM_COPYDATA)) {
      std::string text;
      for (size_t i = 0; i + 1 < m.data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(m.data[i] | (m.data[i + 1] << 8));
        if (!c) break;
        text += c < 0x80 ? static_cast<char>(c) : '?';
      }
      v.push_back(std::to_string(m.data_word) + ":" + text);
    }
    return v;
  }
  void Clear() { window_->Clear(); }

 private:
  std::thread thread_;
  std::unique_ptr<hu::test::FakeWindow> window_;
  DWORD tid_ = 0;
};

class Mediaplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
    std::filesystem::create_directories(unit_.fs() + "/MUL_SD");
    std::filesystem::create_directories(unit_.fs() + "/NAND Flash/App/appls");
    SetDemux(0);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\System"), 0, NULL, 0, 0, NULL,
                                            &key, NULL));
    RegCloseKey(key);
    ctrl_.SetPlayers(&movie_, &music_);
    const DWORD ex = 0x04000000;
    ASSERT_TRUE(movie_.Create(ex, GHOST_MOVIE_NAME, GHOST_MOVIE_NAME, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, NULL));
    ASSERT_TRUE(music_.Create(ex, GHOST_MUSIC_NAME, GHOST_MUSIC_NAME, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, NULL));
    ASSERT_TRUE(ctrl_.Create(ex, MEDIAPLAY_NAME, MEDIAPLAY_NAME, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, NULL));
    // The rear output carries a signal, as layerctl turns it on.
    uint32_t on[3] = {0x090909, 2, 1};
    HDC screen = GetDC(NULL);
    ExtEscape(screen, static_cast<int>(hu::op::kEscRearSignal), sizeof(on), reinterpret_cast<LPCSTR>(on), 0, nullptr);
    ReleaseDC(NULL, screen);
  }
  void TearDown() override {
    if (ctrl_.m_dwActive == REAR_PLAYER_MOVIE) SendMessage(ctrl_.GetSafeHwnd(), WM_REAR_PLAY, REAR_PLAY_MOVIE, 0);
    if (ctrl_.m_dwActive == REAR_PLAYER_MUSIC) SendMessage(ctrl_.GetSafeHwnd(), WM_REAR_PLAY, REAR_PLAY_MUSIC, 0);
    hu::dshow::test::Reset();
    CoUninitialize();
  }

  static void SetDemux(DWORD value) {
    HKEY key;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, MES_AVI_DEMUX_KEY, 0, NULL, 0, 0, NULL, &key, NULL);
    RegSetValueEx(key, MES_AVI_DEMUX_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
  }
  static bool ReadDemux(DWORD* value) {
    HKEY key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, MES_AVI_DEMUX_KEY, 0, 0, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = sizeof(*value);
    bool ok = RegQueryValueEx(key, MES_AVI_DEMUX_VALUE, NULL, &type, reinterpret_cast<BYTE*>(value), &size) ==
              ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
  }
  static DWORD MultiPlaying() {
    HKEY key;
    DWORD v = 0xFFFF, type = 0, size = sizeof(v);
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\System"), 0, 0, &key) != ERROR_SUCCESS) return v;
    RegQueryValueEx(key, TEXT("fMultiPlaying"), NULL, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    return v;
  }

  // Fixtures under \MUL_SD\, by CE path.
  std::u16string Movie(const std::string& name, mediagen::MovieOptions o) {
    std::string why;
    EXPECT_TRUE(mediagen::MakeMovie(unit_.fs() + "/MUL_SD/" + name, o, &why)) << why;
    return u"\\MUL_SD\\" + U16(name);
  }
  std::u16string Song(const std::string& name, mediagen::SongOptions o) {
    std::string why;
    EXPECT_TRUE(mediagen::MakeSong(unit_.fs() + "/MUL_SD/" + name, o, &why)) << why;
    return u"\\MUL_SD\\" + U16(name);
  }
  void Sami(const std::string& name, const std::vector<std::pair<int, std::string>>& entries) {
    mediagen::WriteFile(unit_.fs() + "/MUL_SD/" + name, mediagen::Sami(entries));
  }
  void Appls(const std::string& name, const std::string& bytes) {
    mediagen::WriteFile(unit_.fs() + "/NAND Flash/App/appls/" + name, bytes);
  }
  std::string ApplsFile(const std::string& name) {
    std::ifstream in(unit_.fs() + "/NAND Flash/App/appls/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Unit time passes in 10 ms steps; the sources catch up and this
  // thread's messages and timers run at each.
  void Play(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 10) {
      hu::dshow::test::SettleSources();
      usleep(200);
      hu::test::RunFor(unit_, 10);
    }
    hu::dshow::test::SettleSources();
    hu::test::PumpMessages();
  }
  void Send(UINT msg, WPARAM w, LPARAM l) { SendMessage(ctrl_.GetSafeHwnd(), msg, w, l); }
  void Key(WPARAM vk) { Send(WM_KEYUP, vk, 0); }
  void Command(HWND player, WPARAM id) { SendMessage(player, WM_COMMAND, id, 0); }
  uint32_t RearCorner() {
    hu::ScreenImage img;
    EXPECT_TRUE(hu::ReadScreen(hu::Screen::kRear, &img));
    return img.width ? img.At(img.width / 8, img.height / 8) : 0;
  }
  std::u16string Entry(LPCWSTR p) { return p ? std::u16string(p) : u""; }

  // The skip tables: the state a player is brought to before the key, and
  // the entry (of a list of four) and key it starts from.
  enum SkipFrom { kPlaying, kPaused, kStopped, kRefused, kEnded };
  static constexpr SkipFrom kSkipStates[] = {kPlaying, kPaused, kStopped, kRefused, kEnded};
  struct SkipMove {
    int from;
    WPARAM key;
  };
  static std::string Describe(SkipFrom state, DWORD mode, const SkipMove& m) {
    const char* names[] = {"playing", "paused", "stopped", "refused", "ended"};
    return std::string(names[state]) + ", mode " + std::to_string(mode) + ", from " + std::to_string(m.from) +
           (m.key == REAR_VK_NEXT ? " next" : " previous");
  }
  // A refused entry is the list's own; the others are reached from a play
  // of an entry `length_ms` long.
  void BringTo(SkipFrom state, uint64_t length_ms) {
    switch (state) {
      case kPlaying: Play(100); break;
      case kPaused: Key(REAR_VK_PLAY_PAUSE); break;
      case kStopped: Key(REAR_VK_STOP); break;
      case kRefused: break;
      case kEnded: Play(length_ms + 100); break;
    }
  }
  // The entry beside m.from in the move's direction, wrapping: in playlist
  // order, or in the player's shuffled order.
  static std::u16string Neighbour(const CRearPlayer& player, bool shuffled, const std::vector<std::u16string>& list,
                                  const SkipMove& m) {
    std::vector<std::u16string> order = list;
    if (shuffled) {
      order.clear();
      for (STR_LIST_POSITION p = player.GetShuffledList()->head; p; p = p->next) order.push_back(p->text);
    }
    const int n = static_cast<int>(order.size());
    const int at = static_cast<int>(std::find(order.begin(), order.end(), list[m.from]) - order.begin());
    EXPECT_LT(at, n) << "the shuffled order lacks an entry";
    return order[(at + (m.key == REAR_VK_NEXT ? 1 : -1) + n) % n];
  }
  // The key, then (unless it moves at once) the entry stays 500 ms; then it
  // plays from its beginning, or a refused one waits without a graph.
  void SkipAndLand(CRearPlayer& player, LPCWSTR path, WPARAM key, bool at_once, const std::u16string& from,
                   const std::u16string& to, bool refused) {
    Key(key);
    if (!at_once) {
      Play(450);
      EXPECT_EQ(from, Entry(player.GetCurrentEntry()));
      Play(100);
    }
    EXPECT_EQ(to, Entry(player.GetCurrentEntry()));
    if (refused) {
      EXPECT_FALSE(player.HasGraph());
      EXPECT_EQ(REAR_STATE_STOPPED, player.GetPlayState());
      return;
    }
    EXPECT_EQ(to, Entry(path));
    EXPECT_EQ(REAR_STATE_PLAYING, player.GetPlayState());
    EXPECT_LT(player.GetGraphPosition(), 2 * kSecond / 10);
  }

  hu::test::Unit unit_{{.manual_clock = true}};
  hu::test::FakeWindow conductor_{TEXT("HuFake"), MEDIAPLAY_CONDUCTOR};
  PeerWindow layer_{TEXT("HuPeer"), TEXT("KVO_Layerctl")};
  CMediaplayWnd ctrl_;
  CGhostMovie movie_{&ctrl_};
  CGhostMusic music_{&ctrl_};
};

// --- the control window ---

TEST(MediaplayRules, VolumeAndMultiPlaying) {
  struct {
    BOOL mute;
    LONG player, common, volume;
  } volumes[] = {{FALSE, 0, 0, -4200}, {FALSE, 11, 0, 0}, {FALSE, 0, 20, -8200}, {TRUE, 11, 0, -10000},
                 {FALSE, -20, 20, -10000}};
  for (const auto& c : volumes) EXPECT_EQ(c.volume, RearVolume(c.mute, c.player, c.common)) << c.player;
  struct {
    LPCWSTR path;
    DWORD value;
  } paths[] = {{TEXT("\\MUL_SD\\a.avi"), 0x8000},
               {TEXT("\\MUL_USB\\a.avi"), 0x8001},
               {TEXT("\\SDMMC Card\\a.avi"), 0},
               {TEXT("\\MUL"), 0},
               {TEXT(""), 0}};
  for (const auto& c : paths) EXPECT_EQ(c.value, MultiPlayingOf(c.path));
}

TEST_F(Mediaplay, ASecondInstanceLeavesTheFirst) {
  // The first instance holds the name; its control window is ctrl_.
  HANDLE first = CreateMutex(NULL, TRUE, MEDIAPLAY_NAME);
  ASSERT_TRUE(first);
  EXPECT_EQ(-1, MediaplayMain(NULL));
  ctrl_.Destroy();
  EXPECT_EQ(0, MediaplayMain(NULL));  // the name without its window
  CloseHandle(first);
}

TEST_F(Mediaplay, RearPlayStatesFollowTheActivePlayer) {
  Song("a.mp3", {.seconds = 1});
  Appls("AudioPlayList.lst", mediagen::WideLines({u"\\MUL_SD\\a.mp3"}));
  // A stop of a player that is not active changes nothing.
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 0);
  EXPECT_EQ(REAR_PLAYER_NONE, ctrl_.m_dwActive);
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 1);
  EXPECT_EQ(REAR_PLAYER_MUSIC, ctrl_.m_dwActive);
  EXPECT_EQ(REAR_STATE_PLAYING, music_.GetPlayState());
  EXPECT_EQ(0x8000u, MultiPlaying());
  // The conductor heard the build begin and end.
  auto told = conductor_.Messages(WM_REAR_PLAY);
  ASSERT_EQ(2u, told.size());
  EXPECT_EQ(1u, told[0].wParam);
  EXPECT_EQ(0u, told[1].wParam);
  // A start of the movie while the music plays changes nothing; so does
  // a stop of the movie.
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 1);
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 0);
  EXPECT_EQ(REAR_PLAYER_MUSIC, ctrl_.m_dwActive);
  EXPECT_TRUE(music_.HasGraph());
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 0);
  EXPECT_EQ(REAR_PLAYER_NONE, ctrl_.m_dwActive);
  EXPECT_FALSE(music_.HasGraph());
  EXPECT_EQ(0u, MultiPlaying());
  // Without a playlist a start only makes the player active.
  std::filesystem::remove(unit_.fs() + "/NAND Flash/App/appls/AudioPlayList.lst");
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 1);
  EXPECT_EQ(REAR_PLAYER_MUSIC, ctrl_.m_dwActive);
  EXPECT_FALSE(music_.HasGraph());
}

TEST_F(Mediaplay, AStopDuringABuildTellsTheConductorAndKeysWaitForIt) {
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 1);
  ctrl_.m_bBuilding = 1;  // as while a graph renders
  conductor_.Clear();
  Key(REAR_VK_NEXT);  // dropped: no skip timer
  Play(600);
  EXPECT_EQ(nullptr, music_.GetCurrentEntry());
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 0);
  auto told = conductor_.Messages(WM_REAR_PLAY);
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(0u, told[0].wParam);
  ctrl_.m_bBuilding = 0;
}

TEST_F(Mediaplay, LevelsReachThePlayingGraphOnlyWhenTheyChange) {
  Song("a.mp3", {.seconds = 2});
  Appls("AudioPlayList.lst", mediagen::WideLines({u"\\MUL_SD\\a.mp3"}));
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 1);
  EXPECT_EQ(-4200, music_.GetVolume());  // all levels 0
  Send(WM_SOURCE_OFFSET, MAKEWPARAM(7, 7 + 11), 7);
  EXPECT_EQ(0, music_.GetVolume());
  Send(WM_MEDIA_VOICE_MUTE, 1, 0);
  EXPECT_EQ(-10000, music_.GetVolume());
  // The same levels again: the volume is not touched (still muted).
  Send(WM_SOURCE_OFFSET, MAKEWPARAM(7, 7 + 11), 7);
  EXPECT_EQ(-10000, music_.GetVolume());
  Send(WM_MEDIA_VOICE_MUTE, 0, 0);
  Send(WM_SOURCE_OFFSET, MAKEWPARAM(7, 7), 7 + 20);
  EXPECT_EQ(-8200, music_.GetVolume());
}

// --- the movie player ---

TEST_F(Mediaplay, PictureSizeLimitsOnRealFiles) {
  struct {
    const char* name;
    int width, height;  // 0: a song without a picture under the movie's name
    bool plays;
  } cases[] = {
      {"a.avi", 720, 480, true},  {"b.avi", 720, 576, false}, {"c.avi", 640, 540, true},
      {"d.Avi", 352, 240, false}, {"e.mpg", 352, 288, false}, {"f.mpg", 320, 240, true},
      {"g.avi", 0, 0, false},
  };
  ctrl_.m_dwActive = REAR_PLAYER_MOVIE;
  for (const auto& c : cases) {
    std::u16string path = u"\\MUL_SD\\" + U16(c.name);
    if (c.width) {
      path = Movie(c.name, {.width = c.width, .height = c.height, .seconds = 0.5, .sound = false});
    } else {
      Song("g.mp3", {.seconds = 0.5});
      std::filesystem::copy_file(unit_.fs() + "/MUL_SD/g.mp3", unit_.fs() + "/MUL_SD/" + c.name);
    }
    layer_.Clear();
    movie_.BuildMovieGraph(path.c_str());
    EXPECT_EQ(c.plays, movie_.HasGraph()) << c.name;
    EXPECT_EQ(c.plays ? REAR_STATE_PLAYING : REAR_STATE_STOPPED, movie_.GetPlayState()) << c.name;
    EXPECT_EQ(c.plays ? 0u : 1u, movie_.GetError()) << c.name;
    if (!c.plays) {
      EXPECT_EQ("1:NOT SUPPORTED VIDEO FILE", layer_.Records().back()) << c.name;
    }
  }
  ctrl_.m_dwActive = REAR_PLAYER_NONE;
}

TEST_F(Mediaplay, DemultiplexerValueDecides) {
  std::u16string path = Movie("a.avi", {.seconds = 0.5, .sound = false});
  struct {
    bool present;
    DWORD value;
    bool plays;
    DWORD after;
  } cases[] = {{true, 0, true, 0}, {true, 12, true, 12}, {true, 5, false, 0}, {false, 0, false, 0}};
  ctrl_.m_dwActive = REAR_PLAYER_MOVIE;
  for (const auto& c : cases) {
    RegDeleteKey(HKEY_LOCAL_MACHINE, MES_AVI_DEMUX_KEY);
    if (c.present) SetDemux(c.value);
    movie_.BuildMovieGraph(path.c_str());
    EXPECT_EQ(c.plays, movie_.HasGraph()) << c.value;
    DWORD v = 99;
    EXPECT_EQ(c.present, ReadDemux(&v));
    if (c.present) {
      EXPECT_EQ(c.after, v);
    }
  }
  // A file named .avi that does not demultiplex leaves its value, which
  // refuses it and is then cleared.
  SetDemux(0);
  mediagen::WriteFile(unit_.fs() + "/MUL_SD/broken.avi", std::string(4096, 'x'));
  movie_.BuildMovieGraph(TEXT("\\MUL_SD\\broken.avi"));
  EXPECT_EQ(1u, movie_.GetError());
  DWORD v = 99;
  EXPECT_TRUE(ReadDemux(&v));
  EXPECT_EQ(0u, v);
  ctrl_.m_dwActive = REAR_PLAYER_NONE;
}

TEST_F(Mediaplay, RearTextCodesOverFilesWithAndWithoutSubtitles) {
  std::u16string a = Movie("a.avi", {.seconds = 0.5, .sound = false});
  std::u16string b = Movie("b.avi", {.seconds = 0.5, .sound = false});
  std::u16string c = Movie("c.avi", {.seconds = 0.5, .sound = false});
  Sami("a.smi", {{0, "one"}});
  Sami("c.smi", {{0, "three"}});
  ctrl_.m_dwActive = REAR_PLAYER_MOVIE;
  for (const auto& p : {a, b, c, a}) movie_.BuildMovieGraph(p.c_str());
  EXPECT_EQ((std::vector<std::string>{"0:", "3:", "0:", "2:"}), layer_.Records());
  layer_.Clear();
  // A missing file: the line on the open layer.
  movie_.BuildMovieGraph(TEXT("\\MUL_SD\\gone.avi"));
  EXPECT_EQ(2u, movie_.GetError());
  EXPECT_EQ((std::vector<std::string>{"2:", "1:CAN NOT FIND VIDEO FILE"}), layer_.Records());
  ctrl_.m_dwActive = REAR_PLAYER_NONE;
}

TEST_F(Mediaplay, MoviePlaysOnTheRearWithItsSubtitleAndResumes) {
  std::u16string a = Movie("a.avi", {.width = 320, .height = 240, .seconds = 4, .sound = true});
  Sami("a.smi", {{1000, "Hello"}, {3000, ""}});
  Appls("VideoPlayList.lst", mediagen::WideLines({a}));
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 1);
  ASSERT_EQ(REAR_STATE_PLAYING, movie_.GetPlayState());
  EXPECT_EQ(0x8000u, MultiPlaying());
  auto r = hu::dshow::test::Renderer();
  EXPECT_TRUE(r.display[2]);
  EXPECT_FALSE(r.display[1]);
  EXPECT_FALSE(r.attached);
  Play(1500);
  EXPECT_TRUE(Near(mediagen::SecondColour(1), RearCorner())) << std::hex << RearCorner();
  EXPECT_EQ((std::vector<std::string>{"0:", "1:Hello"}), layer_.Records());
  // The front plane holds nothing of the movie.
  hu::ScreenImage front;
  ASSERT_TRUE(hu::ReadScreen(hu::Screen::kFront, &front));
  EXPECT_FALSE(Near(mediagen::SecondColour(1), front.At(front.width / 8, front.height / 8)));
  Play(1000);  // 2.5 s
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 0);
  EXPECT_EQ(0u, MultiPlaying());
  // The shown subtitle left with the stop.
  EXPECT_EQ("2:", layer_.Records().back());
  std::string cfg = ApplsFile("movieplay.cfg");
  ASSERT_EQ(20u, cfg.size());
  EXPECT_EQ(2, cfg[12]);  // seconds
  EXPECT_EQ(1, cfg[16]);  // was playing

  // The next start goes on at 2 s of the same file.
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 1);
  EXPECT_EQ(2 * kSecond, movie_.GetGraphPosition());
  Play(200);
  EXPECT_TRUE(Near(mediagen::SecondColour(2), RearCorner())) << std::hex << RearCorner();
}

TEST_F(Mediaplay, ResumeSecondsOnlyForTheResumeEntry) {
  std::u16string a = Movie("a.avi", {.seconds = 3, .sound = false});
  Appls("VideoPlayList.lst", mediagen::WideLines({a}));
  Appls("movieplay.cfg", mediagen::MovieResume(0, 0, 2, 1));
  // The resume path names a file the playlist does not hold.
  Movie("other.avi", {.seconds = 0.5, .sound = false});
  Appls("movieplay2.cfg", mediagen::WideLines({u"\\MUL_SD\\other.avi"}));
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 1);
  EXPECT_EQ(a, Entry(movie_.GetCurrentPath()));
  EXPECT_EQ(0, movie_.GetGraphPosition());
}

TEST_F(Mediaplay, StopLatchesAndPlayGoesOn) {
  std::u16string a = Movie("a.avi", {.seconds = 3, .sound = false});
  Appls("VideoPlayList.lst", mediagen::WideLines({a}));
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 1);
  Play(1200);
  HWND w = movie_.GetSafeHwnd();
  Key(REAR_VK_STOP);
  EXPECT_EQ(REAR_STATE_PAUSED, movie_.GetPlayState());
  EXPECT_EQ(0, movie_.GetGraphPosition());
  Command(w, IDM_STOP);  // latched: nothing
  EXPECT_EQ(REAR_STATE_PAUSED, movie_.GetPlayState());
  Key(REAR_VK_PLAY_PAUSE);
  EXPECT_EQ(REAR_STATE_PLAYING, movie_.GetPlayState());
  Play(500);
  EXPECT_NEAR(5 * kSecond / 10, movie_.GetGraphPosition(), kSecond / 10);
}

TEST_F(Mediaplay, MovieSkips) {
  std::vector<std::u16string> files;
  for (const char* n : {"a.avi", "b.avi", "c.avi"}) files.push_back(Movie(n, {.seconds = 2, .sound = false}));
  Appls("VideoPlayList.lst", mediagen::WideLines(files));
  struct {
    DWORD mode;  // as movieplay.cfg gives it
    bool pause;  // paused before the key
    WPARAM key;
    int from, to;
    bool at_once;
  } cases[] = {
      {REAR_MODE_NORMAL, true, REAR_VK_NEXT, 0, 1, true},   {REAR_MODE_NORMAL, true, REAR_VK_PREV, 0, 2, true},
      {REAR_MODE_NORMAL, false, REAR_VK_NEXT, 0, 1, false}, {REAR_MODE_NORMAL, false, REAR_VK_NEXT, 2, 0, false},
      {REAR_MODE_NORMAL, false, REAR_VK_PREV, 0, 2, false}, {REAR_MODE_SHUFFLE, true, REAR_VK_NEXT, 0, 1, true},
      {REAR_MODE_REPEAT_ONE, false, REAR_VK_NEXT, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pause " << c.pause << " key " << c.key << " from "
                                    << c.from);
    Appls("movieplay.cfg", mediagen::MovieResume(c.mode == REAR_MODE_SHUFFLE, c.mode == REAR_MODE_REPEAT_ONE, 0, 1));
    Appls("movieplay2.cfg", mediagen::WideLines({files[c.from]}));
    Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 1);
    ASSERT_EQ(files[c.from], Entry(movie_.GetCurrentEntry()));
    if (c.pause) Key(REAR_VK_PLAY_PAUSE);
    Key(c.key);
    if (c.at_once) {
      EXPECT_EQ(files[c.to], Entry(movie_.GetCurrentPath()));
    } else {
      EXPECT_EQ(files[c.from], Entry(movie_.GetCurrentPath()));
      Play(450);
      EXPECT_EQ(files[c.from], Entry(movie_.GetCurrentPath()));
      Play(100);
      EXPECT_EQ(files[c.to], Entry(movie_.GetCurrentPath()));
      EXPECT_EQ(REAR_STATE_PLAYING, movie_.GetPlayState());
    }
    Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 0);
  }
}

// Where a skip key leads from each state, mode and direction: at once in
// playlist order from a paused, stopped or refused entry; 500 ms later from
// a playing or ended one, in the shuffled order in shuffle mode; the same
// entry in repeat mode; both ends of the list wrap.
TEST_F(Mediaplay, MovieSkipTable) {
  // Few frames: the pictures do not matter here, the time they take does.
  std::vector<std::u16string> files;
  for (const char* n : {"a.avi", "b.avi", "c.avi", "d.avi"})
    files.push_back(Movie(n, {.seconds = 1, .fps = 5, .sound = false}));
  const std::u16string refused = Movie("big.avi", {.width = 720, .height = 576, .seconds = 1, .fps = 5, .sound = false});
  const SkipMove moves[] = {{0, REAR_VK_PREV}, {3, REAR_VK_NEXT}};  // both wrap; MovieSkips steps inside the list
  for (SkipFrom state : kSkipStates) {
    for (DWORD mode : {REAR_MODE_NORMAL, REAR_MODE_REPEAT_ONE, REAR_MODE_SHUFFLE}) {
      for (const SkipMove& m : moves) {
        SCOPED_TRACE(Describe(state, mode, m));
        std::vector<std::u16string> list = files;
        if (state == kRefused) list[m.from] = refused;
        Appls("VideoPlayList.lst", mediagen::WideLines(list));
        Appls("movieplay.cfg",
              mediagen::MovieResume(mode == REAR_MODE_SHUFFLE, mode == REAR_MODE_REPEAT_ONE, 0, 1));
        Appls("movieplay2.cfg", mediagen::WideLines({list[m.from]}));
        Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 1);
        ASSERT_EQ(list[m.from], Entry(movie_.GetCurrentEntry()));
        BringTo(state, 1000);
        ASSERT_EQ(state == kEnded, movie_.IsEnded() != FALSE);
        ASSERT_EQ(state == kRefused, movie_.GetError() != MOVIE_ERROR_NONE);

        const bool at_once = state != kPlaying && state != kEnded;
        const std::u16string to = mode == REAR_MODE_REPEAT_ONE
                                      ? list[m.from]
                                      : Neighbour(movie_, mode == REAR_MODE_SHUFFLE && !at_once, list, m);
        SkipAndLand(movie_, movie_.GetCurrentPath(), m.key, at_once, list[m.from], to, to == refused);
        Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 0);
      }
    }
  }
}

TEST_F(Mediaplay, MovieEndGoesOnOrRepeats) {
  std::u16string a = Movie("a.avi", {.seconds = 1, .sound = false});
  std::u16string b = Movie("b.avi", {.seconds = 1, .sound = false});
  Appls("VideoPlayList.lst", mediagen::WideLines({a, b}));
  Appls("movieplay.cfg", mediagen::MovieResume(0, 1, 0, 0));  // repeat one
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 1);
  ASSERT_EQ(a, Entry(movie_.GetCurrentPath()));
  Play(1300);
  EXPECT_EQ(a, Entry(movie_.GetCurrentPath()));
  EXPECT_EQ(REAR_STATE_PLAYING, movie_.GetPlayState());
  EXPECT_LT(movie_.GetGraphPosition(), 5 * kSecond / 10);
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 0);

  Appls("movieplay.cfg", mediagen::MovieResume(0, 0, 0, 0));
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 1);
  Play(1000 + 600);
  EXPECT_EQ(b, Entry(movie_.GetCurrentPath()));
  EXPECT_EQ(REAR_STATE_PLAYING, movie_.GetPlayState());
}

TEST_F(Mediaplay, DestroyEndsTheRearTextAfterTheTickStopped) {
  std::u16string a = Movie("a.avi", {.seconds = 3, .sound = false});
  Sami("a.smi", {{0, "A"}, {300, "B"}, {600, "C"}, {900, "D"}});
  Appls("VideoPlayList.lst", mediagen::WideLines({a}));
  Send(WM_REAR_PLAY, REAR_PLAY_MOVIE, 1);
  Play(700);
  SendMessage(movie_.GetSafeHwnd(), WM_DESTROY, 0, 0);
  auto records = layer_.Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ("3:", records.back());
  Play(500);
  EXPECT_EQ(records, layer_.Records());  // no tick after the end
  hu::test::PumpMessages();
}

// --- the music player ---

TEST_F(Mediaplay, MusicResumesOnceAndKeepsTheFrontValues) {
  std::u16string a = Song("a.mp3", {.seconds = 3});
  std::u16string b = Song("b.ogg", {.seconds = 3});
  Appls("AudioPlayList.lst", mediagen::WideLines({a, b}));
  Appls("tuneplay.cfg", mediagen::MusicResume(1, 0, 0x11, 0x22, u"\\MUL_SD", u"\\mul_sd\\B.OGG", 2));
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 1);
  EXPECT_EQ(b, Entry(music_.GetCurrentPath()));
  EXPECT_EQ(2 * kSecond, music_.GetGraphPosition());
  Play(500);
  EXPECT_NEAR(25 * kSecond / 10, music_.GetGraphPosition(), kSecond / 10);  // the position advances
  // A stop and a new play of the same entry: no second resume seek.
  Key(REAR_VK_NEXT);
  Play(600);
  EXPECT_EQ(a, Entry(music_.GetCurrentPath()));
  EXPECT_LT(music_.GetGraphPosition(), kSecond);
  Play(1500);
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 0);
  std::string cfg = ApplsFile("tuneplay.cfg");
  ASSERT_EQ(1064u, cfg.size());
  EXPECT_EQ(1, cfg[4]);  // shuffle kept
  EXPECT_EQ(0x11, cfg[12]);
  EXPECT_EQ(0x22, cfg[16]);
  EXPECT_EQ('\\', cfg[20]);
  EXPECT_EQ('a', cfg[540 + 16]);  // \MUL_SD\a.mp3
  EXPECT_GE(cfg[1060], 1);
}

TEST_F(Mediaplay, MusicSkipsAndEnds) {
  std::u16string a = Song("a.mp3", {.seconds = 1});
  std::u16string b = Song("b.mp3", {.seconds = 1});
  // A protected song is refused; the player waits for a key.
  mediagen::AsfOptions drm;
  drm.protection = "DRM";
  auto bytes = mediagen::AsfHeader(drm);
  mediagen::WriteFile(unit_.fs() + "/MUL_SD/c.wma", std::string(bytes.begin(), bytes.end()));
  Appls("AudioPlayList.lst", mediagen::WideLines({a, b, u"\\MUL_SD\\c.wma"}));
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 1);
  ASSERT_EQ(a, Entry(music_.GetCurrentPath()));
  // The end moves on after 500 ms.
  Play(1000 + 600);
  EXPECT_EQ(b, Entry(music_.GetCurrentPath()));
  EXPECT_EQ(REAR_STATE_PLAYING, music_.GetPlayState());
  Key(REAR_VK_NEXT);
  Play(600);
  EXPECT_TRUE(music_.IsFailed());
  EXPECT_FALSE(music_.HasGraph());
  // Next from the last entry wraps to the first.
  Key(REAR_VK_NEXT);
  Play(600);
  EXPECT_EQ(a, Entry(music_.GetCurrentPath()));
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 0);

  // Previous on the only song stops it.
  Appls("AudioPlayList.lst", mediagen::WideLines({a}));
  Appls("tuneplay.cfg", "");
  Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 1);
  Key(REAR_VK_PREV);
  Play(600);
  EXPECT_EQ(REAR_STATE_STOPPED, music_.GetPlayState());
  LONGLONG at = music_.GetGraphPosition();
  Play(300);
  EXPECT_EQ(at, music_.GetGraphPosition());
}

// Where a skip key leads the music from each state, mode and direction:
// always 500 ms later, to the neighbour in playlist order (in the shuffled
// order in shuffle mode, the same song in repeat mode), which then plays
// from its beginning; both ends of the list wrap.
TEST_F(Mediaplay, MusicSkipTable) {
  std::vector<std::u16string> files;
  for (const char* n : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) files.push_back(Song(n, {.seconds = 1}));
  mediagen::AsfOptions drm;
  drm.protection = "DRM";
  auto bytes = mediagen::AsfHeader(drm);
  mediagen::WriteFile(unit_.fs() + "/MUL_SD/p.wma", std::string(bytes.begin(), bytes.end()));
  const std::u16string refused = u"\\MUL_SD\\p.wma";
  const SkipMove moves[] = {{0, REAR_VK_PREV}, {3, REAR_VK_NEXT}, {1, REAR_VK_NEXT}, {2, REAR_VK_PREV}};
  for (SkipFrom state : kSkipStates) {
    for (DWORD mode : {REAR_MODE_NORMAL, REAR_MODE_REPEAT_ONE, REAR_MODE_SHUFFLE}) {
      for (const SkipMove& m : moves) {
        SCOPED_TRACE(Describe(state, mode, m));
        std::vector<std::u16string> list = files;
        if (state == kRefused) list[m.from] = refused;
        Appls("AudioPlayList.lst", mediagen::WideLines(list));
        Appls("tuneplay.cfg", mediagen::MusicResume(mode == REAR_MODE_SHUFFLE, mode == REAR_MODE_REPEAT_ONE, 0, 0,
                                                    u"\\MUL_SD", list[m.from], 0));
        Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 1);
        ASSERT_EQ(list[m.from], Entry(music_.GetCurrentEntry()));
        BringTo(state, 1000);
        ASSERT_EQ(state == kEnded, music_.IsEnded() != FALSE);
        ASSERT_EQ(state == kRefused, music_.IsFailed() != FALSE);

        const std::u16string to =
            mode == REAR_MODE_REPEAT_ONE ? list[m.from] : Neighbour(music_, mode == REAR_MODE_SHUFFLE, list, m);
        SkipAndLand(music_, music_.GetCurrentPath(), m.key, false, list[m.from], to, to == refused);
        Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 0);
      }
    }
  }
}

// Where the end of a song leads in each mode, inside the list and at its
// end: repeat builds the same song at once; the others move on 500 ms
// later, in playlist order (the last wrapping to the first) or in the
// shuffled order.
TEST_F(Mediaplay, MusicEndTable) {
  std::vector<std::u16string> files;
  for (const char* n : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) files.push_back(Song(n, {.seconds = 1}));
  Appls("AudioPlayList.lst", mediagen::WideLines(files));
  for (DWORD mode : {REAR_MODE_NORMAL, REAR_MODE_REPEAT_ONE, REAR_MODE_SHUFFLE}) {
    for (int from : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", from " << from);
      Appls("tuneplay.cfg", mediagen::MusicResume(mode == REAR_MODE_SHUFFLE, mode == REAR_MODE_REPEAT_ONE, 0, 0,
                                                  u"\\MUL_SD", files[from], 0));
      Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 1);
      ASSERT_EQ(files[from], Entry(music_.GetCurrentEntry()));
      const std::u16string to = mode == REAR_MODE_REPEAT_ONE
                                    ? files[from]
                                    : Neighbour(music_, mode == REAR_MODE_SHUFFLE, files, {from, REAR_VK_NEXT});
      Play(1400);  // the end came at 1 s
      EXPECT_TRUE(music_.IsEnded());
      EXPECT_EQ(files[from], Entry(music_.GetCurrentEntry()));
      if (mode == REAR_MODE_REPEAT_ONE) {
        // Built again at the end, not 500 ms later.
        EXPECT_EQ(REAR_STATE_PLAYING, music_.GetPlayState());
        EXPECT_NEAR(4 * kSecond / 10, music_.GetGraphPosition(), 15 * kSecond / 100);
      } else {
        EXPECT_EQ(REAR_STATE_STOPPED, music_.GetPlayState());
      }
      Play(250);
      EXPECT_EQ(to, Entry(music_.GetCurrentEntry()));
      EXPECT_EQ(to, Entry(music_.GetCurrentPath()));
      EXPECT_EQ(REAR_STATE_PLAYING, music_.GetPlayState());
      Send(WM_REAR_PLAY, REAR_PLAY_MUSIC, 0);
    }
  }
}

}  // namespace
