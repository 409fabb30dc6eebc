// Group files: one RDS group a line, four hexadecimal 16-bit blocks
// "A B C D" (the plain text form RDS tools read and write). A block that
// was not received is "----". Blank lines and lines starting with '#' or
// ';' are comments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rds_encoder.h"

namespace hu::sim {

enum class GroupLine { kGroup, kComment, kError };

// Reads one line; on kError `error` says why.
GroupLine ParseGroupLine(std::string_view line, RdsGroup* group, std::string* error);
std::string FormatGroup(const RdsGroup& group);

// Reads a whole file; false with "file:line: why" in `error`.
bool ReadGroupFile(const std::string& path, std::vector<RdsGroup>* groups, std::string* error);
bool ParseGroupText(std::string_view text, std::vector<RdsGroup>* groups, std::string* error);

}  // namespace hu::sim
