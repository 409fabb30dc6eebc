// One way for every program to save a file so that a power cut at any moment
// leaves either the old contents or the new ones, whole.
//
// A save writes a temporary file beside the target, flushes it to the disk,
// renames it over the target in one step (never delete-then-rename) and
// flushes the folder, so that the rename itself survives. A load reads the
// target; where it is missing or its contents fail the caller's check, it
// reads the temporary file a cut may have left and, when that one is whole,
// puts it in the target's place.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace hu {

// Judges a file's contents (size, header, checksum): true when whole.
using SavedFileCheck = std::function<bool(const BYTE* data, DWORD size)>;

// Replaces the file at `path` with `size` bytes. `temp_path` names the
// temporary file (default: `path` followed by ".new"). A leftover temporary
// file beside a missing target is put in place first, never truncated: it may
// be the only copy. Returns FALSE with the failing step's error as the last
// error; the target is then unchanged.
BOOL SaveFileCutSafe(LPCWSTR path, const void* data, DWORD size, LPCWSTR temp_path = nullptr);

// Reads a file saved by SaveFileCutSafe into *contents. `check` may be empty
// (any contents are whole). Returns FALSE (ERROR_FILE_NOT_FOUND, or
// ERROR_INVALID_DATA when only damaged copies exist) when neither the target
// nor a leftover temporary file holds whole contents.
BOOL LoadFileCutSafe(LPCWSTR path, std::vector<BYTE>* contents, const SavedFileCheck& check = {},
                     LPCWSTR temp_path = nullptr);

// Flushes the folder that holds `path` to the disk (its entries: creations,
// renames, deletions).
BOOL FlushFolderOf(LPCWSTR path);

}  // namespace hu
