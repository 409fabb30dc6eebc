#include "skinctl_singletons.h"

namespace skinctl {

void CloseSingletons() {}

}  // namespace skinctl
