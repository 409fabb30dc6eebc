// The registry as one store of the unit: shared by its processes, kept
// across a restart, and safe from clients that send garbage.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/raw_client.h"
#include "hu/testing.h"
#include "hu/testing_power_cut.h"
#include "core/file_ops.h"
#include "hu/registry_text.h"
#include "protocol/registry.h"
#include "server/background_save.h"

namespace {

std::string Child() { return hu::test::BuildPath("platform/tests/registry/registry_child"); }

std::string TempRoot() {
  char tmpl[] = "/tmp/hu-regtest-XXXXXX";
  return mkdtemp(tmpl);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(RegistryStore, WrittenByOneProcessReadByAnotherAndAfterRestart) {
  std::string root = TempRoot();
  {
    hu::test::Unit unit({.root = root});
    int pid = hu::test::SpawnChild(Child(), {"write", "SOFTWARE\\KVO\\SYSTEM", "OSVersion", "V1.41"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(0, hu::test::WaitChild(pid));
    HKEY h = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("software\\kvo\\system"), 0, 0, &h));
    WCHAR buf[32] = {};
    DWORD size = sizeof(buf), type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("OSVersion"), NULL, &type, reinterpret_cast<BYTE*>(buf), &size));
    EXPECT_EQ(std::u16string(u"V1.41"), std::u16string(buf));
    // And the other way round.
    RegSetValueEx(h, TEXT("Logoflash"), 0, REG_SZ, reinterpret_cast<const BYTE*>(TEXT("on")), 6);
    EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(h));
    RegCloseKey(h);
    pid = hu::test::SpawnChild(Child(), {"read", "SOFTWARE\\KVO\\SYSTEM", "Logoflash", "on"});
    EXPECT_EQ(0, hu::test::WaitChild(pid));
    // Flushed: the file holds it, and no temporary is left.
    std::string text = ReadFile(root + "/registry.txt");
    EXPECT_NE(std::string::npos, text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVO\\SYSTEM]")) << text;
    EXPECT_NE(std::string::npos, text.find("\"OSVersion\"=sz:\"V1.41\\0\"")) << text;
    EXPECT_FALSE(std::filesystem::exists(root + "/registry.txt.tmp"));
  }
  // A damaged line in the file costs that line only.
  {
    std::ofstream out(root + "/registry.txt", std::ios::app);
    out << "\"Broken\"=dword:zz\n";
  }
  {
    hu::test::Unit unit({.root = root});
    int pid = hu::test::SpawnChild(Child(), {"read", "SOFTWARE\\KVO\\SYSTEM", "OSVersion", "V1.41"});
    EXPECT_EQ(0, hu::test::WaitChild(pid));
    std::string log = ReadFile(root + "/unit.log");
    EXPECT_NE(std::string::npos, log.find("registry.txt:")) << log;
  }
  std::filesystem::remove_all(root);
}

// What the reader could not use is never written over: the next save
// writes only what was read.
TEST(RegistryStore, AFileTheReaderCannotUseIsLoggedAndKeptBesideAsBad) {
  struct Case {
    const char* what;
    bool folder;  // registry.txt is a folder: it cannot be read at all
    std::string text;
    const char* logged;
  } cases[] = {
      {"damaged lines", false,
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVO]\r\"Good\"=dword:00000001\r\"Broken\"=dword:zz\r",
       "registry.txt: 1 damaged lines skipped; the file is kept as registry.txt.bad"},
      {"a file that cannot be read", true, "", "registry.txt: kept as registry.txt.bad"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string root = TempRoot();
    const std::string file = root + "/registry.txt";
    if (k.folder) {
      ASSERT_TRUE(std::filesystem::create_directory(file));
    } else {
      std::ofstream(file, std::ios::binary) << k.text;
    }
    {
      hu::test::Unit unit({.root = root});
      HKEY h = NULL;
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO"), 0, NULL, 0, 0, NULL, &h, NULL));
      DWORD v = 0, size = sizeof(v);
      EXPECT_EQ(k.folder ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS,
                RegQueryValueEx(h, TEXT("Good"), NULL, NULL, reinterpret_cast<BYTE*>(&v), &size));
      v = 7;
      EXPECT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("New"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
      EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(h));
      RegCloseKey(h);
      EXPECT_NE(std::string::npos, ReadFile(root + "/unit.log").find(k.logged)) << ReadFile(root + "/unit.log");
    }
    // The saved registry holds what was read and the change; what could
    // not be read is beside it as it stood.
    EXPECT_NE(std::string::npos, ReadFile(file).find("\"New\"=dword:00000007"));
    if (k.folder) {
      EXPECT_TRUE(std::filesystem::is_directory(file + ".bad"));
    } else {
      EXPECT_EQ(std::string::npos, ReadFile(file).find("Broken"));
      std::ifstream bad(file + ".bad", std::ios::binary);
      EXPECT_EQ(k.text, std::string((std::istreambuf_iterator<char>(bad)), {}));
    }
    std::filesystem::remove_all(root);
  }
}

