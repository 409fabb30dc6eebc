// Filling a unit's registry from text, for tests and tools.
//
//   hu::test::LoadRegistryText(
//       "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\12]\n"
//       "\"Key\"=sz:\"Drivers\\\\BuiltIn\\\\ADD\\0\"\n");
//
// The text has the format of the unit's registry.txt (see the registry
// service); it is merged into the running unit's registry and written
// through like any change.
#pragma once

#include <stddef.h>

#include <string>

namespace hu::test {

// Returns the number of lines refused (each is logged by the server).
size_t LoadRegistryText(const std::string& text);

}  // namespace hu::test
