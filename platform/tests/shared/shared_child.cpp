// A child process for the cross-process shared-memory tests. It joins the
// unit named by HU_UNIT:
//   shared_child mapping NAME
//     opens the mapping, checks that it begins "ping", writes "pong"; exit 0
//   shared_child section NAME SIZE EXPECT SET
//     asks for the shared section (initial first byte 7), checks that its
//     first byte is EXPECT, stores SET there; exits 1 when this call made
//     the block, 0 when it existed, 3 when refused, 4 on another first byte
#include <hu/shared.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::u16string name;
  for (const char* p = argv[2]; *p; p++) name.push_back(static_cast<char16_t>(*p));
  if (!strcmp(argv[1], "mapping")) {
    HANDLE m = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (!m) return 3;
    char* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!p || memcmp(p, "ping", 4) != 0) return 4;
    memcpy(p, "pong", 4);
    UnmapViewOfFile(p);
    CloseHandle(m);
    return 0;
  }
  if (!strcmp(argv[1], "section") && argc == 6) {
    const unsigned char initial = 7;
    bool created = false;
    auto* p = static_cast<unsigned char*>(HuSharedSection(argv[2], atoi(argv[3]), &initial, 1, &created));
    if (!p) return 3;
    if (p[0] != atoi(argv[4])) return 4;
    p[0] = static_cast<unsigned char>(atoi(argv[5]));
    return created ? 1 : 0;
  }
  return 2;
}
