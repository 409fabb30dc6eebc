// The unit's chip as a program of the unit meets it: unit.conf names the
// library, the flash driver's first map loads it onto UNIT/nand.img (one
// process at a time), `hu sim nand` knobs reach it through the unit's
// folder, and a power cut counted across the unit stops it half way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "board_unit.h"
#include "fmd.h"
#include "sim/framework/control.h"
#include "sim/framework/simulator.h"

extern "C" void HuRegisterSimulators();

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Command(hu::sim::Simulator& sim, std::vector<std::string> args, bool* ok = nullptr) {
  std::string reply;
  bool done = sim.Command(args, &reply);
  if (ok) *ok = done;
  else EXPECT_TRUE(done) << reply;
  return reply;
}

TEST(NandUnitTest, ProgramsOfTheUnitDriveTheImageThatTheSimulatorMade) {
  hu::test::BoardUnit board;  // line 19 low: small pages
  const std::string root = board.unit().root();
  HuRegisterSimulators();
  std::shared_ptr<hu::sim::Simulator> sim;
  for (auto& s : hu::sim::Simulators())
    if (s->name() == "nand") sim = s;
  ASSERT_TRUE(sim);
  std::string why;
  ASSERT_TRUE(sim->Start(&why)) << why;
  ASSERT_EQ(528ll * 32 * 4096, [&] {
    struct stat st;
    stat((root + "/nand.img").c_str(), &st);
    return static_cast<long long>(st.st_size);
  }());
  EXPECT_NE(std::string::npos, Command(*sim, {"boot"}).find("os factory\nboot arguments fit the OS\nreserved 28 MB"));
  Write(root + "/unit.conf", "mmio.9C000000=" + hu::test::BuildPath("sim/nand/libsim_nand.so") + "\n");

  // Another process has the chip: the driver finds no NAND.
  {
    int other = open((root + "/nand.img").c_str(), O_RDWR);
    ASSERT_EQ(0, flock(other, LOCK_EX));
    EXPECT_EQ(nullptr, FMD_Init(NULL, NULL, NULL));
    close(other);
  }
  ASSERT_NE(nullptr, FMD_Init(NULL, NULL, NULL));
  std::vector<BYTE> page(512);
  ASSERT_TRUE(FMD_ReadSector(1, page.data(), NULL, 1));  // the boot arguments
  EXPECT_EQ(28, page[552 - 512]);

  // Knobs set through the simulator reach the driving process.
  Command(*sim, {"failerase", "40"});
  Command(*sim, {"busy", "3"});
  EXPECT_EQ("failerase 40\nbusy 3\n", Command(*sim, {"faults"}));
  EXPECT_FALSE(FMD_EraseBlock(40));
  EXPECT_TRUE(FMD_EraseBlock(41));
  Command(*sim, {"faults", "clear"});
  EXPECT_TRUE(FMD_EraseBlock(40));
  Command(*sim, {"bad", "42"});
  EXPECT_EQ(static_cast<DWORD>(BLOCK_STATUS_BAD), FMD_GetBlockStatus(42));
  Command(*sim, {"faults", "clear"});

  // A bit flipped in a programmed page is corrected on read; on an erased
  // page there is nothing to flip.
  Command(*sim, {"flip", "1", "40", "2"});
  ASSERT_TRUE(FMD_ReadSector(1, page.data(), NULL, 1));
  EXPECT_EQ(28, page[552 - 512]);
  bool ok = true;
  EXPECT_NE(std::string::npos, Command(*sim, {"flip", "1300", "0", "0"}, &ok).find("erased"));
  EXPECT_FALSE(ok);
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"bad", "4096"}, {"failprog", "-1"}, {"flip", "1", "528", "0"}, {"busy", "x"}, {"reserved", "65"}}) {
    Command(*sim, bad, &ok);
    EXPECT_FALSE(ok) << bad[0];
  }

  // A write past the reserved area loses the file system at the next start.
  EXPECT_FALSE(Exists(root + "/nand.fs-lost"));
  EXPECT_TRUE(FMD_EraseBlock(28 * 64));  // 28 MB of 16 KB blocks
  EXPECT_TRUE(Exists(root + "/nand.fs-lost"));

  // `hu power cut 1 micom`: a cut aimed into the micom's flash lets the
  // NAND's writes through, uncounted.
  Write(root + "/run/power.cut", "1 micom\n");
  EXPECT_TRUE(FMD_EraseBlock(50));
  EXPECT_FALSE(Exists(root + "/run/power.off"));
  EXPECT_EQ("1 micom\n", Read(root + "/run/power.cut"));
  // `hu power cut 2 nand`: its own are counted, and the kind is kept.
  Write(root + "/run/power.cut", "2 nand\n");
  EXPECT_TRUE(FMD_EraseBlock(50));
  EXPECT_EQ("1 nand\n", Read(root + "/run/power.cut"));

  // `hu power cut 2`: the second write of the unit is the last, half done.
  Write(root + "/run/power.cut", "2\n");
  EXPECT_TRUE(FMD_EraseBlock(50));
  std::vector<BYTE> data(512, 0x00);
  EXPECT_FALSE(FMD_WriteSector(50 * 32, data.data(), NULL, 1));
  EXPECT_TRUE(Exists(root + "/run/power.off"));
  EXPECT_EQ("0\n", Read(root + "/run/power.cut"));
  EXPECT_FALSE(FMD_EraseBlock(51));  // no power: nothing more happens

  // The driving process's record, through the simulator.
  const std::string record = Command(*sim, {"record"});
  EXPECT_NE(std::string::npos, record.find("C60\n"));
  EXPECT_NE(std::string::npos, record.find("cut\n"));
  sim->Stop();
  hu::sim::ClearSimulators();
}

}  // namespace
