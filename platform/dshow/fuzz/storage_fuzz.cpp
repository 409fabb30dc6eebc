// A storage file and a saved graph as a card or another program may hand
// them over: any bytes. What parses must
// format back to what parses the same.
#include <stddef.h>
#include <stdint.h>

#include "dshow/persist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::dshow::StreamMap streams;
  if (hu::dshow::ParseStorage(data, size, &streams)) {
    std::vector<uint8_t> again = hu::dshow::FormatStorage(streams);
    hu::dshow::StreamMap back;
    if (!hu::dshow::ParseStorage(again.data(), again.size(), &back) || back != streams) __builtin_trap();
  }
  hu::dshow::SavedGraph graph;
  size_t used = hu::dshow::ParseGraph(data, size, &graph);
  if (used) {
    for (const auto& c : graph.connections)
      if (c.from >= graph.filters.size() || c.to >= graph.filters.size()) __builtin_trap();
    if (hu::dshow::FormatGraph(graph) != std::vector<uint8_t>(data, data + used)) __builtin_trap();
  }
  return 0;
}
