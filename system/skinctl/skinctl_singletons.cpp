#include "skinctl_singletons.h"

namespace skinctl {

// Until the volume pop-up and the status-bar strip are built here.
void CloseVolume() {}
void CloseStatusBar() {}

}  // namespace skinctl