TEST(RegistryStore, FlushFailsWhileTheFileCannotBeWritten) {
  hu::test::Unit unit;
  const std::string file = unit.root() + "/registry.txt";
  HKEY h = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO"), 0, NULL, 0, 0, NULL, &h, NULL));
  EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(h));

  // The temporary file cannot be made: a folder stands in its place.
  ASSERT_TRUE(std::filesystem::create_directory(file + ".tmp"));
  DWORD v = 7;
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("Kept"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegFlushKey(h));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegFlushKey(HKEY_LOCAL_MACHINE));
  EXPECT_EQ(std::string::npos, ReadFile(file).find("\"Kept\""));
  // The change was kept in memory; the flush that can write persists it.
  std::filesystem::remove(file + ".tmp");
  EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(h));
  EXPECT_NE(std::string::npos, ReadFile(file).find("\"Kept\"=dword:00000007"));
  RegCloseKey(h);
}

TEST(RegistryStore, MalformedRequestsDropTheClientNotTheServer) {
  hu::test::Unit unit;
  struct Case {
    const char* what;
    uint16_t op;
    hu::WireWriter body;
  };
  std::vector<Case> cases;
  cases.push_back({"empty create", hu::op::kRegCreateKey, hu::WireWriter()});
  {
    hu::WireWriter w;
    w.Put(hu::op::kRegRootFirst + 2);
    w.Put(0xFFFFFFF0u);  // a string length far beyond the body
    cases.push_back({"string past the end", hu::op::kRegCreateKey, std::move(w)});
  }
  {
    hu::WireWriter w;
    w.Put(hu::op::kRegRootFirst + 2);
    w.PutStr(std::u16string(hu::op::kRegMaxValueName + 1, u'x'));
    w.Put(1u);
    w.PutBytes("a", 1);
    cases.push_back({"value name too long", hu::op::kRegSetValue, std::move(w)});
  }
  {
    hu::WireWriter w;
    w.Put(hu::op::kRegRootFirst + 2);
    w.PutStr(u"v");
    w.Put(3u);
    w.Put(hu::op::kRegMaxValueSize + 1);  // oversized data
    cases.push_back({"oversized value", hu::op::kRegSetValue, std::move(w)});
  }
  {
    hu::WireWriter w;
    w.Put(hu::op::kRegRootFirst + 2);
    w.Put(0u);
    w.Put(static_cast<uint8_t>(1));  // a byte too many
    cases.push_back({"trailing bytes", hu::op::kRegEnumKey, std::move(w)});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    hu::test::RawClient raw(unit.root());
    ASSERT_TRUE(raw.hello_ok());
    ASSERT_TRUE(raw.Send(c.op, c.body));
    EXPECT_TRUE(raw.Dropped());
  }
  // A handle of another kind, or none, is an error reply, not a drop.
  hu::test::RawClient raw(unit.root());
  hu::WireWriter w;
  w.Put(1234u);
  w.Put(0u);
  hu::WireMessage reply;
  ASSERT_TRUE(raw.Call(hu::op::kRegEnumKey, w, reply));
  EXPECT_EQ(ERROR_INVALID_HANDLE, reply.hdr.status);
  // The unit carries on.
  HKEY h = NULL;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("After"), 0, NULL, 0, 0, NULL, &h, NULL));
  RegCloseKey(h);
}

}  // namespace

