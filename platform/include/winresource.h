// Resources of a module: FindResource, LoadResource, SizeofResource, LockResource.
#pragma once

#include <windef.h>
