// The process entry and the start-up sequence.
#pragma once

namespace velmaro::shell {

// The program's entry: runs the start-up and the event loop; returns the process exit code.
int app_main(int argc, char** argv);

}  // namespace velmaro::shell
