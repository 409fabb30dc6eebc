// The launcher as a person uses it: start a unit in a fresh folder, drive
// its board and simulators, stop it with nothing left running.
#include <gtest/gtest.h>
#include <windows.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/unit.h"
#include "core/unit_folder_check.h"
#include "hu/testing.h"

namespace {

using Result = hu::test::HuRun;

// Runs hu with `args` (words, shell-quoted here) and the unit `dir`.
Result Hu(const std::string& dir, const std::string& args) { return hu::test::RunHu(dir, args); }

bool Alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

pid_t PidOf(const std::string& file) {
  std::ifstream in(file);
  long pid = 0;
  in >> pid;
  return static_cast<pid_t>(pid);
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/hu-launch-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = std::string(tmpl) + "/unit";  // a folder that does not exist yet
  }
  // Waits (up to `seconds`) for an armed power cut to take the unit down,
  // then starts it again as it stood (`options` for the start).
  void StartAgainAfterTheCut(int seconds, const std::string& options) {
    for (int i = 0; i < seconds * 20 && Hu(dir_, "status").code == 0; i++) usleep(50000);
    ASSERT_EQ(1, Hu(dir_, "status").code) << "the power did not go";
    EXPECT_EQ("cut\n", Hu(dir_, "power").out);
    Result r = Hu(dir_, "start --keep" + options);
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(as it stood, edition ")) << r.out;
    EXPECT_EQ("on\n", Hu(dir_, "power").out);
    started_again_ = r.out;
  }
  void TearDown() override {
    Hu(dir_, "stop");
    std::filesystem::remove_all(std::filesystem::path(dir_).parent_path());
  }
  std::string dir_;
  std::string started_again_;  // what the start after the cut said
};

TEST_F(LauncherTest, StartsDrivesAndStopsAUnit) {
  Result r = Hu(dir_, "start --bare --edition BUYERCODE_00_USA_KVO");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("unit running at " + dir_)) << r.out;
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/fs/NAND Flash/APP"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/fs/SDMMC Card"));
  // The platform's own programs go where the device's image kept them.
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/fs/Windows/tclaunch.exe"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/fs/NAND Flash/APP/tclaunch.exe"));

  // The edition file: UTF-16LE, no byte-order mark, no line end.
  std::ifstream ed(dir_ + "/fs/NAND Flash/APP/BuyerCode.kvo", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(ed)), {});
  std::string want;
  for (char c : std::string("BUYERCODE_00_USA_KVO")) want += std::string(1, c) + std::string(1, '\0');
  EXPECT_EQ(want, bytes);

  // Simulators that are also stream drivers are named as the unit's drivers.
  {
    const char* build = getenv("HU_BUILD_DIR");
    std::ifstream manifest(std::string(build ? build : ".") + "/sim-manifest.txt");
    std::ifstream conf_in(dir_ + "/unit.conf");
    std::string conf((std::istreambuf_iterator<char>(conf_in)), {});
    std::string line;
    while (std::getline(manifest, line)) {
      size_t bar = line.find('|');
      if (line.rfind("driver.", 0) != 0 || bar == std::string::npos) continue;
      EXPECT_NE(std::string::npos, conf.find(line.substr(0, bar) + "=" + line.substr(bar + 1) + "\n")) << conf;
    }
  }

  r = Hu(dir_, "start --bare");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("hu: the unit at " + dir_ + " is already running: run `hu stop` first, or start with --restart\n", r.out);
  EXPECT_EQ(0, Hu(dir_, "status").code);

  // Named by HU_UNIT rather than --unit, the tool's own save of the count is
  // not one of the writes it counts.
  {
    ASSERT_EQ(0, system(("HU_UNIT='" + dir_ + "' '" + hu::test::BuildPath("tools/hu/hu") + "' power cut 40").c_str()));
    EXPECT_EQ("armed: 40 writes left\n", Hu(dir_, "power").out);
    ASSERT_EQ(0, Hu(dir_, "power cut off").code);
    EXPECT_EQ("on\n", Hu(dir_, "power").out);
    // `hu power off` as `hu help` reads it: no cut armed.
    ASSERT_EQ(0, Hu(dir_, "power cut 40").code);
    ASSERT_EQ(0, Hu(dir_, "power off").code);
    EXPECT_EQ("on\n", Hu(dir_, "power").out);
  }

  // Mistakes on a running unit are told as such, by `hu` or by the
  // simulator, with what was meant.
  {
    struct Case {
      const char* args;
      int code;
      const char* says;
    } cases[] = {
        {"video 1 pattern extra", 2,
         "hu: video PORT lock|unlock [pal|ntsc] | video PORT pattern | video PORT file PATH"},
        {"run '\\NAND Flash\\APP\\nosuch.exe'", 1, "hu: cannot start \\NAND Flash\\APP\\nosuch.exe: not found (error 2)"},
        {"sim ipod silence onn", 1, "hu: ipod: usage: silence [on|off]"},
        {"sim ipod state extra", 1, "hu: ipod: usage: state"},
        {"sim micom state extra", 1, "hu: micom: usage: state"},
        {"sim bt state extra", 1, "hu: bt: usage: state"},
        {"sim deck state extra", 1, "hu: deck: usage: state"},
        {"sim dvbt state extra", 1, "hu: dvbt: usage: state"},
        // The system's error in words, with its number.
        {"run '\\NAND Flash\\APP\\a|b.exe'", 1,
         "hu: cannot start \\NAND Flash\\APP\\a|b.exe: the name holds a character names cannot have (error 123)"},
        {"sim loop help me", 1, "hu: loop: usage: help"},
        {"sim micom health", 0, "ok"},
    };
    for (const auto& k : cases) {
      r = Hu(dir_, k.args);
      EXPECT_EQ(k.code, r.code) << k.args << ": " << r.out;
      EXPECT_EQ(std::string(k.says) + "\n", r.out) << k.args;
    }
  }

  // Board lines and their record.
  ASSERT_EQ(0, Hu(dir_, "line 49 1").code);
  r = Hu(dir_, "line 49");
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(0u, r.out.find("line 49: 1")) << r.out;
  r = Hu(dir_, "board");
  EXPECT_NE(std::string::npos, r.out.find("hu[")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("line 49 level=1")) << r.out;
  ASSERT_EQ(0, Hu(dir_, "video 2 lock pal").code);
  EXPECT_NE(std::string::npos, Hu(dir_, "video").out.find("port 2: status 0x2E locked PAL"));
  // Without a standard the port keeps its own.
  ASSERT_EQ(0, Hu(dir_, "video 2 unlock").code);
  r = Hu(dir_, "video");
  EXPECT_NE(std::string::npos, r.out.find("port 2: status 0x20 unlocked PAL")) << r.out;

  // Simulators by name.
  r = Hu(dir_, "sim");
  EXPECT_NE(std::string::npos, r.out.find("loop")) << r.out;
  r = Hu(dir_, "sim loop say hello");
  EXPECT_EQ(0, r.code) << r.out;
  // The audio chips are the device host's ADD1: driver.
  r = Hu(dir_, "sim audiochips state");
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("TDA7419 front:")) << r.out;
  r = Hu(dir_, "sim loop fly");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("hu: loop: unknown command: fly (try: help)\n", r.out);
  r = Hu(dir_, "sim nosuch help");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("hu: no simulator named nosuch is running\n", r.out);

  r = Hu(dir_, "bogus");
  EXPECT_EQ(2, r.code);
  EXPECT_EQ("hu: unknown command: bogus (hu help lists the commands)\n", r.out);
  EXPECT_EQ(2, Hu(dir_, "line 900").code);

  std::vector<pid_t> daemons;
  for (const char* name : {"unitd", "devhost", "sim"}) daemons.push_back(PidOf(dir_ + "/run/" + name + ".pid"));
  for (pid_t p : daemons) EXPECT_TRUE(Alive(p)) << "daemon " << p << " is not running";

  r = Hu(dir_, "stop");
  ASSERT_EQ(0, r.code) << r.out;
  for (pid_t p : daemons) {
    EXPECT_FALSE(Alive(p)) << "process " << p << " is still running";
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/run/server.sock"));
  r = Hu(dir_, "stop");
  EXPECT_EQ(0, r.code);
  EXPECT_EQ("the unit at " + dir_ + " is not running\n", r.out);
  // Nothing to do on a stopped unit is told as such, not as success.
  for (const char* verb : {"line 1", "power"}) {
    r = Hu(dir_, verb);
    EXPECT_EQ(1, r.code) << verb;
    EXPECT_EQ("hu: the unit at " + dir_ + " is not running\n", r.out) << verb;
  }
  r = Hu(dir_ + "-none", "power");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("hu: no unit at " + dir_ + "-none\n", r.out);

  // The folder is one unit: a second start finds it as it was left, with
  // the edition it had (until --edition changes it), and copies no program
  // that did not change. `status` and a card made for it name the edition.
  struct stat before, after;
  ASSERT_EQ(0, stat((dir_ + "/fs/Windows/tclaunch.exe").c_str(), &before));
  r = Hu(dir_, "start --bare");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("installed 0 files")) << r.out;
  ASSERT_EQ(0, stat((dir_ + "/fs/Windows/tclaunch.exe").c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_NE(std::string::npos, r.out.find("(edition BUYERCODE_00_USA_KVO)")) << r.out;
  EXPECT_EQ(bytes, std::string(std::istreambuf_iterator<char>(
                                   std::ifstream(dir_ + "/fs/NAND Flash/APP/BuyerCode.kvo", std::ios::binary).rdbuf()),
                               {}))
      << "the unit's edition is kept";
  r = Hu(dir_, "status");
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(dir_ + " running (edition BUYERCODE_00_USA_KVO)\n", r.out);
  r = Hu(dir_, "status extra");
  EXPECT_EQ(2, r.code);
  EXPECT_EQ("hu: status takes no arguments\n", r.out);
  r = Hu(dir_, "start --bare --restart --edition BUYERCODE_04_EUROPE_KVO_TV");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("(edition BUYERCODE_04_EUROPE_KVO_TV)")) << r.out;
  r = Hu(dir_, "stop");
  ASSERT_EQ(0, r.code) << r.out;
  r = Hu(dir_, "status");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(dir_ + " stopped (edition BUYERCODE_04_EUROPE_KVO_TV)\n", r.out);
  r = Hu(dir_, "start --bare --keep");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("(as it stood, edition BUYERCODE_04_EUROPE_KVO_TV)")) << r.out;
  // A restart on request.
  r = Hu(dir_, "start --bare --restart");
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ(0, Hu(dir_, "stop").code);
}

