// A media file opened through the platform's files (CE paths) and decoded
// with FFmpeg's libraries: its length, its video frames as 0x00RRGGBB
// pictures with their times, seeking. One thread at a time.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVIOContext;
struct SwsContext;

namespace hu::dshow {

class MediaDecoder {
 public:
  MediaDecoder() = default;
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  enum class Opened { kOk, kNoFile, kUnsupported };
  Opened Open(LPCWSTR path);

  bool has_video() const { return video_codec_ != nullptr; }
  bool has_audio() const { return audio_stream_ >= 0; }
  // 100 ns units; 0 when the file does not say.
  int64_t duration() const { return duration_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  // The next video frame at its native size and its time (100 ns from the
  // file's start). False at the end; *failed tells a decoding failure from it.
  bool NextFrame(std::vector<uint32_t>* px, uint32_t* width, uint32_t* height, int64_t* time, bool* failed);
  // Decoding goes on from the key frame at or before `time` (100 ns).
  bool Seek(int64_t time);

 private:
  Opened OpenPath();
  void Close();
  bool SeekNear(int64_t time);
  static int Read(void* self, uint8_t* buf, int size);
  static int64_t SeekFile(void* self, int64_t offset, int whence);

  std::u16string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  int video_stream_ = -1;
  int audio_stream_ = -1;
  int64_t duration_ = 0;
  uint32_t width_ = 0, height_ = 0;
  // The first picture after a seek, decoded to find where the seek landed.
  struct Picture {
    std::vector<uint32_t> px;
    uint32_t width = 0, height = 0;
    int64_t time = 0;
  } pending_;
  bool has_pending_ = false;
};

}  // namespace hu::dshow
