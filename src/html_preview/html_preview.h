// Local HTML pages shown live in the file viewer: the `fvasset` scheme reads a page and the files
// it refers to straight from disk, but only inside the folders that the asking window's previews
// have allowed (its preview roots). Roots belong to one window, so a page in another window can
// never read what a preview allowed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "framework/app_config.h"

namespace velmaro::html_preview {

// The largest file the scheme serves; one byte more answers 413.
inline constexpr uint64_t kPreviewFileLimit = 64ull << 20;

// What every answer carries: nothing a preview loads may leave the scheme (no network, no form
// posted elsewhere).
inline constexpr std::string_view kPreviewCsp =
    "default-src fvasset: data: blob: 'unsafe-inline' 'unsafe-eval'; form-action fvasset:";

// Adds one reference on the canonical form of `dir` for `window` (a window label). Refuses a
// path that cannot be resolved, one that is not a folder, and the root or home folder.
Expected<void> fv_preview_allow_root(const std::string& window, const std::string& dir);
// Takes one reference away; a folder that no longer resolves changes nothing.
Expected<void> fv_preview_disallow_root(const std::string& window, const std::string& dir);
// Forgets every root and unused file grant of a window that is gone.
void drop_window_roots(const std::string& window);
// The window's roots with their counts, for tests.
std::vector<std::pair<std::string, size_t>> preview_roots(const std::string& window);

// Lets the window's own page read one file through the scheme, for a file viewer preview that
// hands the file to a library by address. The file must be one the page may read as raw bytes
// (a regular file within the preview limit; the same refusals). Answers a one-time name that
// the request carries as "?grant=<name>": preview frames never learn it, so they still reach
// only their roots. A window keeps at most kMaxGrants unused names; older ones lapse.
Expected<std::string> fv_preview_grant_file(const std::string& window, const std::string& path);
inline constexpr size_t kMaxGrants = 16;

// The request's path (query cut off) percent-decoded to a file path: "//home/u/a.html" gives
// "/home/u/a.html". Fails with the status and message of the answer.
struct RequestPath {
  std::string path;  // when `status` is 0
  int status = 0;    // else the answer's status (400)
  std::string_view message;
};
RequestPath request_file_path(std::string_view request_path);

// Answers one request of the scheme; `request.window` decides which roots apply.
framework::SchemeResponse handle_fvasset_request(const framework::SchemeRequest& request);
// A file's answer: its media type by the name's extension, text re-encoded as UTF-8.
framework::SchemeResponse preview_file_response(std::string_view file_name,
                                                std::vector<uint8_t> bytes);
framework::SchemeResponse preview_error_response(int status, std::string_view message);

}  // namespace velmaro::html_preview
