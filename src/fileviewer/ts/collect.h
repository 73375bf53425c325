// Collecting a declaration file and everything it references, as text for the editor, within a
// budget of files and bytes per command call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmaro::ts {

inline constexpr size_t kMaxFiles = 512;
inline constexpr uint64_t kByteBudget = 25165824;  // 24 MiB of text per call

struct TsFile {
  std::string virtual_path;
  std::string content;
};

// One per command call, shared by all its collect steps.
struct CollectState {
  std::vector<TsFile> files;
  std::unordered_set<std::string> seen;  // virtual paths visited, added or not
  uint64_t budget = kByteBudget;
};

// Adds the file at `path` and, depth first, every file it references. Files that are missing,
// not regular, over 3 MiB or over the budget are left out; each path is visited once.
void collect_declarations(const std::string& path, CollectState& state);

// The files that a declaration text refers to, looked up from folder `dir`, in order.
std::vector<std::string> scan_references(const std::string& dir, std::string_view text);

// The list as the answers carry it, [{virtual_path, content}, …]: appended to an answer's JSON
// text, and as a value.
void append_files_text(std::string& out, const std::vector<TsFile>& files);
nlohmann::json files_value(std::vector<TsFile> files);
// `s` (valid UTF-8) as a JSON string, escaped as the JSON library writes it, but in runs: the
// answers carry megabytes of declarations.
void append_json_string(std::string& out, std::string_view s);

}  // namespace velmaro::ts
