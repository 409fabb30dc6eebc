// The overall view of the driver for the debug output: both records, and
// the database and direct lists with every ensemble, service and component.
#pragma once

#include "dmb_boundary.h"

// Callers hold the state lock.
void DmbDebugView(DmbState* st);
