// Texts from the deck's bytes: item and folder names, tags and genres.
#pragma once

#include <windows.h>

#include <string>

// A name of `len` bytes (at most DISC_NAME_MAX are used; trailing spaces
// dropped) read as 16-bit characters, high byte first. With `extension` set
// every byte from the last "." that starts a character on is a character by
// itself, as decks of version 300 or above send a file's extension.
std::u16string DecodeWideName(const BYTE* bytes, int len, BOOL extension);

// A name of `len` bytes (at most DISC_NAME_MAX; trailing spaces dropped, up
// to the first 0 byte) in the ANSI code page `codePage`, at most
// DISC_NAME_MAX - 1 characters.
std::u16string DecodeCodePageName(const BYTE* bytes, int len, UINT codePage);

// The ID3v1 genre of a tag byte; empty above 147.
LPCWSTR GenreName(BYTE genre);
