/*
 * Sends registry text to the server for import and returns the second 32-bit number of its reply.
 */
#include "hu/registry_text.h"

#include "core/client.h"
#include "protocol/registry.h"

namespace hu::test {

size_t LoadRegistryText(const std::string& text) {
  WireWriter w;
  w.PutStr8(text);
  WireMessage r = ServerCall(op::kRegImport, w);
  WireReader rd = r.reader();
  rd.Take<uint32_t>();
  return rd.Take<uint32_t>();
}

}  // namespace hu::test
