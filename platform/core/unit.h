// Where this process's unit lives on the host, and the unit's settings.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace hu {

// The unit folder named by HU_UNIT (or set by an in-process test unit);
// empty when the process belongs to no unit.
std::string UnitRoot();
std::string UnitFsRoot();   // UnitRoot() + "/fs": "\" of every CE path
std::string UnitRunDir();   // UnitRoot() + "/run"
std::string UnitLogPath();  // UnitRoot() + "/unit.log"

// Makes this process belong to another unit. Connections to the old unit
// are dropped lazily (each thread reconnects at its next call).
void SetUnitRoot(const std::string& root);
uint32_t UnitGeneration();

// The lines of UnitRoot()/unit.conf. One that is there but cannot be read
// (a folder in its place, no permission) is told in the log, once in each
// process, and the unit runs on its defaults.
std::vector<std::string> UnitConfLines();
// A "key=value" setting from UnitRoot()/unit.conf, or `def`.
std::string UnitSetting(const std::string& key, const std::string& def);

// The unit folder a tool of the unit works on, taken as `hu` takes it:
// `option` (its --unit DIR) when given, else HU_UNIT when set and not
// empty, else the default folder ($XDG_STATE_HOME, else ~/.local/state,
// then /headunit/unit). Absolute, its links resolved (one folder has one
// name); what does not exist yet stays as written. False, with the reason
// in `*error`, for a --unit given empty (a variable that was not set) and
// when there is no default (neither variable set).
bool ChooseUnitFolder(const std::string* option, std::string* folder, std::string* error);
// The unit folder a tool of a unit (dmbcmd, rdsdump, hu-mediagen) works
// on: chosen as ChooseUnitFolder does, and checked as hu checks it: it is
// there (else there is no unit), and its user's alone (UnitFolderProblem).
// False with the reason in `*error`.
bool ToolUnitFolder(const std::string* option, std::string* folder, std::string* error);
// Takes the first "--unit DIR" or "--unit=DIR" out of a tool's words
// `args`: 1 when there was one (`*folder` its value), 0 when there was
// none, -1 for a --unit without its folder.
int TakeUnitOption(std::vector<std::string>* args, std::string* folder);

// Whether the host paths `a` and `b` name one folder, however each is
// spelt (a link, "..", a slash at the end).
bool SameFolder(const std::string& a, const std::string& b);

// Whether process `pid` is one of the programs of the unit at `unit_root`:
// this process, one the unit server started (its environment names the unit
// and a CE path), one of the unit's daemons, or the unit's operator (`hu`,
// whose environment names the unit in HU_OPERATOR). The limits that keep
// a flood of strangers' connections out keep a share for these.
bool IsUnitProgram(uint32_t pid, const std::string& unit_root);

// What the unit's server and device host take for one of the unit's own
// programs is told by the environment the process started with: a tool
// that operates the unit (hu, dmbcmd, rdsdump) starts itself again with
// HU_OPERATOR naming `unit` unless it was started so (`argv`: its own
// arguments). A flood of strangers' connections then leaves it served: it
// keeps the unit's share.
void BecomeOperatorOf(const std::string& unit, char** argv);

// The name the launcher gave process `pid` as a daemon of the unit at
// `unit_root` ("unitd", "devhost", "sim"); empty for any other process.
std::string UnitDaemonName(uint32_t pid, const std::string& unit_root);

// This process's name as logs and snapshots show it (the executable's file
// name, or HU_PROCESS_NAME).
const std::string& ProcessName();

}  // namespace hu
