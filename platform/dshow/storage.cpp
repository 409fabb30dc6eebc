// Streams in memory and storage files of named streams. A storage file is
// replaced whole through the cut-safe save: a transacted storage at each
// Commit, a direct one also when its last reference goes.
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

#include "dshow/com_object.h"
#include "dshow/persist.h"
#include "hu/cut_safe_save.h"

namespace hu::dshow {
namespace {

using Bytes = std::shared_ptr<std::vector<uint8_t>>;

// A position over a shared buffer. Streams opened on the same storage entry hold the same buffer,
// so each sees the others' writes, but each moves its own position.
class MemoryStream : public ComObject, public IStream {
 public:
  MemoryStream(Bytes bytes, bool writable, std::function<void()> changed)
      : ComObject(IID_IStream), bytes_(std::move(bytes)), writable_(writable), changed_(std::move(changed)) {}
  HU_COM_OBJECT

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* read) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // The position may lie past the end, after a seek or a shrink, and then nothing is read. With
    // 10 bytes, position 8 and cb 4, two bytes are copied and the result is S_FALSE.
    size_t n = at_ < bytes_->size() ? std::min<size_t>(cb, bytes_->size() - at_) : 0;
    if (n) memcpy(pv, bytes_->data() + at_, n);
    at_ += n;
    if (read) *read = static_cast<ULONG>(n);
    return n == cb ? S_OK : S_FALSE;
  }
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* written) override {
    if (written) *written = 0;
    if (!writable_) return STG_E_ACCESSDENIED;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (at_ + cb > kMaxStorageBytes) return STG_E_MEDIUMFULL;
    // Writing past the end fills the gap with zeros: 2 bytes written at position 10 of a 4-byte
    // stream make it 12 bytes long, with bytes 4 to 9 zero.
    if (bytes_->size() < at_ + cb) bytes_->resize(at_ + cb);
    if (cb) memcpy(bytes_->data() + at_, pv, cb);
    at_ += cb;
    if (written) *written = cb;
    // The storage's callback takes its lock_, which is not recursive, so a stream must not be
    // written or resized while that lock is held.
    if (changed_) changed_();
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    int64_t base = origin == STREAM_SEEK_SET ? 0
                   : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(at_)
                   : origin == STREAM_SEEK_END ? static_cast<int64_t>(bytes_->size())
                                               : -1;
    // An unknown origin gives -1 and is refused here.
    if (base < 0) return STG_E_INVALIDPARAMETER;
    int64_t to = base + move.QuadPart;
    if (to < 0 || to > static_cast<int64_t>(kMaxStorageBytes)) return STG_E_INVALIDPARAMETER;
    at_ = static_cast<size_t>(to);
    if (position) position->QuadPart = at_;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    if (size.QuadPart > kMaxStorageBytes) return STG_E_MEDIUMFULL;
    // Growth adds zeros; the position stays where it was, even if the stream now ends before it.
    bytes_->resize(static_cast<size_t>(size.QuadPart));
    if (changed_) changed_();
    return S_OK;
  }
  // Nothing is buffered here; bringing the data to the file is the storage's part.
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    // Only the size is filled in; the other fields stay as the caller left them.
    stat->cbSize.QuadPart = bytes_->size();
    return S_OK;
  }

 protected:
  IUnknown* Find(REFIID riid) override {
    return riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream ? static_cast<IStream*>(this)
                                                                                       : nullptr;
  }

 private:
  Bytes bytes_;
  size_t at_ = 0;
  bool writable_;
  std::function<void()> changed_;
};

// The access mode is the low two bits: 0 reads, 1 writes, 2 does both. Other flags, such as
// STGM_CREATE, are masked off first.
bool Writable(DWORD mode) { return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE; }

// Holds each stream's bytes in memory and writes them out together as one file. lock_ guards the
// map and dirty_.
class FileStorage : public ComObject, public IStorage {
 public:
  FileStorage(std::u16string path, DWORD mode) : ComObject(IID_IStorage), path_(std::move(path)), mode_(mode) {}
  ~FileStorage() override {
    // A transacted storage drops what was not committed. The result of this save reaches nobody,
    // so a caller who must know of a failure has to call Commit first.
    if (!(mode_ & STGM_TRANSACTED) && dirty_) Save();
  }
  HU_COM_OBJECT

