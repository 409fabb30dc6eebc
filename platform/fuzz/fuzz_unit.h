// A unit folder for fuzz targets whose parser reads a file of the unit:
// made once per run, with no server (files are process-local).
#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/unit.h"

namespace hu::fuzz {

// Removes the folder when the run ends (libFuzzer ends a run with exit()),
// so that runs leave nothing behind but their findings.
inline void RemoveFuzzUnitAtExit(const std::string& root) {
  static std::string folder;
  folder = root;
  atexit([] {
    nftw(
        folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  });
}

inline const std::string& FuzzUnit() {
  static const std::string root = [] {
    // The process id in the name lets scripts/fuzz.sh remove the folder of
    // a run that ended in a crash, where no exit handler runs.
    std::string tmpl = "/tmp/hu-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
    std::string r = mkdtemp(tmpl.data());
    mkdir((r + "/fs").c_str(), 0700);
    mkdir((r + "/run").c_str(), 0700);
    hu::SetUnitRoot(r);
    RemoveFuzzUnitAtExit(r);
    return r;
  }();
  return root;
}

// Writes `data` to `relative` under fs/ of the unit at `root` (folders made).
inline void PutFileIn(const std::string& root, const std::string& relative, const uint8_t* data, size_t size) {
  const std::string path = root + "/fs/" + relative;
  for (size_t i = path.find('/', root.size() + 4); i != std::string::npos; i = path.find('/', i + 1))
    mkdir(path.substr(0, i).c_str(), 0700);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

// The same under this file's own unit, which has no server.
inline void PutFile(const std::string& relative, const uint8_t* data, size_t size) {
  PutFileIn(FuzzUnit(), relative, data, size);
}

}  // namespace hu::fuzz
