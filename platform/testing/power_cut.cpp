// The power-cut harness (hu/testing_power_cut.h). A model of one folder's
// disk state is kept beside the real files: which contents of each file (by
// inode) were flushed, and which folder entries may have reached the disk.
// A cut replaces the real folder with one of the states the model allows.
#include "hu/testing_power_cut.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "core/file_ops.h"

namespace hu::test {
namespace {

using Files = std::map<std::string, std::string>;  // name -> contents
using Names = std::map<std::string, ino_t>;

// Folders are compared as strings, so symbolic links and relative parts are resolved first. A path
// that cannot be resolved, such as a folder not made yet, comes back as given.
std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// "a/b/c" gives "a/b"; a bare name gives ".", which Canonical then turns into the working folder.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Regular files only: lstat does not follow a symbolic link, so links are left out along with
// subfolders. A folder that cannot be opened gives an empty list.
Names ListNames(const std::string& dir) {
  Names names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    struct stat st;
    std::string path = dir + "/" + e->d_name;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names[e->d_name] = st.st_ino;
  }
  closedir(d);
  return names;
}

std::string ReadFd(int fd) {
  std::string out;
  char buf[65536];
  off_t at = 0;
  for (;;) {
    // Reads at its own offset, so the descriptor's position neither matters nor moves. An error
    // ends the loop just as the end of the file does.
    ssize_t n = pread(fd, buf, sizeof(buf), at);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return out;
}

std::string ReadPath(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out = ReadFd(fd);
  close(fd);
  return out;
}

Files ReadFiles(const std::string& dir) {
  Files files;
  for (const auto& [name, ino] : ListNames(dir)) files[name] = ReadPath(dir + "/" + name);
  return files;
}

// Makes the folder hold exactly `files` (its subfolders are left alone).
void PutFiles(const std::string& dir, const Files& files) {
  for (const auto& [name, ino] : ListNames(dir)) unlink((dir + "/" + name).c_str());
  for (const auto& [name, data] : files) {
    int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(static_cast<ssize_t>(data.size()), write(fd, data.data(), data.size())) << name;
    close(fd);
  }
}

std::string Describe(const Files& files) {
  std::ostringstream s;
  if (files.empty()) s << "(no files)";
  for (const auto& [name, data] : files) s << " " << name << ":" << data.size() << "B";
  return s.str();
}

// What one folder's disk may hold: the flushed contents of each file (by
// inode), and the entries at the folder's last flush plus each change
// since (any prefix of them may have reached the disk).
class FolderModel {
 public:
  // Whatever the folder holds at this moment counts as flushed, contents and entries both. `dir`
  // must already be canonical, since Mine compares it as a string.
  explicit FolderModel(const std::string& dir) : dir_(dir) {
    Names names = ListNames(dir_);
    for (const auto& [name, ino] : names) data_[ino] = ReadPath(dir_ + "/" + name);
    log_.push_back(names);
  }

  const std::string& dir() const { return dir_; }
  // A folder flush names the folder itself, the other steps a file in it. A rename is this
  // folder's if either end lies in it.
  bool Mine(FileOp op, const std::string& path, const std::string& to) const {
    return op == FileOp::kSyncFolder ? Canonical(path) == dir_
                                     : Canonical(FolderOf(path)) == dir_ ||
                                           (!to.empty() && Canonical(FolderOf(to)) == dir_);
  }
  // The entries are read from the real folder, so each logged list is the folder as it stands when
  // the observer is called.
  void Apply(FileOp op, int fd) {
    struct stat st;
    switch (op) {
      case FileOp::kCreate:
        // Pessimistic: the truncation reaches the disk, the bytes may not.
        if (fstat(fd, &st) == 0) data_[st.st_ino].clear();
        log_.push_back(ListNames(dir_));
        break;
      case FileOp::kWrite:
        // Unflushed bytes are not counted on, so the model stays as it is; the write is still a
        // step at which a cut can fall.
        break;
      case FileOp::kSync:
        // Through a fresh descriptor: the writer's may be write-only.
        if (fstat(fd, &st) == 0) data_[st.st_ino] = ReadPath("/proc/self/fd/" + std::to_string(fd));
        break;
      case FileOp::kRename:
      case FileOp::kDelete:
        log_.push_back(ListNames(dir_));
        break;
      case FileOp::kSyncFolder:
        // Once the folder is flushed a cut can no longer bring back older entries, so the log
        // shrinks to the present list. Contents in data_ stay, being kept by inode.
        log_.assign(1, ListNames(dir_));
        break;
    }
  }
  // The states a cut now may leave, each once.
  std::vector<Files> States() const {
    std::set<Files> seen;
    std::vector<Files> out;
    // Say "a" is inode 1, then "t" is created as inode 2 and renamed over "a". The log holds
    // {a:1}, {a:1, t:2}, {a:2}, so a cut leaves one of three folders. Had inode 2 not been
    // flushed, "t" in the second and "a" in the third would be empty.
    for (const Names& names : log_) {
      Files files;
      for (const auto& [name, ino] : names) {
        auto it = data_.find(ino);
        files[name] = it == data_.end() ? std::string() : it->second;
      }
      if (seen.insert(files).second) out.push_back(files);
    }
    return out;
  }

 private:
  std::string dir_;
  std::map<ino_t, std::string> data_;  // flushed contents per file
  std::vector<Names> log_;             // entries at the last folder flush, then after each change since
};

// Follows one folder for as long as it lives, as the installed file step observer. The code under
// test is never stopped: a cut is a snapshot of the model's states after step `cut_after`, and the
// save runs on to its end. 0 takes the snapshot before any step; -1 matches no step, for counting
// or collecting.
class DiskModel : public FileOpObserver {
 public:
  DiskModel(const std::string& dir, int cut_after) : folder_(dir), cut_after_(cut_after) {
    if (cut_after_ == 0) Capture();
    SetFileOpObserver(this);
  }
  ~DiskModel() override { SetFileOpObserver(nullptr); }

  void OnFileOp(FileOp op, int fd, const std::string& path, const std::string& to) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!folder_.Mine(op, path, to)) return;
    folder_.Apply(op, fd);
    ++steps_;
    // Taken after Apply, so a cut after step k includes what step k did.
    if (steps_ == cut_after_) CaptureLocked();
    if (every_step_) Collect();
  }

