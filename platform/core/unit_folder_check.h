// Whether a unit may run in a folder. The unit's daemons load libraries
// that unit.conf names, append to unit.log and replace its files, maybe as
// root: a folder another local user owns, or one below a folder others may
// change, would hand that user what the unit's user may do. As ssh does for
// its own files, such a folder is refused.
#pragma once

#include <string>

namespace hu {

// Empty when the unit folder `folder` (an absolute path, its links
// resolved here; it may not exist yet) is this process's user's alone: it is owned by the
// user and no other user may write it, and each folder above it is owned
// by the user or root and, when others may write it, keeps the sticky
// rule (only an entry's owner may rename or delete it). Otherwise the
// reason, one line naming the folder.
std::string UnitFolderProblem(const std::string& folder);

}  // namespace hu
