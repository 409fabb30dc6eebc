// A module's resources as the resource compiler (tools/rc) emits them: a
// table linked into the program or library, registered when the module is
// loaded, under the module's own handle (the base it was loaded at).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hu {

struct ResourceEntry {
  const char16_t* type_name;  // a named type ("RGN"), or nullptr for a numbered one
  uint16_t type_id;           // RT_BITMAP = 2, RT_DIALOG = 5, ...
  const char16_t* name;       // a named resource, or nullptr for a numbered one
  uint16_t id;
  const unsigned char* data;
  uint32_t size;
};

// `table` lies in the module that owns the entries: its address names the
// module.
void RegisterModuleResources(const ResourceEntry* table, size_t count);
void UnregisterModuleResources(const ResourceEntry* table);

}  // namespace hu
