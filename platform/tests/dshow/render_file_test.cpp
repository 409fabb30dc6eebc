// Media files through the graph: RenderFile over generated movies and songs
// on CE paths, the picture on the rear plane at the position's time on the
// manual clock, seeking, the end and the events, and files it cannot play.
#include <gtest/gtest.h>
#include <mes_filters.h>
#include <windows.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "../devices/device_host_fixture.h"
#include "gdi/display_control.h"
#include "dshow/mes_filters_impl.h"
#include "hu/dshow_testing.h"
#include "mediagen.h"

namespace {

// One second in the graph's time units of 100 ns. Fractions multiply before they divide, as in 5 *
// kSecond / 10 = 5000000, so the integer arithmetic loses nothing.
constexpr LONGLONG kSecond = 10000000;

// Compares the three low bytes one by one and lets each differ by up to 40; the top byte is
// ignored. 0x204060 and 0x484060 are near, as 0x48 - 0x20 = 40, while 0x494060 is one step too
// far.
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    if (x - y > 40 || y - x > 40) return false;
  }
  return true;
}

// Holds one graph and three more of its interfaces for a whole test. Since the unit's clock is
// manual, time passes only as Play advances it, and positions can be compared exactly instead of
// within a tolerance.
class RenderFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
    // The folder behind the CE path \MUL_SD\, which has to exist before Movie or Song writes into
    // it.
    std::filesystem::create_directories(unit_.unit().fs() + "/MUL_SD");
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
    graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_));
    graph_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_));
  }
  // Stops playing before anything is released. Pointers may be null, either because SetUp ended
  // early or because a test has already released them; graph_ goes last.
  void TearDown() override {
    if (control_) control_->Stop();
    for (IUnknown* u : std::initializer_list<IUnknown*>{events_, seeking_, control_, graph_})
      if (u) u->Release();
    hu::dshow::test::Reset();
    CoUninitialize();
  }
  // A generated file under \MUL_SD\, by its CE path.
  std::u16string Movie(const std::string& name, const mediagen::MovieOptions& o) {
    std::string why;
    EXPECT_TRUE(mediagen::MakeMovie(unit_.unit().fs() + "/MUL_SD/" + name, o, &why)) << why;
    // Widens the name byte by byte, which is right for ASCII names only.
    return u"\\MUL_SD\\" + std::u16string(name.begin(), name.end());
  }
  // Like Movie, but for a file with sound only. If the file can't be made, the reason is part of
  // the failure message.
  std::u16string Song(const std::string& name, const mediagen::SongOptions& o) {
    std::string why;
    EXPECT_TRUE(mediagen::MakeSong(unit_.unit().fs() + "/MUL_SD/" + name, o, &why)) << why;
    return u"\\MUL_SD\\" + std::u16string(name.begin(), name.end());
  }
  // Unit time passes in 10 ms steps, the sources catching up at each.
  void Settle() {
    hu::dshow::test::SettleSources();
    usleep(200);  // a source's next wait reaches the server before the clock moves on
  }
  // Moves the clock on by ms in steps of 10, rounded up: Play(25) advances 30. The sources settle
  // before each step, so none is still busy with the old time when the clock moves, and once more
  // at the end, so the test sees the finished result of the last step.
  void Play(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 10) {
      Settle();
      unit_.unit().Advance(10);
    }
    Settle();
  }
  // Empties the queue and returns the event codes in order. Each call therefore gives only what
  // has come since the one before.
  std::vector<LONG> Events() {
    std::vector<LONG> got;
    LONG code;
    LONG_PTR p1, p2;
    while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) got.push_back(code);
    return got;
  }
  LONGLONG Position() {
    // Starts at -1, so that a failed call is not taken for position 0.
    LONGLONG p = -1;
    EXPECT_EQ(S_OK, seeking_->GetCurrentPosition(&p));
    return p;
  }
  // Reads one pixel an eighth of the way in from the left and the top, at 90, 60 on the 720 by 480
  // rear output. An image without a width gives 0 and is not read.
  uint32_t RearCorner() {
    hu::ScreenImage img;
    EXPECT_TRUE(hu::ReadScreen(hu::Screen::kRear, &img));
    return img.width ? img.At(img.width / 8, img.height / 8) : 0;  // clear of the time's digits
  }
  // Moves the picture from display 1 to display 2 and turns the rear signal on. Call it after
  // RenderFile, which brings the renderer into the graph; before that the lookup by name fails. A
  // failed ASSERT ends only this helper, not the test that called it.
  void ToRear() {
    IBaseFilter* r = nullptr;
    ASSERT_EQ(S_OK, graph_->FindFilterByName(TEXT("MES VIDRenderer Filter"), &r));
    IMES_VID_RENDERER2* r2 = nullptr;
    ASSERT_EQ(S_OK, r->QueryInterface(IID_IMES_VID_RENDERER2, reinterpret_cast<void**>(&r2)));
    EXPECT_EQ(S_OK, r2->SetVideoRenderDisplay(1, FALSE));
    EXPECT_EQ(S_OK, r2->SetVideoRenderDisplay(2, TRUE));
    r2->Release();
    r->Release();
    // The rear output carries a signal, as the zone's owner turns it on.
    uint32_t on[3] = {0, 2, 1};
    HDC screen = GetDC(NULL);
    EXPECT_EQ(1, ExtEscape(screen, static_cast<int>(hu::op::kEscRearSignal), sizeof(on), reinterpret_cast<LPCSTR>(on), 0,
                           nullptr));
    ReleaseDC(NULL, screen);
  }

  hu::test::DeviceUnit unit_{{.manual_clock = true}};
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaSeeking* seeking_ = nullptr;
  IMediaEventEx* events_ = nullptr;
};

