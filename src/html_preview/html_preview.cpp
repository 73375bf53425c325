#include "html_preview/html_preview.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "common/secret.h"
#include "common/text.h"
#include "fileviewer/encoding.h"
#include "fileviewer/fs_error.h"
#include "fileviewer/read.h"
#include "platform/fd.h"

namespace velmaro::html_preview {
namespace {

using framework::SchemeRequest;
using framework::SchemeResponse;
using platform::UniqueFd;

constexpr std::string_view kOutsideRoots = "该路径不在本次预览的允许目录内";
constexpr std::string_view kMissing = "资源不存在";

// A one-time name for one canonical file path.
struct Grant {
  std::string name;
  std::string path;
};

// Window label → canonical root folder → how many open previews hold it; window label → its
// unused file grants, oldest first.
struct Roots {
  std::mutex mu;
  std::map<std::string, std::map<std::string, size_t>> by_window;
  std::map<std::string, std::deque<Grant>> grants;
};

Roots& roots() {
  static Roots r;
  return r;
}

// The canonical path of an existing file or folder, or the system's text of the failure.
Expected<std::string> canonical(const std::string& path) {
  // The system would read the path only up to the U+0000, and so name another file.
  if (holds_nul(path)) return failure(fileviewer::io_cause(EINVAL));
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return failure(fileviewer::io_cause(errno));
  return std::string(buf);
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// Whole components: "/srv/site" holds "/srv/site/a.html" and itself, not "/srv/site2/a.html".
bool contains(const std::string& root, const std::string& path) {
  if (path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || root.back() == '/' || path[root.size()] == '/';
}

bool inside_roots(const std::string& window, const std::string& path) {
  auto& r = roots();
  std::lock_guard lock(r.mu);
  auto it = r.by_window.find(window);
  if (it == r.by_window.end()) return false;
  for (const auto& [root, count] : it->second)
    if (count > 0 && contains(root, path)) return true;
  return false;
}

// The grant name in the request's query, if any.
std::string_view grant_of(std::string_view request_path) {
  size_t q = request_path.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = request_path.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    std::string_view item = query.substr(0, query.find('&'));
    if (item.starts_with("grant=")) return item.substr(6);
    query.remove_prefix(std::min(query.size(), item.size() + 1));
  }
  return {};
}

// Whether the window holds `name` for exactly `path`. The name is used up either way: it was
// handed out for one read.
bool take_grant(const std::string& window, std::string_view name, const std::string& path) {
  if (name.empty()) return false;
  auto& r = roots();
  std::lock_guard lock(r.mu);
  auto w = r.grants.find(window);
  if (w == r.grants.end()) return false;
  auto& list = w->second;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!same_secret(it->name, std::string(name))) continue;
    bool same_file = it->path == path;
    list.erase(it);
    if (list.empty()) r.grants.erase(w);
    return same_file;
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text after the name's last dot, lower-cased; none without a dot or for a name whose only
// dot leads (".hidden").
std::string extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return {};
  return ascii_lower(ext);
}

std::string_view media_type_of(std::string_view ext) {
  static const std::map<std::string_view, std::string_view> kTypes = {
      {"htm", "text/html"},         {"html", "text/html"},
      {"xhtml", "text/html"},       {"css", "text/css"},
      {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"cjs", "text/javascript"},   {"json", "application/json"},
      {"map", "application/json"},  {"xml", "application/xml"},
      {"svg", "image/svg+xml"},     {"txt", "text/plain"},
      {"md", "text/plain"},         {"png", "image/png"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},      {"webp", "image/webp"},
      {"avif", "image/avif"},       {"woff", "font/woff"},
      {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
      {"otf", "font/otf"},          {"eot", "application/vnd.ms-fontobject"},
      {"wasm", "application/wasm"}, {"pdf", "application/pdf"},
      {"mp4", "video/mp4"},         {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
  };
  auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

bool is_text_type(std::string_view type) {
  return type.starts_with("text/") || type == "image/svg+xml" || type == "application/json" ||
         type == "application/xml";
}

std::shared_ptr<const std::vector<uint8_t>> body_of(std::string_view text) {
  return std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
}

// Reads until `limit` bytes are in or the file ends; false (errno set) when a read fails.
bool read_at_most(int fd, size_t limit, std::vector<uint8_t>& out, size_t expected) {
  out.resize(std::min(expected, limit) + 1);
  size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      if (out.size() > limit) break;
      out.resize(std::min(out.size() * 2, limit + 1));
    }
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return true;
}

}  // namespace

Expected<void> fv_preview_allow_root(const std::string& window, const std::string& dir) {
  auto canon = canonical(dir);
  if (!canon) return failure("预览根目录无效: " + dir + " (" + canon.error() + ")");
  struct stat st {};
  if (::stat(canon->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return failure("预览根目录不是目录: " + dir);
  // An HTML file there would expose every file below it.
  std::string home = home_folder();
  auto home_canon = home.empty() ? Expected<std::string>(failure("")) : canonical(home);
  if (*canon == "/" || (home_canon && *canon == *home_canon))
    return failure("不能把根目录或主目录作为预览根目录: " + dir);
  auto& r = roots();
  std::lock_guard lock(r.mu);
  ++r.by_window[window][*canon];
  return {};
}

Expected<void> fv_preview_disallow_root(const std::string& window, const std::string& dir) {
  auto canon = canonical(dir);
  if (!canon) return {};
  auto& r = roots();
  std::lock_guard lock(r.mu);
  auto w = r.by_window.find(window);
  if (w == r.by_window.end()) return {};
  auto it = w->second.find(*canon);
  if (it == w->second.end()) return {};
  if (it->second <= 1)
    w->second.erase(it);
  else
    --it->second;
  if (w->second.empty()) r.by_window.erase(w);
  return {};
}

Expected<std::string> fv_preview_grant_file(const std::string& window, const std::string& path) {
  auto checked = fileviewer::check_binary(path);
  if (!checked) return failure(checked.error());
  auto canon = canonical(path);
  if (!canon) return failure(fileviewer::format_fs_error("读取文件信息", path, canon.error()));
  Grant grant{random_secret(), std::move(*canon)};
  std::string name = grant.name;
  auto& r = roots();
  std::lock_guard lock(r.mu);
  auto& list = r.grants[window];
  list.push_back(std::move(grant));
  while (list.size() > kMaxGrants) list.pop_front();
  return name;
}

void drop_window_roots(const std::string& window) {
  auto& r = roots();
  std::lock_guard lock(r.mu);
  r.by_window.erase(window);
  r.grants.erase(window);
}

std::vector<std::pair<std::string, size_t>> preview_roots(const std::string& window) {
  auto& r = roots();
  std::lock_guard lock(r.mu);
  std::vector<std::pair<std::string, size_t>> out;
  if (auto it = r.by_window.find(window); it != r.by_window.end())
    out.assign(it->second.begin(), it->second.end());
  return out;
}

RequestPath request_file_path(std::string_view request_path) {
  constexpr std::string_view kBadEncoding = "资源路径编码非法";
  std::string_view raw = request_path.substr(0, request_path.find_first_of("?#"));
  std::string decoded;
  decoded.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      decoded.push_back(raw[i]);
      continue;
    }
    int hi = i + 2 < raw.size() ? hex_value(raw[i + 1]) : -1;
    int lo = i + 2 < raw.size() ? hex_value(raw[i + 2]) : -1;
    if (hi < 0 || lo < 0) return {{}, 400, kBadEncoding};
    decoded.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // A decoded U+0000 would cut the name short for the system ("a.png%00.html" opens a.png)
  // while the media type comes from the whole name.
  if (!is_valid_utf8(decoded) || holds_nul(decoded)) return {{}, 400, kBadEncoding};
  size_t start = decoded.find_first_not_of('/');
  if (start == std::string::npos) return {{}, 400, "缺少资源路径"};
  // The page writes "/home/u/a.html" as the segments after the host, so it arrives as
  // "//home/u/a.html": the path is absolute again once the slashes are one.
  return {"/" + decoded.substr(start)};
}

SchemeResponse preview_error_response(int status, std::string_view message) {
  SchemeResponse r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.headers = {{"content-type", r.content_type},
               {"access-control-allow-origin", "*"},
               {"content-security-policy", std::string(kPreviewCsp)}};
  r.body = body_of(message);
  return r;
}

SchemeResponse preview_file_response(std::string_view file_name, std::vector<uint8_t> bytes) {
  std::string type(media_type_of(extension_of(file_name)));
  std::string content_type = type;
  if (is_text_type(type)) {
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (view.starts_with("\xEF\xBB\xBF")) {
      bytes.erase(bytes.begin(), bytes.begin() + 3);
      content_type += "; charset=utf-8";
    } else if (is_valid_utf8(view)) {
      content_type += "; charset=utf-8";
    } else {
      using fileviewer::Encoding;
      bool le = view.starts_with("\xFF\xFE"), be = view.starts_with("\xFE\xFF");
      // The text is decoded straight into the buffer that becomes the body: a copy of a large
      // page more, and the allocator hands the pages back and faults them in on every answer.
      std::vector<uint8_t> text;
      fileviewer::DecodeStatus st = fileviewer::decode_into(le || be ? view.substr(2) : view,
                                                            le   ? Encoding::Utf16Le
                                                            : be ? Encoding::Utf16Be
                                                                 : Encoding::Gbk,
                                                            text);
      // A malformed file goes out as it is: the web view then applies its own detection.
      if (st.errors == 0) {
        bytes = std::move(text);
        content_type += "; charset=utf-8";
      }
    }
  }
  SchemeResponse r;
  r.status = 200;
  r.content_type = content_type;
  r.headers = {{"content-type", content_type},
               {"cache-control", "no-store"},
               {"access-control-allow-origin", "*"},
               {"content-security-policy", std::string(kPreviewCsp)}};
  r.body = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return r;
}

namespace {

// The path is opened once, and everything after that is decided on the descriptor: a link
// swapped in after the containment test cannot lead the read anywhere else.
SchemeResponse answer_request(const SchemeRequest& request) {
  RequestPath p = request_file_path(request.path.empty() ? "/" : request.path);
  if (p.status != 0) return preview_error_response(p.status, p.message);

  // O_PATH opens nothing behind the name (no FIFO waits, no device is touched).
  UniqueFd fd(::open(p.path.c_str(), O_PATH | O_CLOEXEC));
  if (!fd.valid()) return preview_error_response(404, kMissing);
  std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  char target[PATH_MAX];
  ssize_t len = ::readlink(self.c_str(), target, sizeof target - 1);
  if (len <= 0 || target[0] != '/') return preview_error_response(404, kMissing);
  std::string canon(target, static_cast<size_t>(len));
  // A grant is looked at first, so the name is used up even for a file that a root also holds.
  if (!take_grant(request.window, grant_of(request.path), canon) &&
      !inside_roots(request.window, canon))
    return preview_error_response(403, kOutsideRoots);

  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return preview_error_response(404, kMissing);
  if (S_ISDIR(st.st_mode)) return preview_error_response(404, "这是一个目录");
  if (!S_ISREG(st.st_mode)) return preview_error_response(404, kMissing);
  constexpr std::string_view kTooLarge = "资源超过 64MB 预览上限";
  if (static_cast<uint64_t>(st.st_size) > kPreviewFileLimit)
    return preview_error_response(413, kTooLarge);

  // Reopening through /proc reaches the same file, whatever its name points at now.
  UniqueFd file(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) return preview_error_response(500, "读取资源失败");
  std::vector<uint8_t> bytes;
  if (!read_at_most(file.get(), kPreviewFileLimit, bytes, static_cast<size_t>(st.st_size)))
    return preview_error_response(500, "读取资源失败");
  if (bytes.size() > kPreviewFileLimit) return preview_error_response(413, kTooLarge);

  std::string_view name(p.path);
  name.remove_prefix(name.rfind('/') + 1);
  return preview_file_response(name, std::move(bytes));
}

}  // namespace

SchemeResponse handle_fvasset_request(const SchemeRequest& request) {
  try {
    return answer_request(request);
  } catch (const std::exception&) {  // no memory for the body or its text form
    return preview_error_response(500, "构造响应失败");
  }
}

}  // namespace velmaro::html_preview
