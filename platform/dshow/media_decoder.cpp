/*
 * Opens a media file through the platform's file calls, lets FFmpeg read it by way of two
 * callbacks, and turns its video into 0x00RRGGBB pictures timed from the stream's start. Open
 * keeps the path and OpenPath builds the chain of file, reader, demuxer and decoder, which Close
 * takes down again. NextFrame feeds packets to the decoder until a picture comes out. Seek decodes
 * one picture to see where it landed and leaves it in pending_, which the following NextFrame
 * hands out first. The fields have no lock, so calls must come one at a time.
 */
#include "dshow/media_decoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace hu::dshow {

namespace {
constexpr int kIoBuffer = 32768;
// Time base of the interface, 100 ns: a timestamp of 90000 in a 1/90000 stream becomes 10000000.
constexpr AVRational k100ns = {1, 10000000};
constexpr uint32_t kMaxSide = 4096;  // larger pictures are refused, not allocated

class FfmpegDecoder final : public MediaDecoder {
 public:
  FfmpegDecoder() = default;
  ~FfmpegDecoder() override;
  // The object owns raw handles and io_ holds its address, so a copy would free them twice and be
  // called through the wrong object.
  FfmpegDecoder(const FfmpegDecoder&) = delete;
  FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

  Opened Open(LPCWSTR path) override;
  bool has_video() const override { return video_codec_ != nullptr; }
  bool has_audio() const override { return audio_stream_ >= 0; }
  int64_t duration() const override { return duration_; }
  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }
  bool NextFrame(std::vector<uint32_t>* px, uint32_t* width, uint32_t* height, int64_t* time,
                 bool* failed) override;
  bool Seek(int64_t time) override;

 private:
  Opened OpenPath();
  void Close();
  bool SeekNear(int64_t time);
  // Static because FFmpeg takes plain function pointers; self is the `this` given to
  // avio_alloc_context.
  static int Read(void* self, uint8_t* buf, int size);
  static int64_t SeekFile(void* self, int64_t offset, int whence);

  // Kept after opening because Seek may have to open the file again.
  std::u16string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  // Null when the file has no video that can be decoded; has_video, NextFrame and Seek all go by
  // this.
  AVCodecContext* video_codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  int video_stream_ = -1;
  int audio_stream_ = -1;
  int64_t duration_ = 0;
  // The size the stream's header gives; NextFrame reports each picture's own size, which may
  // differ.
  uint32_t width_ = 0, height_ = 0;
  // The first picture after a seek, decoded to find where the seek landed.
  struct Picture {
    std::vector<uint32_t> px;
    uint32_t width = 0, height = 0;
    int64_t time = 0;
  } pending_;
  bool has_pending_ = false;
};

}  // namespace

FfmpegDecoder::~FfmpegDecoder() { Close(); }

// Leaves the fields ready for another OpenPath. The FFmpeg calls accept null and clear the
// pointers they are given, so a half-opened file can be closed too. The demuxer goes before io_,
// which it reads through and does not free itself.
void FfmpegDecoder::Close() {
  sws_freeContext(sws_);
  sws_ = nullptr;
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&video_codec_);
  avformat_close_input(&format_);
  if (io_) {
    // The buffer is taken from io_ and not remembered from OpenPath, because FFmpeg may have put
    // another in its place.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  video_stream_ = audio_stream_ = -1;
  has_pending_ = false;
}

