/*
 * Decides whether a host file is an ELF image for this build's machine, using only its headers.
 * The file is opened and its kind checked, then the ELF header, then the program headers, each
 * range being compared with the file size before it is relied on. Zero means no problem was found;
 * otherwise the result is a Win32 error.
 */
#include "core/program_image.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <winerror.h>

#include <vector>

#include "core/paths.h"
#include "core/utf.h"
#include "hu/program_image.h"

namespace hu {
namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#else
#error "the loader's machine is not known"
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr uint8_t kByteOrder = ELFDATA2LSB;
#else
constexpr uint8_t kByteOrder = ELFDATA2MSB;
#endif
// The pointer size of this build decides between 32-bit and 64-bit images.
constexpr uint8_t kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
// More program headers than any image of the unit has: a count beyond it is
// damage, not an image.
constexpr uint16_t kMaxProgramHeaders = 256;

// pread may return fewer bytes than asked or be interrupted, so it is repeated until size bytes
// are in. Reaching the end of the file first is a failure.
bool ReadAt(int fd, void* to, size_t size, off_t at) {
  char* p = static_cast<char*>(to);
  while (size > 0) {
    ssize_t n = pread(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool Inside(uint64_t offset, uint64_t size, uint64_t file_size) {
  // Subtracting avoids a sum that could wrap. For a file of 1000 bytes, offset 900 with size 200
  // fails because only 100 bytes remain.
  return offset <= file_size && size <= file_size - offset;
}

uint32_t HeadersProblem(int fd, uint64_t file_size) {
  ElfW(Ehdr) e;
  if (file_size < sizeof(e) || !ReadAt(fd, &e, sizeof(e), 0)) return ERROR_BAD_EXE_FORMAT;
  if (memcmp(e.e_ident, ELFMAG, SELFMAG) != 0 || e.e_ident[EI_CLASS] != kClass ||
      e.e_ident[EI_DATA] != kByteOrder || e.e_ident[EI_VERSION] != EV_CURRENT || e.e_version != EV_CURRENT)
    return ERROR_BAD_EXE_FORMAT;
  if ((e.e_type != ET_EXEC && e.e_type != ET_DYN) || e.e_machine != kMachine) return ERROR_BAD_EXE_FORMAT;
  // The entry size must match exactly, because the table is read straight into an array of this
  // structure.
  if (e.e_phentsize != sizeof(ElfW(Phdr)) || e.e_phnum == 0 || e.e_phnum > kMaxProgramHeaders)
    return ERROR_BAD_EXE_FORMAT;
  const uint64_t table = static_cast<uint64_t>(e.e_phnum) * sizeof(ElfW(Phdr));
  if (!Inside(e.e_phoff, table, file_size)) return ERROR_BAD_EXE_FORMAT;
  std::vector<ElfW(Phdr)> ph(e.e_phnum);
  if (!ReadAt(fd, ph.data(), table, static_cast<off_t>(e.e_phoff))) return ERROR_BAD_EXE_FORMAT;
  bool loads = false;
  for (const ElfW(Phdr)& p : ph) {
    // The other header types are passed over, so their ranges do not affect the answer.
    if (p.p_type != PT_LOAD && p.p_type != PT_INTERP && p.p_type != PT_DYNAMIC) continue;
    // A segment the loader maps, or reads, beyond the end of the file: the
    // image was cut short.
    if (!Inside(p.p_offset, p.p_filesz, file_size)) return ERROR_BAD_EXE_FORMAT;
    if (p.p_type == PT_LOAD) {
      // A segment may be larger in memory than in the file, the rest being zero-filled, but never
      // smaller.
      if (p.p_filesz > p.p_memsz) return ERROR_BAD_EXE_FORMAT;
      loads = true;
    }
  }
  // Without a single PT_LOAD segment there is nothing to map.
  return loads ? 0 : ERROR_BAD_EXE_FORMAT;
}

}  // namespace

uint32_t ImageProblem(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  struct stat st;
  uint32_t problem;
  // Opening a folder for reading succeeds on Linux, so folders have to be told apart here.
  if (fstat(fd, &st) != 0) problem = ERROR_ACCESS_DENIED;
  else if (S_ISDIR(st.st_mode)) problem = ERROR_ACCESS_DENIED;
  else if (!S_ISREG(st.st_mode)) problem = ERROR_BAD_EXE_FORMAT;
  else problem = HeadersProblem(fd, static_cast<uint64_t>(st.st_size));
  close(fd);
  return problem;
}

DWORD CheckImageFile(LPCWSTR path) {
  std::string host;
  unsigned error = 0;
  // A null path has its own error; for a path that cannot be mapped, the mapping's error is passed
  // on.
  if (!path || !CePathToHost(Str16(path), &host, &error)) return path ? error : ERROR_INVALID_PARAMETER;
  return ImageProblem(host);
}

}  // namespace hu
