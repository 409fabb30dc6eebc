// The C library's streams on CE paths, with the platform's text mode.
//
// A stream is a C library FILE over a stream object of ours, so that fread,
// fwrite, fgets, fputs, fprintf, fseek, ftell and fclose all work as usual.
// The object does the text mode: LF is written as CR LF and CR LF is read as
// LF, per byte or, for a UTF-16 text file, per 16-bit unit. It keeps its own
// read-ahead and the FILE is unbuffered, so that ftell always tells the true
// position in the file (text mode changes the number of bytes).
//
// Every wide text reader of the system goes through ReadWideLine (fgetws).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <mutex>
#include <unordered_map>

#include "core/codepage.h"
#include "core/file_open.h"
#include "core/utf.h"
#include "core/wide_format.h"

namespace {

struct Mode {
  bool read = false, write = false, append = false, text = true;
  DWORD disposition = OPEN_EXISTING;
};

// "r", "w", "a", each with "+", "b" or "t" in any order; the platform's
// other letters (c, n, S, R, T, D) are accepted and mean nothing here.
bool ParseMode(std::string_view m, Mode* mode) {
  if (m.empty()) return false;
  switch (m[0]) {
    case 'r': mode->read = true; mode->disposition = OPEN_EXISTING; break;
    case 'w': mode->write = true; mode->disposition = CREATE_ALWAYS; break;
    case 'a': mode->write = true; mode->append = true; mode->disposition = OPEN_ALWAYS; break;
    default: return false;
  }
  for (char c : m.substr(1)) {
    if (c == ',') break;  // ", ccs=..." is not supported; the stream stays as the letters say
    if (c == '+') mode->read = mode->write = true;
    else if (c == 'b') mode->text = false;
    else if (c == 't') mode->text = true;
    else if (!strchr("cnNSRTD ", c)) return false;
  }
  return true;
}

class Stream {
 public:
  Stream(int fd, const Mode& mode) : fd_(fd), mode_(mode) {
    struct stat st;
    off_t size = fstat(fd_, &st) == 0 ? st.st_size : 0;
    if (mode_.text && size >= 2) {
      unsigned char head[2];
      if (pread(fd_, head, 2, 0) == 2) {
        if (head[0] == 0xFF && head[1] == 0xFE) {
          utf16_ = true;
          if (!mode_.append) pos_ = 2;  // the mark is not text
        } else if (head[1] == 0 && head[0] != 0) {
          utf16_ = true;
        }
      }
    }
    if (mode_.append) pos_ = size;
  }
  ~Stream() { close(fd_); }

  // Wide calls move UTF-16 units, not code-page bytes.
  bool wide_units() const { return !mode_.text || utf16_; }

  ssize_t Read(char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      if (pend_off_ < pend_len_) {
        out[done++] = pend_[pend_off_++];
        continue;
      }
      pend_off_ = pend_len_ = 0;
      if (!mode_.text) {
        ssize_t r = ReadRaw(out + done, n - done);
        if (r < 0) return done ? static_cast<ssize_t>(done) : -1;
        if (r == 0) break;
        done += static_cast<size_t>(r);
        continue;
      }
      int b0 = Peek(0);
      if (b0 < 0) break;
      if (!utf16_) {
        bool crlf = b0 == '\r' && Peek(1) == '\n';
        out[done++] = crlf ? '\n' : static_cast<char>(b0);
        pos_ += crlf ? 2 : 1;
        continue;
      }
      int b1 = Peek(1);
      pend_pos_ = pos_;
      if (b1 < 0) {  // a stray last byte
        pend_[pend_len_++] = static_cast<char>(b0);
        pos_ += 1;
      } else if (b0 == '\r' && b1 == 0 && Peek(2) == '\n' && Peek(3) == 0) {
        pend_[pend_len_++] = '\n';
        pend_[pend_len_++] = 0;
        pos_ += 4;
      } else {
        pend_[pend_len_++] = static_cast<char>(b0);
        pend_[pend_len_++] = static_cast<char>(b1);
        pos_ += 2;
      }
    }
    return static_cast<ssize_t>(done);
  }

  ssize_t Write(const char* data, size_t n) {
    DropReadState();
    if (!mode_.text) return WriteRaw(data, n) ? static_cast<ssize_t>(n) : 0;
    std::string out;
    out.reserve(n + n / 8);
    if (!utf16_) {
      for (size_t i = 0; i < n; i++) {
        if (data[i] == '\n') out.push_back('\r');
        out.push_back(data[i]);
      }
    } else {
      // Units may arrive split over calls; an odd byte waits for its pair.
      std::string units;
      if (carry_) units.push_back(carry_byte_);
      units.append(data, n);
      carry_ = units.size() % 2 != 0;
      if (carry_) {
        carry_byte_ = units.back();
        units.pop_back();
      }
      for (size_t i = 0; i < units.size(); i += 2) {
        if (units[i] == '\n' && units[i + 1] == 0) out.append("\r\0", 2);
        out.append(units, i, 2);
      }
    }
    return WriteRaw(out.data(), out.size()) ? static_cast<ssize_t>(n) : 0;
  }

