// File mappings and views.
#pragma once

#include <windef.h>
