// How the iPod link keeps pace: one POD1: read through the device host
// against the reader's 1 ms poll, and a 200 x 200 artwork image from its
// 314 packets (long frames of 260 payload bytes) to the bitmap file's bytes.
// Run by hand: ./ipod_bench (from the build tree).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "GhostIpod.h"
#include "IpodBitmap.h"
#include "IpodFrame.h"
#include "board_unit.h"
#include "gpio.h"
#include "sim/ipod/ipod_simulator.h"

namespace {

// Each iteration queues junk on the simulated iPod and takes it back with one IOCTL_POD_READ, so
// the time covers both the simulator command and the read. The library may call this function
// several times while it settles the iteration count, so the simulator is shut down at both ends
// of a run.
void BM_PodReadAgainstThePoll(benchmark::State& state) {
  hu::test::BoardUnit board;
  hu::sim::IpodSimulator::Shutdown();
  if (!board.LoadDriver(u"POD", 1, "sim/ipod/libsim_ipod.so")) {
    state.SkipWithError("POD1: does not load");
    return;
  }
  auto sim = hu::sim::IpodSimulator::Current();
  std::string reply;
  SetGpioOutput(18, 1);
  sim->Command({"plug"}, &reply);
  sim->CheckPower();
  HANDLE pod = CreateFile(POD_DEVICE, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (pod == INVALID_HANDLE_VALUE) {
    state.SkipWithError("POD1: does not open");
    return;
  }
  std::vector<BYTE> out(65536);
  for (auto _ : state) {
    sim->Command({"junk", "64"}, &reply);
    DWORD n = 0;
    DeviceIoControl(pod, IOCTL_POD_READ, NULL, 0, out.data(), static_cast<DWORD>(out.size()), &n, NULL);
    benchmark::DoNotOptimize(n);
  }
  // A constant, not a measurement: it is printed beside the time per read for comparison.
  state.counters["poll_us"] = 1000;
  CloseHandle(pod);
  hu::sim::IpodSimulator::Shutdown();
}
BENCHMARK(BM_PodReadAgainstThePoll)->Unit(benchmark::kMicrosecond);

// The length takes two bytes, high first, after a zero byte: 260 payload bytes give 0x01 0x04. The
// checksum covers everything after the start byte.
std::vector<BYTE> LongFrame(const std::vector<BYTE>& payload) {
  std::vector<BYTE> f = {IPOD_SOF, 0, static_cast<BYTE>(payload.size() >> 8), static_cast<BYTE>(payload.size())};
  f.insert(f.end(), payload.begin(), payload.end());
  f.push_back(IpodChecksum(f.data() + 1, static_cast<DWORD>(f.size() - 1)));
  return f;
}

// Packets are built once, outside the timing; the loop times extraction, reassembly and the bitmap
// conversion.
void BM_ArtworkPacketsToBitmap(benchmark::State& state) {
  const WORD w = 200, h = 200;
  std::vector<BYTE> pixels;
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      uint16_t p = hu::sim::IpodArtworkPixel(x, y, w, h);
      pixels.push_back(static_cast<BYTE>(p));
      pixels.push_back(static_cast<BYTE>(p >> 8));
    }
  std::vector<BYTE> wire;
  size_t at = 0;
  for (WORD packet = 0; at < pixels.size(); packet++) {
    std::vector<BYTE> payload = {4, 0, 0x11, static_cast<BYTE>(packet >> 8), static_cast<BYTE>(packet)};
    if (packet == 0) {
      std::vector<BYTE> header = {2, w >> 8, w & 0xFF, h >> 8, h & 0xFF};
      payload.insert(payload.end(), header.begin(), header.end());
      // Pixels start at offset 22 in packet 0 and at 5 in the others. With 260 bytes per payload
      // that is 238 pixel bytes, then 255 each: 80000 bytes take 314 packets, the last holding
      // 202.
      payload.resize(22, 0);
    }
    size_t take = std::min(pixels.size() - at, 260 - payload.size());
    payload.insert(payload.end(), pixels.begin() + static_cast<long>(at), pixels.begin() + static_cast<long>(at + take));
    at += take;
    std::vector<BYTE> f = LongFrame(payload);
    wire.insert(wire.end(), f.begin(), f.end());
  }
  auto buffer = std::make_unique<CIpodReceiveBuffer>();
  std::vector<BYTE> image(IPOD_IMAGE_MAX);
  for (auto _ : state) {
    buffer->Reset();
    IPOD_FRAME frame;
    DWORD got = 0;
    // In reads of what the buffer has room for, as the reader takes them.
    for (size_t fed = 0; fed < wire.size();) {
      // A frame cut off at the end of a read stays pending until the next append completes it.
      // Draining the whole frames makes the room that lets the feed advance.
      DWORD room = CIpodReceiveBuffer::kSize - buffer->Pending();
      DWORD n = static_cast<DWORD>(std::min<size_t>(room, wire.size() - fed));
      buffer->Append(wire.data() + fed, n);
      fed += n;
      while (buffer->Next(&frame) == IPOD_FRAME_OK) {
        // Must match the offsets used when the packets were built, or header bytes would land in
        // the image.
        const DWORD from = (frame.payload[3] << 8 | frame.payload[4]) == 0 ? 22 : 5;
        memcpy(image.data() + got, frame.payload + from, frame.length - from);
        got += frame.length - from;
      }
    }
    // Compares only the byte count, not the pixels.
    if (got != pixels.size()) {
      state.SkipWithError("the image did not arrive whole");
      return;
    }
    std::vector<BYTE> file = BuildArtworkBitmap(image.data(), w, h);
    benchmark::DoNotOptimize(file.data());
  }
}
BENCHMARK(BM_ArtworkPacketsToBitmap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
