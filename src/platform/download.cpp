/*
 * Fetches a URL into a file with libcurl, or asks only for its size. A fetch makes one Transfer
 * per hop: curl passes each chunk to on_body, which looks at the status and then writes a 2xx body
 * to the file or keeps the start of another body in memory. A redirect is held to
 * download_url_allowed and begins a new hop, so only the last response reaches the caller. The
 * first URL is not checked here, so callers must do that beforehand. Failures come back as fields
 * of Fetched.
 */
#include "platform/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include "common/text.h"
#include "platform/fd.h"

namespace velmaro::platform {
namespace {

constexpr int kMaxRedirects = 10;
constexpr size_t kErrorBodyBytes = 64 * 1024;
constexpr long kBodyBufferBytes = 512 * 1024;

void curl_init_once() {
  static std::once_flag once;
  // The global set-up must be complete before a handle is used; call_once makes a second thread
  // wait until the first has finished it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The URL's scheme and host, lower-cased; empty when it does not parse.
std::pair<std::string, std::string> scheme_and_host(const std::string& url) {
  curl_init_once();
  CURLU* u = curl_url();
  std::pair<std::string, std::string> out;
  // curl's own parser splits the URL, so a port or a user name before an @ does not end up in the
  // host that the address rule compares.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme)
      out.first = ascii_lower(scheme);
    if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host)
      out.second = ascii_lower(host);
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return out;
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  unsigned a, b, c, d;
  char tail;
  return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 &&
         b < 256 && c < 256 && d < 256;
}

// Owns one curl handle and the buffer curl writes its error text to. Copying is forbidden because
// a copy would clean up the same handle twice, and curl keeps a pointer to this object's buffer.
struct CurlHandle {
  CURL* h = curl_easy_init();
  char error[CURL_ERROR_SIZE] = {};
  ~CurlHandle() {
    if (h) curl_easy_cleanup(h);
  }
  CurlHandle() = default;
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;
  std::string describe(CURLcode rc) const {
    // The buffer stays empty when curl has nothing specific to say; the general text for the code
    // is used then.
    return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
  }
};

// Redirects are followed by hand, so that each target is held to the address rule.
void common_options(CurlHandle& c, const std::string& url, const DownloadLimits& l) {
  bool loopback = scheme_and_host(url).first == "http";
  curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.h, CURLOPT_ERRORBUFFER, c.error);
  curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its timeouts, which would disturb other threads.
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT, l.connect_timeout_seconds);
  curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_TIME, l.low_speed_seconds);
  curl_easy_setopt(c.h, CURLOPT_TIMEOUT, l.total_seconds);
  curl_easy_setopt(c.h, CURLOPT_USERAGENT, l.user_agent.c_str());
  // For an allowed URL, http implies a loopback host, so the scheme is enough to decide. A proxy
  // set in the environment could not reach this machine's own loopback address.
  if (loopback) curl_easy_setopt(c.h, CURLOPT_NOPROXY, "*");
}

// One request: the body goes to the file once the status is known to be 2xx; an error page is
// kept in memory for the message.
struct Transfer {
  CurlHandle curl;
  // These three are borrowed from fetch_to_file's arguments and must be set before the transfer
  // starts, since on_body uses them without a null check.
  const std::string* file_path = nullptr;
  const DownloadLimits* limits = nullptr;
  const DownloadProgress* progress = nullptr;
  Fetched result;
  UniqueFd file;
  bool file_open = false;

  bool success_status() const { return result.status >= 200 && result.status < 300; }