// What the command line says to a mistake, before it touches the unit.
// A DMB edition's unit: DMB0:'s folder, key and boot image, the region's
// code page, and the driver loaded after the chip's plugin, booted by the
// time the unit runs.
TEST_F(LauncherTest, DmbEditionLoadsDmb0AfterItsChip) {
  Result r = Hu(dir_, "start --bare --edition BUYERCODE_01_KOREA_KVO");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/fs/NAND Flash/APP/Appls"));
  EXPECT_EQ(256u * 1024u, std::filesystem::file_size(dir_ + "/fs/NAND Flash/APP/dv_dmb.bin"));
  EXPECT_EQ(std::filesystem::file_size(std::string(getenv("HU_BUILD_DIR") ? getenv("HU_BUILD_DIR") : ".") + "/sim/dmb/dmb_db.dmb"),
            std::filesystem::file_size(dir_ + "/fs/NAND Flash/APP/Appls/dmb_db.dmb"));
  std::ifstream conf_in(dir_ + "/unit.conf");
  std::string conf((std::istreambuf_iterator<char>(conf_in)), {});
  EXPECT_NE(std::string::npos, conf.find("ansi_codepage=949\n")) << conf;
  size_t plugin = conf.find("libsim_dmb.so\n"), driver = conf.find("driver.DMB0=\\NAND Flash\\APP\\DMBDRIVER.DLL\n");
  ASSERT_NE(std::string::npos, plugin) << conf;
  ASSERT_NE(std::string::npos, driver) << conf;
  EXPECT_LT(plugin, driver);
  std::ifstream reg_in(dir_ + "/registry.txt");
  std::string reg((std::istreambuf_iterator<char>(reg_in)), {});
  EXPECT_NE(std::string::npos, reg.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVO\\DMB]")) << reg;
  // The driver boots the chip (its image over SPI) after the start: on a
  // loaded machine that takes seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    r = Hu(dir_, "sim dmb state");
    if (r.out.find("running=1") != std::string::npos) break;
    usleep(50000);
  } while (std::chrono::steady_clock::now() < until);
  EXPECT_NE(std::string::npos, r.out.find("running=1")) << r.out;
  EXPECT_EQ(0, Hu(dir_, "stop").code);

  // A code page the user set stays; the driver line is not doubled.
  {
    std::string c = conf;
    size_t at = c.find("ansi_codepage=949");
    c.replace(at, 17, "ansi_codepage=1252");
    std::ofstream(dir_ + "/unit.conf") << c;
  }
  ASSERT_EQ(0, Hu(dir_, "start --bare --edition BUYERCODE_01_KOREA_KVO").code);
  std::ifstream again_in(dir_ + "/unit.conf");
  std::string again((std::istreambuf_iterator<char>(again_in)), {});
  EXPECT_EQ(std::string::npos, again.find("ansi_codepage=949")) << again;
  EXPECT_NE(std::string::npos, again.find("ansi_codepage=1252")) << again;
  EXPECT_EQ(again.find("driver.DMB0="), again.rfind("driver.DMB0=")) << again;
  ASSERT_EQ(0, Hu(dir_, "stop").code);

  // An update card changes the edition and the unit restarts as it stands:
  // DMB0: follows the edition installed, one way and the other.
  auto install_edition = [&](const std::string& name) {
    std::string bytes;
    for (char c : name) bytes += std::string(1, c) + std::string(1, '\0');
    std::ofstream(dir_ + "/fs/NAND Flash/APP/BuyerCode.kvo", std::ios::binary) << bytes;
  };
  auto conf_now = [&] {
    std::ifstream in(dir_ + "/unit.conf");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  install_edition("BUYERCODE_04_EUROPE_KVO_TV");
  ASSERT_EQ(0, Hu(dir_, "start --bare --keep").code);
  EXPECT_EQ(std::string::npos, conf_now().find("driver.DMB0=")) << conf_now();
  ASSERT_EQ(0, Hu(dir_, "stop").code);
  install_edition("BUYERCODE_01_KOREA_KVO");
  ASSERT_EQ(0, Hu(dir_, "start --bare --keep").code);
  const std::string korea = conf_now();
  EXPECT_NE(std::string::npos, korea.find("driver.DMB0=\\NAND Flash\\APP\\DMBDRIVER.DLL\n")) << korea;
  EXPECT_EQ(korea.find("driver.DMB0="), korea.rfind("driver.DMB0=")) << korea;
}

TEST_F(LauncherTest, MistakesAreExplained) {
  struct Case {
    const char* args;
    int code;
    const char* says;
  } cases[] = {
      {"start --bare --edition NO_SUCH_EDITION", 2, "hu: start: unknown edition NO_SUCH_EDITION (hu editions lists them)"},
      {"start --bare --edition", 2, "hu: start: --edition needs an edition name (hu editions lists them)"},
      {"start --edition --bare", 2, "hu: start: --edition needs an edition name (hu editions lists them)"},
      {"frobnicate", 2, "hu: unknown command: frobnicate (hu help lists the commands)"},
      {"tap 800 10", 2, "hu: tap: 800 10 is outside the 800x480 screen (x 0-799, y 0-479)"},
      {"tap 10 -1", 2, "hu: tap: 10 -1 is outside the 800x480 screen (x 0-799, y 0-479)"},
      {"tap --hold 10", 2, "hu: tap [--hold MS] X Y"},
      {"tap --hold 70000 10 10", 2, "hu: bad number: 70000 (0-60000)"},
      {"key VK_NOSUCH", 2, "hu: key: unknown key VK_NOSUCH (a number 1-254 or a name such as VK_RETURN)"},
      {"key 300", 2, "hu: key: unknown key 300 (a number 1-254 or a name such as VK_RETURN)"},
      {"shot screen.jpg", 2, "hu: shot: the file name must end in .png: screen.jpg"},
      {"idle --timeout", 2, "hu: idle [--timeout MS] [--settle MS]"},
      {"idle --settle 0", 2, "hu: bad number: 0 (1-3600000)"},
      {"stop --gently", 2, "hu: stop [--cut]"},
      {"card make /tmp/hu-nowhere --edition NO_SUCH", 2, "hu: card make: unknown edition NO_SUCH (hu editions lists them)"},
      {"card", 2, "hu: card in [DIR] | out"},
      {"card out now", 2, "hu: card in [DIR] | out"},
      {"card in /nonexistent-hu-card", 1, "hu: card: no folder /nonexistent-hu-card"},
      {"ps x", 2, "hu: ps takes no arguments"},
      {"board x", 2, "hu: board takes no arguments"},
      {"install x", 2, "hu: install takes no arguments"},
      {"send", 2, "hu: send [--post|--broadcast] TITLE MSG [WPARAM [LPARAM]]"},
      {"send --nope KVO_Conductor 0", 2,
       "hu: send: unknown option --nope (send [--post|--broadcast] TITLE MSG [WPARAM [LPARAM]])"},
      {"send KVO_Conductor 0 zz", 2, "hu: send: bad number zz"},
      {"copydata KVO_Conductor", 2, "hu: copydata TITLE CODE [HEX...]"},
      {"copydata KVO_Conductor 1 abc", 2, "hu: copydata: bad hex abc"},
      {"power on", 2, "hu: power [cut N [nand|micom|save]|off]"},
      {"power cut 3 tuner", 2, "hu: power cut N [nand|micom|save]: tuner is no kind of write"},
      // Told as mistakes of the words, not as a unit that is not running.
      {"run", 2, "hu: run CEPATH [ARGS...]"},
      {"line 999", 2, "hu: bad number: 999 (0-255)"},
      {"line 1 sideways 2", 2, "hu: line: unknown action sideways"},
      {"line 1 pulse soon", 2, "hu: bad number: soon (0-3600000)"},
      {"irq 1 bogus", 2, "hu: irq N pulse|assert|release"},
      {"irq 200 pulse", 2, "hu: bad number: 200 (0-127)"},
      {"ping --timeout soon", 2, "hu: bad number: soon (1-600000)"},
      {"video 9 lock", 2, "hu: bad number: 9 (1-3)"},
      {"windows extra", 2, "hu: windows [--places]"},
      {"units extra", 2, "hu: units takes no arguments"},
  };
  for (const Case& c : cases) {
    Result r = Hu(dir_, c.args);
    EXPECT_EQ(c.code, r.code) << c.args;
    EXPECT_EQ(std::string(c.says) + "\n", r.out) << c.args;
  }
  // A simulator of a unit that is not there is no simulator that is not
  // running: the unit is not.
  Result r = Hu(dir_, "sim micom help");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("hu: no unit at " + dir_ + "\n", r.out);
  // One verb's usage, asked either way.
  for (const char* ask : {"help start", "start --help", "start -h"}) {
    r = Hu(dir_, ask);
    EXPECT_EQ(0, r.code) << ask;
    EXPECT_EQ(0u, r.out.find("usage: hu [--unit DIR] VERB [ARGS]\n  start [--edition NAME] [--bare] [--restart]\n"))
        << ask << ": " << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\n  start --keep [--bare] ")) << ask << ": " << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("stop")) << ask << ": " << r.out;
  }
  r = Hu(dir_, "help key");
  EXPECT_NE(std::string::npos, r.out.find("VK: a number or a name")) << r.out;
  r = Hu(dir_, "help frobnicate");
  EXPECT_EQ(2, r.code);
  EXPECT_EQ("hu: unknown command: frobnicate (hu help lists the commands)\n", r.out);
  // --unit=DIR as --unit DIR; an empty one (an unset variable) refused.
  r = hu::test::RunShell("'" + hu::test::BuildPath("tools/hu/hu") + "' --unit='" + dir_ + "' status");
  EXPECT_EQ(dir_ + " stopped (edition unknown)\n", r.out);
  r = hu::test::RunShell("'" + hu::test::BuildPath("tools/hu/hu") + "' --unit '' status");
  EXPECT_EQ(2, r.code);
  EXPECT_EQ("hu: no unit folder is named: --unit is given an empty name (a variable that is not set?)\n", r.out);
  // A refused start leaves no unit running.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/run/server.sock"));
  EXPECT_EQ(1, Hu(dir_, "status").code);
}

