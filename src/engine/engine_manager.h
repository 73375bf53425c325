// The engine bridge's process-wide state, held in the application's managed state.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace velmaro::engine {

struct EngineSession;

struct EngineManager {
  std::mutex sessions_mu;
  std::map<std::string, std::shared_ptr<EngineSession>> sessions;
  std::mutex starting_mu;
  std::set<std::string> starting;
  std::mutex thinking_mu;
  std::set<std::string> thinking;
  std::condition_variable start_done;
};

}  // namespace velmaro::engine