TEST_F(RenderFile, MoviePlaysOnTheRearPlaneAtItsTimesAndEnds) {
  std::u16string path = Movie("clip.avi", {.width = 320, .height = 240, .seconds = 3, .fps = 25});
  ASSERT_EQ(S_OK, graph_->RenderFile(path.c_str(), nullptr));
  ToRear();
  LONGLONG duration = 0;
  EXPECT_EQ(S_OK, seeking_->GetDuration(&duration));
  // The length may differ from 3 seconds by a tenth. The value reported here is then the exact one
  // that the position must end on.
  EXPECT_NEAR(3 * kSecond, duration, kSecond / 10);
  IBasicVideo* video = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video)));

  ASSERT_EQ(S_OK, control_->Run());
  Play(500);
  EXPECT_TRUE(Near(mediagen::SecondColour(0), RearCorner())) << std::hex << RearCorner();
  // Exactly one event so far. Reading it empties the queue, so the check at the end sees only what
  // came later.
  EXPECT_EQ(std::vector<LONG>{EC_VIDEO_SIZE_CHANGED}, Events());
  LONG w = 0, h = 0;
  EXPECT_EQ(S_OK, video->GetVideoSize(&w, &h));
  EXPECT_EQ(320, w);
  EXPECT_EQ(240, h);
  video->Release();
  // Fifty steps of 10 ms from the start make exactly half a second.
  EXPECT_EQ(5 * kSecond / 10, Position());
  Play(1000);
  EXPECT_TRUE(Near(mediagen::SecondColour(1), RearCorner())) << std::hex << RearCorner();
  uint64_t frames = hu::dshow::test::Renderer().frames;
  // By now 1.5 seconds have played, and 1.5 * 25 = 37.5 frames, so a little room is left on both
  // sides.
  EXPECT_GE(frames, 36u);  // 25 a second
  EXPECT_LE(frames, 39u);

  // Paused, the picture and the position stand.
  ASSERT_EQ(S_OK, control_->Pause());
  Play(1000);
  EXPECT_EQ(15 * kSecond / 10, Position());
  // The clock ran on for a whole second, but no frame was added.
  EXPECT_EQ(frames, hu::dshow::test::Renderer().frames);

  ASSERT_EQ(S_OK, control_->Run());
  Play(2000);
  // 1.5 seconds before the pause and 2 after it would make 3.5, beyond the clip's 3. The position
  // stops at the duration, and the last second's picture stays.
  EXPECT_EQ(duration, Position());
  EXPECT_EQ(std::vector<LONG>{EC_COMPLETE}, Events());
  EXPECT_TRUE(Near(mediagen::SecondColour(2), RearCorner()));
}

// The parameter is the name of the movie file, so the same checks run once for each container
// listed below.
class Seeking : public RenderFile, public ::testing::WithParamInterface<const char*> {};