TEST_F(LauncherTest, EditionsListsTheEditionTable) {
  Result r = Hu(dir_, "editions");
  ASSERT_EQ(0, r.code) << r.out;
  std::istringstream lines(r.out);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) n++;
  EXPECT_EQ(1 + 33, n) << r.out;  // a heading, then one line per edition
  EXPECT_NE(std::string::npos, r.out.find("BUYERCODE_00_USA_KVO ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("analog TV  (default)")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("BUYERCODE_00_USA_KVO_FENWATCH")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Fenwatch tracking")) << r.out;
  // The region as the codes write it: Australia's 0x1000 is region 0x10.
  for (const auto& [name, region] : {std::pair{"BUYERCODE_04_EUROPE_KVO_TV", " 0x04 "},
                                     std::pair{"BUYERCODE_10_AUSTRALIA_KVO_DVBT", " 0x10 "}}) {
    size_t at = r.out.find(name);
    ASSERT_NE(std::string::npos, at) << name;
    EXPECT_NE(std::string::npos, r.out.substr(at, r.out.find('\n', at) - at).find(region)) << r.out;
  }
  // The help names the edition the list marks as the default.
  size_t mark = r.out.find("(default)");
  ASSERT_NE(std::string::npos, mark);
  const size_t from = r.out.rfind('\n', mark) + 1;
  const std::string def = r.out.substr(from, r.out.find(' ', from) - from);
  Result help = Hu(dir_, "help");
  ASSERT_EQ(0, help.code);
  size_t said = help.out.find("the default is");
  ASSERT_NE(std::string::npos, said) << help.out;
  EXPECT_EQ(def, help.out.substr(help.out.find_first_not_of(" \n", said + 14), def.size())) << help.out;
}

