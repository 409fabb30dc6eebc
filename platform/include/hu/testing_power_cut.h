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
#include <memory>
#include <string>
#include <vector>

namespace hu::test {

struct PowerCutResult {
  int steps = 0;  // file steps of one save
  int cuts = 0;   // disk states loaded after a cut
};

PowerCutResult CheckPowerCuts(const std::string& folder, const std::function<void(int version)>& save,
                              const std::function<int()>& load, int cuts_in_a_row = 2);

// A power cut at one step of a longer scenario that writes files in several
// folders and the flash of simulated chips (each chip counts its writes
// through Step()). Steps are counted across all of them in the order they
// happen, from the moment this object exists. The scenario runs to its
// end; afterwards Apply() puts the folders in a state the cut left: after
// step `cut_after` (all steps done when there were fewer). Each folder's
// states are those CheckPowerCuts tries; Combinations() counts the ways
// the folders' states combine.
//
//   for (int k = 1;; k++) {
//     Restore();
//     hu::test::PowerCutAtStep cut({app, nand}, k);
//     chip.on_write = [&] { return cut.Step(); };
//     RunTheUpdate();
//     for (size_t c = 0; c < cut.Combinations(); c++) { cut.Apply(c); CheckTheUnit(); }
//     if (!cut.reached()) break;
//   }
class PowerCutAtStep {
 public:
  // `cut_after` 0: before the first step; below 0: never (steps() counts).
  PowerCutAtStep(const std::vector<std::string>& folders, int cut_after);
  ~PowerCutAtStep();
  PowerCutAtStep(const PowerCutAtStep&) = delete;
  PowerCutAtStep& operator=(const PowerCutAtStep&) = delete;

  // Called once when the cut's step is taken; `chip`: it was a chip's write.
  // What the chips keep is theirs to save here.
  std::function<void(bool chip)> on_cut;
  // A chip's write: one step. True when the power goes at it: the chip
  // leaves it half done and takes no write after it.
  bool Step();
  int steps() const;
  bool reached() const;
  size_t Combinations();
  void Apply(size_t combination);
  // "folder: name:NB ..." of a combination, for a failure's message.
  std::string Describe(size_t combination);

 private:
  struct Model;
  std::unique_ptr<Model> model_;
};

}  // namespace hu::test
