// Listing a folder for the explorer (fv_read_dir) and the user's home folder (fv_home_dir).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/answer.h"
#include "common/expected.h"

namespace velmaro::fileviewer {

struct FvDirEntry {
  std::string name;       // display form
  std::string path;       // the folder as sent, joined with the name
  bool is_dir = false;    // a link to a folder is not a folder here
  uint64_t size = 0;      // 0 for folders
  uint64_t modified = 0;  // ms since 1970; 0 for earlier times
  bool ignored = false;   // is_skipped_dir_name(name)
};

// Folders first, then everything else; each group by the fully lower-cased names compared as
// UTF-8 bytes, equal keys in listing order.
Expected<std::vector<FvDirEntry>> read_dir(const std::string& path);
// The last-write time in ms since 1970; 0 for earlier times.
uint64_t modified_ms(const struct stat& st);
// The record with its keys in the order the page receives them.
nlohmann::ordered_json to_json(const FvDirEntry& e);

// $HOME, else the password file's entry for this user.
Expected<std::string> home_dir();

inline constexpr std::string_view kNoHomeDir = "无法获取用户主目录";

}  // namespace velmaro::fileviewer
