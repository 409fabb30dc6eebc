// The byte layouts of what the layer saves: a storage file (named streams
// in one file) and a graph as its persist stream writes it. Both are read
// from files a program may be handed, so every size is checked.
#pragma once

#include <dshow.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace hu::dshow {

// Storage file: u32 magic "HUST", u32 version 1, u32 stream count, then per
// stream u16 name length (characters), the name (UTF-16), u32 size, bytes.
constexpr uint32_t kStorageMagic = 0x54535548;
constexpr uint32_t kMaxStreams = 64;
constexpr size_t kMaxStreamNameChars = 31;
constexpr size_t kMaxStorageBytes = 16u << 20;
using StreamMap = std::map<std::u16string, std::vector<uint8_t>>;
bool ParseStorage(const uint8_t* data, size_t size, StreamMap* out);
std::vector<uint8_t> FormatStorage(const StreamMap& streams);

// Graph stream: u32 magic "HUGF", u32 version 1, u32 filter count, then per
// filter its class id (16 bytes) and u16-counted name; u32 connection count,
// then per connection u16 output filter index, u16-counted output pin name,
// u16 input filter index, u16-counted input pin name.
constexpr uint32_t kGraphMagic = 0x46475548;
constexpr uint32_t kMaxSavedFilters = 64;
constexpr uint32_t kMaxSavedConnections = 256;
struct SavedGraph {
  struct Filter {
    CLSID clsid;
    std::u16string name;
  };
  struct Connection {
    uint16_t from;
    std::u16string from_pin;
    uint16_t to;
    std::u16string to_pin;
  };
  std::vector<Filter> filters;
  std::vector<Connection> connections;
};
// The bytes the record took from `data`; 0 when it is not a whole record.
size_t ParseGraph(const uint8_t* data, size_t size, SavedGraph* out);
std::vector<uint8_t> FormatGraph(const SavedGraph& graph);

// A stream over bytes in memory (the streams of a storage, and tests).
IStream* NewMemoryStream(std::vector<uint8_t> bytes, bool writable);

}  // namespace hu::dshow
