// Downloads a page starts from data it made itself (an <a download> of one of its blob: URLs):
// saved into the desktop's download folder, never navigated to.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <webkit2/webkit2.h>

namespace velmaro::framework::gtk {

// True for "blob:<origin>/…": an object URL made by a page of `origin`.
bool is_blob_of(std::string_view uri, std::string_view origin);

// The name a download is saved under: the last component of `suggested` (either slash
// separates), "attachment" when nothing usable is left.
std::string download_base_name(std::string_view suggested);

// Creates an empty file for the download in `folder` and answers its path: `name`, else
// "name (1).ext", "name (2).ext" and so on; an existing file is never taken over.
std::filesystem::path claim_download_path(const std::filesystem::path& folder,
                                          std::string_view name, std::error_code& ec);

// Saves every download of `context` into the download folder under a claimed name.
void watch_downloads(WebKitWebContext* context);

}  // namespace velmaro::framework::gtk