  bool open_file() {
    curl_off_t len = -1;
    curl_easy_getinfo(curl.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    if (len >= 0) result.declared = static_cast<uint64_t>(len);
    // Not O_TRUNC: a file truncated on opening is flushed to disk when it is closed (ext4 guards
    // the truncate-and-rewrite pattern so), which holds up a large download until the disk has
    // all of it. A new or empty file needs no truncation.
    file.reset(::open(file_path->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    struct stat st;
    if (!file.valid() || ::fstat(file.get(), &st) != 0 ||
        (st.st_size > 0 && ::ftruncate(file.get(), 0) != 0)) {
      result.create_errno = errno;
      return false;
    }
    file_open = true;
    return true;
  }

  // curl takes any return value other than the chunk's size as a failure and aborts the transfer.
  // Each `return 0` below therefore follows the setting of an errno field that tells the caller
  // why.
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    if (t->result.status == 0)
      curl_easy_getinfo(t->curl.h, CURLINFO_RESPONSE_CODE, &t->result.status);
    if (!t->success_status()) {
      if (t->result.error_body.size() < kErrorBodyBytes) t->result.error_body.append(data, n);
      // Claiming the whole chunk lets the transfer end normally, so an error page doesn't also
      // show up as a transfer error.
      return n;
    }
    if (!t->file_open && !t->open_file()) return 0;
    // Checked before writing, so the file never exceeds the limit: with a limit of 1000 and 900
    // received, a chunk of 200 is refused whole.
    if (t->limits->max_bytes && t->result.received + n > t->limits->max_bytes) {
      t->result.write_errno = EFBIG;
      return 0;
    }
    if (!write_all(t->file.get(), std::string_view(data, n))) {
      t->result.write_errno = errno ? errno : EIO;
      return 0;
    }
    t->result.received += n;
    if (*t->progress) (*t->progress)(t->result.received, t->result.declared.value_or(0));
    return n;
  }
};

}  // namespace

std::string downloader_version() {
  return curl_version();
}

bool download_url_allowed(const std::string& url) {
  auto [scheme, host] = scheme_and_host(url);
  if (scheme == "https") return !host.empty();
  return scheme == "http" && is_loopback_host(host);
}

Fetched fetch_to_file(const std::string& url, const std::string& file, const DownloadLimits& limits,
                      const DownloadProgress& progress) {
  curl_init_once();
  std::string current = url;
  for (int hop = 0;; ++hop) {
    // A new Transfer for each hop keeps a redirect's status, body and error text out of the final
    // result.
    Transfer t;
    if (!t.curl.h) {
      t.result.transfer_error = "curl_easy_init failed";
      return t.result;
    }
    t.file_path = &file;
    t.limits = &limits;
    t.progress = &progress;
    common_options(t.curl, current, limits);
    // Large reads: a fast body arrives in a few large writes instead of many small ones.
    curl_easy_setopt(t.curl.h, CURLOPT_BUFFERSIZE, kBodyBufferBytes);
    curl_easy_setopt(t.curl.h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(t.curl.h, CURLOPT_WRITEDATA, &t);
    CURLcode rc = curl_easy_perform(t.curl.h);
    curl_easy_getinfo(t.curl.h, CURLINFO_RESPONSE_CODE, &t.result.status);
    // This must come before the check of `rc`: an abort from on_body also makes curl fail, and its
    // general write error would only blur the errno already recorded.
    if (t.result.create_errno || t.result.write_errno) return std::move(t.result);
    if (rc != CURLE_OK) t.result.transfer_error = t.curl.describe(rc);

    char* location = nullptr;
    // curl gives the target as an absolute URL even when the header was relative. The string
    // belongs to the handle, so it is copied before this hop's Transfer is destroyed. A 3xx
    // without a target falls through and is returned as it is.
    if (t.result.status >= 300 && t.result.status < 400 &&
        curl_easy_getinfo(t.curl.h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
      std::string next = location;
      if (!download_url_allowed(next)) {
        t.result.refused_redirect = next;
        return std::move(t.result);
      }
      // Hop 0 is the first request, so redirects from hops 0 to 9 are followed and one from hop 10
      // fails.
      if (hop >= kMaxRedirects) {
        t.result.transfer_error = "too many redirects";
        return std::move(t.result);
      }
      current = next;
      continue;
    }
    if (t.success_status() && t.result.transfer_error.empty()) {
      // An empty body still makes a (empty) file.
      if (!t.file_open && !t.open_file()) return std::move(t.result);
      if (limits.sync && ::fsync(t.file.get()) != 0) t.result.sync_errno = errno;
    }
    return std::move(t.result);
  }
}

uint64_t head_size(const std::string& url, const DownloadLimits& limits) {
  curl_init_once();
  CurlHandle c;
  if (!c.h) return 0;
  common_options(c, url, limits);  // a redirect leaves the size unknown
  curl_easy_setopt(c.h, CURLOPT_NOBODY, 1L);
  if (curl_easy_perform(c.h) != CURLE_OK) return 0;
  long status = 0;
  curl_off_t len = -1;
  curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(c.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
  // Zero stands for a failed request, a redirect, a missing length and a declared length of 0
  // alike; callers can't tell them apart.
  return status >= 200 && status < 300 && len >= 0 ? static_cast<uint64_t>(len) : 0;
}

}  // namespace velmaro::platform
