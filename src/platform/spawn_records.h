// Owned posix_spawn records, destroyed when they go out of scope, and the one start of a child
// process that every spawn goes through.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "common/expected.h"

namespace velmaro::platform {

struct SpawnFileActions {
  posix_spawn_file_actions_t fa;
  SpawnFileActions() { posix_spawn_file_actions_init(&fa); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&fa); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
};

struct SpawnAttr {
  posix_spawnattr_t a;
  SpawnAttr() { posix_spawnattr_init(&a); }
  ~SpawnAttr() { posix_spawnattr_destroy(&a); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
};

// Starts `program` with `argv` and the environment `env` ("NAME=value") once `stdio` (the
// caller's file actions for descriptors 0 to 2) has run; the child's pid, or the system's error
// text. Every child also gets: descriptors 3 and up closed (some library may have opened one
// without O_CLOEXEC), `cwd` as its folder unless it is null, an empty signal mask and every
// signal at its default, and with `new_session` a session of its own (made before the file
// actions run, so a terminal opened there becomes its controlling terminal).
Expected<pid_t> spawn_child(const std::string& program, std::vector<std::string> argv,
                            std::vector<std::string> env, SpawnFileActions& stdio, const char* cwd,
                            bool new_session);

}  // namespace velmaro::platform
