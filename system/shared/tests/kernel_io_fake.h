// A kernel call of the test's own: a test program that includes this header
// (in one of its files) has its KernelIoControl, for the system's code it
// links too, in place of the platform's. Every request is recorded; the
// reply buffer is filled with 0x5A but for word 1, which gets g_reply_word1.
#pragma once

#include <pkfuncs.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace kernelfake {

struct KernelCall {
  DWORD code = 0;
  DWORD in[17] = {};
  DWORD in_size = 0;
  DWORD out_size = 0;
  bool has_out = false;
  bool has_returned = false;
};

inline std::vector<KernelCall> g_calls;
inline BOOL g_result = TRUE;
inline DWORD g_reply_word1 = 0;

inline void Reset() {
  g_calls.clear();
  g_result = TRUE;
  g_reply_word1 = 0;
}

}  // namespace kernelfake

BOOL KernelIoControl(DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size, LPDWORD returned) {
  kernelfake::KernelCall c;
  c.code = code;
  c.in_size = in_size;
  c.out_size = out_size;
  c.has_out = out != NULL;
  c.has_returned = returned != NULL;
  if (in) memcpy(c.in, in, std::min<DWORD>(in_size, sizeof(c.in)));
  kernelfake::g_calls.push_back(c);
  if (out && out_size >= 8) {
    memset(out, 0x5A, out_size);
    memcpy(static_cast<BYTE*>(out) + 4, &kernelfake::g_reply_word1, 4);
  }
  return kernelfake::g_result;
}