TEST_F(LauncherTest, StandInsShowTheirWindowsAndRecordWhatTheyGet) {
  Result r = Hu(dir_, "start --bare");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/fs/NAND Flash/APP/Radio.exe"));
  r = Hu(dir_, "run '\\NAND Flash\\APP\\Radio.exe'");
  ASSERT_EQ(0, r.code) << r.out;
  for (int i = 0; i < 400 && Hu(dir_, "windows").out.find("KVO_Radio\"") == std::string::npos; i++) usleep(10000);
  r = Hu(dir_, "windows");
  EXPECT_NE(std::string::npos, r.out.find("class=\"KVO_Radio\" title=\"KVO_Radio\"")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("title=\"KVO_RadioShell\"")) << r.out;
  EXPECT_NE(std::string::npos, Hu(dir_, "ps").out.find("Radio.exe"));

  // A record sent by name, as the system's programs send them.
  hu::SetUnitRoot(dir_);
  HWND radio = FindWindow(NULL, TEXT("KVO_Radio"));
  ASSERT_NE(nullptr, radio);
  const uint8_t bytes[4] = {0xDE, 0xAD, 0x01, 0x02};
  COPYDATASTRUCT cds = {805, sizeof(bytes), const_cast<uint8_t*>(bytes)};
  SendMessage(radio, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  r = Hu(dir_, "standin KVO_Radio");
  EXPECT_EQ(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("copydata from=0x0 dwData=0x325 cbData=4 data=DE AD 01 02")) << r.out;

  // A standard message by its name, not taken for a registered one.
  EXPECT_EQ(0, Hu(dir_, "send KVO_Radio WM_TIMER 7").code);
  EXPECT_NE(std::string::npos, Hu(dir_, "standin KVO_Radio").out.find("message=0x0113 wParam=0x7 lParam=0x0"));

  // The times are seconds from the unit's start: this run's, nothing older.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^[0-9]+\\.[0-9]{3} created title=KVO_Radio "))) << r.out;

  r = Hu(dir_, "shot " + dir_ + "/nosuchfolder/front.png");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("hu: cannot write " + dir_ + "/nosuchfolder/front.png: No such file or directory\n", r.out);
  r = Hu(dir_, "key VK_RETURN");
  EXPECT_EQ(0, r.code) << r.out;
  r = Hu(dir_, "key f1");
  EXPECT_EQ(0, r.code) << r.out;
  r = Hu(dir_, "shot " + dir_ + "/front.png");
  ASSERT_EQ(0, r.code) << r.out;
  std::ifstream png(dir_ + "/front.png", std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  EXPECT_EQ(std::string("\x89PNG", 4), std::string(magic, 4));

  // The card out and in again with other files: every window hears of both.
  std::filesystem::create_directories(dir_ + "/newcard/Update");
  std::ofstream(dir_ + "/newcard/Update/CANVer.bin") << "1";
  EXPECT_EQ(0, Hu(dir_, "card out").code);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/fs/SDMMC Card"));
  r = Hu(dir_, "card out");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("hu: card: no medium in \\SDMMC Card\n", r.out);
  EXPECT_EQ(0, Hu(dir_, "card in " + dir_ + "/newcard").code);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/fs/SDMMC Card/Update/CANVer.bin"));
  for (int i = 0; i < 400 && Hu(dir_, "standin KVO_Radio").out.find("wParam=0x8000") == std::string::npos; i++)
    usleep(10000);
  r = Hu(dir_, "standin KVO_Radio");
  EXPECT_NE(std::string::npos, r.out.find("message=0x0219 wParam=0x8004 lParam=0x0")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("message=0x0219 wParam=0x8000 lParam=0x0")) << r.out;

  // WM_CLOSE ends a stand-in, as it ends the program it stands in for.
  SendMessage(radio, WM_CLOSE, 0, 0);
  for (int i = 0; i < 400 && Hu(dir_, "ps").out.find("Radio.exe") != std::string::npos; i++) usleep(10000);
  EXPECT_EQ(std::string::npos, Hu(dir_, "ps").out.find("Radio.exe"));
  hu::SetUnitRoot("");
  EXPECT_EQ(0, Hu(dir_, "stop").code);

  // Each start begins with empty records.
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  r = Hu(dir_, "standin KVO_Radio");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_EQ(0, Hu(dir_, "stop").code);
}

// The device host is a daemon of its own: a program binding an interrupt
// asks the server to give the host a handle on its event.
TEST_F(LauncherTest, ProgramsOfTheUnitBindInterruptsThroughTheDeviceHost) {
  Result r = Hu(dir_, "start --bare");
  ASSERT_EQ(0, r.code) << r.out;
  const char* build = getenv("HU_BUILD_DIR");
  std::filesystem::copy_file(std::string(build ? build : ".") + "/platform/tests/devices/devices_child",
                             dir_ + "/fs/NAND Flash/APP/irqchild.exe");
  auto count = [&](const std::string& text) {
    std::string board = Hu(dir_, "board").out;
    int n = 0;
    for (size_t at = board.find(text); at != std::string::npos; at = board.find(text, at + 1)) n++;
    return n;
  };

  // Started by `hu run`, which ends before its program.
  r = Hu(dir_, "run '\\NAND Flash\\APP\\irqchild.exe' interrupt");
  ASSERT_EQ(0, r.code) << r.out;
  for (int i = 0; i < 500 && count("interrupt disable") < 1; i++) usleep(10000);
  EXPECT_EQ(1, count("interrupt init sysintr="));
  EXPECT_EQ(1, count("interrupt disable"));
  auto came = [&] {
    std::ifstream in(dir_ + "/unit.log");
    std::stringstream log;
    log << in.rdbuf();
    std::string text = log.str();
    int n = 0;
    for (size_t at = text.find("the interrupt came"); at != std::string::npos; at = text.find("the interrupt came", at + 1))
      n++;
    return n;
  };
  EXPECT_EQ(1, came());

  // Started by the server for a program of the unit; its exit code says
  // whether the event came.
  hu::SetUnitRoot(dir_);
  PROCESS_INFORMATION pi = {};
  WCHAR args[] = TEXT("interrupt");
  ASSERT_TRUE(CreateProcess(TEXT("\\NAND Flash\\APP\\irqchild.exe"), args, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 10000));
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(0u, code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  hu::SetUnitRoot("");
  EXPECT_EQ(2, count("interrupt init sysintr="));
  EXPECT_EQ(2, came());
  EXPECT_EQ(0, Hu(dir_, "stop").code);
}

TEST_F(LauncherTest, NoUnitIsAClearError) {
  Result r = Hu(dir_, "ps");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("hu: no unit at " + dir_ + "\n", r.out);
  r = Hu(dir_, "stop");
  EXPECT_EQ(0, r.code);
  EXPECT_EQ("no unit at " + dir_ + ": nothing to stop\n", r.out);
  // Without a running unit there are no simulators to list, and that is said.
  r = Hu(dir_, "sim");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("hu: no unit at " + dir_ + "\n", r.out);
  std::filesystem::create_directories(dir_);
  r = Hu(dir_, "sim");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("hu: the unit at " + dir_ + " is not running\n", r.out);
}

// A unit that crashed leaves its pid files behind; by the time it is started
// or stopped again, those pids may belong to anything.
TEST_F(LauncherTest, AStalePidFileEndsNothingElse) {
  std::filesystem::create_directories(dir_ + "/run");
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (const char* name : {"unitd", "devhost", "sim"})
    std::ofstream(dir_ + "/run/" + name + ".pid") << other << "\n";
  Hu(dir_, "stop");
  EXPECT_TRUE(Alive(other));
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

// The unit's NAND: made with the factory set at the first start; nkflash
// run from a card made by `hu card make`, cut by `hu power cut` half way
// through the OS, and the unit started again as it stood.
TEST_F(LauncherTest, NandUpdateCutHalfWayAndStartedAsItStood) {
  Result r = Hu(dir_, "start --bare");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("boot chain")) << r.out;
  r = Hu(dir_, "sim nand boot");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_EQ("loader factory\nmboot factory\nlogo factory\nos factory\nboot arguments fit the OS\nreserved 28 MB\n", r.out);

  const std::string card = std::filesystem::path(dir_).parent_path().string() + "/card";
  EXPECT_EQ(2, Hu(dir_, "card make " + card + " --label 'two words'").code);
  r = Hu(dir_, "card make " + card + " --label 2");
  ASSERT_EQ(0, r.code) << r.out;
  for (const char* f : {"nkflash.exe", "bootflash.exe", "logoflash.exe", "APOsVer.bin", "APOS.bin", "APNB.bin",
                        "APEB128_NAND.bin", "APLogo.bin"})
    EXPECT_TRUE(std::filesystem::exists(card + "/Update/" + f)) << f;
  EXPECT_EQ(1152000u, std::filesystem::file_size(card + "/Update/APLogo.bin"));
  // The modules' versions as each reports it (what backstage keeps), the
  // micom's version line, and the version the micom's firmware carries.
  auto file = [&](const char* name) {
    std::ifstream in(card + "/Update/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ("2", file("BTVer.bin"));
  EXPECT_EQ("DVBT-MOD-2.0.0", file("DVBTVer.bin"));
  EXPECT_EQ("2\r\n", file("MicomVer.bin"));
  EXPECT_EQ(std::string("\x02\x00\x02\x00\x07", 5), file("Micom.bin").substr(0x10, 5));
  // The unit's edition unless told otherwise, and said.
  EXPECT_NE(std::string::npos, r.out.find("(label 2, edition BUYERCODE_04_EUROPE_KVO_TV)")) << r.out;
  const std::string other = card + "-v";
  r = Hu(dir_, "card make " + other + " --label v2 --edition BUYERCODE_01_KOREA_KVO");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("(label v2, edition BUYERCODE_01_KOREA_KVO)")) << r.out;
  std::ifstream in(other + "/Update/DVBTVer.bin", std::ios::binary);
  EXPECT_EQ("v2-0.0.0", std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_EQ(0, Hu(dir_, "card out").code);  // the map card
  r = Hu(dir_, "card in " + card);
  ASSERT_EQ(0, r.code) << r.out;

  // The cut: past block 0's boot arguments, a few pages into the OS image.
  ASSERT_EQ(0, Hu(dir_, "power cut 40").code);
  EXPECT_EQ("armed: 40 writes left\n", Hu(dir_, "power").out);
  ASSERT_EQ(0, Hu(dir_, "run '\\SDMMC Card\\Update\\nkflash.exe'").code);
  ASSERT_NO_FATAL_FAILURE(StartAgainAfterTheCut(15, " --bare"));
  r = Hu(dir_, "sim nand boot");
  // The OS's single copy was being rewritten: neither the old one nor the
  // new one boots; everything else is as it was.
  EXPECT_EQ(0u, r.out.find("loader factory\nmboot factory\nlogo factory\nos ")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("os factory")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("os 2")) << r.out;
  // Its version file is the factory's still: the update did not end.
  std::ifstream os_version(dir_ + "/fs/NAND Flash/OSVersion.dat", std::ios::binary);
  EXPECT_EQ("factory\r\n", std::string(std::istreambuf_iterator<char>(os_version), {}));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/fs/NAND Flash/APP"));  // nothing past the reserved area
  // The start said so: what a real board would do with what the update left.
  EXPECT_NE(std::string::npos, started_again_.find("the NAND boot chain would not boot (os ")) << started_again_;
  EXPECT_NE(std::string::npos, started_again_.find("a real board would stop there")) << started_again_;
}

// `hu power cut N` counts the steps of a settings save too: the module
// updater's stand-in saves CANVersion.dat, and a cut at each step of that
// save leaves the old version or the new one, the new one once the save's
// last step was done.
TEST_F(LauncherTest, APowerCutFallsInASettingsSave) {
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  const std::string nand = dir_ + "/fs/NAND Flash/CANVersion.dat";
  std::filesystem::create_directories(dir_ + "/fs/SDMMC Card/update");
  std::ofstream(dir_ + "/fs/SDMMC Card/update/CANVer.bin", std::ios::binary) << "CAN-2\r\n";
  auto kept = [&] {
    std::ifstream in(nand, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Its steps: create, write, flush, rename, folder flush. After the write
  // the old file stays (the new bytes never reached the disk); after the
  // rename the new one is in place.
  const struct {
    int step;
    const char* kept;
  } cases[] = {{2, "CAN-1\r\n"}, {4, "CAN-2\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    std::ofstream(nand, std::ios::binary | std::ios::trunc) << "CAN-1\r\n";
    ASSERT_EQ(0, Hu(dir_, "power cut " + std::to_string(c.step)).code);
    ASSERT_EQ(0, Hu(dir_, "run '\\Windows\\canflash.exe'").code);
    ASSERT_NO_FATAL_FAILURE(StartAgainAfterTheCut(20, " --bare"));
    EXPECT_EQ(c.kept, kept());
  }
}

// An application update from a card made for the unit's edition leaves
// what the edition runs: its groups come from the card, the library from
// outside the system and this tree's viewing tools stay where the update
// does not reach.
TEST_F(LauncherTest, AnApplicationUpdateLeavesEveryProgramOfTheEdition) {
  ASSERT_EQ(0, Hu(dir_, "start --bare --edition BUYERCODE_04_EUROPE_KVO_TV").code);
  const std::string card = std::filesystem::path(dir_).parent_path().string() + "/card";
  Result r = Hu(dir_, "card make " + card + " --label 2 --edition BUYERCODE_04_EUROPE_KVO_TV");
  ASSERT_EQ(0, r.code) << r.out;
  ASSERT_EQ(0, Hu(dir_, "card out").code);
  ASSERT_EQ(0, Hu(dir_, "card in " + card).code);
  ASSERT_EQ(0, Hu(dir_, "run '\\SDMMC Card\\Update\\bundlecopy.exe'").code);
  auto version = [&] {
    std::ifstream in(dir_ + "/fs/NAND Flash/AppVersion.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (int i = 0; i < 1800 && version() != "2\r\n"; i++) usleep(50000);
  ASSERT_EQ("2\r\n", version()) << Hu(dir_, "log").out;
  auto installed = [&](const std::string& rel) {
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/fs/" + std::filesystem::path(rel).parent_path().string()))
      if (strcasecmp(e.path().filename().c_str(), std::filesystem::path(rel).filename().c_str()) == 0) return true;
    return false;
  };
  // The edition's own, from the card (Radio.exe a stand-in), and the shell's
  // libraries.
  for (const char* f : {"NAND Flash/APP/Conductor.exe", "NAND Flash/APP/Setup.exe", "NAND Flash/APP/TV.exe",
                        "NAND Flash/APP/Radio.exe", "NAND Flash/APP/wintools.dll", "NAND Flash/APP/videoin.dll",
                        "Windows/keyhelper.dll", "Windows/skinshow.exe", "Windows/videoshow.exe"})
    EXPECT_TRUE(installed(f)) << f;
  r = Hu(dir_, "run '\\Windows\\skinshow.exe' msgbox");
  EXPECT_EQ(0, r.code) << r.out;
  // Its message box comes up in front of its owner, not behind it (a dark
  // screen).
  auto boxInFront = [&] {
    const std::string w = Hu(dir_, "windows").out;
    const size_t at = w.find("title=\"CMsgBox Window\"");
    return at != std::string::npos && w.substr(at, w.find('\n', at) - at).find(" foreground") != std::string::npos;
  };
  bool inFront = false;
  for (int i = 0; i < 200 && !(inFront = boxInFront()); i++) usleep(50000);
  EXPECT_TRUE(inFront) << Hu(dir_, "windows").out;
}

// A unit whose file system a format emptied starts the update card's
// upgrader in place of the shell it no longer has, so the update goes on.
TEST_F(LauncherTest, AUnitWithoutItsShellStartsTheCardsUpgrader) {
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  const std::string card = std::filesystem::path(dir_).parent_path().string() + "/card";
  Result r = Hu(dir_, "card make " + card + " --label 2");
  ASSERT_EQ(0, r.code) << r.out;
  ASSERT_EQ(0, Hu(dir_, "card out").code);
  ASSERT_EQ(0, Hu(dir_, "card in " + card).code);
  ASSERT_EQ(0, Hu(dir_, "stop").code);
  std::filesystem::remove_all(dir_ + "/fs/NAND Flash/APP");
  r = Hu(dir_, "start --keep");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("the card's upgrader continues the update")) << r.out;
  const std::string windows = Hu(dir_, "windows").out;
  EXPECT_NE(std::string::npos, windows.find("title=\"ZPW_Upgrade_All\"")) << windows;
  EXPECT_NE(std::string::npos, windows.find("title=\"Start Update\"")) << windows;

  // Without the card the unit runs bare, as before.
  ASSERT_EQ(0, Hu(dir_, "card out").code);
  ASSERT_EQ(0, Hu(dir_, "stop").code);
  r = Hu(dir_, "start --keep");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("the unit runs bare")) << r.out;
}

// The whole unit through a cut in the micom's programming, where an
// update's cut is hardest on the unit: the card differs from the unit in
// the micom's version alone; the power goes at the micom flash's 8th write
// (its erase, then seven blocks). Started again as it stood, the conductor
// comes up while the micom waits in its boot loader, and the unit's micom
// version is not the card's.
TEST_F(LauncherTest, UpdateCutInTheMicomsProgrammingStartsAgainWithTheMicomWaiting) {
  Result r = Hu(dir_, "start");
  ASSERT_EQ(0, r.code) << r.out;
  const std::string card = std::filesystem::path(dir_).parent_path().string() + "/card";
  r = Hu(dir_, "card make " + card + " --label 2");
  ASSERT_EQ(0, r.code) << r.out;
  for (const char* f : {"APBootVer.bin", "APOsVer.bin", "AppVer.bin", "BTVer.bin"})
    ASSERT_TRUE(std::filesystem::remove(card + "/Update/" + f)) << f;
  ASSERT_EQ(0, Hu(dir_, "card out").code);
  ASSERT_EQ(0, Hu(dir_, "card in " + card).code);
  ASSERT_EQ(0, Hu(dir_, "run '\\SDMMC Card\\Update\\upgrader.exe'").code);
  auto shows = [&](const std::string& text) {
    for (int i = 0; i < 200; i++) {
      if (Hu(dir_, "windows").out.find(text) != std::string::npos) return true;
      usleep(50000);
    }
    return false;
  };
  // The button takes the tap once its dialog is shown in front: its title
  // is set while the dialog is still being made, hidden.
  auto inFront = [&](const std::string& title) {
    for (int i = 0; i < 200; i++) {
      const std::string w = Hu(dir_, "windows").out;
      const size_t at = w.find("title=\"" + title + "\"");
      const std::string line = at == std::string::npos ? "" : w.substr(at, w.find('\n', at) - at);
      if (line.find(" visible=1 ") != std::string::npos && line.find(" foreground") != std::string::npos) return true;
      usleep(50000);
    }
    return false;
  };
  ASSERT_TRUE(shows("title=\"Start Update\"")) << Hu(dir_, "windows").out;
  ASSERT_TRUE(inFront("ZPW_Upgrade_All")) << Hu(dir_, "windows").out;
  // The cut counts the micom's writes alone: the erase, then the blocks,
  // the 7th of which it leaves half done. The saves of the programs the
  // upgrader closes come when they will; counted too, they had put the cut
  // before the programming, and a cut armed once the flash was seen erased
  // came too late on a loaded machine, the programming ended by then.
  ASSERT_EQ(0, Hu(dir_, "power cut 8 micom").code);
  EXPECT_EQ("armed: 8 micom writes left\n", Hu(dir_, "power").out);
  ASSERT_EQ(0, Hu(dir_, "tap 140 420").code);
  ASSERT_NO_FATAL_FAILURE(StartAgainAfterTheCut(60, ""));
  const std::string flash = Hu(dir_, "sim micom flash").out;
  EXPECT_EQ(0u, flash.find("state boot loader\nflash partial\n")) << flash;
  EXPECT_TRUE(shows("class=\"KVO_Conductor\" title=\"KVO_Conductor\"")) << Hu(dir_, "windows").out;
  std::ifstream version(dir_ + "/fs/NAND Flash/MicomVersion.dat", std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(version)), {});
  EXPECT_EQ(std::string::npos, kept.find('2')) << kept;
}

}  // namespace

namespace {

// Every file of `dir` (recursively) whose name ends in one of the
// temporary suffixes of a save.
std::vector<std::string> HalfFiles(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it)(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const char* suffix : {".installing", ".new", ".tmp"})
      if (name.size() > strlen(suffix) && name.compare(name.size() - strlen(suffix), std::string::npos, suffix) == 0)
        found.push_back(it->path().string());
  }
  return found;
}

}  // namespace

// What the OS refuses is told as the file and the OS's reason, on one line,
// exit 2; a disk that fills up leaves no half-written file behind.
TEST_F(LauncherTest, AnOsErrorIsTheFileAndItsReason) {
  const std::string top = std::filesystem::path(dir_).parent_path().string();
  std::ofstream(top + "/plain") << "not a folder";
  Result r = Hu(top + "/plain/unit", "start --bare");
  EXPECT_EQ(2, r.code);
  EXPECT_EQ("hu: " + top + "/plain/unit/fs/NAND Flash/APP: Not a directory\n", r.out);

  const std::string small = top + "/small";
  std::filesystem::create_directories(small);
  if (system(("mount -t tmpfs -o size=2m tmpfs '" + small + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no small file system to fill (mount refused)";
  r = Hu(small + "/unit", "start --bare");
  EXPECT_EQ(2, r.code) << r.out;
  EXPECT_EQ(0u, r.out.find("hu: " + small + "/unit/")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(": No space left on device\n")) << r.out;
  EXPECT_EQ(1, std::count(r.out.begin(), r.out.end(), '\n')) << r.out;
  EXPECT_EQ(std::vector<std::string>{}, HalfFiles(small));
  EXPECT_EQ(1, Hu(small + "/unit", "status").code);
  Hu(small + "/unit", "stop");
  EXPECT_EQ(0, system(("umount '" + small + "'").c_str()));
}

namespace {

// The host file of a CE path under the unit's fs/, whatever the case of
// its folders.
std::string HostFile(const std::string& fs, const std::vector<std::string>& parts) {
  std::string at = fs;
  for (const std::string& p : parts) {
    std::string found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(at, ec))
      if (strcasecmp(e.path().filename().c_str(), p.c_str()) == 0) found = e.path().string();
    if (found.empty()) return "";
    at = found;
  }
  return at;
}

uint32_t Word(const std::string& bytes, size_t at) {
  if (bytes.size() < at + 4) return 0xFFFFFFFF;
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

}  // namespace

// A whole unit: `hu stop` powers it off as a driver does, so a changed
// setting and a paired phone are there after `hu start`; a program that
// dies is told by `hu status` (exit 1) and `hu ps` at once.
TEST_F(LauncherTest, AStopKeepsWhatTheUnitSavesAndADeathIsTold) {
  Result r = Hu(dir_, "start");
  ASSERT_EQ(0, r.code) << r.out;
  r = Hu(dir_, "status");
  EXPECT_EQ(0, r.code) << r.out;
  // The dimmer by day 10, at night 3, no automatic dimmer.
  ASSERT_EQ(0, Hu(dir_, "send KVO_Conductor WM_DIMMER_SET 0x0A03 0").code);
  const std::string phones = std::filesystem::path(dir_).parent_path().string() + "/phones.txt";
  std::ofstream(phones) << "phone 0012A3B4C5D6 Galaxy\n";
  ASSERT_EQ(0, Hu(dir_, "sim bt load " + phones).code);
  ASSERT_EQ(0, Hu(dir_, "sim bt pair 0012A3B4C5D6").code);
  ASSERT_EQ(0, Hu(dir_, "idle").code);

  // Named through a link, the folder is the same unit: it powers off and
  // saves. It was taken for a unit not running, its sockets were removed
  // and the next stop ended it without its power-off.
  const std::string link = std::filesystem::path(dir_).parent_path().string() + "/link";
  ASSERT_EQ(0, symlink(std::filesystem::path(dir_).parent_path().c_str(), link.c_str()));
  r = Hu(link + "/unit/", "stop");
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("unit at " + dir_ + " stopped after its power-off")) << r.out;
  const std::string settings = HostFile(dir_ + "/fs", {"NAND Flash", "APP", "Appls", "MainSetting.cfg"});
  ASSERT_FALSE(settings.empty());
  std::ifstream in(settings, std::ios::binary);
  const std::string cfg((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(10u, Word(cfg, 4 + 136)) << "the dimmer by day was not saved";
  EXPECT_EQ(3u, Word(cfg, 4 + 140));
  EXPECT_EQ(0u, Word(cfg, 4 + 144));

  r = Hu(dir_, "start");
  ASSERT_EQ(0, r.code) << r.out;
  r = Hu(dir_, "sim bt state");
  EXPECT_NE(std::string::npos, r.out.find("paired 1\n")) << r.out;

  // The radio's program killed from outside: the shell's watch starts its
  // lifelong programs (backstage among them) again within a second or two,
  // which a loaded machine's status calls may not catch in between; a
  // source's program stays dead until the user chooses it again.
  r = Hu(dir_, "ps");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("(\\d+) +\\d+ +\\d+ +Radio\\.exe", std::regex::icase))) << r.out;
  const pid_t radio = static_cast<pid_t>(std::stol(m[1]));
  ASSERT_EQ(0, kill(radio, SIGKILL));
  const auto start = std::chrono::steady_clock::now();
  do {
    r = Hu(dir_, "status");
  } while (r.code == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2));
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(" degraded ")) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("(pid " + std::to_string(radio) + ") killed by signal 9 (SIGKILL)"))
      << r.out;
  r = Hu(dir_, "ps");
  EXPECT_NE(std::string::npos, r.out.find("ended unexpectedly:")) << r.out;
  // A stop is no death: the next start runs whole.
  ASSERT_EQ(0, Hu(dir_, "stop --cut").code);
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  EXPECT_EQ(0, Hu(dir_, "status").code);
}

// A program that died and was started again the user's way (its source
// chosen again) runs whole: `hu status` says running, while `hu ps` keeps
// the record of the death.
TEST_F(LauncherTest, AProgramStartedAgainAfterItsDeathLeavesTheUnitRunning) {
  Result r = Hu(dir_, "start");
  ASSERT_EQ(0, r.code) << r.out;
  r = Hu(dir_, "ps");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("(\\d+) +\\d+ +\\d+ +Radio\\.exe"))) << r.out;
  const pid_t radio = static_cast<pid_t>(std::stol(m[1]));
  ASSERT_EQ(0, kill(radio, SIGKILL));
  const auto start = std::chrono::steady_clock::now();
  do {
    r = Hu(dir_, "status");
  } while (r.code == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Radio.exe (pid " + std::to_string(radio) + ")")) << r.out;
  // RADIO on the home screen starts it again.
  ASSERT_EQ(0, Hu(dir_, "tap 217 138").code);
  do {
    r = Hu(dir_, "status");
  } while (r.code != 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10));
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(" running ")) << r.out;
  // The new start ends as it should (closed): the death stays forgotten.
  ASSERT_EQ(0, Hu(dir_, "send --post KVO_Radio WM_CLOSE").code);
  do {
    r = Hu(dir_, "ps");
  } while (std::regex_search(r.out, std::regex("\\d+ +\\d+ +\\d+ +Radio\\.exe")) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20));
  EXPECT_NE(std::string::npos, r.out.find("ended unexpectedly:")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(std::to_string(radio))) << r.out;
  r = Hu(dir_, "status");
  EXPECT_EQ(0, r.code) << r.out;
  ASSERT_EQ(0, Hu(dir_, "stop").code);
}

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

