// The video simulator: the pattern per port and standard, redrawn when the
// board's standard changes; a file the test makes with libavcodec, its
// frames in order and looped at its rate on the manual clock; the status
// fault knob as the source filter sees it.
#include <gtest/gtest.h>
#include <mes_filters.h>
#include <stdio.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "board_unit.h"
#include "hu/video_block.h"
#include "sim/video/video_simulator.h"

namespace {

// Waits (real time, bounded) for the scheduler's thread to have done what
// the manual clock made due.
bool Eventually(const std::function<bool()>& pred) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Picture {
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> px;
};
Picture Read(uint32_t port) {
  static hu::video::BlockReader reader;
  Picture p;
  reader.Read(port, &p.w, &p.h, &p.px);
  return p;
}

// Writes `colours.size()` frames of 64x48, one colour each, at 10 frames a
// second, losslessly (FFV1 in Matroska).
bool MakeFile(const std::string& path, const std::vector<uint32_t>& colours) {
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "matroska", path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
  if (!codec) return false;
  AVStream* st = avformat_new_stream(fmt, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = 64;
  enc->height = 48;
  enc->pix_fmt = AV_PIX_FMT_BGR0;
  enc->time_base = {1, 10};
  st->time_base = enc->time_base;
  st->avg_frame_rate = {10, 1};
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(enc, codec, nullptr) < 0) return false;
  avcodec_parameters_from_context(st->codecpar, enc);
  if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(fmt, nullptr) < 0) return false;
  AVFrame* frame = av_frame_alloc();
  frame->format = enc->pix_fmt;
  frame->width = 64;
  frame->height = 48;
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(fmt, pkt);
    }
  };
  for (size_t i = 0; i < colours.size(); i++) {
    av_frame_make_writable(frame);
    for (int y = 0; y < 48; y++) {
      auto* row = reinterpret_cast<uint32_t*>(frame->data[0] + y * frame->linesize[0]);
      for (int x = 0; x < 64; x++) row[x] = colours[i];
    }
    frame->pts = static_cast<int64_t>(i);
    avcodec_send_frame(enc, frame);
    drain();
  }
  avcodec_send_frame(enc, nullptr);
  drain();
  av_write_trailer(fmt);
  avio_closep(&fmt->pb);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(fmt);
  return true;
}

class VideoSim : public ::testing::Test {
 protected:
  VideoSim() : board_({.manual_clock = true}) {}
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(sim_.Start(&why)) << why;
  }
  void TearDown() override { sim_.Stop(); }
  bool Command(std::vector<std::string> args, std::string* reply = nullptr) {
    std::string r;
    bool ok = sim_.Command(args, &r);
    if (reply) *reply = r;
    return ok;
  }
  hu::test::BoardUnit board_;
  hu::sim::VideoSimulator sim_;
};

TEST_F(VideoSim, PatternNamesPortAndStandard) {
  std::vector<uint32_t> a, b, c;
  uint32_t ha = 0, hb = 0, hc = 0;
  hu::sim::VideoSimulator::DrawPattern(1, false, &a, &ha);
  hu::sim::VideoSimulator::DrawPattern(2, false, &b, &hb);
  hu::sim::VideoSimulator::DrawPattern(2, true, &c, &hc);
  EXPECT_EQ(480u, ha);
  EXPECT_EQ(576u, hc);
  int white = 0;
  for (uint32_t p : b) white += p == 0xFFFFFF;
  EXPECT_GT(white, 1000) << "the caption is drawn";
  EXPECT_NE(a, b) << "the port is named";

  // Published for every port; a PAL switch on the board redraws it.
  Picture p = Read(2);
  EXPECT_EQ(720u, p.w);
  EXPECT_EQ(480u, p.h);
  EXPECT_EQ(b, p.px);
  ASSERT_TRUE(hu::board::SetVideo(2, true, true));
  board_.unit().Advance(200);
  ASSERT_TRUE(Eventually([] { return Read(2).h == 576; }));
  EXPECT_EQ(c, Read(2).px);
}

