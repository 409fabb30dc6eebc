// hu-unitd: the unit server of one unit.
//   hu-unitd UNIT_DIR
// Runs until SIGTERM or SIGINT.
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "core/unit.h"
#include "core/unit_folder_check.h"
#include "server/server.h"

namespace {
hu::server::Server* g_server = nullptr;
void OnSignal(int) {
  if (g_server) g_server->Stop();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    fprintf(stderr, "usage: hu-unitd UNIT_DIR\n");
    return 2;
  }
  // The launcher checked the folder; a daemon started by other means
  // checks it again before it reads a line of it.
  if (const std::string problem = hu::UnitFolderProblem(argv[1]); !problem.empty()) {
    fprintf(stderr, "hu-unitd: %s\n", problem.c_str());
    return 1;
  }
  hu::SetUnitRoot(argv[1]);
  hu::server::Server::Options opts;
  opts.unit_root = argv[1];
  hu::server::Server server(opts);
  if (!server.Start()) {
    fprintf(stderr, "hu-unitd: cannot start the unit at %s (see its unit.log)\n", argv[1]);
    return 1;
  }
  g_server = &server;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  server.Log("unit server started");
  server.Run();
  server.Log("unit server stopped");
  return 0;
}