  // Keeps the states of a cut at every step from now on (a cut during
  // recovery), starting with the present one.
  void CollectEveryStep() {
    std::lock_guard<std::mutex> lock(mu_);
    every_step_ = true;
    Collect();
  }
  std::vector<Files> Collected() {
    std::lock_guard<std::mutex> lock(mu_);
    Collect();
    return std::vector<Files>(collected_.begin(), collected_.end());
  }

  int steps() const { return steps_; }

  // The states a cut after step `cut_after` may leave (all steps done when
  // the scenario had fewer).
  std::vector<Files> CutStates() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!captured_) CaptureLocked();
    return cut_;
  }

 private:
  // For a caller without the lock; the others already hold mu_, which cannot be taken twice by one
  // thread.
  void Capture() {
    std::lock_guard<std::mutex> lock(mu_);
    CaptureLocked();
  }
  void CaptureLocked() {
    cut_ = folder_.States();
    captured_ = true;
  }

  std::mutex mu_;
  FolderModel folder_;
  int cut_after_;
  int steps_ = 0;
  bool captured_ = false;
  std::vector<Files> cut_;
  bool every_step_ = false;
  std::set<Files> collected_;

  // Needs mu_ held. It borrows cut_ as scratch space, so captured_ is cleared again and a later
  // CutStates takes a new snapshot.
  void Collect() {
    CaptureLocked();
    collected_.insert(cut_.begin(), cut_.end());
    captured_ = false;
  }
};

