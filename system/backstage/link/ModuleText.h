// Text a module or the iPod sends as UTF-8. Both cut their texts to fit a
// frame or a field by bytes, which may end a text inside a character.
#pragma once

#include <windows.h>

// The length of `bytes` without a last character cut short.
DWORD Utf8WholeLength(const BYTE* bytes, DWORD length);

// UTF-8 into `out` (`outChars` with the terminator, zero-filled): a last
// character cut short is dropped, and a text longer than the field is cut
// at a whole character. Returns the characters written.
int Utf8ToWide(const BYTE* bytes, DWORD length, WCHAR* out, DWORD outChars);
