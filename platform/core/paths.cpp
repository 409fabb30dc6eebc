#include "core/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

#include "core/unit.h"
#include "core/utf.h"

namespace hu {
namespace {

constexpr unsigned kErrorPathNotFound = 3;
constexpr unsigned kErrorAccessDenied = 5;
constexpr unsigned kErrorInvalidName = 123;

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The stored spelling of `name` in `dir`, or `name` itself when absent.
std::string Spelling(const std::string& dir, const std::string& name) {
  struct stat st;
  if (stat((dir + "/" + name).c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    if (EqualNoCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

bool CePathToHost(std::u16string_view ce_path, std::string* host_path, unsigned* error) {
  unsigned dummy;
  if (!error) error = &dummy;
  std::string root = UnitFsRoot();
  if (UnitRoot().empty() || ce_path.empty()) {
    *error = kErrorPathNotFound;
    return false;
  }
  std::vector<std::string> parts;
  std::string current;
  for (char16_t c : ce_path) {
    if (c == 0) {
      *error = kErrorInvalidName;
      return false;
    }
    if (c == u'\\' || c == u'/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += ToUtf8(std::u16string_view(&c, 1));
    }
  }
  if (!current.empty()) parts.push_back(current);
  std::string host = root;
  for (const std::string& p : parts) {
    if (p == ".") continue;
    // Going up is refused outright rather than resolved: nothing the system
    // names needs it, and it is the way out of the unit.
    if (p == "..") {
      *error = kErrorAccessDenied;
      return false;
    }
    host += "/" + Spelling(host, p);
  }
  *host_path = host;
  return true;
}

std::u16string HostPathToCe(const std::string& host_path) {
  std::string root = UnitFsRoot();
  if (UnitRoot().empty() || host_path.compare(0, root.size(), root) != 0) return std::u16string();
  std::string rest = host_path.substr(root.size());
  if (!rest.empty() && rest[0] != '/') return std::u16string();
  std::u16string ce = ToUtf16(rest);
  for (char16_t& c : ce)
    if (c == u'/') c = u'\\';
  return ce.empty() ? std::u16string(u"\\") : ce;
}

}  // namespace hu