// Runs the save and load callbacks against a real folder and adds up the result. Both are held by
// reference and must outlive the harness.
struct Harness {
  std::string dir;
  const std::function<void(int)>& save;
  const std::function<int()>& load;
  PowerCutResult result;

  // From `state` (which loads as `old_version`), saves `version` cut at
  // every step; `depth` cuts in a row.
  void Round(const Files& state, int old_version, int version, int depth, const std::string& trace) {
    int steps = 0;
    {
      // An uncut save first, to learn how many steps there are. The block ends the model before
      // the folder is filled again, so the refilling is not observed.
      PutFiles(dir, state);
      DiskModel count(dir, -1);
      save(version);
      steps = count.steps();
    }
    if (steps == 0) {
      ADD_FAILURE() << trace << "save(" << version << ") did no file step in " << dir;
      return;
    }
    result.steps = std::max(result.steps, steps);
    // The flag is part of the key because the same folder state is judged differently: in mid-save
    // it may load as the old version, after the last step it must load as the new one.
    std::set<std::pair<Files, bool>> tried;
    // A save of 3 steps is run four times: cut before any step, then after steps 1, 2 and 3.
    for (int k = 0; k <= steps; k++) {
      std::vector<Files> cuts;
      {
        // The save and load of the turn before changed the folder, so each turn starts from
        // `state` again. Step k means the same place each time only if save repeats its steps in
        // the same order.
        PutFiles(dir, state);
        DiskModel model(dir, k);
        save(version);
        cuts = model.CutStates();
      }
      const bool all_done = k == steps;
      for (size_t c = 0; c < cuts.size(); c++) {
        if (!tried.insert({cuts[c], all_done}).second) continue;
        result.cuts++;
        std::ostringstream where;
        where << trace << "save(" << version << ") cut after step " << k << " of " << steps << ", folder state "
              << c << ":" << Describe(cuts[c]) << "; ";
        PutFiles(dir, cuts[c]);
        int got;
        std::vector<Files> recovered;
        {
          DiskModel after(dir, -1);
          // Loading may itself write while it recovers, so the states of a cut at each of its
          // steps are gathered, the untouched folder included.
          after.CollectEveryStep();
          got = load();
          recovered = after.Collected();
        }
        if (all_done) {
          EXPECT_EQ(version, got) << where.str() << "a finished save must load as the new version";
        } else {
          EXPECT_TRUE(got == old_version || got == version)
              << where.str() << "loaded version " << got << ", not the old " << old_version << " or the new " << version;
        }
        // Each state a cut in recovery could leave starts a round of its own, with `got` as its
        // old version. With depth 2, a save(1) that loaded as 0 leads to save(2), where 0 or 2 may
        // load. That round's cut at step 0 tests the recovered state itself. If neither version
        // loaded, there is no old version to go on from.
        if (depth > 1 && (got == old_version || got == version)) {
          for (const Files& r : recovered) Round(r, got, version + 1, depth - 1, where.str());
        }
      }
    }
  }
};

}  // namespace

// The observer behind PowerCutAtStep: one model per folder, but a single step count over all of
// them, so a cut falls at the same moment in each.
struct PowerCutAtStep::Model : FileOpObserver {
  std::mutex mu;
  std::vector<FolderModel> folders;
  int cut_after;
  int steps = 0;
  bool reached = false;
  std::vector<std::vector<Files>> cut;  // per folder
  // Points at the owner's member, so a callback set after construction is still found.
  std::function<void(bool)>* on_cut = nullptr;

  // Under `mu`: one step taken; true when it is the cut's.
  bool Count() {
    ++steps;
    if (steps != cut_after) return false;
    Capture();
    reached = true;
    return true;
  }
  void Capture() {
    cut.clear();
    for (const FolderModel& f : folders) cut.push_back(f.States());
  }
  void OnFileOp(FileOp op, int fd, const std::string& path, const std::string& to) override {
    bool now = false;
    {
      std::lock_guard<std::mutex> lock(mu);
      bool mine = false;
      // A rename between two watched folders changes both models but counts as one step.
      for (FolderModel& f : folders) {
        if (!f.Mine(op, path, to)) continue;
        f.Apply(op, fd);
        mine = true;
      }
      if (mine) now = Count();
    }
    // Called with `mu` released, so the callback may itself call Combinations, Apply or Describe,
    // which take it. False means a file step made the cut, true that Step did.
    if (now && *on_cut) (*on_cut)(false);
  }
};