namespace {

// `hu ARGS` on `unit`, left running in the background with its output in
// `out`; its pid.
pid_t HuInBackground(const std::string& unit, const std::string& args, const std::string& out) {
  const std::string cmd = "exec '" + hu::test::BuildPath("tools/hu/hu") + "' --unit '" + unit + "' " + args + " >'" +
                          out + "' 2>&1";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits (up to `seconds`) until `hu status` of `unit` says `state`.
bool StatusSays(const std::string& unit, const std::string& state, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (Hu(unit, "status").out.find(" " + state + " ") != std::string::npos) return true;
    usleep(20000);
  }
  return false;
}

// The unit servers whose environment names the folder `unit`, however.
int ServersOf(const std::string& unit) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(in)), {});
    bool server = false, ours = false;
    for (size_t at = 0; at < env.size();) {
      const std::string var = env.substr(at, env.find('\0', at) - at);
      at += var.size() + 1;
      server = server || var == "HU_DAEMON=unitd";
      if (var.rfind("HU_UNIT=", 0) == 0) ours = hu::SameFolder(var.substr(8), unit);
    }
    n += server && ours;
  }
  return n;
}

}  // namespace

// One unit per folder, however it is named: through a link, with a slash
// at its end, with "..". A start by another name is refused while it runs,
// `hu status` finds it, and `hu stop` by any name ends it.
TEST_F(LauncherTest, OneUnitPerFolderWhateverItsName) {
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  const std::string top = std::filesystem::path(dir_).parent_path().string();
  ASSERT_EQ(0, symlink(top.c_str(), (top + "/link").c_str()));
  const std::string names[] = {top + "/link/unit", top + "/link/unit/", top + "/./unit", top + "/nowhere/../unit"};
  for (const std::string& name : names) {
    Result r = Hu(name, "start --bare");
    EXPECT_EQ(1, r.code) << name;
    EXPECT_EQ("hu: the unit at " + dir_ + " is already running: run `hu stop` first, or start with --restart\n", r.out)
        << name;
    r = Hu(name, "status");
    EXPECT_EQ(0, r.code) << name;
    EXPECT_EQ(Hu(dir_, "status").out, r.out) << name;
  }
  EXPECT_EQ(1, ServersOf(dir_));
  const pid_t server = PidOf(dir_ + "/run/unitd.pid");
  Result r = Hu(names[0], "stop");
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("unit at " + dir_ + " stopped")) << r.out;
  EXPECT_FALSE(Alive(server));
  EXPECT_NE(std::string::npos, Hu(dir_, "status").out.find(" stopped ")) << Hu(dir_, "status").out;

  // Two starts at once, by two names: one unit, the other start refused.
  auto first = std::async(std::launch::async, [&] { return Hu(dir_, "start --bare"); });
  auto second = std::async(std::launch::async, [&] { return Hu(names[0], "start --bare"); });
  const Result a = first.get(), b = second.get();
  EXPECT_EQ(1, (a.code == 0) + (b.code == 0)) << a.out << b.out;
  const Result& refused = a.code == 0 ? b : a;
  EXPECT_EQ(1, refused.code) << refused.out;
  EXPECT_TRUE(refused.out.find("is already running") != std::string::npos ||
              refused.out == "hu: a start of the unit at " + dir_ + " is under way: wait for it, or `hu stop` it\n")
      << refused.out;
  EXPECT_EQ(1, ServersOf(dir_));
  EXPECT_EQ(0, Hu(dir_, "status").code);
}

