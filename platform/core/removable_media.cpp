/*
 * Stands in for putting a storage medium into the unit and taking it out, by moving one folder
 * between the unit's `media` store and the host path its CE folder maps to. Inserting renames
 * `media/<name>` into place, and removing renames it back, so what was written to the medium is
 * there at the next insertion. Both broadcast WM_DEVICECHANGE last, when the folder has already
 * moved.
 */
#include "hu/removable_media.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "core/paths.h"
#include "core/unit.h"
#include "core/unit_folder_check.h"
#include "core/utf.h"

namespace hu {

namespace {

namespace fs = std::filesystem;

// The one name under "\" a medium is mounted at, or "" when `folder` is not
// one folder right under the root.
std::string MountName(const std::u16string& folder) {
  // `\Card\` gives "Card", while `\`, `\..` and `\a\b` give "". The callers append the result to
  // `media` and delete that folder recursively, so a separator or a dot name must not get through.
  if (folder.size() < 2 || (folder[0] != u'\\' && folder[0] != u'/')) return "";
  std::u16string name = folder.substr(1);
  if (!name.empty() && (name.back() == u'\\' || name.back() == u'/')) name.pop_back();
  if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"\\/") != std::u16string::npos) return "";
  return ToUtf8(name);
}

bool Tell(WPARAM event, std::string* error) {
  if (PostMessage(HWND_BROADCAST, WM_DEVICECHANGE, event, 0)) return true;
  *error = "the unit server does not answer";
  return false;
}

}  // namespace

bool InsertMedium(const std::u16string& folder, const std::string& content, std::string* error) {
  const std::string name = MountName(folder);
  std::string host;
  if (name.empty() || !CePathToHost(folder, &host)) {
    *error = "not a folder under \\: " + ToUtf8(folder);
    return false;
  }
  std::error_code ec;
  if (fs::exists(host, ec)) {
    *error = "a medium is already in " + ToUtf8(folder);
    return false;
  }
  const fs::path kept = fs::path(UnitRoot()) / "media" / name;
  MakePrivateFolders(kept.parent_path().string());
  if (!content.empty()) {
    if (!fs::is_directory(content, ec)) {
      *error = "no folder " + content;
      return false;
    }
    // What was kept under this name goes first, so that the medium holds the files of `content`
    // alone. With an empty `content` the kept folder is mounted as it was left.
    fs::remove_all(kept, ec);
    fs::copy(content, kept, fs::copy_options::recursive, ec);
    if (ec) {
      *error = "cannot copy " + content + ": " + ec.message();
      fs::remove_all(kept, ec);
      return false;
    }
    // The copy keeps its files' modes: what others could write in the
    // folder it came from, they may not write in the unit.
    DenyOthersWrite(kept.string());
  }
  // No kept folder means a medium inserted for the first time without content: it starts empty.
  if (fs::is_directory(kept, ec)) fs::rename(kept, host, ec);
  else fs::create_directory(host, ec);
  if (ec) {
    *error = "cannot mount " + ToUtf8(folder) + ": " + ec.message();
    return false;
  }
  return Tell(DBT_DEVICEARRIVAL, error);
}

bool RemoveMedium(const std::u16string& folder, std::string* error) {
  const std::string name = MountName(folder);
  std::string host;
  if (name.empty() || !CePathToHost(folder, &host)) {
    *error = "not a folder under \\: " + ToUtf8(folder);
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(host, ec)) {
    *error = "no medium in " + ToUtf8(folder);
    return false;
  }
  const fs::path kept = fs::path(UnitRoot()) / "media" / name;
  MakePrivateFolders(kept.parent_path().string());
  // A rename cannot replace a folder that has files in it, so an older kept copy has to go before
  // the mounted one takes its name.
  fs::remove_all(kept, ec);
  fs::rename(host, kept, ec);
  if (ec) {
    *error = "cannot take out " + ToUtf8(folder) + ": " + ec.message();
    return false;
  }
  return Tell(DBT_DEVICEREMOVECOMPLETE, error);
}

}  // namespace hu
