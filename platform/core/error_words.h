// Win32 error codes in words, for the tools that tell a person why a call
// of the unit failed ("not found (error 2)" rather than "error 2").
#pragma once

#include <stdint.h>

#include <string>

namespace hu {

// A few words for `code` ("the file is not found"); "an error the tools do
// not name" for a code they do not know.
std::string Win32ErrorWords(uint32_t code);

}  // namespace hu
