// Processes: starting programs through the unit server, their handles and
// exit codes, and this process's own command line and end.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/client.h"
#include "core/handles.h"
#include "core/process_start.h"
#include "core/server_reply.h"
#include "core/unit.h"
#include "core/utf.h"
#include "protocol/process.h"

namespace {

std::vector<std::string>& Args() {
  static std::vector<std::string> args;
  return args;
}

// glibc hands every shared library's constructors the program's arguments.
// A program started by the unit gets a token for its first thread, which
// must not pass on to the programs it starts itself.
__attribute__((constructor)) void CaptureStart(int argc, char** argv, char**) {
  for (int i = 1; i < argc && argv; i++) Args().emplace_back(argv[i]);
  if (const char* token = getenv("HU_THREAD_TOKEN")) {
    hu::SetThreadToken(static_cast<uint32_t>(strtoul(token, nullptr, 10)));
    unsetenv("HU_THREAD_TOKEN");
  }
}

// Tells the unit this process's full exit code before Linux takes its 8 bits.
void ReportExit(UINT code) {
  hu::WireWriter w;
  w.Put(static_cast<uint32_t>(code));
  hu::ServerCall(hu::op::kProcessExiting, w);
}

// The first word of a command line (quoted or not) and the rest.
void SplitCommand(const std::u16string& line, std::u16string& first, std::u16string& rest) {
  size_t i = 0;
  while (i < line.size() && line[i] == u' ') i++;
  size_t end;
  if (i < line.size() && line[i] == u'"') {
    end = line.find(u'"', i + 1);
    first = line.substr(i + 1, end == std::u16string::npos ? std::u16string::npos : end - i - 1);
    end = end == std::u16string::npos ? line.size() : end + 1;
  } else {
    end = line.find(u' ', i);
    if (end == std::u16string::npos) end = line.size();
    first = line.substr(i, end - i);
  }
  while (end < line.size() && line[end] == u' ') end++;
  rest = line.substr(end);
}

}  // namespace

BOOL hu::StartUnitProgram(LPCWSTR pszImageName, LPWSTR pszCmdLine, bool shown, LPPROCESS_INFORMATION pProcInfo,
                          int show) {
  std::u16string image = hu::Str16(pszImageName), command = hu::Str16(pszCmdLine);
  if (image.empty()) SplitCommand(hu::Str16(pszCmdLine), image, command);
  if (image.empty() || image.size() > hu::op::kMaxCePath || command.size() > hu::op::kMaxCommandLine) {
    SetLastError(image.empty() ? ERROR_INVALID_PARAMETER : ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  hu::WireWriter w;
  w.PutStr(image);
  w.PutStr(command);
  w.Put(static_cast<uint8_t>(shown ? 1 : 0));
  w.Put(static_cast<uint8_t>(show >= 0 && show <= 0xFF ? show : SW_SHOW));
  hu::WireMessage r;
  if (!hu::CallOk(hu::op::kProcessCreate, w, &r)) return FALSE;
  hu::WireReader rd = r.reader();
  uint32_t process = rd.Take<uint32_t>(), thread = rd.Take<uint32_t>();
  uint32_t pid = rd.Take<uint32_t>(), tid = rd.Take<uint32_t>();
  HANDLE hp = hu::AddServerHandle(process);
  HANDLE ht = hu::AddServerHandle(thread);
  if (pProcInfo) {
    *pProcInfo = PROCESS_INFORMATION{hp, ht, pid, tid};
  } else {
    CloseHandle(hp);
    CloseHandle(ht);
  }
  return TRUE;
}

BOOL CreateProcess(LPCWSTR pszImageName, LPWSTR pszCmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                   DWORD, LPVOID, LPWSTR, LPSTARTUPINFO, LPPROCESS_INFORMATION pProcInfo) {
  return hu::StartUnitProgram(pszImageName, pszCmdLine, false, pProcInfo);
}

HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
  hu::WireWriter w;
  w.Put(static_cast<uint32_t>(dwProcessId));
  return hu::HandleReply(hu::ServerCall(hu::op::kProcessOpen, w), false);
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  if (hProcess == GetCurrentProcess()) {
    ReportExit(uExitCode);
    _exit(static_cast<int>(uExitCode & 0xFF));
  }
  hu::WireWriter w;
  if (!hu::PutHandle(w, hProcess)) return FALSE;
  w.Put(static_cast<uint32_t>(uExitCode));
  return hu::CallOk(hu::op::kProcessTerminate, w) ? TRUE : FALSE;
}

// Threads and processes end the same way on the server: one request reads
// either's code.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) { return GetExitCodeThread(hProcess, lpExitCode); }

void ExitProcess(UINT uExitCode) {
  // A program run outside any unit just ends.
  if (!hu::UnitRoot().empty() && hu::ServerAvailable()) ReportExit(uExitCode);
  hu::MarkProcessEnding();
  exit(static_cast<int>(uExitCode & 0xFF));
}

LPWSTR GetCommandLine(void) {
  static std::once_flag once;
  // Never destroyed: a static destructor of the program may still ask.
  static auto* kept = new std::u16string();
  std::u16string& line = *kept;
  std::call_once(once, [&line] {
    std::string joined;
    for (const std::string& a : Args()) {
      if (!joined.empty()) joined += ' ';
      // One argument is the whole line for programs the unit starts; words
      // given separately by a shell are joined back, quoted where needed.
      bool quote = Args().size() > 1 && a.find(' ') != std::string::npos;
      joined += quote ? "\"" + a + "\"" : a;
    }
    line = hu::ToUtf16(joined);
  });
  return line.data();
}