TEST_P(Seeking, MovesThePictureAndThePosition) {
  std::u16string path = Movie(GetParam(), {.width = 320, .height = 240, .seconds = 4, .fps = 25, .sound = true});
  ASSERT_EQ(S_OK, graph_->RenderFile(path.c_str(), nullptr));
  ToRear();
  DWORD caps = 0;
  EXPECT_EQ(S_OK, seeking_->GetCapabilities(&caps));
  EXPECT_TRUE(caps & AM_SEEKING_CanSeekAbsolute);
  // The rows run in order on one playing graph, and the relative one builds on the row before:
  // "back" goes to 0.5 s and plays 0.3 s, so 2 s more lead to 2.8 s, and 0.3 s later the picture
  // is that of second 3. The last row shows that a place before the start becomes 0.
  struct Case {
    const char* what;
    LONGLONG to;
    DWORD flags;
    LONGLONG expect;  // the position just after
    int second;       // the picture 300 ms later
  } cases[] = {
      {"forward", 25 * kSecond / 10, AM_SEEKING_AbsolutePositioning, 25 * kSecond / 10, 2},
      {"back", 5 * kSecond / 10, AM_SEEKING_AbsolutePositioning, 5 * kSecond / 10, 0},
      {"relative", 2 * kSecond, AM_SEEKING_RelativePositioning, 28 * kSecond / 10, 3},
      {"before the start", -kSecond, AM_SEEKING_AbsolutePositioning, 0, 0},
  };
  ASSERT_EQ(S_OK, control_->Run());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetPositions takes a pointer it may write through, so it gets a copy and the table stays as
    // it is.
    LONGLONG to = c.to;
    EXPECT_EQ(S_OK, seeking_->SetPositions(&to, c.flags, nullptr, AM_SEEKING_NoPositioning));
    // Read before the clock moves, so the new position must hold as soon as the call returns.
    EXPECT_EQ(c.expect, Position());
    Play(300);
    EXPECT_EQ(c.expect + 3 * kSecond / 10, Position());
    EXPECT_TRUE(Near(mediagen::SecondColour(c.second), RearCorner())) << std::hex << RearCorner();
  }
  // A seek past the end: the end at once, and playing again from a seek.
  LONGLONG past = 60 * kSecond;
  EXPECT_EQ(S_OK, seeking_->SetPositions(&past, AM_SEEKING_AbsolutePositioning, nullptr, 0));
  Play(100);
  // Events from the cases above are still in the queue, so only the last one is looked at.
  std::vector<LONG> got = Events();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(EC_COMPLETE, got.back());
  LONGLONG start = 0;
  // No new Run is needed: the graph is still in the running state after its end, and a seek back
  // makes it play again.
  EXPECT_EQ(S_OK, seeking_->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0));
  Play(200);
  EXPECT_EQ(2 * kSecond / 10, Position());
}

INSTANTIATE_TEST_SUITE_P(Containers, Seeking, ::testing::Values("clip.avi", "clip.mpg"));

