// dmbfake beside the real DMB0:: the same calls, in the same order, go to
// the driver (over the simulated chip, with the default air's database) and
// then to the fake scripted with the same services; each answer (result,
// output bytes written, count of a read or write, error) must be the same.
// The dialogs' tests trust the fake to answer as the driver does.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/utf.h"
#include "devhost/device_host.h"
#include "dmb_ioctl.h"
#include "dmb_records.h"
#include "dmbfake.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "testing_unit.h"

namespace {

enum Kind { kIo, kRead, kWrite };

struct Call {
  Kind kind;
  DWORD what;  // the function index, or the context
  std::vector<DWORD> in;
  DWORD len;  // out length, or bytes to read or write
  DWORD offset = 0;
  const char16_t* path = nullptr;  // input: a path instead of words
};

struct Answer {
  DWORD result;
  DWORD written;  // output bytes the answer changed
  DWORD error;    // for a failed read or write
  bool operator==(const Answer& o) const {
    return result == o.result && written == o.written && error == o.error;
  }
};

std::string Show(const Call& c, const Answer& a) {
  static const char* kKinds[] = {"io", "read", "write"};
  return std::string(kKinds[c.kind]) + " " + std::to_string(c.what) + " len " + std::to_string(c.len) + " offset " +
         std::to_string(c.offset) + ": result " + std::to_string(static_cast<int>(a.result)) + ", written " +
         std::to_string(a.written) + ", error " + std::to_string(a.error);
}

#define APPLS u"\\NAND Flash\\APP\\Appls\\"

// In an order that leaves the state the later calls need: the refusals and
// questions first (the first kQuestions calls), then the calls that change the
// lists, the mode and the chip.
constexpr size_t kQuestions = 94;

const std::vector<Call>& Calls() {
  static const std::vector<Call> calls = {
      {kIo, 2, {}, 0},          {kIo, 3, {}, 0},          {kIo, 4, {1}, 0},         {kIo, 4, {}, 0},
      {kIo, 5, {0}, 0},         {kIo, 5, {}, 0},          {kIo, 6, {}, 4},          {kIo, 6, {}, 2},
      {kIo, 7, {0}, 0},         {kIo, 7, {9}, 0},         {kIo, 8, {}, 520},        {kIo, 14, {1, 0}, 0},
      {kIo, 14, {7, 0}, 0},     {kIo, 15, {}, 8},         {kIo, 15, {}, 4},         {kIo, 16, {}, 8},
      {kIo, 17, {1}, 4},        {kIo, 17, {1}, 2},        {kIo, 18, {}, 4},         {kIo, 19, {0}, 4},
      {kIo, 20, {}, 4},         {kIo, 21, {1}, 4},        {kIo, 22, {}, 8},         {kIo, 22, {}, 12},
      {kIo, 22, {}, 4},         {kIo, 23, {}, 12},        {kIo, 24, {1, 0}, 17},    {kIo, 24, {1, 0}, 8},
      {kIo, 24, {2, 9}, 17},    {kIo, 25, {0, 0}, 17},    {kIo, 25, {0, 9}, 17},    {kIo, 26, {1, 0}, 17},
      {kIo, 26, {2, 9}, 17},    {kIo, 27, {0}, 17},       {kIo, 27, {9}, 17},       {kIo, 28, {}, 8},
      {kIo, 36, {}, 8},         {kIo, 37, {}, 4},         {kIo, 37, {}, 8},         {kIo, 37, {}, 12},
      {kIo, 38, {}, 16},        {kIo, 38, {}, 12},        {kIo, 39, {}, 8},         {kIo, 40, {0, 0}, 0},
      {kIo, 40, {0}, 0},        {kIo, 41, {0}, 0},        {kIo, 42, {}, 4},         {kIo, 43, {}, 0},
      {kIo, 46, {0, 7}, 0},     {kIo, 47, {0, 0}, 0},     {kIo, 48, {0}, 0},        {kIo, 49, {}, 4},
      {kIo, 50, {}, 12},        {kIo, 51, {}, 0},         {kIo, 52, {}, 0},         {kIo, 53, {}, 0},
      {kIo, 54, {}, 0},         {kIo, 55, {}, 0},         {kIo, 56, {}, 0},         {kIo, 29, {2, 9}, 0},
      {kIo, 31, {2, 9}, 0},     {kIo, 33, {0}, 0},        {kIo, 9, {}, 0, 0, u"C:\\x.dmb"},
      {kRead, 0, {}, 128},      {kRead, 1, {}, 64, 70},   {kRead, 1, {}, 4, 76},    {kRead, 2, {}, 4},
      {kRead, 3, {}, 132},      {kRead, 3, {}, 100},      {kRead, 4, {}, 2228},     {kRead, 5, {}, 4},
      {kRead, 6, {}, 24},       {kRead, 7, {}, 24},       {kRead, 8, {}, 48},       {kRead, 8, {}, 40},
      {kRead, 8, {}, 48, 9},    {kRead, 9, {}, 80},       {kRead, 9, {}, 40},       {kRead, 10, {}, 4},
      {kRead, 11, {}, 12},      {kRead, 11, {}, 12, 1},   {kRead, 11, {}, 8},       {kRead, 12, {}, 4},
      {kRead, 13, {}, 4},       {kRead, 14, {}, 8, 90},   {kRead, 14, {}, 4, 76},   {kRead, 14, {}, 368},
      {kRead, 14, {}, 4, 92},   {kWrite, 12, {}, 4},      {kWrite, 13, {}, 4},      {kWrite, 14, {}, 4, 76},
      {kWrite, 14, {}, 8, 90},  {kWrite, 14, {}, 4, 92},  {kWrite, 2, {}, 4},
      // What changes the state.
      {kIo, 30, {}, 0},         {kIo, 32, {}, 0},         {kIo, 29, {1, 0}, 0},     {kIo, 31, {1, 1}, 0},
      {kIo, 33, {0x1234}, 0},   {kIo, 33, {0x5678}, 0},   {kIo, 35, {}, 0},         {kIo, 44, {0x1234}, 0},
      {kIo, 46, {0, 7}, 0},
      {kIo, 47, {0, 0}, 0},     {kIo, 48, {0}, 0},        {kIo, 45, {}, 0},
      {kIo, 10, {}, 0, 0, APPLS u"other.dmb"},            {kIo, 13, {}, 0, 0, APPLS u"other.dmb"},
      {kIo, 12, {}, 0},         {kIo, 11, {}, 0, 0, APPLS u"other.dmb"},            {kIo, 12, {}, 0},
      {kIo, 9, {}, 0, 0, APPLS u"dmb_db.dmb"},            {kIo, 0, {}, 0},          {kIo, 0, {0}, 0},
      {kIo, 1, {}, 0},
  };
  return calls;
}

// The bytes a call changed are those that differ from the fill. A live value
// (a counter, a level) can equal the fill by chance, so a question is asked
// again over another fill and a byte counts if either answer changed it.
Answer Ask(HANDLE dev, const Call& c, std::vector<BYTE>* out, BYTE fill) {
  std::vector<BYTE>& buf = *out;
  buf.assign(c.len + 16, fill);
  Answer a{0, 0, 0};
  SetLastError(0);
  if (c.kind == kIo) {
    std::u16string path = c.path ? std::u16string(c.path) : std::u16string();
    const void* in = c.path ? static_cast<const void*>(path.c_str()) : c.in.empty() ? nullptr : c.in.data();
    DWORD in_len = c.path ? static_cast<DWORD>((path.size() + 1) * 2) : static_cast<DWORD>(c.in.size() * 4);
    DWORD ret = 0;
    a.result = DeviceIoControl(dev, DMB_IOCTL(c.what), const_cast<void*>(in), in_len, c.len ? buf.data() : nullptr,
                               c.len, &ret, nullptr);
  } else {
    SetFilePointer(dev, static_cast<LONG>(c.offset), nullptr, c.what);
    DWORD n = 0;
    BOOL ok = c.kind == kRead ? ReadFile(dev, buf.data(), c.len, &n, nullptr)
                              : WriteFile(dev, buf.data(), c.len, &n, nullptr);
    a.result = ok ? n : static_cast<DWORD>(-1);
    if (!ok) a.error = GetLastError();
  }
  return a;
}

Answer Ask(HANDLE dev, size_t index) {
  const Call& c = Calls()[index];
  std::vector<BYTE> first, second;
  Answer a = Ask(dev, c, &first, 0xA5);
  if (c.kind == kWrite) return a;
  bool again = index < kQuestions;
  if (again) Ask(dev, c, &second, 0x5A);
  for (size_t i = 0; i < first.size(); i++) a.written += first[i] != 0xA5 || (again && second[i] != 0x5A);
  return a;
}

struct Host {
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  HANDLE dev = INVALID_HANDLE_VALUE;
  Host() {
    EXPECT_TRUE(host->Start());
    run = std::thread([this] { host->Run(); });
  }
  ~Host() {
    if (dev != INVALID_HANDLE_VALUE) CloseHandle(dev);
    host->Stop();
    run.join();
  }
  bool Open() {
    dev = CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return dev != INVALID_HANDLE_VALUE;
  }
};

TEST(DmbFakeMatchesDriver, EveryCodeAndContextAnswersAlike) {
  hu::test::Unit unit{{.manual_clock = true, .steps_when_quiet = true, .start_ms = 1000}};
  dmbsim::PrepareUnit(unit, true, HU_SOURCE_DIR);
  std::vector<Answer> driver, fake;
  void* sim = nullptr;
  {
    Host h;
    ASSERT_TRUE(dmbsim::StartWithDriver(h.host.get(), &sim));
    ASSERT_TRUE(h.Open());
    // Booted, and the database's last service playing.
    auto status = [&] {
      DWORD st[2] = {}, ret = 0;
      DeviceIoControl(h.dev, DMB_IOCTL(15), nullptr, 0, st, 8, &ret, nullptr);
      return st[0];
    };
    for (int i = 0; i < 20000 && (status() & (DMB_SF_BOOTED | DMB_SF_SERVICE)) != (DMB_SF_BOOTED | DMB_SF_SERVICE);
         i++) {
      hu::test::RunFor(unit, 10);
    }
    ASSERT_EQ(DMB_SF_BOOTED | DMB_SF_SERVICE, status() & (DMB_SF_BOOTED | DMB_SF_SERVICE));
    for (size_t i = 0; i < Calls().size(); i++) driver.push_back(Ask(h.dev, i));
  }
  dmbsim::StopPlugin(sim);
  {
    DmbFakeScript& s = *DmbFakeControl();
    {
      std::lock_guard<std::mutex> g(s.lock);
      s.sys_flag = DMB_SF_BOOTED | DMB_SF_SERVICE | DMB_SF_DETECTED;
      s.levels = {{0x80000034u, s.sys_flag, 0x4f0f}};
      s.service_names[{1, 0}] = "KBS Music";
      s.service_names[{1, 1}] = "MBC Radio";
      s.ex_service_names[{0, 0}] = "KBS1 TV";
      s.ensemble_names[0] = "KBS Korea";
      s.db_path = APPLS u"dmb_db.dmb";
      s.contexts[{8, 0}] = std::vector<BYTE>(48, 1);
      s.contexts[{9, 0}] = std::vector<BYTE>(80, 1);
    }
    Host h;
    uint32_t error = 0;
    ASSERT_NE(0u, h.host->drivers().Load(u"DMB", 0, hu::ToUtf16(hu::test::BuildPath("system/dmb/tests/libdmbfake.so")),
                                         u"", nullptr, false, &error, true));
    ASSERT_TRUE(h.Open());
    for (size_t i = 0; i < Calls().size(); i++) fake.push_back(Ask(h.dev, i));
  }
  ASSERT_EQ(kIo, Calls()[kQuestions].kind);
  ASSERT_EQ(30u, Calls()[kQuestions].what);
  ASSERT_EQ(driver.size(), fake.size());
  for (size_t i = 0; i < driver.size(); i++) {
    EXPECT_EQ(Show(Calls()[i], driver[i]), Show(Calls()[i], fake[i]));
  }
}

}  // namespace
