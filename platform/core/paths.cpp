/*
 * Translates between CE paths and host paths under the unit's fs/ folder. A path is first split
 * and cleaned purely as text, then walked one component at a time from the root, with each name
 * replaced by its stored spelling while the host has a match. Once a component is missing, the
 * remaining names are appended unexamined, so the result can still name something to create. The
 * reverse direction only strips the root and turns the separators round.
 */
#include "core/paths.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

#include "core/unicode_ctype.h"
#include "core/unit.h"
#include "core/utf.h"

namespace hu {
namespace {

// These are the Win32 codes handed back through the error pointer.
constexpr unsigned kErrorPathNotFound = 3;
constexpr unsigned kErrorAccessDenied = 5;
constexpr unsigned kErrorInvalidName = 123;
constexpr unsigned kErrorFilenameExcedRange = 206;
// Counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300 and are refused.
constexpr size_t kMaxComponentBytes = 255;

// Neither separator needs a case here, because SplitComponents handles both before it asks.
bool ValidNameChar(char16_t c) {
  if (c < 0x20) return false;
  switch (c) {
    case u'<': case u'>': case u':': case u'"': case u'|': case u'?': case u'*':
      return false;
    default:
      return true;
  }
}

// Splits at "\" and "/", dropping empty and "." components and resolving
// ".." lexically; false when ".." climbs above the root.
bool SplitComponents(std::u16string_view path, std::vector<std::u16string>* parts, unsigned* error) {
  std::u16string current;
  // Ends the current component. "\a\.\b\..\c" leaves the parts a and c: "." is dropped and ".."
  // removes b.
  auto take = [&]() {
    if (current.empty() || current == u".") {
    } else if (current == u"..") {
      if (parts->empty()) return false;
      parts->pop_back();
    } else {
      parts->push_back(current);
    }
    current.clear();
    return true;
  };
  for (char16_t c : path) {
    if (c == u'\\' || c == u'/') {
      if (!take()) {
        *error = kErrorAccessDenied;
        return false;
      }
    } else if (!ValidNameChar(c)) {
      *error = kErrorInvalidName;
      return false;
    } else {
      current.push_back(c);
    }
  }
  // The last component has no separator after it, so it is taken here; after a trailing separator
  // this does nothing.
  if (!take()) {
    *error = kErrorAccessDenied;
    return false;
  }
  return true;
}

// The stored spelling of `name` in `dir`: an exact match first, else the
// first case-insensitive match in byte order (stable when a host tool made
// two spellings). Empty when nothing matches.
std::string StoredSpelling(const std::string& dir, const std::u16string& name, const std::string& utf8) {
  struct stat st;
  // lstat does not follow links, so even a dangling link counts as a match and reaches the link
  // check in ResolveCePath.
  if (lstat((dir + "/" + utf8).c_str(), &st) == 0) return utf8;
  DIR* d = opendir(dir.c_str());
  if (!d) return std::string();
  std::string found;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // readdir gives no fixed order, so the smallest match is kept: for "foo" with "Foo" and "FOO"
    // stored, "FOO" wins.
    if (EqualNoCase16(ToUtf16(entry), name) && (found.empty() || entry < found)) found = entry;
  }
  closedir(d);
  return found;
}

bool Inside(const std::string& real, const std::string& root_real) {
  // The character after the prefix must be a slash, or a root of /u/fs would also admit /u/fs2/x.
  return real == root_real || (real.size() > root_real.size() && real.compare(0, root_real.size(), root_real) == 0 &&
                               real[root_real.size()] == '/');
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

// The outputs are written only on success, and a missing file is a success. If folder a exists and
// b.txt does not, "\a\b.txt" gives parent root/a, leaf b.txt, parent_exists true and exists false.
bool ResolveCePath(std::u16string_view ce_path, CePath* out, unsigned* error) {
  unsigned dummy;
  if (!error) error = &dummy;
  if (UnitRoot().empty() || ce_path.empty()) {
    *error = kErrorPathNotFound;
    return false;
  }
  std::vector<std::u16string> parts;
  if (!SplitComponents(ce_path, &parts, error)) return false;

  const std::string root = UnitFsRoot();
  std::string root_real;
  std::string host = root;
  bool found_all = true;
  bool parent_is_dir = true;
  std::string parent = root;
  for (size_t i = 0; i < parts.size(); i++) {
    std::string utf8 = ToUtf8(parts[i]);
    if (utf8.size() > kMaxComponentBytes) {
      *error = kErrorFilenameExcedRange;
      return false;
    }
    parent = host;
    bool last = i + 1 == parts.size();
    // Below a missing component there is nothing to look up, so names are kept as given. If this
    // is not the last one, the target's folder cannot exist either.
    if (!found_all) {
      host += "/" + utf8;
      if (!last) parent_is_dir = false;
      continue;
    }
    std::string stored = StoredSpelling(host, parts[i], utf8);
    if (stored.empty()) {
      found_all = false;
      host += "/" + utf8;
      if (!last) parent_is_dir = false;
      continue;
    }
    host += "/" + stored;
    struct stat st;
    // The entry can vanish between the lookup and this call; it is then treated as missing.
    if (lstat(host.c_str(), &st) != 0) {
      found_all = false;
      if (!last) parent_is_dir = false;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // A link may point anywhere on the host; only targets inside the unit
      // are followed. A dangling one could create a file outside.
      if (root_real.empty()) root_real = RealPath(root);
      std::string real = RealPath(host);
      if (real.empty() || root_real.empty() || !Inside(real, root_real)) {
        *error = kErrorAccessDenied;
        return false;
      }
      // stat follows the link, so the folder check below sees the target instead of the link.
      if (stat(host.c_str(), &st) != 0) {
        *error = kErrorAccessDenied;
        return false;
      }
    }
    // A file in the middle of the path cannot hold the rest, so what follows counts as missing.
    if (!last && !S_ISDIR(st.st_mode)) {
      found_all = false;
      parent_is_dir = false;
    }
  }
  out->host = host;
  // For "\" itself there are no components: host and parent are both the root, and the leaf is
  // empty.
  out->parent = parts.empty() ? root : parent;
  out->leaf = parts.empty() ? std::string() : ToUtf8(parts.back());
  out->parent_exists = parent_is_dir;
  out->exists = found_all;
  return true;
}

bool CePathToHost(std::u16string_view ce_path, std::string* host_path, unsigned* error) {
  CePath p;
  if (!ResolveCePath(ce_path, &p, error)) return false;
  *host_path = p.host;
  return true;
}

std::u16string HostPathToCe(const std::string& host_path) {
  std::string root = UnitFsRoot();
  if (UnitRoot().empty() || host_path.compare(0, root.size(), root) != 0) return std::u16string();
  std::string rest = host_path.substr(root.size());
  // Refuses a sibling that merely shares the prefix: with root /u/fs, /u/fs2 leaves "2". The root
  // itself leaves nothing and becomes "\" below.
  if (!rest.empty() && rest[0] != '/') return std::u16string();
  std::u16string ce = ToUtf16(rest);
  for (char16_t& c : ce)
    if (c == u'/') c = u'\\';
  return ce.empty() ? std::u16string(u"\\") : ce;
}

}  // namespace hu
