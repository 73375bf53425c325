// The one HTTP client of the program (libcurl): a GET streamed into a file, with the address
// rule every download follows: https, or plain http to a loopback address (test servers), the
// same for every redirect.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmaro::platform {

// The client library and its version, for diagnostics.
std::string downloader_version();

// Whether a URL may be downloaded: https with a host, or http to a loopback address.
bool download_url_allowed(const std::string& url);

struct DownloadLimits {
  long connect_timeout_seconds = 30;
  // A transfer slower than 1 byte/s for this long fails instead of hanging.
  long low_speed_seconds = 60;
  // A body larger than this fails as a write error (EFBIG); 0: no limit.
  uint64_t max_bytes = 0;
  // The whole transfer fails after this many seconds; 0: no limit.
  long total_seconds = 0;
  // Whether the file is synced to disk before the fetch counts as done (not for a file that is
  // used at once and fetched again after a crash).
  bool sync = true;
  std::string user_agent = "velmaro";
};

// What one GET came to. The file exists only when the final status was 2xx.
struct Fetched {
  long status = 0;                   // 0: no response at all
  std::optional<uint64_t> declared;  // Content-Length of the final response
  uint64_t received = 0;             // body bytes written to the file
  std::string error_body;            // the start of a non-2xx body
  std::string transfer_error;        // the client's text when the transfer failed
  std::string refused_redirect;      // a redirect to an address the rule forbids
  int create_errno = 0;              // the file could not be created
  int write_errno = 0;               // writing the file failed
  int sync_errno = 0;                // the whole body was written, but not synced to disk
  bool success() const {
    return status >= 200 && status < 300 && transfer_error.empty() && refused_redirect.empty() &&
           !create_errno && !write_errno && !sync_errno;
  }
};

// Called after every body chunk written: bytes so far and the declared total (0 if unknown).
using DownloadProgress = std::function<void(uint64_t received, uint64_t total)>;

// GETs `url` (an allowed one) and streams a 2xx body into `file` (created or truncated, 0644,
// synced to disk at the end unless the limits say otherwise). Follows up to 10 redirects that keep
// to the address rule.
Fetched fetch_to_file(const std::string& url, const std::string& file, const DownloadLimits& limits,
                      const DownloadProgress& progress = {});

// The size a HEAD request declares for a 2xx answer; 0 when unknown.
uint64_t head_size(const std::string& url, const DownloadLimits& limits);

}  // namespace velmaro::platform
