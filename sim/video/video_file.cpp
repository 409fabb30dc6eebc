/*
 * Decodes one video stream into pixels of the size the caller asks for, looping at the end. Open
 * prepares the demuxer, the decoder and the frame time; Next then pulls a frame through Decode,
 * scales it and rewinds when decoding stops. The FFmpeg objects live in the members across calls,
 * so Open must succeed before Next is used.
 */
#include "sim/video/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace hu::sim {

// FFmpeg's free functions accept null pointers, so this also cleans up after an Open that failed
// halfway.
VideoFile::~VideoFile() {
  sws_freeContext(sws_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&codec_);
  avformat_close_input(&format_);
}

bool VideoFile::Open(const std::string& path, std::string* why) {
  if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) {
    *why = "cannot open " + path;
    return false;
  }
  if (avformat_find_stream_info(format_, nullptr) < 0) {
    *why = "no stream information in " + path;
    return false;
  }
  const AVCodec* decoder = nullptr;
  stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream_ < 0 || !decoder) {
    *why = "no video stream in " + path;
    return false;
  }
  AVStream* st = format_->streams[stream_];
  codec_ = avcodec_alloc_context3(decoder);
  if (!codec_ || avcodec_parameters_to_context(codec_, st->codecpar) < 0 || avcodec_open2(codec_, decoder, nullptr) < 0) {
    *why = "cannot decode the video of " + path;
    return false;
  }
  AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    // Whole milliseconds, held to 10-1000: 30000/1001 gives 1001000 / 30000 = 33, and 120/1 gives
    // 8, raised to 10. Without a usable rate the default of 40 stays.
    int64_t ms = int64_t{1000} * rate.den / rate.num;
    frame_ms_ = static_cast<uint32_t>(ms < 10 ? 10 : ms > 1000 ? 1000 : ms);
  }
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_) {
    *why = "out of memory";
    return false;
  }
  return true;
}

// Asks the decoder for a frame first and feeds it a packet only when it wants more (EAGAIN), since
// one packet need not give one frame. The guard bounds the loop on input that never yields a
// picture.
bool VideoFile::Decode() {
  for (int guard = 0; guard < 100000; guard++) {
    int r = avcodec_receive_frame(codec_, frame_);
    if (r == 0) return true;
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) return false;
    r = av_read_frame(format_, packet_);
    if (r < 0) {
      avcodec_send_packet(codec_, nullptr);  // drain what the decoder holds
      continue;
    }
    if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
    av_packet_unref(packet_);
  }
  return false;
}

bool VideoFile::Next(uint32_t width, uint32_t height, std::vector<uint32_t>* px) {
  if (!codec_) return false;
  if (!Decode()) {
    // The end: start over.
    if (av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // A drained decoder keeps answering end of file until it is flushed.
    avcodec_flush_buffers(codec_);
    if (!Decode()) return false;
  }
  if (frame_->width <= 0 || frame_->height <= 0) return false;
  // The context is reused while sizes and format stay the same, and rebuilt when, say, the height
  // asked for changes.
  sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                              static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_BGR0, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
  if (!sws_) return false;
  px->resize(size_t{width} * height);
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(px->data()), nullptr, nullptr, nullptr};
  int stride[4] = {static_cast<int>(width * 4), 0, 0, 0};
  sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, stride);
  // The fourth byte of BGR0 is undefined, so it is cleared to make pixels comparable.
  for (uint32_t& p : *px) p &= 0x00FFFFFF;
  av_frame_unref(frame_);
  return true;
}

}  // namespace hu::sim
