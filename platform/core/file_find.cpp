// FindFirstFile / FindNextFile: the matching entries of a folder, taken
// when the search starts, sorted so that every run sees the same order.
#include <dirent.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/file_attributes.h"
#include "core/handles.h"
#include "core/paths.h"
#include "core/unicode_ctype.h"
#include "core/utf.h"

namespace {

class FindObject : public hu::HandleObject {
 public:
  // Full copies of the results, so changes in the folder after the search starts do not show in
  // it.
  std::vector<WIN32_FIND_DATA> entries;
  size_t next = 0;
};

// '*' any run, '?' one character, letters in either case.
bool Match(std::u16string_view pattern, std::u16string_view name) {
  // `star` is the last '*' seen and `resume` the place in the name where its run ends for now. On
  // a mismatch the run grows by one character and the rest of the pattern is tried again. With
  // "*.txt" and "a.b.txt", the dot at 1 matches but 'b' is not 't', so the run grows until the dot
  // at 3 fits. Only the last '*' needs retrying, as a longer run for an earlier one cannot find
  // more.
  size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || hu::ToLower16(pattern[p]) == hu::ToLower16(name[n]))) {
      p++;
      n++;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') p++;
  return p == pattern.size();
}

// As on the platform, a name without a dot also matches where an empty
// extension would: "*.*" and "name.*" find "README".
bool MatchName(std::u16string_view pattern, const std::u16string& name) {
  if (Match(pattern, name)) return true;
  return name.find(u'.') == std::u16string::npos && Match(pattern, name + u".");
}

bool Entry(const std::string& host, const std::u16string& name, WIN32_FIND_DATA* data) {
  struct stat st;
  // stat follows links, so an entry whose target is gone fails here, as does one deleted since the
  // folder was read.
  if (stat(host.c_str(), &st) != 0) return false;
  WIN32_FILE_ATTRIBUTE_DATA info = hu::FileAttributeData(st);
  *data = WIN32_FIND_DATA();
  data->dwFileAttributes = info.dwFileAttributes;
  data->ftCreationTime = info.ftCreationTime;
  data->ftLastAccessTime = info.ftLastAccessTime;
  data->ftLastWriteTime = info.ftLastWriteTime;
  data->nFileSizeHigh = info.nFileSizeHigh;
  data->nFileSizeLow = info.nFileSizeLow;
  // A longer name is cut to MAX_PATH - 1 units, which leaves room for the terminating zero.
  size_t n = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
  name.copy(data->cFileName, n);
  data->cFileName[n] = 0;
  return true;
}

bool HasWildcard(std::u16string_view s) { return s.find_first_of(u"*?") != std::u16string_view::npos; }

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

HANDLE FindFirstFile(LPCWSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string pattern = hu::Str16(lpFileName);
  // The folder keeps its trailing separator: "\Data\*.txt" gives "\Data\" and "*.txt". A pattern
  // without any separator searches the root.
  size_t cut = pattern.find_last_of(u"\\/");
  std::u16string folder = cut == std::u16string::npos ? u"\\" : pattern.substr(0, cut + 1);
  std::u16string name = cut == std::u16string::npos ? pattern : pattern.substr(cut + 1);
  if (HasWildcard(folder)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>();
  unsigned error = 0;
  hu::CePath path;
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!HasWildcard(name)) {
    // A plain name finds that one entry, under its stored spelling.
    if (!hu::ResolveCePath(pattern, &path, &error)) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATA data;
    // The name comes from the resolved host path, not from the caller's pattern, so the result
    // carries the spelling on disk.
    std::string stored = path.host.substr(path.host.find_last_of('/') + 1);
    if (!path.exists || !Entry(path.host, hu::ToUtf16(stored), &data)) {
      SetLastError(path.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    find->entries.push_back(data);
  } else {
    // Wildcards are replaced by a plain letter so that ResolveCePath can judge the rest of the
    // name: "a*.t?t" is checked as "ax.txt".
    std::u16string checked = name;
    for (char16_t& c : checked)
      if (c == u'*' || c == u'?') c = u'x';
    struct stat st;
    // The order matters: the first call only checks the name, and the second overwrites `path`
    // with the folder that is read below.
    if (!hu::ResolveCePath(folder + checked, &path, &error) || !hu::ResolveCePath(folder, &path, &error)) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    if (!path.exists || stat(path.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    std::vector<std::u16string> names;
    if (DIR* d = opendir(path.host.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        std::u16string wide = hu::ToUtf16(entry);
        if (MatchName(name, wide)) names.push_back(wide);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
      int c = hu::CompareNoCase16(a, b);
      // Names equal but for case are ordered by their exact units; without this tie-break their
      // order could differ between runs.
      return c != 0 ? c < 0 : a < b;
    });
    for (const std::u16string& n : names) {
      WIN32_FIND_DATA data;
      // An entry that can no longer be read is left out and does not end the search.
      if (Entry(path.host + "/" + hu::ToUtf8(n), n, &data)) find->entries.push_back(data);
    }
  }
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *lpFindFileData = find->entries[0];
  // Entry 0 has just been handed out, so FindNextFile goes on from 1.
  find->next = 1;
  SetLastError(ERROR_SUCCESS);
  return hu::AddHandle(find);
}

BOOL FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData) {
  std::shared_ptr<FindObject> find = hu::LookupHandleAs<FindObject>(hFindFile);
  if (!find) return Fail(ERROR_INVALID_HANDLE);
  if (!lpFindFileData) return Fail(ERROR_INVALID_PARAMETER);
  if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *lpFindFileData = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  // The type is checked before the handle is taken, so a handle of another kind is refused and not
  // removed.
  if (!hu::LookupHandleAs<FindObject>(hFindFile) || !hu::TakeHandle(hFindFile)) return Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}
