// Serial ports: DCB, COMMTIMEOUTS, SetCommState, WaitCommEvent, ...
#pragma once

#include <windef.h>
