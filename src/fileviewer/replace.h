// Replace in files (fv_replace_in_files): every match of a pattern in every file below a
// workspace folder, each changed file written back in the encoding it was read in, through the
// same atomic save as the editor's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/answer.h"
#include "common/expected.h"
#include "fileviewer/search.h"

namespace velmaro::fileviewer {

struct FvReplaceResult {
  uint32_t files_changed = 0;
  uint32_t replacements = 0;
};

nlohmann::ordered_json to_json(const FvReplaceResult& r);

// rg (when it starts and ends with 0 or 1) chooses the files, else the built-in walk; the
// replacement itself always runs here. `opts.max_results` plays no part.
Expected<FvReplaceResult> replace_in_files(const std::string& root, const std::string& search,
                                           const std::string& replacement,
                                           const FvSearchOpts& opts);

// One file: the number of matches replaced once it is written, nullopt when it was skipped
// (unreadable, not a regular file, UTF-16, a malformed byte sequence, no match, a limit hit,
// text its encoding cannot hold, or a failed save).
std::optional<uint32_t> replace_in_file(const std::string& path, const SearchRegex& re,
                                        const std::string& replacement, bool expand);

inline constexpr std::string_view kReplaceEmptySearch = "搜索内容不能为空";

}  // namespace velmaro::fileviewer
