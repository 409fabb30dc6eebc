/*
 * Makes media files from computed pictures and tones, and builds small binary and text formats
 * byte by byte. Movies and songs go through Writer, which drives the FFmpeg libraries in a fixed
 * order: Open, then the streams, then Write. The other formats are put together in strings, the
 * binary ones through PutLe, and WriteFile stores them. MakeDemo joins these paths to fill a
 * unit's folders; it stops at the first failure and leaves what it has already written.
 */
#include "mediagen.h"

#include <math.h>
#include <string.h>

#include <filesystem>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace mediagen {

namespace {

namespace fs = std::filesystem;

// Looks for the last dot of the whole path, not just of the file name: "a.b/song" gives "b/song",
// which matches no format. The cast to unsigned char is needed because tolower is undefined for
// negative values.
std::string Extension(const std::string& path) {
  size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Digits, ':' and '.' of 3x5 cells, a row per 3 bits.
const uint8_t kFont[12][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {0, 2, 0, 2, 0}, {0, 0, 0, 0, 2},
};

struct Yuv {
  uint8_t y, u, v;
};
// Integer form of the BT.601 conversion to limited range; adding 128 before the shift by 8 rounds.
// For 0xC00000, y is (66 * 192 + 128) / 256 + 16 = 66, u is 100 and v is 212.
Yuv ToYuv(uint32_t rgb) {
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return {static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
          static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
          static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

// The frame at time t: its second's colour, the time written large in white.
void DrawFrame(AVFrame* f, double t) {
  const int w = f->width, h = f->height;
  const Yuv bg = ToYuv(SecondColour(static_cast<int>(t)));
  // Filled row by row because linesize may be larger than the width.
  for (int y = 0; y < h; y++) memset(f->data[0] + y * f->linesize[0], bg.y, w);
  // 4:2:0 chroma has half the size each way; rounding up covers the last column and row of odd
  // sizes.
  for (int y = 0; y < (h + 1) / 2; y++) {
    memset(f->data[1] + y * f->linesize[1], bg.u, (w + 1) / 2);
    memset(f->data[2] + y * f->linesize[2], bg.v, (w + 1) / 2);
  }
  char text[32];
  // Rounding to whole tenths first keeps floating-point error out of the digits. 65.3 s is 653
  // tenths: 653 / 600 = 1, 65 % 60 = 5 and 653 % 10 = 3, shown as 1:05.3.
  int tenths = static_cast<int>(t * 10 + 0.5);
  snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  // A glyph is 5 cells high, so the text takes about 5/24 of the height; frames lower than 24
  // lines still get one pixel per cell.
  const int scale = h / 24 > 0 ? h / 24 : 1;
  const int len = static_cast<int>(strlen(text));
  // A character takes 4 cells, 3 drawn and 1 of gap. At 720x480 the scale is 20, so "0:00.0" is
  // 480 pixels wide and starts at x 120, y 190.
  const int x0 = (w - len * 4 * scale) / 2, y0 = (h - 5 * scale) / 2;
  for (int i = 0; i < len; i++) {
    int g = text[i] == ':' ? 10 : text[i] == '.' ? 11 : text[i] - '0';
    for (int row = 0; row < 5 * scale; row++)
      for (int col = 0; col < 3 * scale; col++) {
        // Bit 4 is the left cell and bit 1 the right one, so a row value of 5 sets the two outer
        // cells.
        if (!(kFont[g][row / scale] & (4 >> (col / scale)))) continue;
        int x = x0 + i * 4 * scale + col, y = y0 + row;
        // On a narrow frame x0 can be negative; the test clips the text instead of writing outside
        // the plane. 235 is the white level of limited-range luma.
        if (x >= 0 && x < w && y >= 0 && y < h) f->data[0][y * f->linesize[0] + x] = 235;
      }
  }
}

// Fills the frame with `n` samples of the tone, starting at sample `first`.
void FillTone(AVFrame* f, int64_t first, int hz) {
  const int channels = f->ch_layout.nb_channels;
  for (int i = 0; i < f->nb_samples; i++) {
    // The phase comes from the sample's position in the whole stream, so the tone runs on without
    // a break between frames. The peak is 0.3 of full scale.
    double v = 0.3 * sin(2 * M_PI * hz * static_cast<double>(first + i) / f->sample_rate);
    for (int c = 0; c < channels; c++) {
      // Packed formats interleave the channels in plane 0, so in stereo sample 3 of channel 1 is
      // at index 7; planar ones have a plane per channel. A format without a case leaves the
      // buffer unfilled, so an encoder with another one needs a case here.
      switch (f->format) {
        case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(f->data[0])[i * channels + c] = static_cast<int16_t>(v * 32767); break;
        case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(f->data[c])[i] = static_cast<int16_t>(v * 32767); break;
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(f->data[0])[i * channels + c] = static_cast<float>(v); break;
        case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(f->data[c])[i] = static_cast<float>(v); break;
        default: break;
      }
    }
  }
}

// A null enc marks a stream that was not added, which Write tests. The format context owns st;
// Writer frees enc and frame. The counter next goes up by 1 per video frame, but by the number of
// samples per audio frame.
struct Stream {
  AVStream* st = nullptr;
  AVCodecContext* enc = nullptr;
  AVFrame* frame = nullptr;
  int64_t next = 0;  // pts of the next frame, in enc->time_base
};

// Holds one output file and what its encoding needs. Streams must be added after Open and before
// Write, since the container's header is written from them.
class Writer {
 public:
  // Also runs after a failure half-way: the FFmpeg free functions accept pointers that are still
  // null. The file has to be closed before the context that holds it is freed.
  ~Writer() {
    for (Stream* s : {&video_, &audio_}) {
      av_frame_free(&s->frame);
      avcodec_free_context(&s->enc);
    }
    av_packet_free(&pkt_);
    if (fmt_) {
      if (fmt_->pb) avio_closep(&fmt_->pb);
      avformat_free_context(fmt_);
    }
  }

  bool Open(const std::string& path, const char* muxer, std::string* why) {
    av_log_set_level(AV_LOG_ERROR);  // the encoders' advice is no fault of the file
    // The muxer is given by name, so the path does not choose the format. Nothing is created on
    // disk until Write.
    if (avformat_alloc_output_context2(&fmt_, nullptr, muxer, path.c_str()) < 0 || !fmt_)
      return Fail(why, "no muxer for " + path);
    pkt_ = av_packet_alloc();
    return true;
  }

  bool AddVideo(const char* codec_name, const MovieOptions& o, std::string* why) {
    const AVCodec* codec = avcodec_find_encoder_by_name(codec_name);
    if (!codec) return Fail(why, std::string("no encoder ") + codec_name);
    Stream& s = video_;
    s.st = avformat_new_stream(fmt_, nullptr);
    s.enc = avcodec_alloc_context3(codec);
    s.enc->width = o.width;
    s.enc->height = o.height;
    s.enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // With a time base of one frame, a pts is simply the frame's number.
    s.enc->time_base = {1, o.fps};
    s.enc->framerate = {o.fps, 1};
    // One key frame at least every second, so a seek has a nearby place to start.
    s.enc->gop_size = o.fps;
    s.enc->max_b_frames = 0;
    // A quarter of a bit per pixel: 720x480 at 25 frames a second gives 2,160,000 bits a second.
    // The cast makes the product 64-bit.
    s.enc->bit_rate = static_cast<int64_t>(o.width) * o.height * o.fps / 4;
    s.st->time_base = s.enc->time_base;
    s.st->avg_frame_rate = s.enc->framerate;
    if (!OpenEncoder(s, codec, why)) return false;
    s.frame = av_frame_alloc();
    s.frame->format = s.enc->pix_fmt;
    s.frame->width = o.width;
    s.frame->height = o.height;
    if (av_frame_get_buffer(s.frame, 0) < 0) return Fail(why, "no memory");
    return true;
  }

  bool AddAudio(const char* codec_name, int sample_rate, std::string* why) {
    const AVCodec* codec = avcodec_find_encoder_by_name(codec_name);
    if (!codec) return Fail(why, std::string("no encoder ") + codec_name);
    Stream& s = audio_;
    s.st = avformat_new_stream(fmt_, nullptr);
    s.enc = avcodec_alloc_context3(codec);
    s.enc->sample_rate = sample_rate;
    // Takes the first sample format the encoder lists; FillTone must be able to fill it.
    s.enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&s.enc->ch_layout, 2);
    s.enc->bit_rate = 128000;
    s.enc->time_base = {1, sample_rate};
    s.st->time_base = s.enc->time_base;
    if (!OpenEncoder(s, codec, why)) return false;
    s.frame = av_frame_alloc();
    s.frame->format = s.enc->sample_fmt;
    s.frame->sample_rate = sample_rate;
    av_channel_layout_copy(&s.frame->ch_layout, &s.enc->ch_layout);
    // The encoder sets frame_size when it is opened, so the frame can only be sized after that. 0
    // means it takes frames of any length.
    s.frame->nb_samples = s.enc->frame_size > 0 ? s.enc->frame_size : 1024;
    if (av_frame_get_buffer(s.frame, 0) < 0) return Fail(why, "no memory");
    return true;
  }

  // Frames in time order until `seconds`; the tone at `hz`.
  bool Write(const std::string& path, double seconds, int hz, std::string* why) {
    // Muxers with AVFMT_NOFILE do their own output and must not be given a file.
    if (!(fmt_->oformat->flags & AVFMT_NOFILE) && avio_open(&fmt_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
      return Fail(why, "cannot write " + path);
    // The muxer may change the streams' time bases here, which is why Encode rescales each packet.
    if (avformat_write_header(fmt_, nullptr) < 0) return Fail(why, "cannot write the header of " + path);
    for (;;) {
      // A missing stream counts as far in the future: it is not picked while the other has frames
      // to give, and it does not hold up the end.
      double tv = video_.enc ? static_cast<double>(video_.next) * av_q2d(video_.enc->time_base) : 1e300;
      double ta = audio_.enc ? static_cast<double>(audio_.next) * av_q2d(audio_.enc->time_base) : 1e300;
      if (tv >= seconds && ta >= seconds) break;
      // The stream that is behind goes next, video on a tie, which keeps the two close together in
      // the file. Audio ends on a whole frame: one second at 44100 Hz in frames of 1152 samples
      // takes 39 frames, 44928 samples.
      Stream& s = tv <= ta ? video_ : audio_;
      // The encoder may still hold a reference to the last frame's buffer; drawing into it without
      // this could change a picture not yet encoded.
      if (av_frame_make_writable(s.frame) < 0) return Fail(why, "no memory");
      if (&s == &video_) {
        DrawFrame(s.frame, tv);
        s.frame->pts = s.next++;
      } else {
        FillTone(s.frame, s.next, hz);
        s.frame->pts = s.next;
        s.next += s.frame->nb_samples;
      }
      if (!Encode(s, s.frame)) return Fail(why, "cannot encode " + path);
    }
    // A null frame drains the encoder. The packets it held back have to be written before the
    // trailer.
    for (Stream* s : {&video_, &audio_})
      if (s->enc && !Encode(*s, nullptr)) return Fail(why, "cannot encode " + path);
    if (av_write_trailer(fmt_) < 0) return Fail(why, "cannot finish " + path);
    return true;
  }

 private:
  static bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
  }
  bool OpenEncoder(Stream& s, const AVCodec* codec, std::string* why) {
    // The flag has to be set before avcodec_open2: such containers keep the codec's set-up data in
    // their header, not in the packets.
    if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) s.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    s.enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (avcodec_open2(s.enc, codec, nullptr) < 0) return Fail(why, std::string("cannot open ") + codec->name);
    // Copied after opening, because the encoder fills in its set-up data and frame size only then.
    avcodec_parameters_from_context(s.st->codecpar, s.enc);
    return true;
  }
  // One frame may give no packet, one or several. EAGAIN means the encoder wants more input and
  // EOF that it is drained, so both count as success.
  bool Encode(Stream& s, AVFrame* frame) {
    if (avcodec_send_frame(s.enc, frame) < 0) return false;
    for (;;) {
      int r = avcodec_receive_packet(s.enc, pkt_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // From the encoder's units to the muxer's: frame 25 at 25 frames a second becomes 90000 in a
      // 1/90000 time base.
      av_packet_rescale_ts(pkt_, s.enc->time_base, s.st->time_base);
      pkt_->stream_index = s.st->index;
      // This call takes over the packet's data and leaves pkt_ blank, ready for the next round.
      if (av_interleaved_write_frame(fmt_, pkt_) < 0) return false;
    }
  }

  AVFormatContext* fmt_ = nullptr;
  AVPacket* pkt_ = nullptr;
  Stream video_, audio_;
};

// Lowest byte first, cut to the given number of bytes: 0x1234 in 2 bytes is 34 12.
void PutLe(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A GUID as ASF stores it: the first three fields little-endian.
std::string Guid(uint32_t a, uint16_t b, uint16_t c, const uint8_t (&d)[8]) {
  std::string s;
  PutLe(s, a, 4);
  PutLe(s, b, 2);
  PutLe(s, c, 2);
  s.append(reinterpret_cast<const char*>(d), 8);
  return s;
}

}  // namespace

uint32_t SecondColour(int s) {
  // Adding 8 after the first remainder keeps negative seconds in range: -1 gives index 7. The
  // colours repeat every 8 seconds.
  static const uint32_t kColours[8] = {0xC00000, 0x00A000, 0x0000C0, 0xC0C000,
                                       0xC000C0, 0x00A0A0, 0x808080, 0xC06000};
  return kColours[((s % 8) + 8) % 8];
}

bool MakeMovie(const std::string& path, const MovieOptions& o, std::string* why) {
  const std::string ext = Extension(path);
  Writer w;
  if (ext == "avi") {
    if (!w.Open(path, "avi", why) || !w.AddVideo("mpeg4", o, why)) return false;
    if (o.sound && !w.AddAudio("libmp3lame", 44100, why)) return false;
  } else if (ext == "mpg" || ext == "mpeg") {
    if (!w.Open(path, "mpeg", why) || !w.AddVideo("mpeg1video", o, why)) return false;
    if (o.sound && !w.AddAudio("mp2", 44100, why)) return false;
  } else {
    if (why) *why = "a movie is .avi or .mpg: " + path;
    return false;
  }
  return w.Write(path, o.seconds, o.tone_hz, why);
}

bool MakeSong(const std::string& path, const SongOptions& o, std::string* why) {
  const std::string ext = Extension(path);
  const char* muxer = ext == "mp3" ? "mp3" : ext == "ogg" ? "ogg" : ext == "wma" ? "asf" : nullptr;
  // An unknown extension also gets wmav2 here, so the muxer test below must come before any use of
  // the codec.
  const char* codec = ext == "mp3" ? "libmp3lame" : ext == "ogg" ? "libvorbis" : "wmav2";
  if (!muxer) {
    if (why) *why = "a song is .mp3, .ogg or .wma: " + path;
    return false;
  }
  Writer w;
  if (!w.Open(path, muxer, why) || !w.AddAudio(codec, o.sample_rate, why)) return false;
  return w.Write(path, o.seconds, o.tone_hz, why);
}

std::vector<uint8_t> AsfHeader(const AsfOptions& o) {
  static const uint8_t kHeaderTail[8] = {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  static const uint8_t kEncryptionTail[8] = {0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
  static const uint8_t kPropertiesTail[8] = {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
  std::vector<std::string> objects;
  // A file properties object first, as real files have, left zero.
  std::string props = Guid(0x8CABDCA1, 0xA947, 0x11CF, kPropertiesTail);
  // An object's size counts its own 24-byte head, a 16-byte GUID and this 8-byte field; with 80
  // bytes of body it is 104.
  PutLe(props, 24 + 80, 8);
  props.append(80, '\0');
  objects.push_back(props);
  if (!o.protection.empty()) {
    std::string body;
    const std::string secret = "secret-data";
    PutLe(body, secret.size(), 4);
    body += secret;
    // The length includes the closing zero byte, so "DRM" is stored as 4.
    PutLe(body, o.protection.size() + 1, 4);
    body += o.protection;
    body.push_back('\0');
    const std::string key = "key-id";
    PutLe(body, key.size(), 4);
    body += key;
    PutLe(body, 0, 4);  // no licence address
    std::string obj = Guid(0x2211B3FB, 0xBD23, 0x11D2, kEncryptionTail);
    // With "DRM" the body is 37 bytes, so the true size is 61. An override changes only this
    // field, not the bytes that follow.
    PutLe(obj, o.object_size ? o.object_size : 24 + body.size(), 8);
    objects.push_back(obj + body);
  }
  // The fixed part is 30 bytes: GUID 16, size 8, object count 4 and two reserved bytes.
  uint64_t size = 30;
  for (const auto& obj : objects) size += obj.size();
  std::string file = Guid(0x75B22630, 0x668E, 0x11CF, kHeaderTail);
  PutLe(file, o.header_size ? o.header_size : size, 8);
  PutLe(file, o.object_count != 0xFFFFFFFF ? o.object_count : objects.size(), 4);
  file += '\x01';
  file += '\x02';
  for (const auto& obj : objects) file += obj;
  // Cut last, so the size fields still tell of the whole header.
  if (o.truncate > 0 && o.truncate < file.size()) file.resize(o.truncate);
  return std::vector<uint8_t>(file.begin(), file.end());
}

std::string Sami(const std::vector<std::pair<int, std::string>>& entries) {
  std::string s = "<SAMI>\r\n<HEAD>\r\n<STYLE TYPE=\"text/css\">\r\n<!--\r\nP { margin-left:8pt; }\r\n"
                  ".ENCC { Name:English; lang:en-US; }\r\n-->\r\n</STYLE>\r\n</HEAD>\r\n<BODY>\r\n";
  // An entry has no end time: it stays until the next SYNC, and a blank one clears the text. Texts
  // go in unescaped, so markup in them stays markup.
  for (const auto& [start, text] : entries)
    s += "<SYNC Start=" + std::to_string(start) + "><P Class=ENCC>" + (text.empty() ? "&nbsp;" : text) + "\r\n";
  return s + "</BODY>\r\n</SAMI>\r\n";
}

std::string WideLines(const std::vector<std::u16string>& lines) {
  std::string s;
  // The last line gets its line feed too, and no byte order mark is written.
  for (const auto& line : lines) {
    for (char16_t c : line) PutLe(s, c, 2);
    PutLe(s, 0x000A, 2);
  }
  return s;
}

std::string MovieResume(uint32_t shuffle, uint32_t repeat, uint32_t seconds, uint32_t playing) {
  std::string s;
  PutLe(s, 0x504D, 2);
  PutLe(s, 0, 2);
  PutLe(s, shuffle, 4);
  PutLe(s, repeat, 4);
  PutLe(s, seconds, 4);
  PutLe(s, playing, 4);
  return s;
}

std::string MusicResume(uint32_t shuffle, uint32_t repeat, uint32_t kept1, uint32_t kept2,
                        const std::u16string& folder, const std::u16string& last_path, uint32_t seconds) {
  std::string s;
  PutLe(s, 0x504D, 2);
  PutLe(s, 0, 2);
  PutLe(s, shuffle, 4);
  PutLe(s, repeat, 4);
  PutLe(s, kept1, 4);
  PutLe(s, kept2, 4);
  // Each text fills 260 units whatever its length: longer ones are cut to 259, so the last unit is
  // always 0. The whole record is 1064 bytes.
  for (const std::u16string* text : {&folder, &last_path})
    for (size_t i = 0; i < 260; i++) PutLe(s, i < text->size() && i < 259 ? (*text)[i] : 0, 2);
  PutLe(s, seconds, 4);
  return s;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  fs::path p(path);
  // An error here is not reported by itself; opening the file then fails and gives the false
  // result.
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushed before the test, so an error in writing out the buffered bytes is seen too.
  return static_cast<bool>(out.flush());
}

namespace {

// The host path of a CE path in the unit: existing folders are matched
// without regard to case, as the unit's file functions do.
std::string HostPath(const std::string& unit, const std::string& ce) {
  fs::path host = fs::path(unit) / "fs";
  size_t i = 0;
  while (i < ce.size()) {
    size_t j = ce.find('\\', i);
    if (j == std::string::npos) j = ce.size();
    std::string part = ce.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    // A part that matches no entry keeps the spelling given, so paths still to be created work as
    // well. If mul_sd exists, \MUL_SD\Movie leads to fs/mul_sd/Movie.
    std::string match = part;
    std::error_code ec;
    if (fs::is_directory(host, ec))
      for (const auto& entry : fs::directory_iterator(host, ec))
        if (strcasecmp(entry.path().filename().c_str(), part.c_str()) == 0) match = entry.path().filename();
    host /= match;
  }
  return host;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

bool MakeDemo(const std::string& unit, std::string* why) {
  const std::string movie = "\\MUL_SD\\Movie\\Demo.avi";
  const std::vector<std::string> songs = {"\\MUL_SD\\Music\\Song1.mp3", "\\MUL_SD\\Music\\Song2.ogg",
                                          "\\MUL_SD\\Music\\Song3.wma"};
  std::error_code ec;
  // Writer does not create folders, as WriteFile does, so they must be there before the movie and
  // songs are made.
  fs::create_directories(HostPath(unit, "\\MUL_SD\\Movie"), ec);
  fs::create_directories(HostPath(unit, "\\MUL_SD\\Music"), ec);
  MovieOptions mo;
  mo.width = 720;
  mo.height = 480;
  mo.seconds = 12;
  if (!MakeMovie(HostPath(unit, movie), mo, why)) return false;
  std::vector<std::pair<int, std::string>> subtitles;
  // Each subtitle comes 100 ms into its second: "Second 3" starts at 3100 ms.
  for (int s = 0; s < 12; s++) subtitles.push_back({s * 1000 + 100, "Second " + std::to_string(s)});
  const std::string appls = "\\NAND Flash\\App\\appls\\";
  if (!WriteFile(HostPath(unit, "\\MUL_SD\\Movie\\Demo.smi"), Sami(subtitles))) return false;
  std::vector<std::u16string> song_lines;
  for (size_t i = 0; i < songs.size(); i++) {
    SongOptions so;
    so.seconds = 20;
    // The songs can be told apart by ear: 330, 440 and 550 Hz.
    so.tone_hz = 330 + 110 * static_cast<int>(i);
    if (!MakeSong(HostPath(unit, songs[i]), so, why)) return false;
    song_lines.push_back(Wide(songs[i]));
  }
  // The lists hold the unit's own paths, not host paths. The resume record has shuffle on and
  // names the first song at 0 seconds.
  bool ok = WriteFile(HostPath(unit, appls + "VideoPlayList.lst"), WideLines({Wide(movie)})) &&
            WriteFile(HostPath(unit, appls + "AudioPlayList.lst"), WideLines(song_lines)) &&
            WriteFile(HostPath(unit, appls + "tuneplay.cfg"),
                      MusicResume(1, 0, 0, 0, u"\\MUL_SD\\Music", song_lines[0], 0));
  if (!ok && why) *why = "cannot write the playlists in " + unit;
  return ok;
}

}  // namespace mediagen