  int Seek(off64_t* offset, int whence) {
    off_t base;
    if (whence == SEEK_SET) {
      base = 0;
    } else if (whence == SEEK_CUR) {
      base = Tell();
    } else if (whence == SEEK_END) {
      struct stat st;
      if (fstat(fd_, &st) != 0) return -1;
      base = st.st_size;
    } else {
      errno = EINVAL;
      return -1;
    }
    off_t target = base + *offset;
    if (target < 0) {
      errno = EINVAL;
      return -1;
    }
    DropReadState();
    pos_ = target;
    *offset = target;
    return 0;
  }

 private:
  off_t Tell() const { return pend_off_ < pend_len_ ? pend_pos_ : pos_; }

  void DropReadState() {
    pend_off_ = pend_len_ = 0;
    buf_len_ = 0;
  }

  // The byte `k` after the position, or -1 past the end.
  int Peek(size_t k) {
    off_t at = pos_ + static_cast<off_t>(k);
    if (at < buf_start_ || at >= buf_start_ + static_cast<off_t>(buf_len_)) {
      ssize_t r;
      do {
        r = pread(fd_, buf_, sizeof(buf_), pos_);
      } while (r < 0 && errno == EINTR);
      buf_start_ = pos_;
      buf_len_ = r > 0 ? static_cast<size_t>(r) : 0;
      if (at >= buf_start_ + static_cast<off_t>(buf_len_)) return -1;
    }
    return static_cast<unsigned char>(buf_[at - buf_start_]);
  }

  ssize_t ReadRaw(char* out, size_t n) {
    if (Peek(0) < 0) return 0;
    size_t avail = static_cast<size_t>(buf_start_ + static_cast<off_t>(buf_len_) - pos_);
    size_t take = n < avail ? n : avail;
    memcpy(out, buf_ + (pos_ - buf_start_), take);
    pos_ += static_cast<off_t>(take);
    return static_cast<ssize_t>(take);
  }

  bool WriteRaw(const char* data, size_t n) {
    while (n) {
      ssize_t w = mode_.append ? write(fd_, data, n) : pwrite(fd_, data, n, pos_);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = ENOSPC;
        return false;
      }
      data += w;
      n -= static_cast<size_t>(w);
      pos_ = mode_.append ? lseek(fd_, 0, SEEK_CUR) : pos_ + w;
    }
    return true;
  }

  int fd_;
  Mode mode_;
  bool utf16_ = false;
  off_t pos_ = 0;  // the file offset of the next byte to read or write
  char buf_[4096];
  off_t buf_start_ = 0;
  size_t buf_len_ = 0;
  // A translated unit not yet handed to the FILE (it reads a byte at a time).
  char pend_[4];
  size_t pend_len_ = 0, pend_off_ = 0;
  off_t pend_pos_ = 0;
  bool carry_ = false;
  char carry_byte_ = 0;
};

std::mutex g_streams_lock;
// Never destroyed: a thread left running may still use it while exit()
// destroys static objects.
std::unordered_map<FILE*, Stream*>& Streams() {
  static auto* streams = new std::unordered_map<FILE*, Stream*>();
  return *streams;
}

Stream* StreamOf(FILE* f) {
  std::lock_guard<std::mutex> g(g_streams_lock);
  auto it = Streams().find(f);
  return it == Streams().end() ? nullptr : it->second;
}

ssize_t CookieRead(void* cookie, char* buf, size_t n) { return static_cast<Stream*>(cookie)->Read(buf, n); }
ssize_t CookieWrite(void* cookie, const char* buf, size_t n) { return static_cast<Stream*>(cookie)->Write(buf, n); }
int CookieSeek(void* cookie, off64_t* offset, int whence) { return static_cast<Stream*>(cookie)->Seek(offset, whence); }
int CookieClose(void* cookie) {
  Stream* s = static_cast<Stream*>(cookie);
  {
    std::lock_guard<std::mutex> g(g_streams_lock);
    for (auto it = Streams().begin(); it != Streams().end(); ++it) {
      if (it->second == s) {
        Streams().erase(it);
        break;
      }
    }
  }
  delete s;
  return 0;
}

int ErrnoFromWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
  }
}

