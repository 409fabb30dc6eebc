// A host file saved on a thread of its own, so that the server's loop
// never waits for a disk, nor for the text of a large store. The owner
// hands it a maker of the whole contents (working on a copy of its own),
// tagged with a generation; what is handed while a save runs replaces what
// still waits, so a run of changes costs one save after the one in hand.
// Each save is the unit's cut-safe replacement (temporary file, flush,
// rename, folder flush).
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace hu::server {

class BackgroundSave {
 public:
  // `done` runs on the saving thread after each save: the generation saved
  // and 0 or the errno that stopped it.
  using Done = std::function<void(uint64_t generation, int err)>;
  BackgroundSave(std::string path, mode_t mode, Done done);
  // Finishes the save in hand and the one waiting.
  ~BackgroundSave();
  BackgroundSave(const BackgroundSave&) = delete;
  BackgroundSave& operator=(const BackgroundSave&) = delete;

  using Maker = std::function<std::string()>;
  // `make` runs on the saving thread.
  void Save(Maker make, uint64_t generation);

 private:
  void Run();

  const std::string path_;
  const mode_t mode_;
  const Done done_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool waiting_ = false;  // contents_ and generation_ hold a save to do
  bool ending_ = false;
  Maker make_;
  uint64_t generation_ = 0;
  std::thread thread_;
};

}  // namespace hu::server
