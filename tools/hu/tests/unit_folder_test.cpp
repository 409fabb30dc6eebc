// The files the tool writes into a unit's folder: each is whole, old or new,
// after a power cut at any step of its save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hu/testing_power_cut.h"
#include "tools/hu/editions.h"
#include "tools/hu/launcher.h"

namespace {

namespace fs = std::filesystem;
using namespace hu::launcher;

class UnitFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/hu-unit-folder-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    top_ = tmpl;
    unit_ = top_ + "/unit";
    build_ = top_ + "/build";
    fs::create_directories(build_);
    CreateLayout(unit_);
  }
  void TearDown() override { fs::remove_all(top_); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string top_, unit_, build_;
};

TEST_F(UnitFolderTest, TheEditionFileIsOldOrNewAfterACut) {
  const std::vector<Edition> editions = Editions();
  ASSERT_GE(editions.size(), 3u);
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      unit_ + "/fs/NAND Flash/APP", [&](int v) { WriteEdition(unit_, editions[v].name); },
      [&] {
        const std::string e = UnitEdition(unit_);
        for (int v = 0; v < 3; v++)
          if (e == editions[v].name) return v;
        return -1;
      });
  EXPECT_GT(r.steps, 0);
}

TEST_F(UnitFolderTest, UnitConfIsOldOrNewAfterACut) {
  // The user's own line stays through every save.
  Write(unit_ + "/unit.conf", "com2=/dev/ttyUSB0\n");
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      unit_,
      [&](int v) {
        Write(build_ + "/sim-manifest.txt", "devhost|/sims/v" + std::to_string(v) + "\n");
        WriteConfig(unit_, build_);
      },
      [&] {
        const std::string conf = Read(unit_ + "/unit.conf");
        if (conf.find("com2=/dev/ttyUSB0\n") == std::string::npos) return -1;
        for (int v = 0; v < 3; v++)
          if (conf.find("plugin=/sims/v" + std::to_string(v) + "\n") != std::string::npos) return v;
        return -1;
      });
  EXPECT_GT(r.steps, 0);
}

TEST_F(UnitFolderTest, AnInstalledProgramIsOldOrNewAfterACut) {
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      unit_ + "/fs/NAND Flash/APP",
      [&](int v) {
        const std::string built = build_ + "/prog" + std::to_string(v);
        Write(built, "program of build " + std::to_string(v) + std::string(static_cast<size_t>(v) * 100, '.'));
        Write(build_ + "/unit-manifest.txt", "Prog.exe|" + built + "\n");
        Install(unit_, build_);
      },
      [&] {
        const std::string p = Read(unit_ + "/fs/NAND Flash/APP/Prog.exe");
        for (int v = 0; v < 3; v++)
          if (p == "program of build " + std::to_string(v) + std::string(static_cast<size_t>(v) * 100, '.')) return v;
        return -1;
      });
  EXPECT_GT(r.steps, 0);
}

TEST_F(UnitFolderTest, TheRegistryFileIsOldOrNewAfterAKeyIsAdded) {
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      unit_, [&](int v) { EnsureRegistryKey(unit_, "HKEY_LOCAL_MACHINE\\K" + std::to_string(v), "\"V\"=dword:1\n"); },
      [&] {
        const std::string reg = Read(unit_ + "/registry.txt");
        int found = -1;
        for (int v = 0; v < 3; v++)
          if (reg.find("[HKEY_LOCAL_MACHINE\\K" + std::to_string(v) + "]\n\"V\"=dword:1\n") != std::string::npos) found = v;
        return found;
      });
  EXPECT_GT(r.steps, 0);
}

}  // namespace