FILE* OpenStream(const std::u16string& path, std::string_view mode_text) {
  Mode mode;
  if (!ParseMode(mode_text, &mode)) {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  hu::FileOpenRequest request;
  request.access = (mode.read ? GENERIC_READ : 0) | (mode.write ? GENERIC_WRITE : 0);
  // The C library's streams share with everyone, as the platform's do.
  request.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  request.disposition = mode.disposition;
  request.append = mode.append;
  hu::OpenedFile opened;
  DWORD error = 0;
  if (!hu::OpenCeFile(path, request, &opened, &error)) {
    SetLastError(error);
    errno = ErrnoFromWin32(error);
    return nullptr;
  }
  Stream* stream = new Stream(opened.fd, mode);
  cookie_io_functions_t io = {CookieRead, CookieWrite, CookieSeek, CookieClose};
  // The FILE itself neither translates nor appends: the stream does.
  const char* file_mode = mode.read && mode.write ? "r+" : mode.write ? "w" : "r";
  FILE* f = fopencookie(stream, file_mode, io);
  if (!f) {
    delete stream;
    errno = ENOMEM;
    return nullptr;
  }
  setvbuf(f, nullptr, _IONBF, 0);
  std::lock_guard<std::mutex> g(g_streams_lock);
  Streams()[f] = stream;
  return f;
}

// One line of at most n - 1 units, the line end kept.
WCHAR* ReadWideLine(WCHAR* buf, int n, FILE* f) {
  if (!buf || n <= 0 || !f) return nullptr;
  Stream* stream = StreamOf(f);
  bool units = stream && stream->wide_units();
  const hu::CodePage* cp = units ? nullptr : hu::FindCodePage(CP_ACP);
  int count = 0;
  flockfile(f);
  while (count < n - 1) {
    if (units) {
      int lo = getc_unlocked(f);
      if (lo == EOF) break;
      int hi = getc_unlocked(f);
      if (hi == EOF) break;  // half a unit at the end is not text
      WCHAR c = static_cast<WCHAR>(lo | (hi << 8));
      buf[count++] = c;
      if (c == u'\n') break;
      continue;
    }
    int b = getc_unlocked(f);
    if (b == EOF) break;
    size_t bytes = cp ? cp->CharBytes(static_cast<uint8_t>(b)) : 1;
    // A character that needs two units waits for the next call when only
    // one place is left.
    if (bytes == 4 && count + 2 > n - 1) {
      ungetc(b, f);
      break;
    }
    std::string chunk(1, static_cast<char>(b));
    while (chunk.size() < bytes) {
      int next = getc_unlocked(f);
      if (next == EOF) break;
      chunk.push_back(static_cast<char>(next));
    }
    std::u16string text;
    bool invalid = false;
    if (cp) cp->Decode(chunk, &text, &invalid);
    else text.assign(1, static_cast<char16_t>(b));
    for (char16_t c : text) buf[count++] = c;
    if (b == '\n') break;
  }
  funlockfile(f);
  if (count == 0) return nullptr;
  buf[count] = 0;
  return buf;
}

}  // namespace

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  return OpenStream(hu::Str16(path), hu::ToUtf8(hu::Str16(mode)));
}

FILE* hu_fopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  return OpenStream(hu::AnsiToWide(path), mode);
}

WCHAR* fgetws(WCHAR* buf, int n, FILE* f) { return ReadWideLine(buf, n, f); }

int fputws(const WCHAR* s, FILE* f) {
  if (!s || !f) return -1;
  std::u16string_view text(s, hu::Str16Len(s));
  Stream* stream = StreamOf(f);
  if (stream && stream->wide_units()) {
    // UTF-16LE on every host this runs on: the units are the file's bytes.
    size_t n = text.size() * sizeof(WCHAR);
    return fwrite(text.data(), 1, n, f) == n ? 0 : -1;
  }
  std::string bytes = hu::WideToAnsi(text);
  return fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() ? 0 : -1;
}

int vfwprintf(FILE* f, const WCHAR* fmt, va_list ap) {
  std::u16string text;
  hu::FormatWideV(&text, fmt, ap);
  return fputws(text.c_str(), f) == 0 ? static_cast<int>(text.size()) : -1;
}

int fwprintf(FILE* f, const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vfwprintf(f, fmt, ap);
  va_end(ap);
  return n;
}

int _wremove(const WCHAR* path) {
  if (DeleteFile(path)) return 0;
  errno = ErrnoFromWin32(GetLastError());
  return -1;
}

int _wrename(const WCHAR* from, const WCHAR* to) {
  if (MoveFile(from, to)) return 0;
  errno = ErrnoFromWin32(GetLastError());
  return -1;
}
