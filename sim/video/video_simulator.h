// The video-input simulator: the pictures behind the video decoder's three
// ports. Each port shows a test pattern naming the port and its line
// standard (redrawn when the board's standard changes), or a video file
// decoded with FFmpeg's libraries, scaled to 720x480 (NTSC) or 720x576 (PAL)
// and looped at its frame rate on the unit clock. Each port's picture is
// published in a sealed shared block (hu/video_block.h) with a sequence
// count; the board's video-input source filter reads it.
//   pattern PORT       the test pattern
//   file PORT PATH     a video file (host path), looped
//   fail PORT N        the next N status reads of the port fail
//   ports              what each port shows
//   camera line|free   port 2 is the reversing camera, powered by reverse
//                      gear: locked (NTSC) while board line 49 is high,
//                      unlocked while it is low (line, the default); or
//                      only as `hu video 2` sets it (free)
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <string>

#include "hu/video_block.h"
#include "sim/framework/board_watch.h"
#include "sim/framework/simulator.h"

namespace hu::sim {

class VideoFile;

class VideoSimulator : public Simulator {
 public:
  VideoSimulator();
  ~VideoSimulator() override;
  bool Start(std::string* why) override;
  void Stop() override;

  // The pattern of `port` for a 625-line (`pal`) or 525-line input.
  static void DrawPattern(uint32_t port, bool pal, std::vector<uint32_t>* px, uint32_t* height);

 protected:
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  struct Port {
    video::BlockWriter block;
    std::unique_ptr<VideoFile> file;  // null: the pattern
    std::string path;
    int shown_standard = -1;  // the pattern's standard on the block (0 NTSC, 1 PAL)
    uint64_t task = 0;
  };
  void ShowPattern(uint32_t port, bool force);
  void NextFileFrame(uint32_t port, uint64_t generation);
  bool Pal(uint32_t port);

  std::mutex lock_;
  Port ports_[video::kPorts + 1];
  uint64_t generation_[video::kPorts + 1] = {};
  bool started_ = false;

  // The camera and the patterns follow the board: a thread waits on a
  // watch of the board's record (devices/board_control.h), so that the
  // decoder status is asked for only after the board changed.
  void LookAtTheBoard();
  void ApplyCamera(bool force);
  BoardWatch board_watch_;
  std::atomic<bool> camera_line_{true};
  std::mutex camera_lock_;
  int camera_level_ = -1;  // the line's level last applied
};

}  // namespace hu::sim
