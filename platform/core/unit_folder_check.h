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
// reason and its remedy, one line naming the folder.
std::string UnitFolderProblem(const std::string& folder);

// Empty when every entry in the unit folder `folder` could have been put
// there by its user alone: each is owned by this process's user, no other
// user may write a file or folder of it, and nothing in it is a FIFO or a
// device (a reader would wait on it for ever, or read what is no file of
// the unit). Links are not followed. Otherwise the first entry refused,
// why, the remedy, and how many more there are, in one line. A folder once
// open to others, made private again, is taken only once what they may
// have left in it is gone.
std::string UnitFilesProblem(const std::string& folder);

// Makes the folder `path` and each missing folder above it, each its
// user's alone (0700) whatever the umask: a folder made with the umask's
// group write would be refused by the checks above. 0 or an errno.
int MakePrivateFolders(const std::string& path);
// Takes the group's and others' write access from `tree` and from
// everything in it (links are left as they are): what is copied into the
// unit keeps no write access of its source's for others.
void DenyOthersWrite(const std::string& tree);

}  // namespace hu
