// `hu send` and `hu copydata`: window messages to a window of the unit, for
// driving programs that are not built (or a program as another would).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hu::launcher {

// The message number of a name: a number (0-0xFFFF), a name of
// kvo_messages.h or a standard WM_ name, or else the message a program of
// the unit registered under that name. -1: none of these.
long MessageNumber(const std::string& name);

// send [--post|--broadcast] TITLE MSG [WPARAM [LPARAM]]; copydata TITLE CODE HEX...
// TITLE is a window title, else a class name. Prints the answer of a send.
// The words are checked (Usage) before `attach` joins the unit.
int SendVerb(const std::vector<std::string>& args, const std::function<void()>& attach);
int CopyDataVerb(const std::vector<std::string>& args, const std::function<void()>& attach);

}  // namespace hu::launcher
