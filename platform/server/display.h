// The display service: the surfaces top-level windows draw on, the desktop
// that GetDC(NULL) draws on, the display driver's state as its escapes set
// it, the video planes, and the front and rear screens composed from them.
//
// Front screen (800x480): the desktop, then every visible top-level window
// from the bottom of the z-order up, each clipped by its window region.
// Where the composed pixel equals the colour key (KeyColor of the video
// renderer in the registry, default 0x090909), the front video plane shows;
// with alpha blending on, the other pixels mix level/15 of the window with
// the rest of the video. Brightness moves the video plane's pixels.
//
// Rear output (720x480, or 720x576 for the 576-line formats): the rear video
// plane while the rear signal is on (black while off), with display layer 2
// over it when enabled: the driver's RGB buffer as RGB565, its transparent
// colour (compared in RGB565) letting the video through.
#pragma once

#include <stdint.h>

#include <deque>
#include <map>
#include <vector>

#include "protocol/display.h"
#include "server/server.h"

namespace hu::server {

class DisplayService : public Service {
 public:
  explicit DisplayService(Server& server);
  ~DisplayService() override;

  void OnProcessGone(Process& p) override;

  // The screens composed now, 0x00RRGGBB top-down.
  void ComposeFront(std::vector<uint32_t>* out);
  void ComposeRear(std::vector<uint32_t>* out, uint32_t* width, uint32_t* height);
  // Handles one escape from process `pid`: its result, and `out` filled
  // (already sized).
  int32_t Escape(uint32_t pid, uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

  struct Buffer {  // a memfd mapped here
    int fd = -1;
    uint32_t* px = nullptr;
    size_t bytes = 0;
    bool Make(size_t n);
    void Drop();
  };
  struct Surface {
    uint32_t pid = 0;
    uint32_t width = 0, height = 0;
    uint32_t generation = 0;
    Buffer buf;
    // Against its window's process's bounds: a descriptor of the server's
    // and the surface's bytes.
    Charge descriptor;
    Charge bytes;
  };

 private:
  void OnGetSurface(Conn& c, WireReader& r);
  void OnGetScreenSurface(Conn& c, WireReader& r);
  void OnEscape(Conn& c, WireReader& r);
  void OnGetMemory(Conn& c, WireReader& r);
  void OnReadScreen(Conn& c, WireReader& r);
  void OnReadState(Conn& c, WireReader& r);
  void OnSetVideoFrame(Conn& c, WireReader& r);
  void OnGetVideoPlane(Conn& c, WireReader& r);
  void OnEscapeLog(Conn& c, WireReader& r);
  void ReplySurface(Conn& c, Surface& s, uint32_t have);
  // Drops the surfaces of windows that are gone.
  void Prune();
  uint32_t KeyColor();  // 0x00RRGGBB
  void RearSize(uint32_t* w, uint32_t* h) const;

  Server& server_;
  std::map<uint32_t, Surface> surfaces_;  // by top-level window
  Surface desktop_;
  uint32_t next_generation_ = 1;

  // The driver's state.
  op::DisplayState state_ = {};
  Buffer memory_;  // frame buffer and allocations
  struct Allocation {
    uint32_t offset, bytes, pid;
  };
  std::vector<Allocation> allocations_;  // by offset; a process's go when it ends
  uint32_t allocation_ids_ = 0;
  // First fit in display memory past the frame buffer; 0 when it is full.
  uint32_t Allocate(uint32_t bytes, uint32_t pid);
  std::vector<uint16_t> rear_layer_;  // layer 2, RGB565, 720x576
  struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> px;  // the last frame read from the plane's block
    uint32_t writer = 0;       // the process that set it; its end brings the pattern back
  };
  Frame video_[2];            // front, rear; no writer: the test pattern
  Buffer plane_blocks_[2];    // shared with the writers, made at the first asking
  // The plane's frame as its writer left it in the block; empty pixels: the
  // test pattern.
  const Frame& VideoFrame(uint8_t plane);
  struct LoggedEscape {
    uint32_t code;
    int32_t result;
    std::vector<uint8_t> input;
  };
  std::deque<LoggedEscape> escape_log_;
  uint32_t escapes_dropped_ = 0;
};

// Copies the 24-bit pixels (blue, green, red) of rows y0..y1-1, columns
// x0..x1-1 of a buffer at `offset` in display memory (`line` bytes a row)
// into a layer's RGB565 store (kRearWidth a row).
void StoreRgbLines(const uint8_t* memory, size_t memory_bytes, uint32_t offset, uint32_t line, uint32_t x0,
                   uint32_t y0, uint32_t x1, uint32_t y1, std::vector<uint16_t>* layer);

// Display memory as the escapes report it.
constexpr uint32_t kDisplayMemoryBytes = 8u << 20;
constexpr uint32_t kDisplayPhysBase = 0x5C000000;
constexpr uint32_t kFirstAllocation = 2u << 20;  // past the 800x480x4 frame
constexpr uint32_t kRearWidth = 720;
constexpr uint32_t kRearMaxHeight = 576;
constexpr size_t kEscapeLogLimit = 4096;

}  // namespace hu::server
