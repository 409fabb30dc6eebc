/*
 * Runs one thread that sleeps until a save is handed over or the object ends, then builds the
 * contents and replaces the file without holding the lock.
 */
#include "server/background_save.h"

#include "core/file_ops.h"

namespace hu::server {

BackgroundSave::BackgroundSave(std::string path, mode_t mode, Done done)
    : path_(std::move(path)), mode_(mode), done_(std::move(done)) {
  thread_ = std::thread([this] { Run(); });
}

BackgroundSave::~BackgroundSave() {
  {
    std::lock_guard<std::mutex> g(lock_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void BackgroundSave::Save(Maker make, uint64_t generation) {
  {
    std::lock_guard<std::mutex> g(lock_);
    make_ = std::move(make);
    generation_ = generation;
    waiting_ = true;
  }
  wake_.notify_one();
}

void BackgroundSave::Run() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    wake_.wait(g, [this] { return waiting_ || ending_; });
    // Tests waiting_ and not ending_, so a save handed over before the destructor ran is still
    // written; the thread leaves on the next turn.
    if (!waiting_) return;
    Maker make = std::move(make_);
    make_ = nullptr;
    uint64_t generation = generation_;
    waiting_ = false;
    g.unlock();
    const std::string contents = make();
    int err = ReplaceHostFile(path_, path_ + ".tmp", contents.data(), contents.size(), mode_);
    done_(generation, err);
    g.lock();
  }
}

}  // namespace hu::server
