// The shared block in which the test library's DllMain reports its calls.
#pragma once

#include <windows.h>

struct DllTest {
  LONG attaches;
  LONG detaches;
  HINSTANCE instance;  // what the last attach was given
  LONG refuse;         // non-zero: the next attach fails
};