TEST_F(VideoSim, FileFramesInOrderLoopedAtTheirRate) {
  const std::string path = board_.unit().root() + "/three.mkv";
  ASSERT_TRUE(MakeFile(path, {0xFF0000, 0x00FF00, 0x0000FF}));
  std::string reply;
  EXPECT_FALSE(Command({"file", "2", board_.unit().root() + "/missing.mkv"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("cannot open"));
  ASSERT_TRUE(Command({"file", "2", path}, &reply)) << reply;
  const uint32_t expect[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000, 0x00FF00};
  for (size_t i = 0; i < std::size(expect); i++) {
    SCOPED_TRACE(i);
    // One read a try: a read that meets the writer at work comes back empty.
    ASSERT_TRUE(Eventually([&] {
      Picture p = Read(2);
      return p.px.size() == 720u * 480 && p.px[240 * 720 + 360] == expect[i];
    }));
    board_.unit().Advance(100);
  }
  // Back to the pattern.
  ASSERT_TRUE(Command({"pattern", "2"}));
  std::vector<uint32_t> pattern;
  uint32_t h = 0;
  hu::sim::VideoSimulator::DrawPattern(2, false, &pattern, &h);
  EXPECT_TRUE(Eventually([&] { return Read(2).px == pattern; }));
}

TEST_F(VideoSim, FailKnobFailsTheSourcesStatusReads) {
  ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
  IBaseFilter* f = nullptr;
  IMES_VIP_SOURCE* vip = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MP2530F_VIPSRCFILTER, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&f)));
  f->QueryInterface(IID_IMES_VIP_SOURCE, reinterpret_cast<void**>(&vip));
  vip->SetVideoPort(VIPSRC_PORT_DISC);
  EXPECT_FALSE(Command({"fail", "4", "2"}));
  ASSERT_TRUE(Command({"fail", "3", "2"}));
  DWORD v;
  HRESULT expect[] = {E_FAIL, E_FAIL, S_OK, S_OK};
  for (HRESULT e : expect) EXPECT_EQ(e, vip->GetStatus(0x3A, &v));
  vip->Release();
  f->Release();
  CoUninitialize();
  std::string help;
  ASSERT_TRUE(Command({"help"}, &help));
  EXPECT_NE(std::string::npos, help.find("file PORT PATH"));
}

// The camera is powered by reverse gear: port 2 locks while line 49 is
// high; set free, it keeps what `hu video 2` sets.
TEST_F(VideoSim, CameraFollowsTheReverseLine) {
  auto status = [] {
    uint32_t s = 0;
    hu::board::VideoStatus(2, &s);
    return s;
  };
  EXPECT_EQ(0u, status() & 0x0E);
  ASSERT_TRUE(hu::board::SetLine(49, true));
  EXPECT_TRUE(Eventually([&] { return (status() & 0x2E) == 0x0E; })) << status();
  ASSERT_TRUE(hu::board::SetLine(49, false));
  EXPECT_TRUE(Eventually([&] { return (status() & 0x0E) == 0; })) << status();
  // Another port's change does not move the camera.
  ASSERT_TRUE(hu::board::SetVideo(1, true, false));
  ASSERT_TRUE(hu::board::SetLine(50, true));
  EXPECT_EQ(0u, status() & 0x0E);

  std::string reply;
  EXPECT_FALSE(Command({"camera", "sometimes"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("camera line|free"));
  ASSERT_TRUE(Command({"camera", "free"}));
  ASSERT_TRUE(hu::board::SetLine(49, true));
  ASSERT_TRUE(hu::board::SetVideo(2, false, true));
  EXPECT_EQ(0x20u, status());
  ASSERT_TRUE(Command({"camera", "line"}));
  EXPECT_EQ(0x0Eu, status());
}

}  // namespace