// Paused, a seek shows the frame at its place at once; playing goes on
// from the place.
TEST_F(RenderFile, ASeekWhilePausedShowsTheFrameAtThePlace) {
  std::u16string path = Movie("clip.avi", {.width = 320, .height = 240, .seconds = 4, .fps = 25});
  ASSERT_EQ(S_OK, graph_->RenderFile(path.c_str(), nullptr));
  ToRear();
  ASSERT_EQ(S_OK, control_->Run());
  Play(500);
  ASSERT_EQ(S_OK, control_->Pause());
  Play(100);
  struct {
    LONGLONG to;
    int second;
  } cases[] = {{25 * kSecond / 10, 2}, {5 * kSecond / 10, 0}, {35 * kSecond / 10, 3}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    LONGLONG to = c.to;
    ASSERT_EQ(S_OK, seeking_->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    // No time has passed since the seek, so the frame must already be there when SetPositions
    // returns.
    EXPECT_TRUE(Near(mediagen::SecondColour(c.second), RearCorner())) << std::hex << RearCorner();
    // The clock moves while the graph is paused; afterwards both the position and the picture must
    // still be those of the seek.
    Play(300);
    EXPECT_EQ(c.to, Position());
    EXPECT_TRUE(Near(mediagen::SecondColour(c.second), RearCorner())) << std::hex << RearCorner();
  }
  LONGLONG to = 25 * kSecond / 10;
  ASSERT_EQ(S_OK, seeking_->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  ASSERT_EQ(S_OK, control_->Run());
  Play(600);
  // 0.6 s of playing from 2.5 s gives 3.1 s, which also changes the picture to that of second 3.
  EXPECT_EQ(31 * kSecond / 10, Position());
  EXPECT_TRUE(Near(mediagen::SecondColour(3), RearCorner())) << std::hex << RearCorner();
}

// A pause that comes before the running graph showed anything of its place
// (the rear player's STOP: a seek to 0, then a pause; a pause right after
// the run) shows the frame at the place, not the one playing stopped on.
TEST_F(RenderFile, APauseRightAfterASeekWhileRunningShowsThePlace) {
  std::u16string path = Movie("clip.avi", {.width = 320, .height = 240, .seconds = 4, .fps = 25});
  ASSERT_EQ(S_OK, graph_->RenderFile(path.c_str(), nullptr));
  ToRear();
  ASSERT_EQ(S_OK, control_->Run());
  // No clock step lies between the run and the pause, so the frame for position 0 can't come from
  // playing.
  ASSERT_EQ(S_OK, control_->Pause());
  Play(300);
  EXPECT_EQ(0, Position());
  EXPECT_TRUE(Near(mediagen::SecondColour(0), RearCorner())) << "run, pause: " << std::hex << RearCorner();
  struct {
    LONGLONG to;
    int second;
  } cases[] = {{0, 0}, {25 * kSecond / 10, 2}, {5 * kSecond / 10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    // Playing in second 1, another second than each place.
    LONGLONG there = 11 * kSecond / 10;
    ASSERT_EQ(S_OK, seeking_->SetPositions(&there, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    ASSERT_EQ(S_OK, control_->Run());
    // From 1.1 s this plays to 1.4 s and so stays within second 1. The next check makes sure of
    // that colour, or an old frame could pass for the right one.
    Play(300);
    ASSERT_TRUE(Near(mediagen::SecondColour(1), RearCorner())) << std::hex << RearCorner();
    LONGLONG to = c.to;
    ASSERT_EQ(S_OK, seeking_->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    // Follows the seek without a clock step, so the pause itself has to bring the frame of the new
    // place.
    ASSERT_EQ(S_OK, control_->Pause());
    Play(300);
    EXPECT_EQ(c.to, Position());
    EXPECT_TRUE(Near(mediagen::SecondColour(c.second), RearCorner())) << std::hex << RearCorner();
  }
}

// The graph released (its zone switched off, a file it cannot play): the
// rear output keeps no frozen frame.
TEST_F(RenderFile, TheRearGoesBlackWithItsGraph) {
  std::u16string path = Movie("clip.avi", {.width = 320, .height = 240, .seconds = 2, .fps = 25});
  ASSERT_EQ(S_OK, graph_->RenderFile(path.c_str(), nullptr));
  ToRear();
  ASSERT_EQ(S_OK, control_->Run());
  Play(300);
  ASSERT_TRUE(Near(mediagen::SecondColour(0), RearCorner())) << std::hex << RearCorner();
  control_->Stop();
  // The list holds the addresses of the fixture's members, so that each can be set to null after
  // its release and TearDown skips it. The graph ends only when the last of the four references is
  // gone.
  for (IUnknown** u : std::initializer_list<IUnknown**>{reinterpret_cast<IUnknown**>(&events_),
                                                        reinterpret_cast<IUnknown**>(&seeking_),
                                                        reinterpret_cast<IUnknown**>(&control_),
                                                        reinterpret_cast<IUnknown**>(&graph_)}) {
    (*u)->Release();
    *u = nullptr;
  }
  EXPECT_FALSE(hu::dshow::test::Renderer().exists);
  // ToRear has turned the rear signal on, and it was not turned off since, so 0 here is the black
  // left on the output after the graph.
  EXPECT_EQ(0u, RearCorner()) << std::hex << RearCorner();
}

TEST_F(RenderFile, SongsKeepTheClockWithoutARenderer) {
  struct Case {
    const char* name;
  } cases[] = {{"tone.mp3"}, {"tone.ogg"}, {"tone.wma"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each song gets a graph of its own; the fixture's graph_ takes no part in this test.
    IGraphBuilder* g = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&g)));
    std::u16string path = Song(c.name, {.seconds = 2});
    ASSERT_EQ(S_OK, g->RenderFile(path.c_str(), nullptr));
    IBaseFilter* none = nullptr;
    EXPECT_EQ(VFW_E_NOT_FOUND, g->FindFilterByName(TEXT("MES VIDRenderer Filter"), &none));
    IMediaControl* mc = nullptr;
    IMediaSeeking* ms = nullptr;
    IMediaEventEx* ev = nullptr;
    IBasicAudio* audio = nullptr;
    g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
    g->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms));
    g->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&ev));
    g->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
    EXPECT_EQ(S_OK, audio->put_Volume(-2500));
    // Volume is in hundredths of a decibel, from -10000 to 0, so -2500 is 25 dB down and 1 is out
    // of range. The refused value must not replace the stored one, as the next read shows.
    EXPECT_EQ(E_INVALIDARG, audio->put_Volume(1));
    LONG volume = 0;
    EXPECT_EQ(S_OK, audio->get_Volume(&volume));
    EXPECT_EQ(-2500, volume);
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, ms->GetDuration(&duration));
    EXPECT_NEAR(2 * kSecond, duration, kSecond / 10);
    ASSERT_EQ(S_OK, mc->Run());
    Play(1000);
    LONGLONG p = 0;
    EXPECT_EQ(S_OK, ms->GetCurrentPosition(&p));
    // Without a renderer the position must still follow the unit's clock to the exact unit.
    EXPECT_EQ(kSecond, p);
    LONG code = 0;
    LONG_PTR p1, p2;
    // Halfway through the song no event has come, not even the change of video size that a movie
    // reports.
    EXPECT_EQ(E_ABORT, ev->GetEvent(&code, &p1, &p2, 0));
    // Brings the total to 2.2 s, past the end of the 2 s song.
    Play(1200);
    EXPECT_EQ(S_OK, ev->GetEvent(&code, &p1, &p2, 0));
    EXPECT_EQ(EC_COMPLETE, code);
    mc->Stop();
    for (IUnknown* u : std::initializer_list<IUnknown*>{audio, ev, ms, mc, g}) u->Release();
  }
}

