// In the device host's process: a simulator of a chip wired to board lines
// (its reset input, say) learns of every level a driver writes to a line it
// watches, as the chip's pin would see it. The board reports each GPIO
// write after it has taken effect, outside its own lock, so a watcher may
// call the board again.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace hu::board {

// `level` the written level, `unit_ms` the unit clock at the write.
using LineWriteWatch = std::function<void(uint32_t line, bool level, uint64_t unit_ms)>;

// One watcher per line; an empty function stops watching.
void WatchLineWrites(uint32_t line, LineWriteWatch watch);
// Called by the board for each GPIO write.
void ReportLineWrite(uint32_t line, bool level, uint64_t unit_ms);

// A watcher of the board's record (WatchRecord) on a thread that takes part
// in stepping when quiet waits under this lock and condition variable
// (ClockWaitScope): the board of this process hands it a token as it tells
// its watchers, so time does not step before the watcher has looked.
std::mutex& RecordWatchLock();
std::condition_variable& RecordWatchCv();

}  // namespace hu::board
