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
// replacement itself always runs here. `opts.max_results` plays no part. A GBK file whose
// replacement GBK cannot hold fails the whole call (kReplaceNotGbk) before any file is written.
Expected<FvReplaceResult> replace_in_files(const std::string& root, const std::string& search,
                                           const std::string& replacement,
                                           const FvSearchOpts& opts);

// One file's new bytes: its own bytes with each match replaced, nothing else changed.
struct FileReplace {
  enum Outcome {
    Skipped,  // unreadable, not a regular file, UTF-16, a malformed byte sequence, no match or a
              // limit hit
    Refused,  // a GBK file whose replacement holds a character GBK cannot represent
    Ready,
  };
  Outcome outcome = Skipped;
  std::string bytes;   // Ready: what to save
  uint32_t count = 0;  // Ready: the matches replaced
};
FileReplace replace_in_file(const std::string& path, const SearchRegex& re,
                            const std::string& replacement, bool expand);

inline constexpr std::string_view kReplaceEmptySearch = "搜索内容不能为空";
// The refusal of a replace that would put a character GBK cannot represent into a GBK file,
// followed by ": " and that file; no file is changed then.
inline constexpr std::string_view kReplaceNotGbk =
    "替换后的内容包含 GBK 无法表示的字符，替换已取消（请改用 UTF-8 编码）";

}  // namespace velmaro::fileviewer
