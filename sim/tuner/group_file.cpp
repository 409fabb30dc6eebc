/*
 * Turns RDS group text into RdsGroup values and back. ReadGroupFile loads the whole file and
 * passes it to ParseGroupText, which cuts it at newlines and gives each line to ParseGroupLine. An
 * error gains its line number and then the path on the way up. Groups are appended to the caller's
 * vector, which is not cleared first, so after a failure it still holds the groups read before the
 * bad line.
 */
#include "group_file.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

namespace hu::sim {

namespace {

// Takes one to four digits in either case: "1a" gives 1 * 16 + 10 = 26. Four digits at most keep v
// within 0xFFFF, so the final cast loses nothing.
bool ParseHex16(std::string_view t, uint16_t* out) {
  if (t.empty() || t.size() > 4) return false;
  uint32_t v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * 16 + static_cast<uint32_t>(d);
  }
  *out = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

GroupLine ParseGroupLine(std::string_view line, RdsGroup* group, std::string* error) {
  size_t i = 0;
  auto skip_space = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) i++;
  };
  skip_space();
  if (i == line.size() || line[i] == '#' || line[i] == ';') return GroupLine::kComment;
  // Filled locally, so the caller's group is left as it was on a comment or an error.
  RdsGroup g;
  int n = 0;
  while (i < line.size()) {
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n') i++;
    std::string_view tok = line.substr(start, i - start);
    // Checked before n is used as an index: a fifth token would land past block[3]. A '#' after
    // the blocks counts as a token too, so trailing comments are errors.
    if (n == 4) {
      *error = "more than four blocks";
      return GroupLine::kError;
    }
    if (tok == "----") {
      // "----" in the third place sets bit 2 (0x04) and leaves the block's value 0.
      g.bad |= static_cast<uint8_t>(1u << n);
    } else if (!ParseHex16(tok, &g.block[n])) {
      *error = "not a hexadecimal 16-bit block: '" + std::string(tok) + "'";
      return GroupLine::kError;
    }
    n++;
    skip_space();
  }
  if (n != 4) {
    *error = "a group has four blocks";
    return GroupLine::kError;
  }
  *group = g;
  return GroupLine::kGroup;
}

std::string FormatGroup(const RdsGroup& group) {
  std::string out;
  for (int i = 0; i < 4; i++) {
    char buf[8];
    if (group.bad & (1u << i)) {
      snprintf(buf, sizeof(buf), "----");
    } else {
      snprintf(buf, sizeof(buf), "%04X", group.block[i]);
    }
    if (i) out += ' ';
    out += buf;
  }
  return out;
}

bool ParseGroupText(std::string_view text, std::vector<RdsGroup>* groups, std::string* error) {
  size_t pos = 0;
  int line_no = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line_no++;
    RdsGroup g;
    std::string why;
    switch (ParseGroupLine(text.substr(pos, end - pos), &g, &why)) {
      case GroupLine::kGroup:
        groups->push_back(g);
        break;
      case GroupLine::kComment:
        break;
      case GroupLine::kError:
        *error = std::to_string(line_no) + ": " + why;
        return false;
    }
    // Text that ends in a newline goes round once more with an empty line, which counts as a
    // comment.
    if (end == text.size()) break;
    pos = end + 1;
  }
  return true;
}

bool ReadGroupFile(const std::string& path, std::vector<RdsGroup>* groups, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string why;
  if (!ParseGroupText(ss.str(), groups, &why)) {
    *error = path + ":" + why;
    return false;
  }
  return true;
}

}  // namespace hu::sim