// A stop that found nothing of the unit to end cuts nothing off: a server
// it did not start keeps its socket, and the stop says it runs on.
TEST_F(LauncherTest, AStopThatEndsNoServerLeavesItsSocket) {
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  ASSERT_EQ(0, Hu(dir_, "stop").code);
  // A server started by hand: no pid file, no mark of the launcher.
  const pid_t server = fork();
  if (server == 0) {
    unsetenv("HU_UNIT");
    const std::string exe = hu::test::BuildPath("platform/hu-unitd");
    execl(exe.c_str(), exe.c_str(), dir_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500 && !std::filesystem::exists(dir_ + "/run/server.sock"); i++) usleep(10000);
  Result r = Hu(dir_, "stop --cut");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("runs on")) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/run/server.sock"));
  EXPECT_TRUE(Alive(server));
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}

// A start that ends before the unit is up (Ctrl-C) leaves it degraded, and
// says why; a stop that comes while it starts is told as such by the start.
TEST_F(LauncherTest, AStartThatDidNotFinishIsToldAsSuch) {
  const std::string out = std::filesystem::path(dir_).parent_path().string() + "/start.out";
  pid_t start = HuInBackground(dir_, "start", out);
  ASSERT_TRUE(StatusSays(dir_, "starting", 60)) << Hu(dir_, "status").out;
  EXPECT_EQ(1, Hu(dir_, "status").code);
  ASSERT_EQ(0, kill(-start, SIGINT));
  waitpid(start, nullptr, 0);
  Result r = Hu(dir_, "status");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(" degraded ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("  hu start did not finish: it ended before the unit was up\n")) << r.out;
  Hu(dir_, "stop --cut");
  EXPECT_NE(std::string::npos, Hu(dir_, "status").out.find(" stopped ")) << Hu(dir_, "status").out;

  // The stop comes once the home screen is up, as the start waits for the
  // shell to take keys: that wait sleeps in the start's process, which a
  // unit gone woke no more, and the start held the folder 40 s on.
  auto home = [&] {
    return Hu(dir_, "windows").out.find("title=\"KVO_Conductor\" pid=") != std::string::npos;
  };
  // The start is held still (SIGSTOP) from the home screen until the unit
  // is down: the shell takes keys a second after its home screen, and a
  // stop takes longer to end the server, which on a loaded machine let the
  // start end first every time. Let go, it must find the unit gone at once.
  // It may still have ended before it was held (a restore with nothing to
  // wait for): the stop then found it running, which is not the case looked
  // at here; the next try holds it in time.
  std::chrono::steady_clock::time_point stopped;
  int status = 0;
  for (int tries = 0; tries < 5; tries++) {
    start = HuInBackground(dir_, "start", out);
    for (int i = 0; i < 3000 && !home(); i++) usleep(10000);
    ASSERT_TRUE(home()) << Hu(dir_, "status").out;
    ASSERT_EQ(0, kill(-start, SIGSTOP));
    Hu(dir_, "stop");
    ASSERT_EQ(0, kill(-start, SIGCONT));
    stopped = std::chrono::steady_clock::now();
    waitpid(start, &status, 0);
    if (ReadAll(out).find("unit running at ") == std::string::npos) break;
  }
  // The wait it was held in is 40 s long: a start that slept it out did
  // not find the unit gone.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(20)) << "the start lingered";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(std::string::npos, ReadAll(out).find("hu: the unit at " + dir_ + " was stopped while it started\n"))
      << ReadAll(out);
  EXPECT_NE(std::string::npos, Hu(dir_, "status").out.find(" stopped ")) << Hu(dir_, "status").out;
}

// A folder another user owns is not run as this user: he could put a
// library of his own in unit.conf, or a link in unit.log's place.
TEST_F(LauncherTest, AFolderAnotherUserOwnsIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  std::filesystem::create_directories(dir_);
  ASSERT_EQ(0, chown(dir_.c_str(), 65534, 65534));
  for (const char* verb : {"start --bare", "status", "log", "stop"}) {
    Result r = Hu(dir_, verb);
    EXPECT_EQ(1, r.code) << verb;
    EXPECT_EQ("hu: the unit folder " + dir_ + " is owned by another user (uid 65534): a unit runs only in its own "
              "user's folder (give --unit or HU_UNIT a folder of yours)\n",
              r.out)
        << verb;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/run"));
}

// A unit file that cannot be read (a folder in its place) is a refusal the
// log tells; the unit starts on its defaults, degraded without its
// simulators. It ended the server or the
// device host at their start, with nothing in the log.
TEST_F(LauncherTest, AUnitFileThatCannotBeReadIsToldAndTheUnitStarts) {
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  ASSERT_EQ(0, Hu(dir_, "stop").code);
  std::filesystem::remove(dir_ + "/unit.conf");
  std::filesystem::remove(dir_ + "/clock.txt");
  std::filesystem::create_directory(dir_ + "/unit.conf");
  std::filesystem::create_directory(dir_ + "/clock.txt");
  Result r = Hu(dir_, "start --bare --keep");
  ASSERT_EQ(0, r.code) << r.out;
  const std::string log = ReadAll(dir_ + "/unit.log");
  EXPECT_NE(std::string::npos, log.find("unit.conf: cannot read it: Is a directory")) << log;
  EXPECT_NE(std::string::npos, log.find("clock.txt: cannot read it: Is a directory")) << log;
  // It runs without the simulators unit.conf names, its micom among them:
  // no key or power state reaches it, and the unit says so.
  EXPECT_NE(std::string::npos, r.out.find("degraded: micom: not loaded (unit.conf does not name it)\n")) << r.out;
  r = Hu(dir_, "status");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(" degraded ")) << r.out;
  // The launcher, which rewrites unit.conf, says so and keeps the folder.
  ASSERT_EQ(0, Hu(dir_, "stop").code);
  r = Hu(dir_, "start --bare");
  EXPECT_EQ(2, r.code) << r.out;
  EXPECT_EQ("hu: " + dir_ + "/unit.conf: Is a directory\n", r.out);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/unit.conf"));
}

// A stop whose shell died (before it or while it waits for the shell's
// answer) saved nothing: it says so at once, and fails.
TEST_F(LauncherTest, AStopWhoseShellDiedSaysNothingWasSaved) {
  auto shellPid = [&] {
    std::smatch m;
    const std::string ps = Hu(dir_, "ps").out;
    return std::regex_search(ps, m, std::regex("(\\d+) +\\d+ +\\d+ +conductor\\.exe", std::regex::icase))
               ? static_cast<pid_t>(std::stol(m[1]))
               : 0;
  };
  Result r = Hu(dir_, "start");
  ASSERT_EQ(0, r.code) << r.out;
  const pid_t shell = shellPid();
  ASSERT_GT(shell, 0);
  // While the stop waits for the answer: the micom's frames no longer
  // reach the shell, which dies meanwhile.
  ASSERT_EQ(0, Hu(dir_, "sim micom silence on").code);
  const std::string out = std::filesystem::path(dir_).parent_path().string() + "/stop.out";
  const pid_t stop = HuInBackground(dir_, "stop", out);
  for (int i = 0; i < 500 && Hu(dir_, "sim micom record").out.find("command: power off") == std::string::npos; i++)
    usleep(10000);
  ASSERT_EQ(0, kill(shell, SIGKILL));
  int status = 0;
  waitpid(stop, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string said = ReadAll(out);
  EXPECT_NE(std::string::npos, said.find("stopped WITHOUT its power-off")) << said;
  EXPECT_NE(std::string::npos, said.find("the shell ended before it answered it: killed by signal 9 (SIGKILL)")) << said;
  EXPECT_EQ(std::string::npos, said.find("within 10 s")) << said;

  // Dead before the stop: no shell window, and still not a unit without one.
  ASSERT_EQ(0, Hu(dir_, "start").code);
  ASSERT_EQ(0, kill(shellPid(), SIGKILL));
  ASSERT_TRUE(StatusSays(dir_, "degraded", 5));
  r = Hu(dir_, "stop");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("the power-off failed: the shell had ended: killed by signal 9")) << r.out;
}

// A micom whose flash state is damaged waits in its boot loader: its keys
// and power states are dead, and the unit says so, start, status and a
// stop, which cannot save and does not wait for the shell to answer.
TEST_F(LauncherTest, AMicomHeldInItsBootLoaderLeavesTheUnitDegraded) {
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  ASSERT_EQ(0, Hu(dir_, "stop").code);
  std::ofstream(dir_ + "/micom.flash.state") << "wh\x01le\n";
  Result r = Hu(dir_, "start --keep");
  ASSERT_EQ(0, r.code) << r.out;
  const std::string why = "micom: waits in its boot loader (flash partial): micom.flash.state is damaged; its "
                          "keys, clock and power states are dead until an update programs it";
  EXPECT_NE(std::string::npos, r.out.find("degraded: " + why + "\n")) << r.out;
  r = Hu(dir_, "status");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(" degraded ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\n  " + why + "\n")) << r.out;
  EXPECT_NE(std::string::npos, ReadAll(dir_ + "/unit.log").find("micom.flash.state is damaged")) << "logged";
  r = Hu(dir_, "stop");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("stopped WITHOUT its power-off")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("the power-off failed: the micom waits in its boot loader")) << r.out;
}