namespace {

TEST(RegistryStore, APowerCutAtAnyStepOfASaveLeavesTheOldOrTheNewFile) {
  hu::test::Unit unit;
  HKEY h = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO"), 0, NULL, 0, 0, NULL, &h, NULL));
  auto save = [&](int version) {
    DWORD v = static_cast<DWORD>(version);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("Saved"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
    ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(h));
  };
  // What a restarted unit would read: the value's line, whole.
  auto load = [&]() {
    std::string text = ReadFile(unit.root() + "/registry.txt");
    for (int v = 0; v < 10; v++) {
      char line[64];
      snprintf(line, sizeof(line), "\"Saved\"=dword:%08x\n", v);
      if (text.find(line) != std::string::npos) return v;
    }
    return -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(unit.root(), save, load);
  EXPECT_GT(r.steps, 0);
  RegCloseKey(h);
}

}  // namespace

namespace {

// Holds the first write of registry.txt at its first step until let go, and
// counts the writes that reach the disk.
class HeldWrite : public hu::FileOpObserver {
 public:
  void OnFileOp(hu::FileOp op, int, const std::string& path, const std::string&) override {
    if (path.find("registry.txt") == std::string::npos) return;
    std::unique_lock<std::mutex> g(lock_);
    if (op == hu::FileOp::kRename) renames_++;
    if (op != hu::FileOp::kCreate || held_once_) return;
    held_once_ = true;
    holding_ = true;
    wake_.notify_all();
    // Bounded, so that a server that writes on its loop ends the test
    // instead of hanging it.
    timed_out_ = !wake_.wait_for(g, std::chrono::seconds(10), [this] { return let_go_; });
    holding_ = false;
  }
  bool holding() {
    std::lock_guard<std::mutex> g(lock_);
    return holding_;
  }
  bool WaitHolding() {
    std::unique_lock<std::mutex> g(lock_);
    return wake_.wait_for(g, std::chrono::seconds(10), [this] { return holding_; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> g(lock_);
    let_go_ = true;
    wake_.notify_all();
  }
  bool timed_out() {
    std::lock_guard<std::mutex> g(lock_);
    return timed_out_;
  }
  int renames() {
    std::lock_guard<std::mutex> g(lock_);
    return renames_;
  }

 private:
  std::mutex lock_;
  std::condition_variable_any wake_;
  bool held_once_ = false, holding_ = false, let_go_ = false, timed_out_ = false;
  int renames_ = 0;
};

TEST(RegistryStore, ChangesAreAnsweredWhileAWriteRunsAndGoOutTogether) {
  hu::test::Unit unit;
  HKEY h = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO"), 0, NULL, 0, 0, NULL, &h, NULL));
  ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(h));
  HeldWrite held;
  hu::SetFileOpObserver(&held);
  DWORD v = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("Count"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
  ASSERT_TRUE(held.WaitHolding());
  // The disk is stuck in the first write: the store still answers, and
  // every change made meanwhile waits for the next write.
  for (v = 1; v <= 50; v++)
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("Count"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
  DWORD read = 0, size = sizeof(read);
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("Count"), NULL, NULL, reinterpret_cast<BYTE*>(&read), &size));
  EXPECT_EQ(50u, read);
  held.LetGo();
  EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(h));
  hu::SetFileOpObserver(nullptr);
  EXPECT_FALSE(held.timed_out()) << "a change waited for the disk";
  EXPECT_EQ(2, held.renames());
  EXPECT_NE(std::string::npos, ReadFile(unit.root() + "/registry.txt").find("\"Count\"=dword:00000032"));
  RegCloseKey(h);
}

// True while the thread `tid` of this process sleeps in the kernel.
bool Asleep(pid_t tid) {
  std::string stat = ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
  size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
}

// The power-cut harness frees its disk model as soon as it takes it away,
// while the registry's writer may still be inside it: taking an observer
// away returns only once no save is inside it.
TEST(RegistryStore, AnObserverTakenAwayDuringAWriteIsLeftOnlyOnceTheWriteIsOut) {
  hu::test::Unit unit;
  HKEY h = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO"), 0, NULL, 0, 0, NULL, &h, NULL));
  ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(h));
  HeldWrite held;
  hu::SetFileOpObserver(&held);
  DWORD v = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("Count"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
  ASSERT_TRUE(held.WaitHolding());
  std::atomic<pid_t> taker_tid{0};
  std::atomic<bool> taken{false};
  bool inside_when_taken = false;
  std::thread taker([&] {
    taker_tid = static_cast<pid_t>(syscall(SYS_gettid));
    hu::SetFileOpObserver(nullptr);
    inside_when_taken = held.holding();
    taken = true;
  });
  // The writer is let go once the taker waits for it (or has not waited).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!taken && !(taker_tid && Asleep(taker_tid)) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::yield();
  held.LetGo();
  taker.join();
  EXPECT_FALSE(inside_when_taken) << "the observer was taken away with the writer still inside it";
  EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(h));
  RegCloseKey(h);
}

// The store has a bound: a stranger (a process the unit did not start)
// fills it only up to a reserve, which the unit's own programs keep; past
// the bound a change is refused with ERROR_NOT_ENOUGH_QUOTA, and room made
// is room again. A stranger's hundred values of 1 MiB made a file of
// hundreds of megabytes that froze the unit at every change, for good.
TEST(RegistryStore, StrangersStopShortOfTheBoundAndTheUnitsProgramsKeepTheRest) {
  const std::string root = TempRoot();
  constexpr uint32_t kMiB = 1u << 20;
  {
    hu::test::Unit unit({.root = root});
    int out[2];
    ASSERT_EQ(0, pipe(out));
    const pid_t stranger = fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
      // Its own process, started by nobody of the unit; raw calls only.
      close(out[0]);
      hu::test::RawClient raw(unit.root());
      hu::WireWriter ck;
      ck.Put(hu::op::kRegRootFirst + 2).PutStr(u"SOFTWARE\\Flood").Put(static_cast<uint8_t>(1));
      hu::WireMessage r;
      if (!raw.hello_ok() || !raw.Call(hu::op::kRegCreateKey, ck, r) || r.hdr.status) _exit(100);
      const uint32_t key = r.reader().Take<uint32_t>();
      const std::vector<uint8_t> mib(kMiB, 0xAB);
      int32_t result[2] = {0, 0};  // values taken, the refusal
      for (int i = 0; i < 100 && !result[1]; i++) {
        std::u16string name = u"V";
        for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
        hu::WireWriter sv;
        sv.Put(key).PutStr(name).Put(static_cast<uint32_t>(REG_BINARY)).PutBytes(mib.data(), kMiB);
        if (!raw.Call(hu::op::kRegSetValue, sv, r)) _exit(101);
        if (r.hdr.status) result[1] = r.hdr.status;
        else result[0]++;
      }
      _exit(write(out[1], result, sizeof(result)) == sizeof(result) ? 0 : 102);
    }
    close(out[1]);
    int32_t result[2] = {-1, -1};
    EXPECT_EQ(static_cast<ssize_t>(sizeof(result)), read(out[0], result, sizeof(result)));
    close(out[0]);
    int status = 0;
    waitpid(stranger, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Of 8 MiB, 2 MiB are the unit's own: five values of 1 MiB and a little.
    EXPECT_EQ(5, result[0]);
    EXPECT_EQ(ERROR_NOT_ENOUGH_QUOTA, result[1]);

    // This process is the unit's (its server runs in it): it goes on to
    // the bound itself.
    HKEY h = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Own"), 0, NULL, 0, 0, NULL, &h, NULL));
    const std::vector<BYTE> mib(kMiB, 0xCD);
    int own = 0;
    LONG refused = ERROR_SUCCESS;
    for (int i = 0; i < 10 && refused == ERROR_SUCCESS; i++) {
      WCHAR name[8] = {'O', static_cast<WCHAR>('0' + i), 0};
      refused = RegSetValueEx(h, name, 0, REG_BINARY, mib.data(), kMiB);
      if (refused == ERROR_SUCCESS) own++;
    }
    EXPECT_EQ(2, own);
    EXPECT_EQ(ERROR_NOT_ENOUGH_QUOTA, refused);
    // What still fits goes in; an import's line past the bound is refused,
    // and counted.
    DWORD small = 1;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("Small"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&small), 4));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("Fill"), 0, REG_BINARY, mib.data(), 600000));
    std::string hex;
    for (int i = 0; i < 600000; i++) hex += i ? " cd" : "cd";
    EXPECT_EQ(1u, hu::test::LoadRegistryText("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Own]\n\"Big\"=binary:" + hex + "\n"));
    // Room made is room again.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValue(h, TEXT("O0")));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("O9"), 0, REG_BINARY, mib.data(), kMiB));
    EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(h));
    RegCloseKey(h);
    EXPECT_NE(std::string::npos, ReadFile(root + "/unit.log").find("refused: the registry is full"));
  }
  // What the store held comes back whole after a restart.
  {
    hu::test::Unit unit({.root = root});
    HKEY h = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Own"), 0, 0, &h));
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("O9"), NULL, NULL, NULL, &size));
    EXPECT_EQ(kMiB, size);
    RegCloseKey(h);
    EXPECT_FALSE(std::filesystem::exists(root + "/registry.txt.bad"));
  }
  std::filesystem::remove_all(root);
}

