#include "core/text_lines.h"

#include "core/file_ops.h"

namespace hu {

std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    // CR LF is one end; a CR or an LF alone is one too.
    pos = end == text.size() ? end : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::vector<std::string> ReadTextLines(const std::string& path, int* error) {
  // Read by the system's calls: a stream's read of a folder in the file's
  // place throws, out of a daemon that reads its settings at start.
  std::string text;
  const int err = ReadUnitFile(path, &text);
  if (error) *error = err;
  std::vector<std::string> lines;
  for (std::string_view l : TextLines(text)) lines.emplace_back(l);
  return lines;
}

}  // namespace hu
