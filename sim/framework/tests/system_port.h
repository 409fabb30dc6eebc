// Test support: the system's side of a simulator's serial port, byte by
// byte.
#pragma once

#include <unistd.h>
#include <windows.h>

#include <stdint.h>

#include <vector>

#include "devices/com_port.h"

namespace hu::sim::test {

// All of `bytes` written; false when the port refuses.
inline bool WritePort(HANDLE port, const std::vector<uint8_t>& bytes) {
  DWORD put = 0;
  return hu::ComPortOf(port)->Write(bytes.data(), static_cast<DWORD>(bytes.size()), &put);
}

// What arrives within about 2 s, until `want` bytes came.
inline std::vector<uint8_t> ReadPort(HANDLE port, size_t want) {
  auto p = hu::ComPortOf(port);
  std::vector<uint8_t> got;
  for (int i = 0; i < 400 && got.size() < want; i++) {
    COMSTAT st;
    DWORD errors;
    p->ClearError(&errors, &st);
    if (!st.cbInQue) {
      usleep(5000);
      continue;
    }
    std::vector<uint8_t> buf(st.cbInQue);
    DWORD n = 0;
    p->Read(buf.data(), st.cbInQue, &n);
    got.insert(got.end(), buf.begin(), buf.begin() + n);
  }
  return got;
}

}  // namespace hu::sim::test
