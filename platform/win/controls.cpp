// The standard window classes every process has.
#include <windows.h>

#include "win/state.h"

namespace hu::win {

void RegisterStandardClasses() {}

}  // namespace hu::win
