// Locks on a file of a unit's folder, which say that a process is at work
// on the unit whatever name the folder was given: the unit server holds
// run/unit.lock for its life, a start run/start.lock until the unit is up.
// Each lock belongs to its open file (an open file description lock): it
// ends when the holder closes the file or ends, however it ends.
#pragma once

#include <string>

namespace hu {

// Takes the lock of `path` (made when missing, a link in its place not
// followed) without waiting. The descriptor that holds it (close on exec),
// or -1: errno EAGAIN when another holds it, else why the file could not
// be opened or locked.
int TakeUnitLock(const std::string& path);
// Whether a process holds the lock of `path` now.
bool UnitLockHeld(const std::string& path);

// The unit server's lock of the unit folder `unit`.
std::string UnitServerLockPath(const std::string& unit);

}  // namespace hu