TEST_F(RenderFile, FilesItCannotPlayLeaveTheGraphEmpty) {
  std::string fs = unit_.unit().fs() + "/MUL_SD/";
  // The name says AVI but the content is plain text, so the refusal has to come from looking into
  // the file.
  ASSERT_TRUE(mediagen::WriteFile(fs + "text.avi", std::string(4000, 'x')));
  ASSERT_TRUE(mediagen::WriteFile(fs + "empty.mp3", ""));
  struct Case {
    const char16_t* path;
    HRESULT hr;
  } cases[] = {
      {u"\\MUL_SD\\gone.avi", VFW_E_NOT_FOUND},
      {u"\\MUL_SD\\text.avi", VFW_E_UNSUPPORTED_STREAM},
      {u"\\MUL_SD\\empty.mp3", VFW_E_UNSUPPORTED_STREAM},
  };
  // Only the AVI demultiplexer leaves the value of its failure.
  auto demux = [] {
    HKEY key;
    // 0xFFFF is returned when the key doesn't exist, so the readings before and after can be
    // compared even then.
    DWORD v = 0xFFFF, type = 0, size = sizeof(v);
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, MES_AVI_DEMUX_KEY, 0, 0, &key) != ERROR_SUCCESS) return v;
    RegQueryValueEx(key, MES_AVI_DEMUX_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    return v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    // Read anew for each file, because the value left by text.avi is still there when empty.mp3 is
    // tried. Unchanged is therefore measured against the moment just before.
    const DWORD before = demux();
    EXPECT_EQ(c.hr, graph_->RenderFile(c.path, nullptr));
    EXPECT_EQ(c.path == std::u16string(u"\\MUL_SD\\text.avi") ? DWORD{MES_AVI_DEMUX_FAILED} : before, demux());
    IEnumFilters* e = nullptr;
    ASSERT_EQ(S_OK, graph_->EnumFilters(&e));
    IBaseFilter* f = nullptr;
    // S_FALSE for the first filter means that the graph is empty: whatever was added during the
    // attempt has been taken out again.
    EXPECT_EQ(S_FALSE, e->Next(1, &f, nullptr));
    e->Release();
  }
  LONGLONG d = 0;
  // With no source in the graph there is nothing that could answer for the duration.
  EXPECT_EQ(E_NOTIMPL, seeking_->GetDuration(&d));
}