int FfmpegDecoder::Read(void* self, uint8_t* buf, int size) {
  auto* d = static_cast<FfmpegDecoder*>(self);
  DWORD got = 0;
  if (size <= 0 || !ReadFile(d->file_, buf, static_cast<DWORD>(size), &got, nullptr)) return AVERROR(EIO);
  // FFmpeg wants the end of the file as AVERROR_EOF, not as a count of zero.
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t FfmpegDecoder::SeekFile(void* self, int64_t offset, int whence) {
  auto* d = static_cast<FfmpegDecoder*>(self);
  // A question for the file's size, which must not move the position.
  if (whence & AVSEEK_SIZE) {
    DWORD high = 0;
    DWORD low = GetFileSize(d->file_, &high);
    return static_cast<int64_t>((uint64_t{high} << 32) | low);
  }
  // AVSEEK_FORCE is a flag added to whence; left in, it would match none of the three origins.
  whence &= ~AVSEEK_FORCE;
  DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : 99;
  if (method == 99) return -1;
  // The 64-bit offset goes in as two halves: 0x100000010 gives high 1 and low 0x10. The call
  // writes the new position's upper half back into high.
  LONG high = static_cast<LONG>(offset >> 32);
  DWORD low = SetFilePointer(d->file_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  // 0xFFFFFFFF can also be the lower half of a real position, so the last error decides.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low);
}

MediaDecoder::Opened FfmpegDecoder::Open(LPCWSTR path) {
  path_ = path;
  return OpenPath();
}

// Expects the fields as new or as Close leaves them. A failing step returns with what was already
// made still in the fields, for Close to release.
MediaDecoder::Opened FfmpegDecoder::OpenPath() {
  file_ = CreateFile(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return Opened::kNoFile;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (!buffer) return Opened::kUnsupported;
  io_ = avio_alloc_context(buffer, kIoBuffer, 0, this, Read, nullptr, SeekFile);
  if (!io_) {
    // The buffer belongs to the context only once there is one, so here it is freed by hand.
    av_free(buffer);
    return Opened::kUnsupported;
  }
  format_ = avformat_alloc_context();
  if (!format_) return Opened::kUnsupported;
  format_->pb = io_;
  if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) return Opened::kUnsupported;  // frees format_
  if (avformat_find_stream_info(format_, nullptr) < 0) return Opened::kUnsupported;
  const AVCodec* vdec = nullptr;
  const AVCodec* adec = nullptr;
  video_stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &vdec, 0);
  audio_stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &adec, 0);
  if (audio_stream_ < 0 || !adec) audio_stream_ = -1;
  // Video that cannot be decoded or is larger than kMaxSide is dropped rather than failing the
  // whole file, which may still open for its sound.
  if (video_stream_ >= 0 && vdec) {
    AVStream* st = format_->streams[video_stream_];
    video_codec_ = avcodec_alloc_context3(vdec);
    if (!video_codec_ || avcodec_parameters_to_context(video_codec_, st->codecpar) < 0 ||
        avcodec_open2(video_codec_, vdec, nullptr) < 0 || st->codecpar->width <= 0 || st->codecpar->height <= 0 ||
        static_cast<uint32_t>(st->codecpar->width) > kMaxSide ||
        static_cast<uint32_t>(st->codecpar->height) > kMaxSide) {
      avcodec_free_context(&video_codec_);
    } else {
      width_ = static_cast<uint32_t>(st->codecpar->width);
      height_ = static_cast<uint32_t>(st->codecpar->height);
    }
  }
  if (!video_codec_) video_stream_ = -1;
  if (video_stream_ < 0 && audio_stream_ < 0) return Opened::kUnsupported;
  // Microseconds to 100 ns units: 2500000 becomes 25000000. An unknown length leaves duration_
  // alone.
  if (format_->duration > 0) duration_ = av_rescale_q(format_->duration, AV_TIME_BASE_Q, k100ns);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_) return Opened::kUnsupported;
  return Opened::kOk;
}

