/*
 * Plays a media file as a source filter: a thread takes frames from the decoder, waits until each
 * is due and delivers it to the video pin, then signals completion at the end of the duration.
 * State changes and seeks are serialised by control_ and stop the thread before they touch the
 * decoder; lock_ guards the position that the thread and callers share. Positions are in units of
 * 100 ns, ticks in milliseconds, hence the factor 10000. busy_ and wake_at_ tell the test hook
 * SettleSources whether a source has come to rest and when it wakes next.
 */
#include "dshow/file_source.h"

#include <algorithm>
#include <memory>
#include <set>

#include <unistd.h>

#include "hu/dshow_testing.h"
#include "mes_filters.h"

#include "dshow/media_decoder.h"

namespace hu::dshow {

namespace {

// The live sources, for the test hook.
std::mutex g_live_lock;
std::set<FileSource*>& Sources() {
  static auto* s = new std::set<FileSource*>;
  return *s;
}

// The board's AVI demultiplexer leaves the value of its failure where its
// callers read it; nothing is written for a file it opens.
void NoteAviFailure(LPCWSTR path) {
  std::u16string p(path);
  size_t dot = p.rfind(u'.');
  // Only a three-letter extension passes: in "clip.avi" the size is 8 and the dot is at 4.
  if (dot == std::u16string::npos || p.size() - dot != 4) return;
  std::u16string ext = p.substr(dot + 1);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  if (ext != u"avi") return;
  HKEY key;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, MES_AVI_DEMUX_KEY, 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  DWORD value = MES_AVI_DEMUX_FAILED;
  RegSetValueEx(key, MES_AVI_DEMUX_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

// A seek lands on the key frame before the place; the frames before it are
// decoded but not shown.
bool BeforeThePlace(int64_t frame_time, LONGLONG place) { return frame_time + 400000 < place; }

}  // namespace

FileSource::FileSource() : BaseFilter(CLSID_HuFileSource) {
  video_ = AddPin(PINDIR_OUTPUT, u"Video");
  // Manual-reset, so once set it ends every later wait of the thread until StartThread resets it.
  stop_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::lock_guard<std::mutex> g(g_live_lock);
  Sources().insert(this);
}

FileSource::~FileSource() {
  {
    // Removed from the set first, so SettleSources cannot reach a source being destroyed. The
    // thread must end before the decoder it uses is deleted.
    std::lock_guard<std::mutex> g(g_live_lock);
    Sources().erase(this);
  }
  StopThread();
  delete decoder_;
  if (stop_) CloseHandle(stop_);
}

IUnknown* FileSource::Find(REFIID riid) {
  if (riid == IID_IMediaSeeking) return static_cast<IMediaSeeking*>(this);
  return BaseFilter::Find(riid);
}

HRESULT FileSource::Open(LPCWSTR path) {
  if (!path) return E_POINTER;
  std::unique_ptr<MediaDecoder> d = MediaDecoder::Make();
  if (!d) return E_FAIL;
  switch (d->Open(path)) {
    case MediaDecoder::Opened::kNoFile: return VFW_E_NOT_FOUND;
    case MediaDecoder::Opened::kUnsupported:
      NoteAviFailure(path);
      return VFW_E_UNSUPPORTED_STREAM;
    case MediaDecoder::Opened::kOk: break;
  }
  // Reached only once the new file is open: a failed open leaves the previous decoder and position
  // as they were.
  std::lock_guard<std::mutex> g(lock_);
  delete decoder_;
  decoder_ = d.release();
  duration_ = decoder_->duration();
  position_ = 0;
  ended_ = false;
  return S_OK;
}

bool FileSource::has_video() const { return decoder_ && decoder_->has_video(); }

void FileSource::VideoSize(uint32_t* width, uint32_t* height) const {
  *width = has_video() ? decoder_->width() : 0;
  *height = has_video() ? decoder_->height() : 0;
}

// The caller holds lock_. The tick difference is taken as a DWORD, so it survives a wrap: from
// 0xFFFFFFF0 to 0x10 is 32 ms, or 320000 units.
LONGLONG FileSource::PositionNow() {
  if (ended_) return duration_;
  if (!running_) return position_;
  LONGLONG p = position_ + LONGLONG{static_cast<DWORD>(GetTickCount() - started_tick_)} * 10000;
  return std::min(p, duration_);
}

void FileSource::StartThread() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // After the end, playing starts again only when a seek or a new file has cleared ended_.
    if (running_ || !decoder_ || ended_) return;
    running_ = true;
    started_tick_ = GetTickCount();
  }
  ResetEvent(stop_);
  // Set before the thread exists, so Settled does not take a source about to play for an idle one.
  busy_ = true;
  shown_ = false;
  thread_ = CreateThread(nullptr, 0, PlayThread, this, 0, nullptr);
}

void FileSource::StopThread() {
  if (thread_) {
    SetEvent(stop_);
    // Waited for without lock_, which Play takes; holding it here could block both for good.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  std::lock_guard<std::mutex> g(lock_);
  if (running_) {
    // Must come before running_ is cleared, since PositionNow then returns the old position_.
    position_ = PositionNow();
    running_ = false;
  }
}

DWORD WINAPI FileSource::PlayThread(LPVOID self) {
  auto* s = static_cast<FileSource*>(self);
  s->Play();
  // Cleared before busy_, so Settled never sees a finished thread with an old wake time.
  s->wake_at_ = -1;
  s->busy_ = false;
  return 0;
}

// Waits until `ms` after the tick `started`; false when told to stop. A time already past still
// checks the stop event, so a late player can be stopped.
bool FileSource::WaitUntil(DWORD started, LONGLONG ms) {
  LONGLONG left = ms - static_cast<LONGLONG>(static_cast<DWORD>(GetTickCount() - started));
  if (left <= 0) return WaitForSingleObject(stop_, 0) == WAIT_TIMEOUT;
  // Stored before busy_ drops, so whoever sees the source at rest also sees when it wakes.
  wake_at_ = static_cast<int64_t>(GetTickCount()) + left;
  busy_ = false;
  bool timed_out = WaitForSingleObject(stop_, static_cast<DWORD>(std::min<LONGLONG>(left, 0x7FFFFFFF))) == WAIT_TIMEOUT;
  busy_ = true;
  return timed_out;
}

// True when the source is at rest; lowers *wake_at to its wake time if that is sooner.
bool FileSource::Settled(uint64_t* wake_at) {
  if (busy_) return false;
  int64_t w = wake_at_;
  if (w < 0) return true;
  *wake_at = std::min(*wake_at, static_cast<uint64_t>(w));
  return w > static_cast<int64_t>(GetTickCount());  // else due to wake, not yet running
}

void FileSource::Show(const std::vector<uint32_t>& px, uint32_t w, uint32_t h) {
  // The size is announced with the first frame only.
  if (!sized_.exchange(true)) NotifyEvent(EC_VIDEO_SIZE_CHANGED, MAKELONG(w, h), 0);
  auto f = std::make_shared<Frame>();
  f->width = w;
  f->height = h;
  f->px = px;
  f->time_ms = GetTickCount();
  video_->Deliver(f);
}

// Needs the playing thread stopped and the decoder already moved by Seek, as it reads frames
// itself.
void FileSource::ShowStill(LONGLONG at) {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  int64_t time = 0;
  bool failed = false;
  while (decoder_->NextFrame(&px, &w, &h, &time, &failed)) {
    // The margin is 40 ms: for a place of 10000000, a frame at 9500000 is skipped and one at
    // 9700000 is shown.
    if (BeforeThePlace(time, at)) continue;
    Show(px, w, h);
    break;
  }
  // Playing goes on from the place, not from the frame after the one shown.
  decoder_->Seek(at);
}

void FileSource::Play() {
  LONGLONG from, duration;
  DWORD started;
  {
    std::lock_guard<std::mutex> g(lock_);
    from = position_;
    duration = duration_;
    started = started_tick_;
  }
  if (decoder_->has_video()) {
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    int64_t time = 0;
    bool failed = false;
    while (decoder_->NextFrame(&px, &w, &h, &time, &failed)) {
      if (BeforeThePlace(time, from)) continue;
      // Due times count from the start of this run: from 20000000, a frame at 20400000 is due 40
      // ms after `started`. A frame just before the place is due at once.
      if (!WaitUntil(started, std::max<LONGLONG>(0, time - from) / 10000)) return;
      Show(px, w, h);
      shown_ = true;
    }
    if (failed) {
      std::lock_guard<std::mutex> g(lock_);
      ended_ = true;
    }
    if (failed) {
      NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
      return;
    }
  }
  // Holds the last picture until the duration is over; without video this wait is the whole of
  // playing.
  if (!WaitUntil(started, std::max<LONGLONG>(0, duration - from) / 10000)) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    ended_ = true;
  }
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT FileSource::OnState(FILTER_STATE from, FILTER_STATE to) {
  std::lock_guard<std::mutex> g(control_);
  if (to == State_Running) {
    StartThread();
    return S_OK;
  }
  // Read before StopThread, which clears thread_.
  const bool ran = thread_ != nullptr;
  StopThread();
  // Paused, the picture is the one where the graph stands. Playing that
  // showed nothing since it began (a pause right after a seek while running,
  // or right after the run) leaves the screen on an older place: the still
  // comes now.
  if (to == State_Paused && ran && !shown_ && decoder_->has_video()) {
    LONGLONG at;
    {
      std::lock_guard<std::mutex> l(lock_);
      if (ended_) return S_OK;
      at = position_;
    }
    if (decoder_->Seek(at)) ShowStill(at);
  }
  return S_OK;
}

STDMETHODIMP FileSource::GetCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
          AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
  return S_OK;
}

STDMETHODIMP FileSource::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *duration = duration_;
  return S_OK;
}

