// Test support: power cuts at every step of a save.
//
//   hu::test::CheckPowerCuts(folder,
//       [&](int version) { SaveSettings(version); },   // writes `version`
//       [&] { return LoadSettings(); });                // the version found, -1: none
//
// `folder` is the host folder holding the file (and its temporary file).
// The harness saves version 0 and takes that as the disk's state. It then
// runs save(1) once to count its file steps (create, write, flush, rename,
// delete, folder flush: the platform's file API reports each). For every k
// it restores the disk, runs save(1) again and cuts the power after step k:
// bytes not flushed with their file are dropped, and the folder keeps the
// entries of its last flush plus any prefix of the renames, creations and
// deletions since (each such state is tried). Then load() must return the
// old version or the new one, and the new one once every step was done.
// Each state a cut left is recovered with load() and cut again, at every k,
// while saving version 2 (two cuts in a row). Failures are reported through
// gtest with the step, the kind of cut and the files left.
#pragma once

#include <functional>
#include <string>

namespace hu::test {

struct PowerCutResult {
  int steps = 0;  // file steps of one save
  int cuts = 0;   // disk states loaded after a cut
};

PowerCutResult CheckPowerCuts(const std::string& folder, const std::function<void(int version)>& save,
                              const std::function<int()>& load, int cuts_in_a_row = 2);

}  // namespace hu::test
