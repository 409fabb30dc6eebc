// The platform's API for the system's programs and libraries.
// Device-level headers (devload.h, pkfuncs.h, nkintr.h, ceddk.h,
// msgqueue.h, tlhelp32.h, shellapi.h) are included where they are used.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <winbase.h>
#include <winnls.h>
#include <winreg.h>
#include <winuser.h>
#include <wingdi.h>
#include <hu/wcrt.h>
