// The wide C library for char16_t text, with the platform's printf rules.
#pragma once

#include <windef.h>