// There is no separate stop position: playing runs to the end of the file.
STDMETHODIMP FileSource::GetStopPosition(LONGLONG* stop) { return GetDuration(stop); }

STDMETHODIMP FileSource::GetCurrentPosition(LONGLONG* current) {
  if (!current) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *current = PositionNow();
  return S_OK;
}

STDMETHODIMP FileSource::GetPositions(LONGLONG* current, LONGLONG* stop) {
  if (!current || !stop) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *current = PositionNow();
  *stop = duration_;
  return S_OK;
}

// The stop arguments are ignored.
STDMETHODIMP FileSource::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG*, DWORD) {
  DWORD how = current_flags & 0x3;
  if (how == AM_SEEKING_NoPositioning) return S_OK;
  if (!current) return E_POINTER;
  if (how != AM_SEEKING_AbsolutePositioning && how != AM_SEEKING_RelativePositioning) return E_INVALIDARG;
  std::lock_guard<std::mutex> c(control_);
  if (!decoder_) return VFW_E_WRONG_STATE;
  bool was_running = thread_ != nullptr;  // also one that reached the end
  StopThread();
  LONGLONG to;
  {
    std::lock_guard<std::mutex> g(lock_);
    // The thread has stopped, so PositionNow is the place it reached. With a duration of
    // 100000000, a move of +20000000 from 90000000 is cut to the end.
    to = how == AM_SEEKING_RelativePositioning ? PositionNow() + *current : *current;
    to = std::clamp<LONGLONG>(to, 0, duration_);
  }
  if (!decoder_->Seek(to)) return E_FAIL;
  {
    std::lock_guard<std::mutex> g(lock_);
    position_ = to;
    // Must precede StartThread, which refuses a source that has ended.
    ended_ = false;
  }
  if (was_running) StartThread();
  else if (state() == State_Paused && decoder_->has_video()) ShowStill(to);
  return S_OK;
}

}  // namespace hu::dshow

namespace hu::dshow::test {

// Polls up to 1000 times, 1 ms apart, until every source is at rest. Returns the earliest wake
// time, or the largest value when none waits.
uint64_t SettleSources() {
  uint64_t wake_at = ~uint64_t{0};
  for (int i = 0; i < 1000; i++) {
    bool settled = true;
    wake_at = ~uint64_t{0};
    {
      std::lock_guard<std::mutex> g(g_live_lock);
      // Settled stands first so that it runs for every source, and each adds its wake time even
      // after one was found busy.
      for (FileSource* s : Sources()) settled = s->Settled(&wake_at) && settled;
    }
    if (settled) break;
    usleep(1000);
  }
  return wake_at;
}

}  // namespace hu::dshow::test
