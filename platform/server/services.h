// The areas of the unit server. Each area defines its factory in its own
// file; until it exists, a weak default returns nullptr and the server runs
// without it.
#pragma once

#include <memory>

#include "server/server.h"

namespace hu::server {

std::unique_ptr<Service> MakeRegistryService(Server& s);   // server/registry.cpp
std::unique_ptr<Service> MakeProcessService(Server& s);    // server/processes.cpp
std::unique_ptr<Service> MakeMsgQueueService(Server& s);   // server/msgqueue.cpp
std::unique_ptr<Service> MakeSharedService(Server& s);     // server/shared.cpp
std::unique_ptr<Service> MakeTimeService(Server& s);       // server/time.cpp
std::unique_ptr<Service> MakeWindowService(Server& s);     // server/windows.cpp
std::unique_ptr<Service> MakeDisplayService(Server& s);    // server/display.cpp
std::unique_ptr<Service> MakeUnitControlService(Server& s);  // server/unit_control.cpp

}  // namespace hu::server
