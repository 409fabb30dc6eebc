// The micom's boot loader at the other end of mcuflash's line, in the test
// process: each frame reaches it as it is sent, its answers arrive when
// the steps wait for them, and bytes sent at a speed the two sides do not
// share come out as noise.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "mcu_programmer.h"
#include "sim/micom/micom_boot_loader.h"

namespace mcutest {

using Bytes = std::vector<BYTE>;

class MicomLine {
 public:
  // `flashFile`: where the micom keeps its flash ("": in memory).
  explicit MicomLine(const std::string& flashFile = "") : loader(flashFile) {}

  hu::sim::MicomBootLoader loader;
  bool host_switches = true;  // the host's port follows the frequency command
  std::vector<Bytes> sent;

  void Send(const BYTE* bytes, int count) {
    sent.push_back(Bytes(bytes, bytes + count));
    if (host_baud_ != loader.baud()) {
      later_.push_back({0x7E, 0x13, 0xF0});  // noise both ways
      return;
    }
    rx_.insert(rx_.end(), bytes, bytes + count);
    for (;;) {
      const long n = hu::sim::MicomBootLoader::Split(rx_.data(), rx_.size());
      if (n == 0) break;
      if (n < 0) {
        rx_.erase(rx_.begin(), rx_.begin() - n);
        continue;
      }
      const Bytes frame(rx_.begin(), rx_.begin() + n);
      rx_.erase(rx_.begin(), rx_.begin() + n);
      for (auto& answer : loader.OnFrame(frame)) later_.push_back(answer);
    }
  }
  // A new run of mcuflash: its port opened at 9600, nothing on the line.
  // The boot loader stays as the last run left it.
  void Reopen() {
    host_baud_ = 9600;
    rx_.clear();
    later_.clear();
    sent.clear();
  }
  BOOL SetBaud(DWORD baud) {
    if (host_switches) host_baud_ = baud;
    return TRUE;
  }
  // The programmer's wait: the next answer handed over, then `received`
  // looked at; the wait's time passes on the clock when nothing came.
  BOOL Wait(CMcuProgrammer* programmer, HANDLE received, DWORD ms) {
    if (!later_.empty()) {
      Bytes b = later_.front();
      later_.pop_front();
      programmer->TakeReceived(b.data(), static_cast<int>(b.size()));
    }
    if (WaitForSingleObject(received, 0) == WAIT_OBJECT_0) return TRUE;
    Sleep(ms);
    return FALSE;
  }

 private:
  DWORD host_baud_ = 9600;
  Bytes rx_;
  std::deque<Bytes> later_;
};

}  // namespace mcutest
