// Stand-in for sysapi's edition code, until it lands.
#pragma once

#include <windows.h>

DWORD GetBuyerCode(int wantIndex);
