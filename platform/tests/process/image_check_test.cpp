// The loader's check of an image: what it refuses, a start and a load
// refuse with the same error, whatever the file's mode bits say, so that an
// update can know before it installs a file whether the unit will run it.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "hu/program_image.h"
#include "hu/testing.h"

namespace {

// Spoils a real built program and a real built library in the same set of ways and holds that
// hu::CheckImageFile gives the error CreateProcess or LoadLibrary then fails with. One table
// drives both tests: each case makes its bytes from the whole image, which is read from the build
// tree, and the test writes them into the unit's APP folder, checks the file, then tries it. Cuts
// near the end are placed from the image's own ELF headers, so the table fits either image. The
// last test covers paths that lead to no file.
std::string ReadHost(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Where the image's last loaded segment ends in the file.
size_t LoadedEnd(const std::string& image) {
  // Needs a whole image, as the offsets in its headers are followed as they stand. The headers are
  // copied out because the string's bytes need not be aligned for them.
  ElfW(Ehdr) e;
  memcpy(&e, image.data(), sizeof(e));
  size_t end = 0;
  for (int i = 0; i < e.e_phnum; i++) {
    ElfW(Phdr) p;
    memcpy(&p, image.data() + e.e_phoff + i * sizeof(p), sizeof(p));
    // Counts p_filesz, not p_memsz: zero-filled memory takes no room in the file. A segment at
    // offset 0x2000 with 0x300 bytes in the file ends at 0x2300.
    if (p.p_type == PT_LOAD) end = std::max(end, static_cast<size_t>(p.p_offset + p.p_filesz));
  }
  return end;
}

struct Spoil {
  const char* what;
  std::function<std::string(const std::string&)> make;  // from the whole image
  DWORD error;
};

// In a 64-bit image the ELF header takes 64 bytes, so 40 cuts into it; 100 keeps it whole but cuts
// the first 56-byte program header if that follows directly, ending at 120.
const Spoil kSpoils[] = {
    {"whole", [](const std::string& s) { return s; }, ERROR_SUCCESS},
    {"empty", [](const std::string&) { return std::string(); }, ERROR_BAD_EXE_FORMAT},
    {"its header cut", [](const std::string& s) { return s.substr(0, 40); }, ERROR_BAD_EXE_FORMAT},
    {"its program headers cut", [](const std::string& s) { return s.substr(0, 100); }, ERROR_BAD_EXE_FORMAT},
    {"half its segments", [](const std::string& s) { return s.substr(0, LoadedEnd(s) / 2); }, ERROR_BAD_EXE_FORMAT},
    {"its last loaded byte", [](const std::string& s) { return s.substr(0, LoadedEnd(s) - 1); }, ERROR_BAD_EXE_FORMAT},
    {"another machine's",
     [](const std::string& s) {
       std::string t = s;
       ElfW(Ehdr)* e = reinterpret_cast<ElfW(Ehdr)*>(t.data());
       // Whatever machine the image was built for, the value changes; the rest stays whole, so
       // only this field can cause the refusal.
       e->e_machine = e->e_machine == EM_MIPS ? EM_SPARC : EM_MIPS;
       return t;
     },
     ERROR_BAD_EXE_FORMAT},
    {"text", [](const std::string&) { return std::string("MZ not a program\n"); }, ERROR_BAD_EXE_FORMAT},
};

TEST(ImageCheck, AStartRefusesWhatTheCheckRefuses) {
  hu::test::Unit unit;
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  const std::string program = ReadHost(hu::test::BuildPath("platform/tests/process/process_child"));
  // Above 200, half the loaded part is at least 100 bytes, so the fixed cuts at 40 and 100 reach
  // no further than the half cut.
  ASSERT_GT(LoadedEnd(program), 200u);
  for (const Spoil& s : kSpoils) {
    // Runnable by its mode bits, as a program the launcher installed.
    for (mode_t mode : {0755, 0644}) {
      SCOPED_TRACE(std::string(s.what) + (mode == 0755 ? ", executable" : ", plain"));
      const std::string host = unit.fs() + "/NAND Flash/APP/Tried.exe";
      std::filesystem::remove(host);
      // The temporary stream closes at the end of the statement, so the bytes are written out, and
      // no writer holds the file, before it is checked and started.
      std::ofstream(host, std::ios::binary) << s.make(program);
      chmod(host.c_str(), mode);
      EXPECT_EQ(s.error, hu::CheckImageFile(TEXT("\\NAND Flash\\APP\\Tried.exe")));
      PROCESS_INFORMATION pi = {};
      WCHAR args[] = TEXT("exit 7");
      const BOOL started =
          CreateProcess(TEXT("\\NAND Flash\\APP\\Tried.exe"), args, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi);
      EXPECT_EQ(s.error == ERROR_SUCCESS, started != FALSE);
      if (started) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 10000));
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        // The child returns the number on its command line, so 7 shows that the program really
        // ran.
        EXPECT_EQ(7u, code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
      } else {
        EXPECT_EQ(s.error, GetLastError());
      }
    }
  }
}

TEST(ImageCheck, ALoadRefusesWhatTheCheckRefuses) {
  hu::test::Unit unit;
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  const std::string library = ReadHost(hu::test::BuildPath("platform/tests/process/libprocess_testlib.so"));
  for (const Spoil& s : kSpoils) {
    SCOPED_TRACE(s.what);
    // A new name each time: a library loaded once stays the same module.
    const std::string name = std::string("Tried") + std::to_string(&s - kSpoils) + ".dll";
    std::ofstream(unit.fs() + "/NAND Flash/APP/" + name, std::ios::binary) << s.make(library);
    // Widening char by char is right because the name is plain ASCII.
    const std::u16string ce = u"\\NAND Flash\\APP\\" + std::u16string(name.begin(), name.end());
    EXPECT_EQ(s.error, hu::CheckImageFile(ce.c_str()));
    HMODULE h = LoadLibrary(ce.c_str());
    EXPECT_EQ(s.error == ERROR_SUCCESS, h != NULL);
    if (h) EXPECT_TRUE(FreeLibrary(h));
    else EXPECT_EQ(s.error, GetLastError());
  }
}

TEST(ImageCheck, WhatIsNoFileAtAll) {
  hu::test::Unit unit;
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP/Folder.exe");
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), hu::CheckImageFile(TEXT("\\NAND Flash\\APP\\Missing.exe")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), hu::CheckImageFile(TEXT("\\NAND Flash\\APP\\Folder.exe")));
  // Climbs above the unit's root towards the host's own shell, and must be refused as denied.
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), hu::CheckImageFile(TEXT("\\NAND Flash\\..\\..\\..\\bin\\sh")));
}

}  // namespace
