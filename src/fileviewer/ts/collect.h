// Collecting a declaration file and everything it references, as text for the editor, within a
// budget of files and bytes per command call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fileviewer/ts/parse.h"

namespace velmaro::ts {

inline constexpr size_t kMaxFiles = 512;
inline constexpr uint64_t kByteBudget = 25165824;  // 24 MiB of text per call

// A declaration file as the answers carry it, made once per version of the file (see
// file_cache.h): its text as a JSON string, and what it references.
struct Declaration {
  uint64_t size = 0;  // the bytes read, as they count in a call's budget
  std::string json;   // the text (invalid UTF-8 as U+FFFD), quoted and escaped
  std::vector<RefValue> refs;
};
inline uint64_t held_bytes(const Declaration& d, uint64_t) {
  return d.json.size() + d.refs.size() * sizeof(RefValue);
}
// The declaration file at `path`, from the cache while it is unchanged; none when it is
// missing, not a regular file, larger than `cap` or unreadable.
std::shared_ptr<const Declaration> read_declaration(const std::string& path, uint64_t cap);

struct TsFile {
  std::string virtual_path;
  std::shared_ptr<const Declaration> declaration;
};

// One per command call, shared by all its collect steps.
struct CollectState {
  std::vector<TsFile> files;
  std::unordered_set<std::string> seen;  // virtual paths visited, added or not
  uint64_t budget = kByteBudget;
  // Where each reference led, by folder and reference: the files of a package refer to the
  // same modules again and again. The path as read (lexically normalised) and as the editor
  // sees it.
  struct Found {
    std::string path, virtual_path;
  };
  std::unordered_map<std::string, std::optional<Found>> found;
};

// Adds the file at `path` and, depth first, every file it references. Files that are missing,
// not regular, over 3 MiB or over the budget are left out; each path is visited once.
void collect_declarations(const std::string& path, CollectState& state);

// The files that a declaration text refers to, looked up from folder `dir`, in order.
std::vector<std::string> scan_references(const std::string& dir, std::string_view text);

// The list as the answers carry it, [{virtual_path, content}, …], appended to an answer's text.
void append_files_text(std::string& out, const std::vector<TsFile>& files);

}  // namespace velmaro::ts
