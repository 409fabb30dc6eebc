// A program that makes one kind of what the unit server keeps for it, for
// the tests of the server's bounds. It joins the unit named by HU_UNIT: a
// stranger, unless its environment says the unit started it.
//
//   quota_child KIND flood [MOST]
//     makes KIND until the server refuses one (or MOST are made), writes
//     "made N error E" (E: the refusal's error), and holds what it made
//     until its input closes; then exits 0.
//   quota_child KIND once
//     makes one, writes "made N error E" and exits 0 when it was made.
//
// KIND: windows (with no title), texts (windows with the longest
// titles), sends (WM_COPYDATA of 1 MiB, each from a thread of its own to a
// window whose thread never takes them, with a time-out of 2 s: one taken
// times out, its message left with the window), notifications (to that
// window), posts (to eight such windows, whose queues hold 10000 each),
// mappings (named, of one page), timers (of 1 ms, on a window whose
// thread never takes them), names (registered messages), values (registry
// values of 16 bytes in one key), events, slots (events, until one has no
// slot of the shared block: error 0). The line ends in "slot 1" when the
// last event made has a slot, else "slot 0".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/event_slot.h"

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A window on a thread of its own that never takes a message: sends to it
// wait, posts and timers stay queued.
class Deaf {
 public:
  Deaf() {
    HANDLE made = CreateEvent(NULL, TRUE, FALSE, NULL);
    thread_ = std::thread([this, made] {
      hwnd_ = CreateWindow(TEXT("QuotaChild"), TEXT("Deaf"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
      SetEvent(made);
      WaitForSingleObject(stop_, INFINITE);
      DestroyWindow(hwnd_);
    });
    WaitForSingleObject(made, INFINITE);
    CloseHandle(made);
  }
  ~Deaf() {
    SetEvent(stop_);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }

 private:
  HANDLE stop_ = CreateEvent(NULL, TRUE, FALSE, NULL);
  std::thread thread_;
  HWND hwnd_ = NULL;
};

// Makes one more of `kind`; false with the error when refused.
struct Maker {
  std::string kind;
  Deaf* deaf = nullptr;
  std::vector<std::unique_ptr<Deaf>> more_deaf;
  std::vector<HWND> windows;
  std::vector<HANDLE> handles;
  std::vector<std::thread> senders;
  std::atomic<int> refused_sends{0};
  std::atomic<DWORD> send_error{0};
  HKEY key = NULL;
  int n = 0;
  bool slot = false;  // the last event made has a slot

  bool One(DWORD* error) {
    n++;
    SetLastError(0);
    bool ok = false;
    if (kind == "windows" || kind == "texts") {
      std::u16string title = kind == "texts" ? std::u16string(1u << 20, u'T') : std::u16string();
      HWND h = CreateWindow(TEXT("QuotaChild"), title.c_str(), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
      ok = h != NULL;
      if (ok) windows.push_back(h);
    } else if (kind == "notifications") {
      ok = SendNotifyMessage(deaf->hwnd(), WM_APP, 0, 0) != FALSE;
    } else if (kind == "posts") {
      while (more_deaf.size() < 8) more_deaf.push_back(std::make_unique<Deaf>());
      ok = PostMessage(more_deaf[static_cast<size_t>(n) % 8]->hwnd(), WM_APP, 0, 0) != FALSE;
    } else if (kind == "mappings") {
      HANDLE m = CreateFileMapping(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 4096,
                                   Wide("Quota." + std::to_string(getpid()) + "." + std::to_string(n)).c_str());
      ok = m != NULL;
      if (ok) handles.push_back(m);
    } else if (kind == "timers") {
      ok = SetTimer(deaf->hwnd(), static_cast<UINT_PTR>(n), 1, NULL) != 0;
    } else if (kind == "names") {
      ok = RegisterWindowMessage(Wide("Quota." + std::to_string(getpid()) + "." + std::to_string(n)).c_str()) != 0;
    } else if (kind == "events" || kind == "slots") {
      HANDLE e = CreateEvent(NULL, FALSE, FALSE, NULL);
      ok = e != NULL;
      if (ok) {
        handles.push_back(e);
        slot = hu::LookupHandleAs<hu::EventHandle>(e) != nullptr;
        if (kind == "slots" && !slot) {
          SetLastError(0);
          ok = false;
        }
      }
    } else if (kind == "values") {
      if (!key)
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, Wide("Quota" + std::to_string(getpid())).c_str(), 0, NULL, 0, 0, NULL,
                       &key, NULL);
      const BYTE data[16] = {1};
      LONG rc = RegSetValueEx(key, Wide("v" + std::to_string(n)).c_str(), 0, REG_BINARY, data, sizeof(data));
      ok = rc == ERROR_SUCCESS;
      if (!ok) SetLastError(static_cast<DWORD>(rc));
    }
    *error = ok ? 0 : GetLastError();
    return ok;
  }

  // Sends from threads of their own, each waiting for its answer: one the
  // server takes times out, its message left with the window; a refused
  // one returns at once.
  void Sends(int threads) {
    const std::vector<uint8_t> data(1u << 20, 0x5A);
    for (int i = 0; i < threads; i++) {
      senders.emplace_back([this, &data] {
        COPYDATASTRUCT cds = {1, static_cast<DWORD>(data.size()), const_cast<uint8_t*>(data.data())};
        SetLastError(0);
        DWORD_PTR result = 0;
        SendMessageTimeout(deaf->hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 2000, &result);
        if (GetLastError() == ERROR_NOT_ENOUGH_QUOTA) {
          send_error = ERROR_NOT_ENOUGH_QUOTA;
          refused_sends++;
        }
      });
    }
    for (std::thread& t : senders) t.join();
  }
};

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(h, m, wp, lp); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const std::string kind = argv[1], how = argv[2];
  const int most = argc == 4 ? atoi(argv[3]) : 1000000;
  const bool once = how == "once";
  WNDCLASS wc = {};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = TEXT("QuotaChild");
  RegisterClass(&wc);
  Deaf deaf;
  Maker maker;
  maker.kind = kind;
  maker.deaf = &deaf;
  int made = 0;
  DWORD error = 0;
  if (kind == "sends") {
    // 1 MiB each: more than a process's share.
    maker.Sends(once ? 1 : std::min(most, 48));
    made = static_cast<int>(maker.senders.size()) - maker.refused_sends;
    error = maker.send_error;
  } else {
    while (made < (once ? 1 : most) && maker.One(&error)) made++;
  }
  printf("made %d error %u slot %d\n", made, static_cast<unsigned>(error), maker.slot ? 1 : 0);
  fflush(stdout);
  if (once) return made == 1 ? 0 : 1;
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}
