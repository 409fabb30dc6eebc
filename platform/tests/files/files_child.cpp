// A child process for the cross-process file tests. It joins the unit named
// by HU_UNIT and does one thing:
//   files_child attributes PATH       exits with the low byte of the attributes
//   files_child set-attributes PATH N sets them (decimal); exits 0 on success
//   files_child hold PATH             opens PATH for writing, no sharing, sets
//                                     the event FILES_HELD and keeps the file
//                                     until FILES_RELEASE is set (10 s at most)
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

static std::u16string Wide(const char* s) {
  std::u16string w;
  for (; *s; s++) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return w;
}

int main(int argc, char** argv) {
  if (argc < 3) return 200;
  std::u16string path = Wide(argv[2]);
  if (!strcmp(argv[1], "attributes")) return static_cast<int>(GetFileAttributes(path.c_str()) & 0xFF);
  if (!strcmp(argv[1], "set-attributes") && argc == 4)
    return SetFileAttributes(path.c_str(), static_cast<DWORD>(atoi(argv[3]))) ? 0 : 201;
  if (!strcmp(argv[1], "hold")) {
    HANDLE f = CreateFile(path.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return 202;
    HANDLE held = CreateEvent(NULL, TRUE, FALSE, u"FILES_HELD");
    HANDLE release = CreateEvent(NULL, TRUE, FALSE, u"FILES_RELEASE");
    SetEvent(held);
    DWORD r = WaitForSingleObject(release, 10000);
    CloseHandle(f);
    return r == WAIT_OBJECT_0 ? 0 : 203;
  }
  return 200;
}
