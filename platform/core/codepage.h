// Code pages for the platform's own use (MultiByteToWideChar, the wide
// formatter's narrow arguments, text-mode streams).
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace hu {

class CodePage {
 public:
  virtual ~CodePage() = default;
  virtual unsigned id() const = 0;
  // Bytes in the character that starts with `lead` (1 for single-byte pages).
  virtual size_t CharBytes(uint8_t lead) const = 0;
  // Appends the text of `bytes`; characters that do not decode become U+FFFD
  // and set *invalid.
  virtual void Decode(std::string_view bytes, std::u16string* out, bool* invalid) const = 0;
  // Appends the bytes of `text`; characters the page cannot hold become
  // `default_char` and set *used_default.
  virtual void Encode(std::u16string_view text, std::string_view default_char, std::string* out,
                      bool* used_default) const = 0;
};

// CP_ACP, CP_OEMCP and CP_THREAD_ACP name the unit's ANSI code page. Null for
// a page the platform does not support.
const CodePage* FindCodePage(unsigned code_page);
unsigned AnsiCodePage();

// Through the ANSI code page, for the narrow texts of the wide C library.
std::u16string AnsiToWide(std::string_view bytes);
std::string WideToAnsi(std::u16string_view text);

}  // namespace hu
