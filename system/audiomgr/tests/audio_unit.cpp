#include "audio_unit.h"

#include <fcntl.h>
#include <hu/shared.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/clock.h"
#include "core/utf.h"
#include "devhost/device_host.h"
#include "buyercode.h"
#include "hu/testing_windows.h"

namespace amtest {

struct PeerWindows::Impl {
  std::thread thread;
  std::atomic<DWORD> tid{0};
  mutable std::mutex lock;
  std::vector<Notice> notices;
};

PeerWindows::PeerWindows(bool conductor, bool thx) : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  std::atomic<bool> ready{false};
  impl->thread = std::thread([impl, conductor, thx, &ready] {
    auto record = [impl](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      std::lock_guard<std::mutex> g(impl->lock);
      impl->notices.push_back({GetTickCount(), msg, wp, lp});
      return 1;
    };
    std::unique_ptr<hu::test::FakeWindow> cond, cwm;
    if (conductor) {
      cond = std::make_unique<hu::test::FakeWindow>(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
      cond->OnMessage(WM_MICOM_SWITCH, record);
    }
    if (thx) {
      cwm = std::make_unique<hu::test::FakeWindow>(TEXT("KVO_Ghost_CWM_Frame"), TEXT("KVO_Ghost_CWM_Frame"));
      cwm->OnMessage(WM_THXAMP_CTRL, record);
    }
    MSG m;
    PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on
    impl->tid = GetCurrentThreadId();
    ready = true;
    while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
  });
  while (!ready) usleep(1000);
}

PeerWindows::~PeerWindows() {
  PostThreadMessage(impl_->tid, WM_QUIT, 0, 0);
  impl_->thread.join();
}

std::vector<Notice> PeerWindows::Notices(UINT msg) const {
  std::lock_guard<std::mutex> g(impl_->lock);
  std::vector<Notice> v;
  for (const Notice& n : impl_->notices)
    if (n.msg == msg) v.push_back(n);
  return v;
}

void PeerWindows::Clear() {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->notices.clear();
}

AudioUnit::AudioUnit(Options opts) {
  hu::test::Unit::Options uo;
  uo.manual_clock = opts.manual_clock;
  uo.sleep_advances_clock = opts.manual_clock;
  unit_ = std::make_unique<hu::test::Unit>(uo);
  std::filesystem::create_directories(fs() + "/NAND Flash/APP");
  if (opts.settings_folder) std::filesystem::create_directories(fs() + "/NAND Flash/APP/Appls");
  if (opts.edition) SetEdition(opts.edition);
  host_ = std::make_unique<hu::devhost::DeviceHost>();
  if (!host_->Start()) abort();
  host_thread_ = std::thread([this] { host_->Run(); });
  uint32_t error = 0;
  std::string driver = hu::test::BuildPath("sim/audiochips/libsim_audiochips.so");
  if (!host_->drivers().Load(u"ADD", 1, hu::ToUtf16(driver), u"", nullptr, false, &error, true)) abort();
  chips_ = hu::sim::CurrentAudioChips();
  if (!chips_) abort();
  // The amplifier's diagnostic line reads high: no fault.
  host_->board().SetLevel({}, GPIO_AMP_DIAG, true);
  if (opts.conductor || opts.thx_window) peers_ = std::make_unique<PeerWindows>(opts.conductor, opts.thx_window);
}

namespace {

// No thread of this process but `self` is running or waiting for a CPU:
// what the time reached so far asked of them is done.
bool OthersAsleep(pid_t self) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    if (task.path().filename() == std::to_string(self)) continue;
    // A thread may end between the listing and the read: it runs no more.
    int fd = open((task.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof(buf));
    close(fd);
    if (n <= 0) continue;
    std::string_view stat(buf, static_cast<size_t>(n));
    size_t end = stat.rfind(')');
    if (end != std::string_view::npos && end + 2 < stat.size() && stat[end + 2] == 'R') return false;
  }
  return true;
}

// Waits until no other thread of the test runs or waits for a CPU, so that
// the clock is moved only then: a worker a loaded (or instrumented) machine
// has not run yet then sees the time it was due at, not a time-out far past
// it. A thread that never sleeps ends the wait after 2 s. False when `stop`
// became true first.
bool WaitOthersAsleep(const std::atomic<bool>& stop) {
  const pid_t self = gettid();
  for (int held = 0; !stop; held++) {
    if (OthersAsleep(self) || held >= 2000) return true;
    usleep(1000);
  }
  return false;
}

}  // namespace

AudioUnit::~AudioUnit() {
  // Whatever state a test left the threads in, time moves on until audio
  // has stopped and the library is closed, only while the other threads
  // sleep: a stop that timed out would leave its worker running past the
  // unit.
  std::atomic<bool> closed{false};
  const bool manual = hu::ClockIsManual();
  std::thread clock([&] {
    while (!closed) {
      usleep(1000);
      if (manual && WaitOthersAsleep(closed)) unit_->Advance(100);
    }
  });
  SetNone(CTL_DeInit);
  AudiomgrClose();
  closed = true;
  clock.join();
  peers_.reset();
  host_->Stop();
  host_thread_.join();
  host_.reset();
  unit_.reset();
}

hu::devhost::Board& AudioUnit::board() { return host_->board(); }