// A file a simulator command names is the caller's: relative to where
// `hu sim` runs, not to where the unit was started.
TEST_F(LauncherTest, ASimulatorsFileIsTheCallersWhereverTheUnitStarted) {
  const std::string top = std::filesystem::path(dir_).parent_path().string();
  std::filesystem::create_directories(top + "/started");
  std::filesystem::create_directories(top + "/here/data");
  Result r = hu::test::RunShell("cd '" + top + "/started' && '" + hu::test::BuildPath("tools/hu/hu") + "' --unit '" +
                                dir_ + "' start --bare");
  ASSERT_EQ(0, r.code) << r.out;
  std::ofstream(top + "/here/data/phones.txt") << "phone 0012A3B4C5D6 Galaxy\n";
  // The same name where the unit was started holds another phone.
  std::filesystem::create_directories(top + "/started/data");
  std::ofstream(top + "/started/data/phones.txt") << "phone 00AABBCCDDEE Other\n";
  const std::string hu = "'" + hu::test::BuildPath("tools/hu/hu") + "' --unit '" + dir_ + "' ";
  r = hu::test::RunShell("cd '" + top + "/here' && " + hu + "sim bt load data/phones.txt");
  EXPECT_EQ(0, r.code) << r.out;
  r = hu::test::RunShell("cd '" + top + "/here' && " + hu + "sim bt pair 0012A3B4C5D6");
  EXPECT_EQ(0, r.code) << r.out;
  r = hu::test::RunShell("cd '" + top + "/here' && " + hu + "sim bt load data/none.txt");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_EQ("hu: bt: cannot read data/none.txt\n", r.out);
}

}  // namespace

// A stop whose power-off the shell never answered saved nothing: it says
// so, names what was not saved and fails.
TEST_F(LauncherTest, AStopThatCouldNotPowerOffSaysWhatWasNotSaved) {
  Result r = Hu(dir_, "start");
  ASSERT_EQ(0, r.code) << r.out;
  ASSERT_EQ(0, Hu(dir_, "send KVO_Conductor WM_DIMMER_SET 0x0A03 0").code);
  // The micom's frames no longer reach the shell: no power-off either.
  ASSERT_EQ(0, Hu(dir_, "sim micom silence on").code);
  r = Hu(dir_, "stop");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("stopped WITHOUT its power-off")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("the shell did not answer it within 10 s")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("not saved: the shell's settings and last source (MainSetting.cfg)")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("after its power-off")) << r.out;
  // Stopped all the same.
  EXPECT_EQ(1, Hu(dir_, "status").code);
  EXPECT_NE(std::string::npos, Hu(dir_, "status").out.find(" stopped ")) << Hu(dir_, "status").out;
}

