// `hu send` and `hu copydata`: window messages to a window of the unit, for
// driving programs that are not built (or a program as another would).
#pragma once

#include <string>
#include <vector>

namespace hu::launcher {

// The message number of a name: a number, a name of kvo_messages.h, or
// else the registered message of that name. -1: empty.
long MessageNumber(const std::string& name, bool* registered);

// send [--post|--broadcast] TITLE MSG [WPARAM [LPARAM]]; copydata TITLE CODE HEX...
// TITLE is a window title, else a class name. Prints the answer of a send.
int SendVerb(const std::vector<std::string>& args);
int CopyDataVerb(const std::vector<std::string>& args);

}  // namespace hu::launcher
