// The registry file: readable text, one line per key and per value.
//
//   # comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\KVO\DMB]
//   "VER_DRV"=sz:"DMBDRIVER - V0.0.7.0"
//   "DMB_ERR"=dword:0000001a
//   "Blob"=binary:01 02 ff
//   "List"=multi_sz:"one\0two\0\0"
//   "Odd"=hex(1):41 00 42
//
// Text values (sz, expand_sz, multi_sz) hold exactly the UTF-16 units
// stored, terminator included when one was written (\0); inside quotes
// \\ \" \0 \n \r \t and \uXXXX escape, everything else is UTF-8. Data that
// text cannot hold exactly (an odd byte count, a dword that is not 4
// bytes, other types) is written as hex(type). In key lines, "%", control
// characters and lone surrogates of a name are written %XX or %uXXXX.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "server/registry_tree.h"

namespace hu::server::reg {

std::string ToText(const Roots& roots);

// Whether the store may count `bytes` more (KeyBytes, ValueBytes) and
// `entries` more keys and values.
using MayGrow = std::function<bool(size_t bytes, size_t entries)>;

// Merges `text` into `roots`. A line that cannot be read is reported to
// `bad` (1-based line number, reason) and skipped, as are the values that
// follow a key line that could not be read; so is a line that would make
// the store count more than `may_grow` (when given) allows ("the registry
// is full"), or a key hold more values or subkeys than one may ("the key
// is full"). Returns the lines taken.
size_t FromText(std::string_view text, Roots& roots, const std::function<void(size_t, const char*)>& bad,
                const MayGrow& may_grow = nullptr);

}  // namespace hu::server::reg