TEST_F(RenderFile, TheRearRectangleAndTheDetachedScreen) {
  std::u16string path = Movie("clip.avi", {.width = 320, .height = 240, .seconds = 2, .fps = 25, .sound = false});
  ASSERT_EQ(S_OK, graph_->RenderFile(path.c_str(), nullptr));
  IBaseFilter* r = nullptr;
  ASSERT_EQ(S_OK, graph_->FindFilterByName(TEXT("MES VIDRenderer Filter"), &r));
  IMES_VID_RENDERER2* r2 = nullptr;
  ASSERT_EQ(S_OK, r->QueryInterface(IID_IMES_VID_RENDERER2, reinterpret_cast<void**>(&r2)));
  // The clip's size is known before its first frame.
  IBasicVideo* video = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video)));
  LONG w = 0, h = 0;
  EXPECT_EQ(S_OK, video->GetVideoSize(&w, &h));
  EXPECT_EQ(320, w);
  EXPECT_EQ(240, h);
  video->Release();
  ToRear();
  // All rows but the last must be refused: device 1, a reserved value other than 0, 400 + 400 =
  // 800 beyond the width of 720, a height of 481 beyond 480, and a negative x. The last one, all
  // zeros on device 2, is accepted and means the whole output.
  struct {
    LONG x, y, w, h;
    DWORD reserved;
    BOOL stretch;
    DWORD idev;
    HRESULT hr;
  } refused[] = {{0, 0, 0, 0, 0, TRUE, 1, E_INVALIDARG},   {0, 0, 0, 0, 1, TRUE, 2, E_INVALIDARG},
                 {400, 0, 400, 10, 0, TRUE, 2, E_INVALIDARG}, {0, 0, 10, 481, 0, TRUE, 2, E_INVALIDARG},
                 {-1, 0, 10, 10, 0, TRUE, 2, E_INVALIDARG},  {0, 0, 0, 0, 0, TRUE, 2, S_OK}};
  for (const auto& c : refused) EXPECT_EQ(c.hr, r2->SetVideoRenderRect(c.x, c.y, c.w, c.h, c.reserved, c.stretch, c.idev));
  ASSERT_EQ(S_OK, control_->Run());
  Play(300);
  // Gives 0xDEAD for an image without a width, so that a missing screen is not taken for black.
  auto at = [](int x, int y) {
    hu::ScreenImage img;
    EXPECT_TRUE(hu::ReadScreen(hu::Screen::kRear, &img));
    return img.width ? img.At(x, y) : 0xDEAD;
  };
  const uint32_t colour = mediagen::SecondColour(0);
  EXPECT_TRUE(Near(colour, at(20, 20)));  // the whole output
  // The lower right quarter, stretched.
  EXPECT_EQ(S_OK, r2->SetVideoRenderRect(360, 240, 360, 240, 0, TRUE, 2));
  // The clock has not moved since the call, so the frame on show must be drawn anew at once. 20,
  // 20 lies outside the new rectangle and has to be cleared, while 380, 260 is 20 pixels inside
  // its corner.
  EXPECT_EQ(0u, at(20, 20));
  EXPECT_TRUE(Near(colour, at(380, 260)));
  // The whole output, the picture at its size in the middle.
  EXPECT_EQ(S_OK, r2->SetVideoRenderRect(0, 0, 0, 0, 0, FALSE, 2));
  // Unstretched, 320 by 240 in 720 by 480 starts at (720 - 320) / 2 = 200 and (480 - 240) / 2 =
  // 120 and ends at 520, 360. So 210, 130 is just inside, and 530, 370 just outside.
  EXPECT_EQ(0u, at(100, 100));
  EXPECT_TRUE(Near(colour, at(210, 130)));
  EXPECT_EQ(0u, at(530, 370));

  // Detached, the unit's own screen stays black whatever device 1 says.
  EXPECT_EQ(S_OK, r2->SetVideoRenderScreen(FALSE));
  EXPECT_FALSE(hu::dshow::test::Renderer().attached);
  std::vector<uint32_t> front;
  // A copy of the renderer's state, changed by hand and passed straight to ComposeFront.
  // Everything that would show the picture on the front is turned on, and only attached is still
  // false.
  auto s = hu::dshow::test::Renderer();
  s.display[1] = s.visible = s.full_screen = true;
  s.owner = 1;
  hu::dshow::Frame f;
  f.width = f.height = 2;
  f.px.assign(4, 0xFFFFFF);
  hu::dshow::ComposeFront(s, &f, {0, 0}, &front);
  // The pixel at x 400, y 240 in rows of 800, the middle of the front screen.
  EXPECT_EQ(0u, front[800 * 240 + 400]);
  // The only change between the two calls, so the white pixel that now appears is due to it alone.
  s.attached = true;
  hu::dshow::ComposeFront(s, &f, {0, 0}, &front);
  EXPECT_EQ(0xFFFFFFu, front[800 * 240 + 400]);
  r2->Release();
  r->Release();
}

}  // namespace