// A file written past the bound (before there was one) loads what fits;
// the rest is kept beside it as registry.txt.bad.
TEST(RegistryStore, AFilePastTheBoundLoadsWhatFitsAndKeepsTheRestAsBad) {
  const std::string root = TempRoot();
  std::string text = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Flood]\n";
  std::string hex;
  for (int i = 0; i < (1 << 20); i++) hex += i ? " ab" : "ab";
  for (int i = 0; i < 10; i++) text += "\"V" + std::to_string(i) + "\"=binary:" + hex + "\n";
  std::ofstream(root + "/registry.txt", std::ios::binary) << text;
  {
    hu::test::Unit unit({.root = root});
    HKEY h = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Flood"), 0, 0, &h));
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKey(h, NULL, NULL, NULL, NULL, NULL, NULL, &values, NULL, NULL, NULL, NULL));
    EXPECT_EQ(7u, values);
    RegCloseKey(h);
    const std::string log = ReadFile(root + "/unit.log");
    EXPECT_NE(std::string::npos, log.find("registry.txt:9: the registry is full; line skipped")) << log;
    EXPECT_NE(std::string::npos, log.find("3 damaged lines skipped; the file is kept as registry.txt.bad")) << log;
  }
  EXPECT_EQ(text, ReadFile(root + "/registry.txt.bad"));
  std::filesystem::remove_all(root);
}

// The text of a large store takes a while to make: the writer makes it on
// its own thread, from what the loop handed it, and the loop goes on.
TEST(RegistryStore, TheTextIsMadeOnTheWritersThread) {
  const std::string root = TempRoot();
  std::mutex lock;
  std::condition_variable cv;
  bool entered = false, release = false;
  std::thread::id maker_thread;
  std::atomic<uint64_t> saved{0};
  {
    hu::server::BackgroundSave writer(root + "/file.txt", 0600, [&](uint64_t generation, int) { saved = generation; });
    writer.Save(
        [&] {
          std::unique_lock<std::mutex> g(lock);
          maker_thread = std::this_thread::get_id();
          entered = true;
          cv.notify_all();
          cv.wait_for(g, std::chrono::seconds(10), [&] { return release; });
          return std::string("made\n");
        },
        1);
    // Save came back while the text is still being made.
    std::unique_lock<std::mutex> g(lock);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return entered; }));
    EXPECT_NE(std::this_thread::get_id(), maker_thread);
    release = true;
    cv.notify_all();
  }
  EXPECT_EQ(1u, saved.load());
  EXPECT_EQ("made\n", ReadFile(root + "/file.txt"));
  std::filesystem::remove_all(root);
}

}  // namespace
