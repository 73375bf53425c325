// Finding files and folders below a workspace folder whose names contain a text, ignoring case
// (fv_search_files_by_name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/expected.h"
#include "fileviewer/listing.h"

namespace velmaro::fileviewer {

// Walk order, the root first; `max_results` 0 means 500. Links never take part.
Expected<std::vector<FvDirEntry>> search_files_by_name(const std::string& root,
                                                       const std::string& query,
                                                       uint32_t max_results);

inline constexpr std::string_view kSearchRootMissing = "搜索根目录不存在或不是目录";

}  // namespace velmaro::fileviewer
