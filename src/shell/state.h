// The managed state the application is given at start-up.
#pragma once

#include "framework/app.h"

namespace velmaro::shell {

// Puts the one managed object, an empty engine manager, into the application's state.
void install_managed_state(framework::AppHandle& app);

}  // namespace velmaro::shell
