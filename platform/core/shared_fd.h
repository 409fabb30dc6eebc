// Memory that one process makes and hands to others as a descriptor.
#pragma once

#include <stddef.h>

#include <string>

namespace hu {

// A zero-filled memfd of `size` bytes whose size is sealed: whoever receives
// it may read and write it but can neither shrink nor grow it, so a process
// that truncates a block it was given cannot make every other process that
// maps it (the unit server among them) fault on its next access. -1 with
// errno set on failure.
int NewSharedMemory(const char* name, size_t size);

// Opens for reading and writing what `path` leads to when it is a regular
// file of exactly `size` bytes that no process can shrink (a block some
// process published with NewSharedMemory); -1 otherwise. Nothing but a
// regular file is opened at all, whatever a link there points to.
int OpenSealedBlock(const std::string& path, size_t size);

}  // namespace hu
