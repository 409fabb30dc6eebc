// Shared memory: file mappings backed by memory, and the shared sections of
// libraries. The server makes the memory (a memfd, zero-filled) and sends
// its descriptor with the reply; the client maps it.
#pragma once

#include "protocol/ops.h"

namespace hu::op {

constexpr uint64_t kMappingMaxSize = 256ull << 20;  // bytes of one mapping
constexpr uint32_t kSectionMaxName = 260;         // bytes (UTF-8)

// MappingCreate: str name ("" for none), u64 size.
// Reply: u32 handle, u32 last_error (ERROR_ALREADY_EXISTS when the name
// existed: its size stands), u64 size; one descriptor.
constexpr uint16_t kMappingCreate = kSharedFirst + 0x00;
// MappingOpen: str name. Reply: u32 handle, u64 size; one descriptor.
constexpr uint16_t kMappingOpen = kSharedFirst + 0x01;
// SharedSection: str8 name, u64 size, bytes initial contents (at most size;
// the rest is zero). Reply: u8 created; one descriptor. A section that
// exists with another size is refused (ERROR_INVALID_PARAMETER).
constexpr uint16_t kSharedSection = kSharedFirst + 0x10;

}  // namespace hu::op
