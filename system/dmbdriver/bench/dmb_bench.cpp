// Speed of the driver against the simulated chip: a 256 KB boot, a whole
// band scan and a service switch. Real time is what Google Benchmark
// measures; the unit time each one took (the world's and the driver's own
// waits, on the manual clock) is reported beside it as "unit_ms".
#include <benchmark/benchmark.h>

#include <fstream>

#include "channel_list.h"
#include "dmb_chip.h"
#include "hu/testing.h"
#include "nx_chip.h"
#include "rx_ctrl.h"
#include "scan_info.h"

namespace {

// Joins the chip code to the simulator: register accesses go through the SPI model, and line
// writes reach the chip directly. Other line operations are dropped. The chip is borrowed and must
// outlive the port.
class Port : public DmbChipPort {
 public:
  explicit Port(dmbsim::Chip* chip) : chip_(chip), spi_(chip) {}
  DWORD SpiRead(DWORD offset) override { return spi_.Read(offset); }
  void SpiWrite(DWORD offset, DWORD value) override { spi_.Write(offset, value); }
  void Gpio(DWORD op, DWORD pin, DWORD value) override {
    if (op == GPIO_OP_WRITE) chip_->SetLine(pin, value);
  }

 private:
  dmbsim::Chip* chip_;
  dmbsim::Spi0 spi_;
};

// The members are built in the order written, and each one uses those above it: the unit supplies
// the clock and file system, the port needs the chip, and the receiver needs the port's NxChip and
// the message vector. Moving a member can leave another one using an object not yet built.
struct Bench {
  hu::test::Unit unit{{.manual_clock = true, .sleep_advances_clock = true, .start_ms = 1000}};
  dmbsim::Chip chip{[] { return static_cast<uint64_t>(GetTickCount()); }};
  Port port{&chip};
  DMB_SYS_INFO sys{};
  NxChip nx{&port, &sys};
  std::vector<DmbMsg> posted;
  // The callback holds this object's address, so a Bench has to stay where it was built.
  RxCtrl rx{&nx, &sys, [this](const DmbMsg& m) { posted.push_back(m); }};

  explicit Bench(size_t image_bytes) {
    CreateDirectory(TEXT("\\NAND Flash"), nullptr);
    CreateDirectory(TEXT("\\NAND Flash\\APP"), nullptr);
    std::vector<uint8_t> img(image_bytes);
    // Gives a repeatable image whose neighbouring bytes differ: 1, 14, 27 and so on, wrapping at
    // 256. File and chip get the same bytes.
    for (size_t i = 0; i < img.size(); i++) img[i] = static_cast<uint8_t>(i * 13 + 1);
    std::ofstream(unit.fs() + "/NAND Flash/APP/dv_dmb.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), img.size());
    chip.SetImage(img);
    chip.SetWorld(dmbsim::DefaultWorld());
    nx.Setup();
    if (nx.Detect()) sys.sys_flag |= DMB_SF_DETECTED;
  }
  bool Boot() { return nx.Boot(TEXT("\\NAND Flash\\APP\\dv_dmb.bin")) == 0; }
  // Sleeps until the receiver's next due time and wakes it, until a message with this id is posted
  // after the call began. Null means the receiver has nothing more to wait for. The pointer is
  // into the vector, so it must be used before more messages are posted.
  const DmbMsg* RunUntil(DWORD id) {
    size_t seen = posted.size();
    while (rx.Wait() != INFINITE) {
      Sleep(rx.Wait());
      rx.Wake(nullptr);
      for (size_t k = seen; k < posted.size(); k++) {
        if (posted[k].id == id) return &posted[k];
      }
    }
    return nullptr;
  }
  void Send(DWORD id, DWORD param) {
    DmbMsg m;
    m.id = id;
    m.param = param;
    rx.Wake(&m);
  }
};

void BM_Boot256K(benchmark::State& state) {
  Bench b(256 * 1024);
  DWORD unit_ms = 0;
  for (auto _ : state) {
    DWORD t0 = GetTickCount();
    if (!b.Boot()) state.SkipWithError("boot failed");
    // Overwritten on each pass, so the counter reports the last one.
    unit_ms = GetTickCount() - t0;
  }
  state.counters["unit_ms"] = unit_ms;
}
BENCHMARK(BM_Boot256K)->Unit(benchmark::kMillisecond);

void BM_WholeScan(benchmark::State& state) {
  Bench b(4096);
  if (!b.Boot()) state.SkipWithError("boot failed");
  b.sys.sys_flag |= DMB_SF_SCAN;
  DWORD unit_ms = 0;
  for (auto _ : state) {
    DWORD t0 = GetTickCount();
    DmbList list;
    for (DWORD idx = 0; idx < 21; idx++) {
      b.Send(MSG_SCAN_PROGRESS, idx);
      const DmbMsg* r = b.RunUntil(MSG_SCAN_RESULT);
      if (r && r->param_ext == 0) {
        DmbEnsemble e;
        if (DmbReadScanChannelInfo(&b.nx, idx, &e)) list.esb.push_back(std::move(e));
      }
    }
    // The default world has to yield three ensembles; another count means the timing is not of a
    // whole scan.
    if (list.esb.size() != 3) state.SkipWithError("scan did not find 3");
    unit_ms = GetTickCount() - t0;
  }
  state.counters["unit_ms"] = unit_ms;
}
BENCHMARK(BM_WholeScan)->Unit(benchmark::kMillisecond);

// A switch across ensembles tunes and waits for the service-ready bit; one
// inside the locked ensemble is a selection command alone.
void BM_ServiceSwitch(benchmark::State& state) {
  bool across = state.range(0) != 0;
  Bench b(4096);
  if (!b.Boot()) state.SkipWithError("boot failed");
  SERVICE_INFO s{};
  s.svc_id = 0x1202;
  DWORD unit_ms = 0;
  DWORD idx = 7;
  for (auto _ : state) {
    DWORD t0 = GetTickCount();
    if (across) {
      // Alternates between 3 and 7, so each pass really leaves the tuned frequency.
      idx = idx == 7 ? 3 : 7;
      b.Send(MSG_TUNE_SERVICE, idx);
      if (!b.RunUntil(IOCTL_DMB_SELECT_SERVICE)) state.SkipWithError("no lock");
    }
    b.nx.Select_Service(&s, 5);
    unit_ms = GetTickCount() - t0;
  }
  state.counters["unit_ms"] = unit_ms;
}
BENCHMARK(BM_ServiceSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
