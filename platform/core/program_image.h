// What the unit's loader takes as an image: the one check that starting a
// program and loading a library make before they use a file, and that an
// update makes of the files it is about to install.
#pragma once

#include <stdint.h>

#include <string>

namespace hu {

// 0 when the host file `host` is an image this board's loader can map: an
// executable or shared object of the board's own class, byte order and
// machine, with its program headers and every loaded segment inside the
// file. Otherwise the Win32 error the loader refuses it with:
// ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED (a folder, or unreadable) or
// ERROR_BAD_EXE_FORMAT (anything else: empty, cut short, another machine's,
// not an image at all).
uint32_t ImageProblem(const std::string& host);

}  // namespace hu
