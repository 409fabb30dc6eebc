// The lines of a text file a person may have written on any system: each
// ends at CR LF, at LF or at a CR alone, and the last may have no end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hu {

// The lines of `text`, without their ends. A text that ends with a line
// end has no empty line after it.
std::vector<std::string_view> TextLines(std::string_view text);

// The lines of the host file `path`, a file of the unit's own: a symbolic
// link in its place is not followed. None when it cannot be read; then
// `*error` (when given) holds the errno (ENOENT: there is none), else 0.
std::vector<std::string> ReadTextLines(const std::string& path, int* error = nullptr);

}  // namespace hu