void AudioUnit::Settle(uint64_t ms) {
  uint64_t end = hu::NowMs() + ms;
  for (int i = 0; i < 100000; i++) {
    usleep(300);
    bool fading = false;
    for (const AM_CHANNEL_STATE& ch : shared()->channels) fading = fading || AmLoad(ch.fadeRunning);
    if (!fading && hu::NowMs() >= end) break;
    unit_->Advance(10);
  }
  usleep(2000);
}

void AudioUnit::ApplySource(std::vector<BYTE> src, const std::vector<BYTE>& expect) {
  auto match = [&] {
    for (int i = 0; i < AM_CHANNELS; i++)
      if (AmLoadByte(shared()->channels[i].chSource) != expect[i]) return false;
    return true;
  };
  Set(CTL_AudioSrc, src);
  // A change of the main source alone waits for the quiet time first; the
  // source-change thread applies it on its own time, which the clock waits
  // for at each step.
  const std::atomic<bool> never{false};
  bool done = false;
  for (int i = 0; WaitOthersAsleep(never) && !(done = match()) && i < 300; i++) unit_->Advance(10);
  if (!done) {
    fprintf(stderr, "ApplySource: the channels did not take their sources: %d %d %d %d\n", AmLoadByte(shared()->channels[0].chSource),
            AmLoadByte(shared()->channels[1].chSource), AmLoadByte(shared()->channels[2].chSource), AmLoadByte(shared()->channels[3].chSource));
    for (const std::string& l : unit_->LogLines()) fprintf(stderr, "  log: %s", l.c_str());
    abort();
  }
}

AM_SHARED* AudioUnit::shared() { return HuSharedBlock<AM_SHARED>(AM_SHARED_NAME); }

void AudioUnit::SetEdition(DWORD code) {
  // The edition file names the edition (UTF-16LE, no line end).
  DWORD index = 0;
  while (index < BUYERCODE_COUNT && BUYERCODE_CODES[index] != code) index++;
  if (index == BUYERCODE_COUNT) {
    fprintf(stderr, "SetEdition: no edition has code 0x%X\n", static_cast<unsigned>(code));
    abort();
  }
  std::string bytes;
  for (const WCHAR* p = BUYERCODE_NAMES[index]; *p; p++) {
    bytes.push_back(static_cast<char>(*p & 0xFF));
    bytes.push_back(static_cast<char>(*p >> 8));
  }
  std::ofstream(fs() + "/NAND Flash/APP/BuyerCode.kvo", std::ios::binary | std::ios::trunc) << bytes;
}

void AudioUnit::OpenAndInit() {
  if (!AudiomgrOpen()) abort();
  if (!SetNone(CTL_Init)) abort();
}

void AudioUnit::Play(std::vector<BYTE> src, const std::vector<BYTE>& expect) {
  OpenAndInit();
  StartAmp();
  ApplySource(std::move(src), expect);
  Settle();
}

MutexHolder::MutexHolder() {
  thread_ = std::thread([this] {
    HANDLE m = CreateMutex(NULL, FALSE, MUTEX_AM_CONTROL);
    WaitForSingleObject(m, INFINITE);
    held_ = true;
    while (!release_) usleep(1000);
    ReleaseMutex(m);
    CloseHandle(m);
  });
  while (!held_) usleep(1000);
}

MutexHolder::~MutexHolder() {
  release_ = true;
  thread_.join();
}

void AudioUnit::StartAmp() {
  Step(50);    // power on, then control start
  Step(10);    // working check, notice 36/1
  Step(3000);  // unmute, refresh, running
  if (!WaitUntil([&] { return AmLoad(shared()->control.ampRunning) == 1; })) {
    fprintf(stderr, "StartAmp: the amplifier does not run\n");
    abort();
  }
  // Watching; a source applied before is applied again and fades in
  // (Settle runs that).
  if (!AmLoad(shared()->control.srcApplied) && !Armed(5000)) {
    fprintf(stderr, "StartAmp: the amplifier is not watched\n");
    abort();
  }
}

bool AudioUnit::WaitUntil(const std::function<bool()>& pred, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited++) {
    if (pred()) return true;
    usleep(1000);
  }
  return pred();
}

bool AudioUnit::Armed(uint64_t ms) {
  return WaitUntil([&] {
    uint64_t next = unit_->NextDeadline();
    return next != hu::kForever && next == hu::NowMs() + ms;
  });
}

void AudioUnit::Step(uint64_t ms) {
  if (!Armed(ms)) {
    fprintf(stderr, "Step(%llu): no time-out armed (next %llu, now %llu)\n", static_cast<unsigned long long>(ms),
            static_cast<unsigned long long>(unit_->NextDeadline()), static_cast<unsigned long long>(hu::NowMs()));
    abort();
  }
  unit_->Advance(ms);
}

int AudioUnit::CountLog(const std::string& text) const {
  int n = 0;
  for (const std::string& line : unit_->LogLines()) n += line.find(text) != std::string::npos;
  return n;
}

std::vector<hu::sim::ChipAccess> AudioUnit::Accesses(uint32_t code) const {
  std::vector<hu::sim::ChipAccess> v;
  for (const auto& a : chips_->Accesses())
    if (a.code == code) v.push_back(a);
  return v;
}

}  // namespace amtest
