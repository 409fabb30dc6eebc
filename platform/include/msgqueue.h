// Point-to-point message queues.
#pragma once

#include <windef.h>
