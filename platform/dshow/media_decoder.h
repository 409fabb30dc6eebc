// A media file opened through the platform's files (CE paths) and decoded
// with FFmpeg's libraries: its length, its video frames as 0x00RRGGBB
// pictures with their times, seeking. One thread at a time.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace hu::dshow {

// FFmpeg's libraries come in a library of their own (libdshow_media), loaded
// at the first media file: a program that only shows video inputs (the
// camera) starts without the hundred-odd libraries they pull in.
class MediaDecoder {
 public:
  virtual ~MediaDecoder() = default;

  // A decoder, or null (logged) when its library cannot be loaded.
  static std::unique_ptr<MediaDecoder> Make();

  enum class Opened { kOk, kNoFile, kUnsupported };
  virtual Opened Open(LPCWSTR path) = 0;

  virtual bool has_video() const = 0;
  virtual bool has_audio() const = 0;
  // 100 ns units; 0 when the file does not say.
  virtual int64_t duration() const = 0;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;

  // The next video frame at its native size and its time (100 ns from the
  // file's start). False at the end; *failed tells a decoding failure from it.
  virtual bool NextFrame(std::vector<uint32_t>* px, uint32_t* width, uint32_t* height, int64_t* time,
                         bool* failed) = 0;
  // Decoding goes on from the key frame at or before `time` (100 ns).
  virtual bool Seek(int64_t time) = 0;
};

// The library's one export: a new decoder, owned by the caller.
extern "C" typedef MediaDecoder* (*NewMediaDecoderFn)();
#define HU_NEW_MEDIA_DECODER "HuNewMediaDecoder"

}  // namespace hu::dshow