// The unit needs each of its daemons: after a kill of any of them `hu
// status` says degraded (exit 1) and names it, and the log tells it; the
// server's own end is no stop while the others run on.
TEST_F(LauncherTest, ADaemonThatDiesLeavesTheUnitDegraded) {
  struct Case {
    const char* daemon;   // its pid file in run/
    const char* program;
    const char* logged;   // who tells it in the log
  } cases[] = {
      {"devhost", "hu-devhost", "unitd: hu-devhost (pid %d) ended unexpectedly: ended while the unit ran"},
      {"sim", "hu-sim", "unitd: hu-sim (pid %d) ended unexpectedly: ended while the unit ran"},
      {"unitd", "hu-unitd", "devhost: the unit server (pid %d) ended while the unit ran"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.daemon);
    Result r = Hu(dir_, "start --bare");
    ASSERT_EQ(0, r.code) << r.out;
    ASSERT_EQ(0, Hu(dir_, "status").code);
    const pid_t pid = PidOf(dir_ + "/run/" + k.daemon + ".pid");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(0, kill(pid, SIGKILL));
    const auto start = std::chrono::steady_clock::now();
    while (Alive(pid) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) usleep(10000);
    char logged[160];
    snprintf(logged, sizeof(logged), k.logged, static_cast<int>(pid));
    do {
      r = Hu(dir_, "status");
    } while (ReadAll(dir_ + "/unit.log").find(logged) == std::string::npos &&
             std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    EXPECT_EQ(1, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(" degraded ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(std::string(k.program) + " (pid " + std::to_string(pid) + ")")) << r.out;
    EXPECT_NE(std::string::npos, ReadAll(dir_ + "/unit.log").find(logged)) << ReadAll(dir_ + "/unit.log");
    // A stop ends the rest; the unit is stopped, and nothing is left.
    r = Hu(dir_, "stop");
    EXPECT_EQ(0, r.code) << r.out;
    r = Hu(dir_, "status");
    EXPECT_NE(std::string::npos, r.out.find(" stopped ")) << r.out;
  }
}

// A killed server's socket may take connections for a moment after its
// process is gone, and answer nothing: `hu status` then says the unit is
// degraded, as it does once the socket is closed; it asked the server,
// and waited for an answer that never came, or said the unit was not
// running.
TEST_F(LauncherTest, AServerGoneWhoseSocketStillTakesConnectionsLeavesTheUnitDegraded) {
  Result r = Hu(dir_, "start --bare");
  ASSERT_EQ(0, r.code) << r.out;
  const pid_t pid = PidOf(dir_ + "/run/unitd.pid");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(0, kill(pid, SIGKILL));
  const auto start = std::chrono::steady_clock::now();
  while (Alive(pid) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) usleep(10000);
  // The socket that outlives it: it takes connections, nobody answers them.
  const std::string sock = dir_ + "/run/server.sock";
  unlink(sock.c_str());
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.size(), sizeof(addr.sun_path));
  memcpy(addr.sun_path, sock.c_str(), sock.size());
  ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  ASSERT_EQ(0, listen(s, 16));
  r = hu::test::RunShell("timeout 20 '" + hu::test::BuildPath("tools/hu/hu") + "' --unit '" + dir_ + "' status");
  close(s);
  unlink(sock.c_str());
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(" degraded ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("hu-unitd (pid " + std::to_string(pid) + ") ended while the unit ran")) << r.out;
}

// `hu send` sends WM_NULL (0), a name it knows and a name a program of the
// unit registered; a name that is none of these (a typing mistake) is
// refused, and registers nothing.
TEST_F(LauncherTest, SendTakesOnlyMessagesTheUnitKnows) {
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  hu::SetUnitRoot(dir_);
  ASSERT_NE(0u, RegisterWindowMessage(TEXT("KVO_TEST_REGISTERED")));
  struct Case {
    const char* msg;
    int code;
  } cases[] = {
      {"0", 0}, {"WM_NULL", 0}, {"WM_SHELL_KEY", 0}, {"KVO_TEST_REGISTERED", 0},
      {"KVO_TEST_REGISTERD", 1}, {"WM_SHEL_KEY", 1}, {"-1", 1}, {"0x10000", 1},
  };
  for (const Case& k : cases) {
    Result r = Hu(dir_, std::string("send --broadcast any ") + k.msg);
    EXPECT_EQ(k.code, r.code) << k.msg << ": " << r.out;
    if (k.code) {
      EXPECT_NE(std::string::npos, r.out.find("send: unknown message")) << r.out;
    }
  }
  // The misspelt name was not registered by the refusal: refused again.
  EXPECT_EQ(1, Hu(dir_, "send --broadcast any KVO_TEST_REGISTERD").code);
  hu::SetUnitRoot("");
}

namespace {

// How often `what` occurs in `text`.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}

// The processes whose environment names `unit` as theirs.
std::vector<pid_t> ProcessesNaming(const std::string& unit) {
  std::vector<pid_t> pids;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string n = e.path().filename();
    if (n.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "environ", std::ios::binary);
    std::string var;
    bool ours = false, program = false;
    while (std::getline(in, var, '\0')) {
      ours = ours || var == "HU_UNIT=" + unit;
      program = program || var.rfind("HU_DAEMON=", 0) == 0 || var.rfind("HU_CE_PATH=", 0) == 0;
    }
    if (ours && program && Alive(static_cast<pid_t>(std::stol(n)))) pids.push_back(static_cast<pid_t>(std::stol(n)));
  }
  return pids;
}

}  // namespace

// A unit whose folder was removed under it (a walk that cleaned up after
// itself) runs on: `hu units` lists it, and `hu stop` of its folder ends
// its processes, where it said "nothing to stop" and left them running.
TEST_F(LauncherTest, AUnitWhoseFolderIsGoneIsListedAndStopped) {
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  Result r = Hu(dir_, "units");
  EXPECT_EQ(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find(dir_ + "  running, ")) << r.out;
  const std::vector<pid_t> running = ProcessesNaming(dir_);
  ASSERT_GE(running.size(), 3u);
  std::filesystem::remove_all(dir_);
  r = Hu(dir_, "units");
  EXPECT_NE(std::string::npos, r.out.find(dir_ + "  its folder is gone (hu stop ends it), " +
                                          std::to_string(running.size()) + " processes\n"))
      << r.out;
  r = Hu(dir_, "stop");
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ("no unit folder at " + dir_ + ": its unit's " + std::to_string(running.size()) + " processes ended\n",
            r.out);
  for (pid_t p : running) EXPECT_FALSE(Alive(p)) << p;
  EXPECT_EQ(std::string::npos, Hu(dir_, "units").out.find(dir_)) << Hu(dir_, "units").out;
  r = Hu(dir_, "stop");
  EXPECT_EQ(0, r.code);
  EXPECT_EQ("no unit at " + dir_ + ": nothing to stop\n", r.out);
}

// `hu ping` with more top-level windows up than the server takes
// connections of one process, none of them answering (their program is
// busy): every window is asked, each named as silent, where a thread a
// window held a connection each and those past 1,024 were refused. Once
// the program answers, all do. `hu windows --places` gives each window's
// place.
TEST_F(LauncherTest, APingAsksEveryWindowOfAFlood) {
  ASSERT_EQ(0, Hu(dir_, "start --bare").code);
  hu::SetUnitRoot(dir_);
  constexpr int kWindows = 1100;
  std::promise<DWORD> made;
  HANDLE answer = CreateEvent(NULL, TRUE, FALSE, NULL);
  std::thread owner([&] {
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = TEXT("HuFlood");
    RegisterClass(&wc);
    std::vector<HWND> windows;
    for (int i = 0; i < kWindows; i++)
      windows.push_back(CreateWindowEx(0, TEXT("HuFlood"), i ? TEXT("flood") : TEXT("first of the flood"), WS_POPUP,
                                       i ? 0 : 12, i ? 0 : 34, 20, 10, NULL, NULL, NULL, NULL));
    made.set_value(GetCurrentThreadId());
    // Busy: nothing is answered until the test lets it.
    WaitForSingleObject(answer, INFINITE);
    MSG m;
    while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
    for (HWND w : windows) DestroyWindow(w);
  });
  const DWORD tid = made.get_future().get();
  Result r = Hu(dir_, "ping --timeout 100");
  EXPECT_EQ(1, r.code) << r.out.substr(0, 2000);
  EXPECT_EQ(kWindows, std::count(r.out.begin(), r.out.end(), '\n')) << r.out.substr(0, 2000);
  EXPECT_EQ(kWindows, Count(r.out, " no answer within 100 ms: no answer in time (error 1460)\n"))
      << r.out.substr(0, 2000);
  SetEvent(answer);
  r = Hu(dir_, "ping --timeout 20000");
  EXPECT_EQ(0, r.code) << r.out.substr(0, 2000);
  EXPECT_EQ("", r.out.substr(0, 2000));
  r = Hu(dir_, "windows --places");
  EXPECT_NE(std::string::npos, r.out.find("title=\"first of the flood\" pid=" + std::to_string(getpid()) +
                                          " visible=0 size=20x10 at=12,34 z="))
      << r.out.substr(0, 2000);
  // Without --places the line is as it was.
  EXPECT_NE(std::string::npos, Hu(dir_, "windows").out.find("visible=0 size=20x10 z="));
  PostThreadMessage(tid, WM_QUIT, 0, 0);
  owner.join();
  CloseHandle(answer);
  hu::SetUnitRoot("");
}

// Every tool that works on a unit takes it as hu does: --unit, else
// HU_UNIT, else hu's default folder; an empty name (a variable that was
// not set) is refused. hu-mediagen's demo wrote its fs/ into the current
// folder, dmbcmd and rdsdump knew no default.
TEST_F(LauncherTest, EveryToolTakesTheUnitAsHuDoes) {
  const std::string top = std::filesystem::path(dir_).parent_path().string();
  const std::string home = top + "/home", here = top + "/here";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(here);
  const std::string unit = home + "/.local/state/headunit/unit";
  auto run = [&](const std::string& command) {
    return hu::test::RunShell("cd '" + here + "' && env -u HU_UNIT -u XDG_STATE_HOME HOME='" + home + "' " + command);
  };
  const std::string dmbcmd = "'" + hu::test::BuildPath("tools/hu/dmbcmd") + "'";
  const std::string rdsdump = "'" + hu::test::BuildPath("tools/rdsdump/rdsdump") + "'";
  const std::string mediagen = "'" + hu::test::BuildPath("tools/mediagen/hu-mediagen") + "'";
  const std::string hu = "'" + hu::test::BuildPath("tools/hu/hu") + "'";
  const std::string empty = "no unit folder is named: --unit is given an empty name (a variable that is not set?)";
  struct Case {
    std::string command;
    int code;
    std::string says;
  } before[] = {
      {dmbcmd + " status", 1, "dmbcmd: no unit at " + unit + " (hu start makes one)"},
      {rdsdump + " --tune 8930 --seconds 1", 1, "rdsdump: no unit at " + unit + " (hu start makes one)"},
      {mediagen + " demo", 1, "hu-mediagen: no unit at " + unit + " (hu start makes one)"},
      {mediagen + " demo \"$HU_UNIT\"", 2, "hu-mediagen: " + empty},
      {dmbcmd + " --unit \"$HU_UNIT\" status", 2, "dmbcmd: " + empty},
      {rdsdump + " --unit= --tune 8930", 2, "rdsdump: " + empty},
      {hu + " --unit \"$HU_UNIT\" status", 2, "hu: " + empty},
  };
  for (const Case& k : before) {
    Result r = run(k.command);
    EXPECT_EQ(k.code, r.code) << k.command << ": " << r.out;
    EXPECT_EQ(k.says + "\n", r.out) << k.command;
  }
  EXPECT_TRUE(std::filesystem::is_empty(here)) << "a tool wrote into the current folder";
  // The default unit, started by hu: each tool finds it.
  ASSERT_EQ(0, run(hu + " start --bare --edition BUYERCODE_00_USA_KVO").code);
  Result r = run(mediagen + " demo");
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_TRUE(std::filesystem::exists(unit + "/fs/MUL_SD/Movie/Demo.avi"));
  EXPECT_EQ("", hu::UnitFilesProblem(unit)) << "the demo's files are the unit's alone";
  r = run(rdsdump + " --tune 8930 --seconds 1");
  EXPECT_EQ(0, r.code) << r.out;
  r = run(dmbcmd + " status");
  EXPECT_EQ(std::string::npos, r.out.find("no unit")) << r.out;
  EXPECT_EQ(0, run(hu + " stop").code);
  r = run(dmbcmd + " status");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("dmbcmd: the unit at " + unit + " is not running\n", r.out);
  EXPECT_TRUE(std::filesystem::is_empty(here));
}
