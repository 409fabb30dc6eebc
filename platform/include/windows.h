// The platform's API for the system's programs and libraries.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <winbase.h>