PowerCutAtStep::PowerCutAtStep(const std::vector<std::string>& folders, int cut_after) : model_(new Model) {
  for (const std::string& f : folders) model_->folders.emplace_back(Canonical(f));
  model_->cut_after = cut_after;
  model_->on_cut = &on_cut;
  // A cut before the first step is taken here, and on_cut is not called for it.
  if (cut_after == 0) {
    model_->Capture();
    model_->reached = true;
  }
  SetFileOpObserver(model_.get());
}

PowerCutAtStep::~PowerCutAtStep() { SetFileOpObserver(nullptr); }

// Counts a step that is no file operation in the same sequence as the file steps. True only when
// this very step is the cut's.
bool PowerCutAtStep::Step() {
  bool now;
  {
    std::lock_guard<std::mutex> lock(model_->mu);
    now = model_->Count();
  }
  if (now && on_cut) on_cut(true);
  return now;
}

int PowerCutAtStep::steps() const { return model_->steps; }
bool PowerCutAtStep::reached() const { return model_->reached; }

size_t PowerCutAtStep::Combinations() {
  std::lock_guard<std::mutex> lock(model_->mu);
  // With the cut step not reached, the states at the first call are kept for later calls, so
  // combination numbers keep their meaning between them.
  if (!model_->reached && model_->cut.empty()) model_->Capture();
  size_t n = 1;
  // The folders' states vary independently: 2 states and 3 states make 6 combinations. A model's
  // log is never empty, so no folder has zero states.
  for (const auto& states : model_->cut) n *= states.size();
  return n;
}

// Reads the number as one digit per folder, the first folder lowest. With 2 and 3 states,
// combination 5 picks 5 % 2 = 1 for the first folder, then 5 / 2 = 2 and 2 % 3 = 2 for the second.
void PowerCutAtStep::Apply(size_t combination) {
  Combinations();
  for (size_t i = 0; i < model_->folders.size(); i++) {
    const auto& states = model_->cut[i];
    PutFiles(model_->folders[i].dir(), states[combination % states.size()]);
    combination /= states.size();
  }
}

std::string PowerCutAtStep::Describe(size_t combination) {
  Combinations();
  std::ostringstream s;
  for (size_t i = 0; i < model_->folders.size(); i++) {
    const auto& states = model_->cut[i];
    // Splits the number as Apply does, so the text names the states Apply would put there. The
    // free function is qualified because this member hides its name.
    s << model_->folders[i].dir() << ":" << hu::test::Describe(states[combination % states.size()]) << "; ";
    combination /= states.size();
  }
  return s.str();
}

PowerCutResult CheckPowerCuts(const std::string& folder, const std::function<void(int version)>& save,
                              const std::function<int()>& load, int cuts_in_a_row) {
  // Version 0 is saved without a cut and is the old version of the first round.
  save(0);
  Harness h{Canonical(folder), save, load, {}};
  struct stat st;
  if (stat(h.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ADD_FAILURE() << "no folder " << folder << " after save(0)";
    return h.result;
  }
  Files start = ReadFiles(h.dir);
  // Rewritten from the copy, so the load below shows that the copy alone is enough to restore
  // version 0.
  PutFiles(h.dir, start);
  int first = load();
  EXPECT_EQ(0, first) << "version 0, saved without a cut, does not load back";
  // Read again because load may have changed the files.
  h.Round(ReadFiles(h.dir), 0, 1, cuts_in_a_row, "");
  PutFiles(h.dir, start);
  return h.result;
}

}  // namespace hu::test
