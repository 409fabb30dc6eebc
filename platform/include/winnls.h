// Code pages: MultiByteToWideChar, WideCharToMultiByte, CP_ACP, CP_UTF8 and the code pages the system names.
#pragma once

#include <windef.h>
