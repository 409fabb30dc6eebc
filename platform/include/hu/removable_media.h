// Removable media of the unit: a storage card or a USB drive is a folder
// right under "\" (e.g. "\SDMMC Card") that the device's storage manager
// makes when the medium is mounted and takes away when it goes. Each time
// every top-level window is told, as the device tells them:
// WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE, lParam 0.
//
// A medium taken out is kept beside the unit's file system (UNIT/media/),
// as a card held in the hand, so that putting it back brings its files back.
// The caller must belong to a running unit (hu::SetUnitRoot).
#pragma once

#include <string>

namespace hu {

// Mounts the medium at `folder` (one name under "\", e.g. u"\\SDMMC Card").
// `content`: a host folder whose files the medium carries (copied onto it,
// replacing a medium kept from before), or "" for the medium taken out last
// (an empty one when none was). False with *error told when a medium is
// already there, the name is not one folder under "\", or a copy fails.
bool InsertMedium(const std::u16string& folder, const std::string& content, std::string* error);

// Takes the medium at `folder` out and keeps it. False with *error told when
// none is there.
bool RemoveMedium(const std::u16string& folder, std::string* error);

}  // namespace hu
