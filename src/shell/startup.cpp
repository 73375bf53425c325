#include "shell/startup.h"

#include <csignal>
#include <cstdio>

#include "common/log.h"
#include "shell/desktop_log.h"

namespace velmaro::shell {

int app_main(int, char**) {
  // A peer that goes away must not kill the program through a write; children get the default
  // disposition back from the process helper.
  std::signal(SIGPIPE, SIG_IGN);

  setup_logging();
  VLOG_INFO("quorvel_lib", "Starting Velmaro Desktop...");

  std::fputs("velmaro: the desktop windows are not part of this build yet\n", stderr);
  return 0;
}

}  // namespace velmaro::shell
