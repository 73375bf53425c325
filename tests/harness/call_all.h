// For tests that go through the command harness: runs every "<command> <json>" line in one
// velmaro-call process and answers its output, one line per call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace velmaro::harness {

inline std::vector<std::string> call_all(const std::vector<std::string>& lines,
                                         const std::vector<std::string>& switches = {},
                                         platform::EnvOverrides env = {}) {
  std::string input;
  for (const auto& l : lines) input += l + "\n";
  platform::RunOptions o;
  o.spawn.argv = {std::string(VELMARO_BINARY_DIR) + "/velmaro-call"};
  o.spawn.argv.insert(o.spawn.argv.end(), switches.begin(), switches.end());
  o.spawn.argv.push_back("-");
  o.spawn.env = std::move(env);
  o.input = input;
  o.timeout = std::chrono::seconds(120);
  auto r = platform::run(o);
  EXPECT_TRUE(r.ok());
  std::vector<std::string> out;
  if (!r.ok()) return out;
  size_t start = 0;
  for (size_t nl; (nl = r->out.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(r->out.substr(start, nl - start));
  EXPECT_EQ(out.size(), lines.size()) << r->out << r->err;
  return out;
}

}  // namespace velmaro::harness
