// The first line of a version file (at most 29 characters, with its line
// end): the card's new version and the unit's current one.
#pragma once

#include <windows.h>

#define VERSION_LINE_MAX 29

// FALSE when the file cannot be opened; an empty line otherwise counts.
// NAND files are read as the cut-safe save leaves them.
BOOL ReadVersionLine(LPCTSTR path, char line[VERSION_LINE_MAX + 1], BOOL savedByUs);
// The first line of at most `max` bytes (line end kept, `line` holds
// max + 1); *bytes (may be NULL) is how many bytes the file gave.
BOOL ReadFirstLine(LPCTSTR path, char* line, DWORD max, BOOL savedByUs, DWORD* bytes);
// Replaces the file with the line's bytes up to its terminating zero.
BOOL WriteVersionLine(LPCTSTR path, const char* line);
// The line widened for the dialog's text.
void VersionText(const char* line, LPTSTR out, int outChars);
