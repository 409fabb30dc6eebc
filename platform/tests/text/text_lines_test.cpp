// Text files a person edits: lines end in CR LF, LF or a CR alone, each
// counted once, in any mix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_lines.h"

namespace {

TEST(TextLines, EveryLineEndIsOneEnd) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"no end on the last line", "a\rb", {"a", "b"}},
      {"empty lines of each kind", "a\r\n\r\n\n\rb", {"a", "", "", "", "b"}},
      {"LF then CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"a mix", "# c\roffset=1\r\nx=2\n", {"# c", "offset=1", "x=2"}},
      {"nothing", "", {}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> got;
    for (std::string_view l : hu::TextLines(k.text)) got.emplace_back(l);
    EXPECT_EQ(k.lines, got) << k.what;
  }
}

}  // namespace
