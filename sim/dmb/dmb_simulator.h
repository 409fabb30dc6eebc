// The simulated DMB chip in the device host: SPI0's register window at
// 0xC0007800 in front of the chip, the chip's reset (41) and control (76)
// inputs watched on the board, its interrupt output on line 81, the air
// from a world file with its DLS scripts, its picture on the video decoder's
// port 1, and `hu sim dmb ...`.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "devices/mmio.h"
#include "dmb_chip.h"
#include "hu/video_block.h"
#include "sim/framework/simulator.h"
#include "world_file.h"

namespace hu::sim {

class DmbSimulator : public Simulator, public hu::MmioHandler {
 public:
  DmbSimulator();
  ~DmbSimulator() override;

  bool Start(std::string* why) override;
  void Stop() override;

  dmbsim::Chip& chip() { return chip_; }
  bool LoadWorldFile(const std::string& path, std::string* why);
  void SetWorld(const dmbsim::World& w);

  uint32_t MmioRead(uint32_t offset, int width) override;
  void MmioWrite(uint32_t offset, int width, uint32_t value) override;

  // The one simulator of the process (the device-host plugin's).
  static std::shared_ptr<DmbSimulator> Ensure();
  static void Shutdown();

 protected:
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  void FollowLine81();
  bool HandleCommand(const std::vector<std::string>& args, std::string* reply);
  void Tick();
  void KeepTicking();
  bool NeedsTickLocked();
  void RunScripts();
  void FollowVideo();
  bool VideoBehind();
  static void DrawCaption(const std::string& text, std::vector<uint32_t>* px);
  dmbsim::Ensemble* FindEnsemble(const std::string& freq, std::vector<dmbsim::Ensemble>* world);

  dmbsim::Chip chip_;
  dmbsim::Spi0 spi_;
  std::mutex lock_;
  bool started_ = false;
  bool line81_ = false;
  // The chip is ticked every kTickMs while it has something to deliver or a
  // script to play, and not at all while idle; ticks keep their rhythm
  // from the last one.
  bool ticking_ = false;
  uint64_t last_tick_ms_ = 0;
  std::map<uint32_t, std::vector<dmbsim::DlsStep>> scripts_;
  uint32_t script_sid_ = 0;
  size_t script_pos_ = 0;
  uint64_t script_next_ms_ = 0;

  // Port 1: locked NTSC while the firmware runs (unless the knob holds it
  // unlocked), "DMB <label>" while a video service plays, else black.
  std::mutex video_lock_;
  hu::video::BlockWriter port1_;
  bool video_unlocked_ = false;  // the knob
  int port1_locked_ = -1;        // as last told to the board
  std::string caption_;          // as last drawn
  bool drawn_ = false;
  uint64_t next_video_ms_ = 0;
};

}  // namespace hu::sim
