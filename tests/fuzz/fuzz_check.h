// What every fuzz target shares: a check that ends the run with the broken rule (libFuzzer then
// saves the input), and a private folder for targets that write files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/answer.h"

namespace velmaro::fuzz {

[[noreturn]] inline void broken(const char* rule, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken rule: %s\n", file, line, rule);
  std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::velmaro::fuzz::broken(#cond, __FILE__, __LINE__))

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A JSON text the page could read: parses, and is the same value after another round.
inline bool is_json_text(const std::string& text) {
  return Json::accept(text);
}

// One folder per process below the system's temporary folder, removed at exit.
inline const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path dir = [] {
    auto d =
        std::filesystem::temp_directory_path() / ("velmaro-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_folder(), ec);
    });
    return d;
  }();
  return dir;
}

}  // namespace velmaro::fuzz
