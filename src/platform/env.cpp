/*
 * Changes this process's environment while keeping what is needed to undo the changes for
 * children. force_env records the earlier value in a shared map, guarded by a mutex, and
 * child_environment starts from that map, lays the overrides over it and merges the result with
 * the live environment.
 */
#include "platform/env.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "common/text.h"

extern char** environ;

namespace velmaro::platform {
namespace {

std::mutex g_mu;
std::map<std::string, std::optional<std::string>>& originals() {
  static std::map<std::string, std::optional<std::string>> m;
  return m;
}

}  // namespace

void force_env(const std::string& name, const std::string& value) {
  std::lock_guard lock(g_mu);
  auto& orig = originals();
  // Only the first call records; a second would store the forced value as the user's own.
  if (!orig.count(name)) {
    const char* v = std::getenv(name.c_str());
    orig[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> child_environment(const EnvOverrides& overrides) {
  std::map<std::string, std::optional<std::string>> changes;
  {
    std::lock_guard lock(g_mu);
    changes = originals();
  }
  for (const auto& [k, v] : overrides) changes[k] = v;

  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    // Changed names are left out here and added below if they have a value, so none appears twice.
    if (!changes.count(name)) out.push_back(std::move(entry));
  }
  for (const auto& [k, v] : changes)
    if (v) out.push_back(k + "=" + *v);
  return out;
}

std::optional<std::string> env_utf8(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

}  // namespace velmaro::platform
