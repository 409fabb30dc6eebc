// ShellExecuteEx.
#pragma once

#include <windef.h>
