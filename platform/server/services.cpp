/*
 * Weak fallback factories returning null, so the server links without every area present.
 */
#include "server/services.h"

namespace hu::server {

// A strong definition wins at link time only if its namespace and parameters match.
#define HU_DEFAULT_SERVICE(name) \
  __attribute__((weak)) std::unique_ptr<Service> name(Server&) { return nullptr; }

HU_DEFAULT_SERVICE(MakeRegistryService)
HU_DEFAULT_SERVICE(MakeProcessService)
HU_DEFAULT_SERVICE(MakeMsgQueueService)
HU_DEFAULT_SERVICE(MakeSharedService)
HU_DEFAULT_SERVICE(MakeTimeService)
HU_DEFAULT_SERVICE(MakeWindowService)
HU_DEFAULT_SERVICE(MakeDisplayService)
HU_DEFAULT_SERVICE(MakeUnitControlService)

}  // namespace hu::server
