// The generated media as a demultiplexer and decoder see them: container,
// codecs, size, length, and the frames' colours; the byte-built files'
// layouts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "mediagen.h"

namespace {

namespace fs = std::filesystem;

// Makes media with the mediagen functions in a fresh temporary folder per test, then checks the
// results with independent readers. Container, codecs, size and length come from ProbeFile, and
// frame colours from PixelAt, which decodes up to a wanted time; both go through FFmpeg. The
// byte-built headers, playlists and resume files are compared at fixed offsets instead, with U32
// reading their numbers. The folder is removed with everything in it after each test, so no test
// can rely on the files of another.
class MediagenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char tmpl[] = "/tmp/mediagen-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

// The defaults are also the expected values for a stream that is absent: a song has no video codec
// and a size of 0 by 0.
struct Probe {
  std::string container;
  AVCodecID video = AV_CODEC_ID_NONE, audio = AV_CODEC_ID_NONE;
  int width = 0, height = 0;
  double seconds = 0;
};

// A file that cannot be opened gives the default Probe, whose empty container name then fails the
// comparison in the test.
Probe ProbeFile(const std::string& path) {
  Probe p;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return p;
  avformat_find_stream_info(fmt, nullptr);
  p.container = fmt->iformat->name;
  // The duration is in microseconds; an unknown one is negative in FFmpeg and becomes 0 here.
  p.seconds = fmt->duration > 0 ? fmt->duration / 1e6 : 0;
  for (unsigned i = 0; i < fmt->nb_streams; i++) {
    AVCodecParameters* c = fmt->streams[i]->codecpar;
    if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
      p.video = c->codec_id;
      p.width = c->width;
      p.height = c->height;
    } else if (c->codec_type == AVMEDIA_TYPE_AUDIO) {
      p.audio = c->codec_id;
    }
  }
  avformat_close_input(&fmt);
  return p;
}

// The RGB colour at (x, y) of the first frame shown at or after `seconds`.
uint32_t PixelAt(const std::string& path, double seconds, int x, int y) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return 0xFFFFFFFF;
  avformat_find_stream_info(fmt, nullptr);
  int si = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVStream* st = fmt->streams[si];
  const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(dec);
  avcodec_parameters_to_context(ctx, st->codecpar);
  avcodec_open2(ctx, dec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  // 0xFFFFFFFF means no frame found yet. A real pixel fills only the low 24 bits, so even white,
  // 0x00FFFFFF, differs from it and ends the loop.
  uint32_t rgb = 0xFFFFFFFF;
  while (rgb == 0xFFFFFFFF && av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == si) avcodec_send_packet(ctx, pkt);
    av_packet_unref(pkt);
    // A packet can yield no frame or several, so the decoder is emptied after each one; once a
    // colour is taken, the frames left are only passed over.
    while (avcodec_receive_frame(ctx, f) == 0) {
      // Stream ticks become seconds counted from the container's start, since an MPEG file may not
      // begin at time 0. An unknown start is negative and counts as 0.
      double t = f->best_effort_timestamp * av_q2d(st->time_base) - (fmt->start_time > 0 ? fmt->start_time / 1e6 : 0);
      // The millisecond of slack keeps rounding from rejecting a frame that lies exactly on the
      // wanted time.
      if (t + 1e-3 < seconds || rgb != 0xFFFFFFFF) continue;
      // Source and target sizes are equal, so only the pixel format changes: four bytes each, in
      // the order blue, green, red, unused.
      SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                       AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
      std::vector<uint8_t> rgb0(static_cast<size_t>(f->width) * f->height * 4);
      uint8_t* dst[1] = {rgb0.data()};
      int stride[1] = {f->width * 4};
      sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
      sws_freeContext(sws);
      const uint8_t* row = rgb0.data() + static_cast<size_t>(y) * f->width * 4;
      rgb = row[x * 4 + 2] << 16 | row[x * 4 + 1] << 8 | row[x * 4];
    }
  }
  av_frame_free(&f);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return rgb;
}