  STDMETHODIMP CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::u16string n = name ? name : u"";
    // The name and count limits here are those ParseStorage enforces, so that a saved file can be
    // loaded again.
    if (n.empty() || n.size() > kMaxStreamNameChars) return STG_E_INVALIDNAME;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    std::lock_guard<std::mutex> g(lock_);
    if (streams_.count(n) && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    if (!streams_.count(n) && streams_.size() >= kMaxStreams) return STG_E_MEDIUMFULL;
    // Recreating a stream gives the name a new buffer. Streams opened earlier keep the old one,
    // and what they write no longer reaches the file.
    streams_[n] = std::make_shared<std::vector<uint8_t>>();
    dirty_ = true;
    *out = NewStream(streams_[n], true);
    return S_OK;
  }
  STDMETHODIMP OpenStream(LPCOLESTR name, void*, DWORD mode, DWORD, IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::lock_guard<std::mutex> g(lock_);
    auto it = streams_.find(name ? name : u"");
    if (it == streams_.end()) return STG_E_FILENOTFOUND;
    bool write = Writable(mode);
    // A stream may have less access than its storage, never more.
    if (write && !Writable(mode_)) return STG_E_ACCESSDENIED;
    *out = NewStream(it->second, write);
    return S_OK;
  }
  STDMETHODIMP Commit(DWORD) override {
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    return Save();
  }

  bool Load() {
    std::vector<BYTE> bytes;
    StreamMap parsed;
    // ParseStorage fills parsed only when it accepts the bytes, so data that fails the check
    // leaves nothing behind in it.
    auto check = [&](const BYTE* d, DWORD n) { return ParseStorage(d, n, &parsed); };
    if (!LoadFileCutSafe(reinterpret_cast<LPCWSTR>(path_.c_str()), &bytes, check)) return false;
    // Loading does not set dirty_, so a direct storage that is opened and released unchanged does
    // not rewrite its file.
    for (auto& [name, body] : parsed) streams_[name] = std::make_shared<std::vector<uint8_t>>(std::move(body));
    return true;
  }
  HRESULT Save() {
    StreamMap all;
    {
      std::lock_guard<std::mutex> g(lock_);
      // The bytes are copied under the lock so that the slow file write can run without it.
      for (auto& [name, body] : streams_) all[name] = *body;
      // Cleared with the copy, not after the write: a change arriving during the write sets it
      // again and is kept for the next save.
      dirty_ = false;
    }
    std::vector<uint8_t> bytes = FormatStorage(all);
    // Each stream may reach 16 MiB by itself, but the limit holds for the whole file: two of 9 MiB
    // are refused here, before the file is touched.
    if (bytes.size() > kMaxStorageBytes) return STG_E_MEDIUMFULL;
    if (!SaveFileCutSafe(reinterpret_cast<LPCWSTR>(path_.c_str()), bytes.data(), static_cast<DWORD>(bytes.size())))
      return STG_E_WRITEFAULT;
    return S_OK;
  }

 protected:
  IUnknown* Find(REFIID riid) override {
    return riid == IID_IUnknown || riid == IID_IStorage ? static_cast<IStorage*>(this) : nullptr;
  }

 private:
  IStream* NewStream(const Bytes& bytes, bool writable) {
    // Writes reach the storage's copy at once; the file follows at the
    // storage's next save.
    return new MemoryStream(bytes, writable, [this] {
      std::lock_guard<std::mutex> g(lock_);
      dirty_ = true;
    });
  }

  std::u16string path_;
  DWORD mode_;
  std::mutex lock_;
  std::map<std::u16string, Bytes> streams_;
  bool dirty_ = false;
};

}  // namespace

// This stream alone owns its buffer and has no storage to notify, hence the null callback.
IStream* NewMemoryStream(std::vector<uint8_t> bytes, bool writable) {
  return new MemoryStream(std::make_shared<std::vector<uint8_t>>(std::move(bytes)), writable, nullptr);
}

}  // namespace hu::dshow

using namespace hu::dshow;

HRESULT StgCreateDocfile(LPCOLESTR path, DWORD mode, DWORD, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (!path || !*path) return STG_E_INVALIDNAME;
  if (!Writable(mode)) return STG_E_INVALIDPARAMETER;
  // Without STGM_CREATE an existing file is refused, not replaced.
  if (!(mode & STGM_CREATE) && GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) return STG_E_FILEALREADYEXISTS;
  auto* s = new FileStorage(path, mode);
  // A direct storage's file exists, empty, from its creation on; a
  // transacted one leaves the file as it was until its first Commit, so a
  // cut between the two loses nothing.
  HRESULT hr = mode & STGM_TRANSACTED ? S_OK : s->Save();
  if (FAILED(hr)) {
    // Save has already cleared dirty_, so the destructor does not try the write a second time.
    s->Release();
    return hr;
  }
  *out = s;
  return S_OK;
}

HRESULT StgOpenStorage(LPCOLESTR path, IStorage*, DWORD mode, void*, DWORD, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (!path || !*path) return STG_E_INVALIDNAME;
  auto* s = new FileStorage(path, mode);
  if (!s->Load()) {
    // Read before Release, whose cleanup could change the thread's last error.
    DWORD err = GetLastError();
    s->Release();
    return err == ERROR_INVALID_DATA ? STG_E_INVALIDHEADER : STG_E_FILENOTFOUND;
  }
  *out = s;
  return S_OK;
}
