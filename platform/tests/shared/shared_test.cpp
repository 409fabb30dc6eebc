#include <gtest/gtest.h>
#include <hu/shared.h>
#include <windows.h>
#include <tlhelp32.h>

#include <unistd.h>

#include <algorithm>

#include "core/client.h"
#include "hu/testing.h"
#include "protocol/shared.h"
#include "../common/raw_client.h"

namespace {

std::string Child() { return hu::test::BuildPath("platform/tests/shared/shared_child"); }

bool AllZero(const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

TEST(FileMappings, NamedZeroFilledAndSharedByEveryHandle) {
  hu::test::Unit unit;
  HANDLE a = CreateFileMapping(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 10000, TEXT("SHAREDDA"));
  ASSERT_TRUE(a);
  EXPECT_EQ(0u, GetLastError());
  HANDLE b = CreateFileMapping(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 20000, TEXT("SHAREDDA"));
  ASSERT_TRUE(b);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  auto* va = static_cast<char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* vb = static_cast<char*>(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_TRUE(va && vb);
  EXPECT_TRUE(AllZero(va, 10000));
  va[9999] = 42;
  EXPECT_EQ(42, vb[9999]);
  // A view at an offset sees the same bytes.
  auto* tail = static_cast<char*>(MapViewOfFile(a, FILE_MAP_READ, 0, 9990, 10));
  ASSERT_TRUE(tail);
  EXPECT_EQ(42, tail[9]);
  EXPECT_EQ(NULL, MapViewOfFile(a, FILE_MAP_READ, 0, 9990, 11));  // past the end
  EXPECT_TRUE(UnmapViewOfFile(tail));
  EXPECT_FALSE(UnmapViewOfFile(tail));

  // The mapping lives while a view does, even with every handle closed.
  CloseHandle(a);
  CloseHandle(b);
  HANDLE c = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, TEXT("SHAREDDA"));
  ASSERT_TRUE(c);
  CloseHandle(c);
  UnmapViewOfFile(va);
  UnmapViewOfFile(vb);
  EXPECT_EQ(NULL, OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, TEXT("SHAREDDA")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  // A name held by another kind of object, and sizes that cannot be.
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, TEXT("TAKEN"));
  EXPECT_EQ(NULL, CreateFileMapping(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 16, TEXT("TAKEN")));
  EXPECT_EQ(NULL, CreateFileMapping(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 0, TEXT("EMPTY")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  CloseHandle(ev);
}

// Every process maps the same memory: none may change its size under the others.
TEST(FileMappings, TheMemoryKeepsItsSize) {
  hu::test::Unit unit;
  for (uint16_t opcode : {hu::op::kMappingCreate, hu::op::kSharedSection}) {
    hu::WireWriter w;
    if (opcode == hu::op::kMappingCreate) {
      w.PutStr(u"SIZED");
      w.Put(static_cast<uint64_t>(8192));
    } else {
      w.PutStr8("sized");
      w.Put(static_cast<uint64_t>(8192));
      w.PutBytes(nullptr, 0);
    }
    hu::WireMessage r = hu::ServerCall(opcode, w);
    ASSERT_EQ(0, r.hdr.status);
    ASSERT_EQ(1u, r.fds.size());
    EXPECT_NE(0, ftruncate(r.fds[0], 0));
    EXPECT_NE(0, ftruncate(r.fds[0], 1 << 20));
    r.CloseFds();
  }
}

TEST(FileMappings, SeenByTwoProcesses) {
  hu::test::Unit unit;
  HANDLE m = CreateFileMapping(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 4096, TEXT("PINGPONG"));
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
  ASSERT_TRUE(p);
  memcpy(p, "ping", 4);
  int pid = hu::test::SpawnChild(Child(), {"mapping", "PINGPONG"});
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  EXPECT_EQ(0, memcmp(p, "pong", 4));
  UnmapViewOfFile(p);
  CloseHandle(m);
}

TEST(SharedSections, MadeOnceWithTheirContentsAndSharedByProcesses) {
  hu::test::Unit unit;
  struct Block {
    LONG values[32];
  };
  const Block initial = {{0, 3, 3, 1}};
  bool created = false;
  Block* b = HuSharedBlock("STATUSDRAW_SHARED", initial, &created);
  ASSERT_TRUE(b);
  EXPECT_TRUE(created);
  EXPECT_EQ(3, b->values[1]);
  EXPECT_EQ(1, b->values[3]);
  EXPECT_TRUE(AllZero(&b->values[4], sizeof(LONG) * 28));
  // Later callers get the same block as it is now, whatever they pass.
  b->values[0] = 9;
  const Block other = {{5, 5, 5, 5}};
  EXPECT_EQ(b, HuSharedBlock("STATUSDRAW_SHARED", other, &created));
  EXPECT_FALSE(created);
  EXPECT_EQ(9, b->values[0]);
  // Another layout is refused.
  EXPECT_EQ(NULL, HuSharedSection("STATUSDRAW_SHARED", 64, nullptr, 0, nullptr));

  // Zero-filled when nothing is given.
  auto* zero = static_cast<unsigned char*>(HuSharedSection("SHAREDDA", 3000, nullptr, 0, &created));
  ASSERT_TRUE(zero);
  EXPECT_TRUE(created);
  EXPECT_TRUE(AllZero(zero, 3000));
  zero[0] = 7;
  // Another process sees this one's block and changes it.
  int pid = hu::test::SpawnChild(Child(), {"section", "SHAREDDA", "3000", "7", "21"});
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  EXPECT_EQ(21, zero[0]);
  // A process built with another size is refused, and the block is unharmed.
  pid = hu::test::SpawnChild(Child(), {"section", "SHAREDDA", "3004", "7", "0"});
  EXPECT_EQ(3, hu::test::WaitChild(pid));
  EXPECT_EQ(21, zero[0]);
}

// Waits until the unit no longer lists the process.
bool GoneFromUnit(int pid) {
  for (int i = 0; i < 1000; i++) {
    bool listed = false;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 pe = {};
    pe.dwSize = sizeof(pe);
    for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe))
      listed |= pe.th32ProcessID == static_cast<DWORD>(pid);
    CloseToolhelp32Snapshot(snap);
    if (!listed) return true;
    usleep(5000);
  }
  return false;
}

TEST(SharedSections, LiveWhileAProcessUsingThemLives) {
  hu::test::Unit unit;
  int a = hu::test::SpawnChild(Child(), {"section", "LIFE", "16", "7", "9"});
  EXPECT_EQ(1, hu::test::WaitChild(a));  // made it, with its initial byte
  ASSERT_TRUE(GoneFromUnit(a));
  // Nobody holds it now: the next user gets a fresh block.
  int b = hu::test::SpawnChild(Child(), {"section", "LIFE", "16", "7", "9"});
  EXPECT_EQ(1, hu::test::WaitChild(b));
}


TEST(SharedSections, MalformedRequestsDropTheClientNotTheServer) {
  hu::test::Unit unit;
  hu::WireWriter empty, unnamed, too_much;
  unnamed.PutStr8("").Put(uint64_t{16}).PutBytes(nullptr, 0);
  too_much.PutStr8("X").Put(uint64_t{2}).PutBytes("abc", 3);  // more contents than the block
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kMappingCreate, empty));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kSharedSection, unnamed));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kSharedSection, too_much));
  EXPECT_TRUE(HuSharedSection("AFTER", 16, nullptr, 0, nullptr));
}

}  // namespace
