// A video file decoded frame by frame with FFmpeg's libraries, scaled to
// 0x00RRGGBB pixels of a given size, starting over at its end.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace hu::sim {

class VideoFile {
 public:
  VideoFile() = default;
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // False, with the reason, when the file has no video stream it can decode.
  bool Open(const std::string& path, std::string* why);
  // The next frame scaled to width x height; at the end the first again.
  // False when nothing can be decoded any more.
  bool Next(uint32_t width, uint32_t height, std::vector<uint32_t>* px);
  // Milliseconds a frame shows (its stream's rate, 10-1000).
  uint32_t FrameMs() const { return frame_ms_; }

 private:
  bool Decode();  // the next decoded frame into frame_
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  int stream_ = -1;
  uint32_t frame_ms_ = 40;
};

}  // namespace hu::sim
