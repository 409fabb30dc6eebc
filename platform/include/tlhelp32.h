// Process snapshots.
#pragma once

#include <windef.h>
