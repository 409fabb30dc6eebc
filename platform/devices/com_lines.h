// The modem lines of a pseudo-terminal serial port.
//
// A pty has no DTR or RTS. The simulator that owns a port publishes a small
// shared block beside the pty link (run/com/COMn.lines); the port's user
// writes the lines it drives there and the simulator reads them.
//
// The block is a memfd of the simulator whose size is sealed
// (core/shared_fd.h), and run/com/COMn.lines a link to the simulator's
// descriptor of it: no process of the unit can cut it short and make the
// other side fault on its next access. A port's user maps only a block so
// sealed.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

namespace hu {

struct ComLines {
  std::atomic<uint32_t> magic;
  std::atomic<uint32_t> dtr;
  std::atomic<uint32_t> rts;
  std::atomic<uint32_t> brk;
  std::atomic<uint32_t> opens;  // counts opens of the port (a new open is a new session)
  std::atomic<uint32_t> is_open;
};
constexpr uint32_t kComLinesMagic = 0x4C4D4F43;  // "COML"
constexpr size_t kComLinesSize = 4096;

// Maps the block at `path` (making and publishing it there, in place of
// whatever was there, when `create`); nullptr when it does not exist or
// is not a block of this kind.
ComLines* MapComLines(const std::string& path, bool create);
void UnmapComLines(ComLines* lines);

// "run/com/COMn" of this unit.
std::string ComLinkPath(int port);

}  // namespace hu
