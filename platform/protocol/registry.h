// The registry: keys, values, enumeration, and text import.
//
// A key on the wire is a u32: one of the four roots (kRootFirst + index, the
// same numbers as the HKEY_* constants), or a handle this process opened.
// Replies carry the Win32 error in the header's status, as RegXxx returns it.
#pragma once

#include "protocol/ops.h"

namespace hu::op {

constexpr uint32_t kRegRootFirst = 0x80000000u;  // HKEY_CLASSES_ROOT
constexpr uint32_t kRegRootCount = 4;            // CLASSES_ROOT, CURRENT_USER, LOCAL_MACHINE, USERS

constexpr uint32_t kRegMaxKeyName = 255;       // characters of one key name
constexpr uint32_t kRegMaxKeyPath = 2048;      // characters of a subkey path
constexpr uint32_t kRegMaxKeyDepth = 512;      // levels of keys below a root
constexpr uint32_t kRegMaxValueName = 16383;   // characters
constexpr uint32_t kRegMaxValueSize = 1u << 20;  // bytes of one value's data
constexpr uint32_t kRegMaxImport = 2u << 20;   // bytes of text per import
// What the whole store may hold: names and data, and a little for each key
// and value. Strangers' changes (processes the unit did not start) stop
// short of it by a reserve, so that the unit's own programs can always
// save. A change that would go past is refused with ERROR_NOT_ENOUGH_QUOTA
// (an import's line: refused and counted).
constexpr uint32_t kRegMaxStore = 8u << 20;
constexpr uint32_t kRegReservedStore = 2u << 20;
// How many keys and values it may hold, whatever their bytes, with the
// same reserve, and how many values and subkeys one key may hold: a
// registry of many small values took minutes to load.
constexpr uint32_t kRegMaxEntries = 131072;
constexpr uint32_t kRegReservedEntries = 32768;
constexpr uint32_t kRegMaxKeyEntries = 16384;  // values of a key; subkeys of a key

// RegCreateKey: u32 key, str subkey, u8 create (0: open only).
// Reply: u32 handle, u32 disposition (1 created, 2 opened).
constexpr uint16_t kRegCreateKey = kRegistryFirst + 0x00;
// RegDeleteKey: u32 key, str subkey (with everything below it).
constexpr uint16_t kRegDeleteKey = kRegistryFirst + 0x01;
// RegEnumKey: u32 key, u32 index. Reply: str name.
constexpr uint16_t kRegEnumKey = kRegistryFirst + 0x02;
// RegQueryInfoKey: u32 key. Reply: u32 subkeys, u32 longest subkey name,
// u32 values, u32 longest value name, u32 largest value data.
constexpr uint16_t kRegQueryInfoKey = kRegistryFirst + 0x03;
// RegFlushKey: u32 key. Fails with the Win32 error of the last write of
// registry.txt when that write failed and writing again fails too.
constexpr uint16_t kRegFlushKey = kRegistryFirst + 0x04;

// RegQueryValue: u32 key, str name. Reply: u32 type, bytes data.
constexpr uint16_t kRegQueryValue = kRegistryFirst + 0x10;
// RegSetValue: u32 key, str name, u32 type, bytes data.
constexpr uint16_t kRegSetValue = kRegistryFirst + 0x11;
// RegDeleteValue: u32 key, str name.
constexpr uint16_t kRegDeleteValue = kRegistryFirst + 0x12;
// RegEnumValue: u32 key, u32 index. Reply: str name, u32 type, bytes data.
constexpr uint16_t kRegEnumValue = kRegistryFirst + 0x13;

// RegImport: str8 text in the registry file's format, merged into the
// registry. Reply: u32 lines taken, u32 lines refused (each logged).
constexpr uint16_t kRegImport = kRegistryFirst + 0x20;

}  // namespace hu::op
