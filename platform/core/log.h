// The unit log: the debug output of every process of the unit in one file,
// each line prefixed with the process name. Tests can capture the lines of
// their own process.
#pragma once

#include <stddef.h>

#include <functional>
#include <string>
#include <string_view>

namespace hu {

// Once unit.log has grown to this size, the next record starts a new one;
// the full one is kept as unit.log.1 (replacing the one before it).
constexpr size_t kLogRotateBytes = 8u << 20;

// Writes `text` (UTF-8) as one record from process `who`: CR LF becomes LF,
// every line gets the "who: " prefix, a missing final newline is added.
void LogWrite(std::string_view who, std::string_view text);
// The same, from this process.
void LogText(std::string_view text);

// Receives each record of this process as written by the caller (the exact
// text, before prefixing), in order. Pass nullptr to stop capturing.
void SetLogCapture(std::function<void(std::string_view)> sink);

}  // namespace hu
