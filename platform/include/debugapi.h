// Debug output: OutputDebugString, NKDbgPrintfW, RETAILMSG, DEBUGMSG.
#pragma once

#include <windef.h>