// Lossy coding and the conversion to RGB shift colours a little, so each channel may differ by up
// to 24: 0x80 matches 0x98 but not 0x99. The top byte is ignored, so PixelAt's no-frame value
// compares as white.
bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 24) return false;
  return true;
}

TEST_F(MediagenTest, MoviesAndSongsAreWhatTheirNamesSay) {
  // The 722 wide movie covers a width that is not a multiple of the 16 pixel macroblock: 45 blocks
  // and 2 pixels.
  struct Case {
    std::string name;
    bool movie;
    int width, height;
    double seconds;
    std::string container;
    AVCodecID video, audio;
  } cases[] = {
      {"a.avi", true, 320, 240, 3, "avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3},
      {"big.avi", true, 722, 480, 1, "avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3},
      {"b.mpg", true, 320, 240, 3, "mpeg", AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2},
      {"c.mp3", false, 0, 0, 3, "mp3", AV_CODEC_ID_NONE, AV_CODEC_ID_MP3},
      {"d.ogg", false, 0, 0, 3, "ogg", AV_CODEC_ID_NONE, AV_CODEC_ID_VORBIS},
      {"e.wma", false, 0, 0, 3, "asf", AV_CODEC_ID_NONE, AV_CODEC_ID_WMAV2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const std::string path = dir_ + "/" + c.name;
    if (c.movie) {
      mediagen::MovieOptions o;
      o.width = c.width;
      o.height = c.height;
      o.seconds = c.seconds;
      ASSERT_TRUE(mediagen::MakeMovie(path, o, &why)) << why;
    } else {
      mediagen::SongOptions o;
      o.seconds = c.seconds;
      ASSERT_TRUE(mediagen::MakeSong(path, o, &why)) << why;
    }
    Probe p = ProbeFile(path);
    // Only the start of FFmpeg's format name is compared, so "mpeg" would also accept "mpegts".
    EXPECT_EQ(c.container, p.container.substr(0, c.container.size()));
    EXPECT_EQ(c.video, p.video);
    EXPECT_EQ(c.audio, p.audio);
    EXPECT_EQ(c.width, p.width);
    EXPECT_EQ(c.height, p.height);
    // Sound is coded in whole frames, so the length need not be exact.
    EXPECT_NEAR(c.seconds, p.seconds, 0.2);
  }
  std::string why;
  EXPECT_FALSE(mediagen::MakeMovie(dir_ + "/x.mp4", {}, &why));
  EXPECT_FALSE(mediagen::MakeSong(dir_ + "/x.flac", {}, &why));
}

TEST_F(MediagenTest, EachSecondsFramesHaveItsColour) {
  for (const char* name : {"t.avi", "t.mpg"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    mediagen::MovieOptions o;
    o.seconds = 4;
    std::string why;
    ASSERT_TRUE(mediagen::MakeMovie(path, o, &why)) << why;
    for (int s : {0, 1, 2, 3}) {
      // Half a second in keeps clear of the colour changes: at 25 frames a second, asking for 0.5
      // takes the frame at 0.52.
      uint32_t px = PixelAt(path, s + 0.5, 8, 8);  // a corner, away from the written time
      EXPECT_TRUE(Near(mediagen::SecondColour(s), px)) << s << ": " << std::hex << px;
    }
  }
}

// Little-endian; the top byte is widened first because shifting a value of 0x80 or more by 24
// would overflow int. The caller ensures that four bytes exist at `at`.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(MediagenTest, AsfHeadersAreLaidOutAsTheWalkReadsThem) {
  mediagen::AsfOptions o;
  o.protection = "DRM";
  std::vector<uint8_t> b = mediagen::AsfHeader(o);
  ASSERT_GT(b.size(), 30u);
  const uint8_t header_id[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  EXPECT_EQ(0, memcmp(header_id, b.data(), 16));
  // Sizes are 64-bit; this reads the low half, enough for a small header.
  EXPECT_EQ(b.size(), U32(b, 16));
  EXPECT_EQ(2u, U32(b, 24));
  // The header takes 30 bytes: id 16, size 8, count 4 and 2 more. Each object then starts with its
  // own id and a size that covers the whole object.
  size_t pos = 30 + U32(b, 30 + 16);  // past the properties object
  const uint8_t enc_id[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                              0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
  EXPECT_EQ(0, memcmp(enc_id, b.data() + pos, 16));
  EXPECT_EQ(b.size() - pos, U32(b, pos + 16));
  size_t body = pos + 24;
  // L is the length of the first field, whose data comes before the protection type's own length
  // and text.
  uint32_t L = U32(b, body);
  EXPECT_EQ(4u, U32(b, body + 4 + L));
  EXPECT_EQ(0, memcmp("DRM", b.data() + body + 8 + L, 3));

  o.protection.clear();
  EXPECT_EQ(1u, U32(mediagen::AsfHeader(o), 24));
  o.protection = "DRM";
  o.object_size = 3;
  o.object_count = 9;
  // Splits into low word 10 and high word 1, so both halves of the size field are checked below.
  o.header_size = 0x100000000ULL + 10;
  // The cut falls ten bytes into the first object, leaving the 30 header bytes whole.
  o.truncate = 40;
  b = mediagen::AsfHeader(o);
  EXPECT_EQ(40u, b.size());
  EXPECT_EQ(10u, U32(b, 16));
  EXPECT_EQ(1u, U32(b, 20));
  EXPECT_EQ(9u, U32(b, 24));
}

TEST_F(MediagenTest, TextFilesAreByteExact) {
  // The explicit lengths keep the zero bytes, which would otherwise end the literal.
  EXPECT_EQ(std::string("a\0\n\0\xAC\xC5\n\0", 8), mediagen::WideLines({u"a", u"\uC5AC"}));
  std::string sami = mediagen::Sami({{1000, "Hello"}, {2000, ""}});
  EXPECT_NE(std::string::npos, sami.find("<SYNC Start=1000><P Class=ENCC>Hello\r\n"));
  EXPECT_NE(std::string::npos, sami.find("<SYNC Start=2000><P Class=ENCC>&nbsp;\r\n"));
  std::string movie = mediagen::MovieResume(1, 0, 95, 1);
  // After the four byte mark come four little-endian words; 95 seconds is 0x5F.
  EXPECT_EQ(std::string("MP\0\0\1\0\0\0\0\0\0\0\x5F\0\0\0\1\0\0\0", 20), movie);
  std::string music = mediagen::MusicResume(1, 1, 7, 8, u"F", std::u16string(300, u'p'), 61);
  ASSERT_EQ(1064u, music.size());
  EXPECT_EQ('F', music[20]);
  // The path field runs from 540 to 1060, or 260 UTF-16 units, so 300 letters are cut to 259 and a
  // closing zero.
  EXPECT_EQ('p', music[540 + 2 * 258]);
  EXPECT_EQ(0, music[540 + 2 * 259]);
  EXPECT_EQ(61, music[1060]);
}

TEST_F(MediagenTest, TheDemoFillsTheCard) {
  fs::create_directories(dir_ + "/fs/NAND Flash/APP/Appls");
  std::string why;
  ASSERT_TRUE(mediagen::MakeDemo(dir_, &why)) << why;
  EXPECT_TRUE(fs::exists(dir_ + "/fs/MUL_SD/Movie/Demo.avi"));
  EXPECT_TRUE(fs::exists(dir_ + "/fs/MUL_SD/Movie/Demo.smi"));
  EXPECT_EQ(720, ProbeFile(dir_ + "/fs/MUL_SD/Movie/Demo.avi").width);
  // Existing folders are used whatever their case.
  EXPECT_TRUE(fs::exists(dir_ + "/fs/NAND Flash/APP/Appls/AudioPlayList.lst"));
  EXPECT_TRUE(fs::exists(dir_ + "/fs/NAND Flash/APP/Appls/VideoPlayList.lst"));
  EXPECT_EQ(1064u, fs::file_size(dir_ + "/fs/NAND Flash/APP/Appls/tuneplay.cfg"));
  // Needs a case-sensitive file system; elsewhere "App" would find the existing "APP".
  EXPECT_FALSE(fs::exists(dir_ + "/fs/NAND Flash/App"));
}

}  // namespace
