// TCHAR forms of the C library (_tcslen, _stprintf, ...).
#pragma once

#include <windef.h>
