// Memory that one process makes and hands to others as a descriptor.
#pragma once

#include <stddef.h>

namespace hu {

// A zero-filled memfd of `size` bytes whose size is sealed: whoever receives
// it may read and write it but can neither shrink nor grow it, so a process
// that truncates a block it was given cannot make every other process that
// maps it (the unit server among them) fault on its next access. -1 with
// errno set on failure.
int NewSharedMemory(const char* name, size_t size);

}  // namespace hu
