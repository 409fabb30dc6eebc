// Blocks of data shared by every process of the unit that uses them: what a
// library's shared data section was on the device.
//
//   struct STATUS_SHARED { LONG values[32]; };
//   static const STATUS_SHARED kInitial = {{0, 3, 3, 1}};
//   STATUS_SHARED* shared = HuSharedBlock("STATUSDRAW_SHARED", kInitial);
//
// The unit server creates the block the first time any process asks for it,
// with the initial contents in place (zeros by default) before any process
// can see it, so first-use initialisation needs no lock and no "am I first"
// test. Every later caller, in any process, gets the same memory. Each
// caller states the block's size; a caller whose size differs (another build
// with another layout) is refused and logged, and gets NULL. The block lives
// while any process that asked for it lives. Fields that several processes
// change at once are best read and written as atomics.
#pragma once

#include <stddef.h>
#include <windef.h>

#include <type_traits>

// Returns the block, the same address for every call in this process;
// NULL (logged, with the last error set) when it cannot be had. `initial`
// (initial_size bytes, at most `size`) fills the start of a new block, the
// rest is zero; `created` (may be NULL) tells whether this call made it.
void* HuSharedSection(const char* name, size_t size, const void* initial, size_t initial_size, bool* created);

template <class T>
T* HuSharedBlock(const char* name, const T& initial, bool* created = nullptr) {
  static_assert(std::is_trivially_copyable_v<T>, "a shared block holds plain data");
  return static_cast<T*>(HuSharedSection(name, sizeof(T), &initial, sizeof(T), created));
}

template <class T>
T* HuSharedBlock(const char* name, bool* created = nullptr) {
  static_assert(std::is_trivially_copyable_v<T>, "a shared block holds plain data");
  return static_cast<T*>(HuSharedSection(name, sizeof(T), nullptr, 0, created));
}
