// The kernel's API, gathered as the platform's winbase.h gathers it.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <errhandlingapi.h>
#include <handleapi.h>
#include <synchapi.h>
#include <processthreadsapi.h>
#include <sysinfoapi.h>
#include <timezoneapi.h>
#include <debugapi.h>
#include <heapapi.h>
#include <fileapi.h>
#include <memoryapi.h>
#include <libloaderapi.h>
#include <winresource.h>
#include <commapi.h>
#include <winioctl.h>