bool FfmpegDecoder::NextFrame(std::vector<uint32_t>* px, uint32_t* width, uint32_t* height, int64_t* time,
                             bool* failed) {
  *failed = false;
  if (!video_codec_) return false;
  // The picture Seek decoded is the first after the new place; without this it would be lost.
  if (has_pending_) {
    has_pending_ = false;
    px->swap(pending_.px);
    *width = pending_.width;
    *height = pending_.height;
    *time = pending_.time;
    return true;
  }
  // Asks for a picture first and reads a packet only when the decoder wants more (EAGAIN). At the
  // end of the file a null packet makes it give up the pictures it still holds, and then
  // AVERROR_EOF ends the loop.
  while (true) {
    int r = avcodec_receive_frame(video_codec_, frame_);
    if (r == 0) break;
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) {
      *failed = true;
      return false;
    }
    r = av_read_frame(format_, packet_);
    if (r < 0) {
      if (r != AVERROR_EOF && r != AVERROR(EIO)) *failed = true;
      avcodec_send_packet(video_codec_, nullptr);  // drain what the decoder holds
      continue;
    }
    if (packet_->stream_index == video_stream_) avcodec_send_packet(video_codec_, packet_);
    av_packet_unref(packet_);
  }
  AVStream* st = format_->streams[video_stream_];
  int64_t pts = frame_->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = 0;
  // Times count from the stream's own start: start 9000 and pts 12000 at 1/90000 give 3000 ticks,
  // or 333333 units.
  int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  *time = av_rescale_q(pts - start, st->time_base, k100ns);
  if (*time < 0) *time = 0;
  // The size can change within a stream, so the header's check in OpenPath is not enough.
  uint32_t w = static_cast<uint32_t>(frame_->width), h = static_cast<uint32_t>(frame_->height);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) {
    av_frame_unref(frame_);
    *failed = true;
    return false;
  }
  // Reuses the converter while size and format stay the same. Both sizes are equal, so only the
  // pixel format changes.
  sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                              frame_->width, frame_->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
  if (!sws_) {
    av_frame_unref(frame_);
    *failed = true;
    return false;
  }
  px->resize(size_t{w} * h);
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(px->data()), nullptr, nullptr, nullptr};
  int stride[4] = {static_cast<int>(w * 4), 0, 0, 0};
  sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, stride);
  // BGR0 leaves the fourth byte undefined; the pictures promise zero there.
  for (uint32_t& p : *px) p &= 0x00FFFFFF;
  av_frame_unref(frame_);
  *width = w;
  *height = h;
  return true;
}

bool FfmpegDecoder::SeekNear(int64_t time) {
  int stream = video_stream_ >= 0 ? video_stream_ : audio_stream_;
  AVStream* st = format_->streams[stream];
  int64_t ts = av_rescale_q(std::max<int64_t>(time, 0), k100ns, st->time_base);
  // Puts back the start that NextFrame takes off, so both speak of the same time.
  if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
  // With ts as the upper bound the landing should not be past the place; the older call is tried
  // when this one fails.
  if (avformat_seek_file(format_, stream, INT64_MIN, ts, ts, 0) < 0 &&
      av_seek_frame(format_, stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  // Pictures from the old place would otherwise still come out, and a decoder drained at the end
  // of the file would take no more packets.
  if (video_codec_) avcodec_flush_buffers(video_codec_);
  return true;
}

bool FfmpegDecoder::Seek(int64_t time) {
  has_pending_ = false;
  // Without video there is no picture to check the landing by.
  if (!video_codec_) return SeekNear(time);
  // Some containers land on a key frame after the place: the seek goes
  // further back until the first picture is not past it. The caller drops
  // the pictures before the place.
  for (int64_t back = 0;; back = back ? back * 2 : 10000000) {
    // The step back is 0, then 1, 2, 4 seconds and so on. For a place at 3 s the tries are 3 s, 2
    // s, 1 s and then the start, where the loop ends whatever the picture's time.
    bool from_start = time - back <= 0;
    if (from_start) {
      // The file opened again: some containers' time search never reaches its start.
      Close();
      if (OpenPath() != Opened::kOk || !video_codec_) return false;
    } else if (!SeekNear(time - back)) {
      return false;
    }
    bool failed = false;
    has_pending_ = NextFrame(&pending_.px, &pending_.width, &pending_.height, &pending_.time, &failed);
    // No picture still counts as a seek done; the caller's next NextFrame finds the end or the
    // failure itself.
    if (!has_pending_ || pending_.time <= time || from_start) return true;
  }
}

// C linkage and default visibility let dlsym find the function by its plain name.
extern "C" __attribute__((visibility("default"))) MediaDecoder* HuNewMediaDecoder() { return new FfmpegDecoder(); }

}  // namespace hu::dshow
