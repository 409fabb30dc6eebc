/*
 * Turns a Win32 error number into a short phrase by scanning a constant table of code and phrase
 * pairs. The table is built into the function and never changes, so calls share no mutable state
 * and may come in any order. The last error is neither read nor set.
 */
#include "core/error_words.h"

#include <winerror.h>

namespace hu {

// The result is a string of its own, copied from the table's literal, so the caller may keep or
// change it.
std::string Win32ErrorWords(uint32_t code) {
  struct Words {
    uint32_t code;
    const char* words;
  };
  static const Words kWords[] = {
      {ERROR_INVALID_FUNCTION, "the device does not do that"},
      {ERROR_FILE_NOT_FOUND, "the file is not found"},
      {ERROR_PATH_NOT_FOUND, "its folder is not found"},
      {ERROR_TOO_MANY_OPEN_FILES, "too many files open"},
      {ERROR_ACCESS_DENIED, "access denied"},
      {ERROR_INVALID_HANDLE, "the handle is not valid"},
      {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
      {ERROR_INVALID_DATA, "the data is not valid"},
      {ERROR_OUTOFMEMORY, "out of memory"},
      {ERROR_WRITE_PROTECT, "the medium is write-protected"},
      {ERROR_NOT_READY, "the device is not ready"},
      {ERROR_WRITE_FAULT, "the device cannot write"},
      {ERROR_READ_FAULT, "the device cannot read"},
      {ERROR_GEN_FAILURE, "the device failed"},
      {ERROR_SHARING_VIOLATION, "another program has it open"},
      {ERROR_HANDLE_DISK_FULL, "the disk is full"},
      {ERROR_NOT_SUPPORTED, "not supported"},
      {ERROR_DEV_NOT_EXIST, "the device is not there"},
      {ERROR_FILE_EXISTS, "the file exists"},
      {ERROR_INVALID_PARAMETER, "a parameter is not valid"},
      {ERROR_BROKEN_PIPE, "the other end closed"},
      {ERROR_OPEN_FAILED, "it could not be opened"},
      {ERROR_DISK_FULL, "the disk is full"},
      {ERROR_SEM_TIMEOUT, "no answer in time"},
      {ERROR_INSUFFICIENT_BUFFER, "the buffer is too small"},
      {ERROR_INVALID_NAME, "the name holds a character names cannot have"},
      {ERROR_MOD_NOT_FOUND, "a library it needs is not found"},
      {ERROR_PROC_NOT_FOUND, "a function it needs is not found"},
      {ERROR_BAD_PATHNAME, "the path is not valid"},
      {ERROR_BUSY, "the device is busy"},
      {ERROR_ALREADY_EXISTS, "it exists already"},
      {ERROR_BAD_EXE_FORMAT, "not a program"},
      {ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
      {ERROR_DEVICE_NOT_CONNECTED, "the device is not connected"},
      {ERROR_NOT_FOUND, "not found"},
      {ERROR_INVALID_WINDOW_HANDLE, "the window is gone"},
      {ERROR_TIMEOUT, "no answer in time"},
  };
  // The first row with the code wins, so a second row for the same code would never be reached.
  // Phrases may repeat: ERROR_SEM_TIMEOUT and ERROR_TIMEOUT both give "no answer in time", so the
  // words alone do not identify the code.
  for (const Words& w : kWords)
    if (w.code == code) return w.words;
  return "an error the tools do not name";
}

}  // namespace hu
