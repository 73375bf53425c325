// The Linux stand-in for the per-user registry (HKCU): a small file-backed store of string
// values by key and name, kept in <config dir>/velmaro/registry.json and replaced atomically.
#pragma once

#include <optional>
#include <string>

#include "common/expected.h"

namespace velmaro::platform {

struct Stored {};

// Sets `name` under `key` (for example "Software\\Classes\\AppUserModelId\\com.quorvel.app",
// "DisplayName"), creating the key. The file is written to a sibling and renamed into place.
Expected<Stored> registry_set(const std::string& key, const std::string& name,
                              const std::string& value);
std::optional<std::string> registry_get(const std::string& key, const std::string& name);
// The store's file, or nullopt when there is no configuration folder.
std::optional<std::string> registry_path();

}  // namespace velmaro::platform
