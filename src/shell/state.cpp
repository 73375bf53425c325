/*
 * Registers a shared engine manager as application state, looked up by type.
 */
#include "shell/state.h"

#include "engine/engine_manager.h"

namespace velmaro::shell {

void install_managed_state(framework::AppHandle& app) {
  app.manage(std::make_shared<engine::EngineManager>());
}

}  // namespace velmaro::shell
