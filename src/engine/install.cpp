#include "engine/install.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/zip.h"
#include "platform/env.h"
#include "platform/fd.h"
#include "platform/paths.h"

#ifndef VELMARO_ENGINE_DOWNLOAD_ORIGIN
#define VELMARO_ENGINE_DOWNLOAD_ORIGIN "https://engines.invalid"
#endif
#ifndef VELMARO_ENGINE_DOWNLOAD_BUCKET
#define VELMARO_ENGINE_DOWNLOAD_BUCKET "velmaro"
#endif

namespace velmaro::engine {
namespace {

using Clock = std::chrono::steady_clock;

// Diagnostic lines of the installer go to the standard error stream, not to the log.
template <class... A>
void diag(fmt::format_string<A...> f, A&&... args) {
  std::string line = "[engine-diag] " + fmt::format(f, std::forward<A>(args)...) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool exists(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0;
}

void emit_phase(framework::Emitter& events, const std::string& name, const char* phase,
                int percent) {
  events.emit(kProgressEvent, Json{{"engine", name}, {"phase", phase}, {"percent", percent}});
}

void emit_downloading(framework::Emitter& events, const std::string& name, uint64_t downloaded,
                      uint64_t total) {
  uint64_t percent = total ? std::min<uint64_t>(100, downloaded * 100 / total) : 0;
  events.emit(kProgressEvent, Json{{"engine", name},
                                   {"phase", "downloading"},
                                   {"percent", percent},
                                   {"downloaded", downloaded},
                                   {"total", total}});
}

std::string first_chars(std::string_view utf8, size_t n) {
  size_t i = 0, chars = 0;
  while (i < utf8.size() && chars < n) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++chars;
  }
  return std::string(utf8.substr(0, std::min(i, utf8.size())));
}

void curl_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The URL's scheme and host, lower-cased; empty when it does not parse.
std::pair<std::string, std::string> scheme_and_host(const std::string& url) {
  curl_init_once();
  CURLU* u = curl_url();
  std::pair<std::string, std::string> out;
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

struct CurlHandle {
  CURL* h = curl_easy_init();
  char error[CURL_ERROR_SIZE] = {};
  ~CurlHandle() {
    if (h) curl_easy_cleanup(h);
  }
  std::string describe(CURLcode rc) const {
    return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
  }
};

void common_options(CurlHandle& c, const std::string& url, const DownloadSettings& s) {
  bool loopback = download_url_allowed(url) && scheme_and_host(url).first == "http";
  curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.h, CURLOPT_ERRORBUFFER, c.error);
  curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "https,http");
  // A redirect may not leave https, except between loopback test servers.
  curl_easy_setopt(c.h, CURLOPT_REDIR_PROTOCOLS_STR, loopback ? "https,http" : "https");
  curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT, s.connect_timeout_seconds);
  curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_TIME, s.low_speed_seconds);
  curl_easy_setopt(c.h, CURLOPT_USERAGENT, "velmaro-engine-download");
  if (loopback) curl_easy_setopt(c.h, CURLOPT_NOPROXY, "*");
}

// The expected size from a HEAD request; 0 when unknown.
uint64_t head_size(const std::string& url, const DownloadSettings& s) {
  CurlHandle c;
  if (!c.h) return 0;
  common_options(c, url, s);
  curl_easy_setopt(c.h, CURLOPT_NOBODY, 1L);
  if (curl_easy_perform(c.h) != CURLE_OK) return 0;
  long status = 0;
  curl_off_t len = -1;
  curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(c.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
  return status >= 200 && status < 300 && len >= 0 ? static_cast<uint64_t>(len) : 0;
}

// One GET: the body goes to the .part file once the status is known to be 2xx; an error page is
// kept in memory for the message.
struct Transfer {
  CurlHandle curl;
  std::string part, name;
  framework::Emitter* events = nullptr;
  uint64_t expected = 0, received = 0;
  long status = 0;
  bool file_open = false;
  platform::UniqueFd file;
  std::string error_body;
  std::string final_error;  // ends the download at once
  std::string write_error;  // ends this attempt
  Clock::time_point last_event;

  bool success_status() const { return status >= 200 && status < 300; }

  // Called once the response status is known.
  bool open_file() {
    curl_off_t len = -1;
    curl_easy_getinfo(curl.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    if (len >= 0) expected = static_cast<uint64_t>(len);
    file.reset(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.valid()) {
      final_error = "创建临时文件失败: " + os_error_text(errno);
      return false;
    }
    file_open = true;
    last_event = Clock::now();
    return true;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    if (t->status == 0) curl_easy_getinfo(t->curl.h, CURLINFO_RESPONSE_CODE, &t->status);
    if (!t->success_status()) {
      if (t->error_body.size() < 64 * 1024) t->error_body.append(data, n);
      return n;
    }
    if (!t->file_open && !t->open_file()) return 0;
    for (size_t done = 0; done < n;) {
      ssize_t w = ::write(t->file.get(), data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        t->write_error = "写入文件失败: " + os_error_text(errno);
        return 0;
      }
      done += static_cast<size_t>(w);
    }
    t->received += n;
    auto now = Clock::now();
    if (now - t->last_event > std::chrono::milliseconds(200)) {
      t->last_event = now;
      emit_downloading(*t->events, t->name, t->received, t->expected);
    }
    return n;
  }
};

std::string join(const std::string& dir, const std::string& rel) {
  return dir + "/" + rel;
}

std::string first_bytes(const std::string& path, size_t n) {
  std::string out = "[";
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  unsigned char buf[64];
  ssize_t got = fd.valid() ? ::read(fd.get(), buf, std::min(n, sizeof buf)) : 0;
  for (ssize_t i = 0; i < got; ++i) out += (i ? ", " : "") + std::to_string(buf[i]);
  return out + "]";
}

// An archive member name that stays inside the destination.
bool safe_relative(std::string_view path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

struct Listed {
  std::string path;
  uint64_t size = 0;
  bool link = false;
};

// The members of a 7z archive from "7zr l -slt".
Expected<std::vector<Listed>> list_7z(const std::string& tool, const std::string& archive) {
  platform::RunOptions o;
  o.spawn.argv = {tool, "l", "-slt", archive};
  auto r = platform::run(o);
  if (!r) return failure("执行7zr失败: " + r.error());
  if (!r->status.success()) return failure("7zr 解压失败: " + lossy_utf8(r->err));
  std::vector<Listed> out;
  std::string_view text = r->out;
  bool in_entries = false;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!in_entries) {
      in_entries = line == "----------";
      continue;
    }
    if (line.starts_with("Path = ")) {
      out.push_back({std::string(line.substr(7))});
    } else if (!out.empty() && line.starts_with("Size = ")) {
      out.back().size = std::strtoull(std::string(line.substr(7)).c_str(), nullptr, 10);
    } else if (!out.empty() && line.starts_with("Attributes = ")) {
      std::string_view a = line.substr(13);
      auto space = a.find(' ');
      out.back().link = space != std::string_view::npos && a.substr(space + 1).starts_with("l");
    }
  }
  return out;
}

// Every symbolic link below `dir` (none should be there after an unpack), removed and named.
void remove_links(const std::string& dir, std::vector<std::string>& found) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = join(dir, name);
    struct stat sb;
    if (::lstat(path.c_str(), &sb) != 0) continue;
    if (S_ISLNK(sb.st_mode)) {
      ::unlink(path.c_str());
      found.push_back(path);
    } else if (S_ISDIR(sb.st_mode)) {
      remove_links(path, found);
    }
  }
  ::closedir(d);
}

std::optional<std::string> real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

}  // namespace

const EngineFiles& engine_files(EngineKind kind) {
  static const EngineFiles pikafish{"pikafish.7z", "pikafish", "pikafish-bmi2", "pikafish/Linux",
                                    false};
  static const EngineFiles katago{"katago.zip", "katago", "katago", "katago", true};
  static const EngineFiles stockfish{"stockfish.7z", "stockfish", "stockfish", "stockfish/Linux",
                                     false};
  switch (kind) {
    case EngineKind::Pikafish:
      return pikafish;
    case EngineKind::KataGo:
      return katago;
    case EngineKind::Stockfish:
      break;
  }
  return stockfish;
}

Expected<std::string> engines_dir() {
  auto base = platform::local_app_data();
  if (!base || base->empty()) return failure("无法获取资源目录: 本地应用数据目录不可用");
  std::string dir = *base + "/Velmaro/engines";
  if (!exists(dir)) {
    if (int e = platform::create_dirs(dir, 0755))
      return failure("创建引擎目录失败: " + os_error_text(e));
  }
  return dir;
}

std::string download_base() {
  std::string origin = VELMARO_ENGINE_DOWNLOAD_ORIGIN;
  if (auto env = platform::env_utf8("ENGINE_DOWNLOAD_BASE_URL")) {
    std::string_view t = trim(*env);
    if (!t.empty()) origin = std::string(t);
  }
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin + "/" + VELMARO_ENGINE_DOWNLOAD_BUCKET + "/engines";
}

std::optional<std::string> find_engine_exe(EngineKind kind) {
  auto dir = engines_dir();
  if (!dir) return std::nullopt;
  const EngineFiles& f = engine_files(kind);
  std::string primary = join(join(*dir, f.primary_sub), f.executable);
  if (exists(primary)) return primary;
  std::string sub = f.primary_sub;
  std::string legacy = join(join(*dir, sub.substr(0, sub.find('/'))), f.executable);
  if (exists(legacy)) {
    VLOG_WARN(kLogTarget, "检测到旧版引擎布局: {}", legacy);
    return legacy;
  }
  std::string root = join(*dir, f.executable);
  if (exists(root)) {
    VLOG_WARN(kLogTarget, "legacy engine layout (root): {}", root);
    return root;
  }
  return std::nullopt;
}

void make_executable(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return;
  mode_t want = sb.st_mode | S_IXUSR | ((sb.st_mode & S_IRGRP) ? S_IXGRP : 0) |
                ((sb.st_mode & S_IROTH) ? S_IXOTH : 0);
  if (want != sb.st_mode) ::chmod(path.c_str(), want & 07777);
}

std::string part_path(const std::string& target) {
  auto slash = target.rfind('/');
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  auto dot = target.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string::npos || dot <= name_at) return target + ".7z.part";
  return target.substr(0, dot) + ".7z.part";
}

bool download_url_allowed(const std::string& url) {
  auto [scheme, host] = scheme_and_host(url);
  if (scheme == "https") return !host.empty();
  return scheme == "http" && is_loopback_host(host);
}

Status download_engine_file(const std::string& url, const std::string& target,
                            const std::string& name, const std::optional<std::string>& tester,
                            framework::Emitter& events, const DownloadSettings& settings) {
  curl_init_once();
  std::string banner = fmt::format("[engine-download] downloader: {}\n", curl_version());
  std::fwrite(banner.data(), 1, banner.size(), stderr);
  if (!download_url_allowed(url))
    return failure(fmt::format("下载地址不安全: {}（只允许 https，或回环地址上的 http）", url));

  uint64_t head_expected = head_size(url, settings);
  std::string part = part_path(target);
  std::string last_error;
  const int attempts = settings.attempts;

  for (int attempt = 1; attempt <= attempts; ++attempt) {
    if (attempt > 1) {
      VLOG_WARN(kLogTarget, "[engine-download] {} 第 {} 次重试", name, attempt);
      ::unlink(part.c_str());
    } else if (exists(part)) {
      VLOG_WARN(kLogTarget, "[engine-download] {} 发现残留 .part 文件，删除后重新下载", name);
      ::unlink(part.c_str());
    }

    Transfer t;
    if (!t.curl.h) return failure("创建下载客户端失败: curl_easy_init failed");
    t.part = part;
    t.name = name;
    t.events = &events;
    t.expected = head_expected;
    common_options(t.curl, url, settings);
    curl_easy_setopt(t.curl.h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(t.curl.h, CURLOPT_WRITEDATA, &t);
    CURLcode rc = curl_easy_perform(t.curl.h);
    curl_easy_getinfo(t.curl.h, CURLINFO_RESPONSE_CODE, &t.status);

    if (!t.final_error.empty()) return failure(t.final_error);
    if (!t.write_error.empty()) {
      last_error = t.write_error;
      continue;
    }
    if (t.status == 0) {
      last_error = "请求失败: " + t.curl.describe(rc);
      continue;
    }
    if (!t.success_status()) {
      std::string text(trim(first_chars(lossy_utf8(t.error_body), 300)));
      std::string detail = text.empty() ? "" : "\n服务端返回: " + text;
      last_error = fmt::format("HTTP {} — {}。请确认该文件已上传到当前环境的存储桶{}", t.status,
                               url, detail);
      continue;
    }
    if (rc != CURLE_OK) {
      last_error = "下载数据失败: " + t.curl.describe(rc);
      continue;
    }
    if (!t.file_open && !t.open_file()) return failure(t.final_error);  // empty body
    if (::fsync(t.file.get()) != 0) return failure("同步文件到磁盘失败: " + os_error_text(errno));
    t.file.reset();

    if (t.received < 4096) {
      ::unlink(part.c_str());
      return failure(fmt::format(
          "下载内容异常: {} 仅 {} "
          "字节，疑似错误响应而非真实文件，已清理。请确认该文件已上传到当前环境的存储桶。",
          url, t.received));
    }
    if (t.expected != 0 && t.expected != t.received) {
      VLOG_WARN(kLogTarget, "[engine-download] {} 大小校验失败: 期望 {} 字节，实际 {} 字节", name,
                t.expected, t.received);
      last_error = fmt::format("大小校验失败: 期望 {} 字节，实际 {} 字节", t.expected, t.received);
      continue;
    }
    emit_phase(events, name, "verifying", 100);

    // 7zr reads 7z archives only; testing a ZIP with it would fail every such download.
    bool is_7z = target.size() > 3 && target.compare(target.size() - 3, 3, ".7z") == 0;
    if (tester && is_7z && exists(*tester)) {
      make_executable(*tester);
      platform::RunOptions o;
      o.spawn.argv = {*tester, "t", part, "-y"};
      auto r = platform::run(o);
      if (!r) return failure("执行 7zr 校验失败: " + r.error());
      if (!r->status.success()) {
        std::string out = lossy_utf8(r->out), err = lossy_utf8(r->err);
        diag("7zr t failed exit={} stdout={} stderr={}", r->status.code, out, err);
        struct stat sb;
        diag("part_path={} size={} first32={}", part,
             ::stat(part.c_str(), &sb) == 0 ? static_cast<uint64_t>(sb.st_size) : 0,
             first_bytes(part, 32));
        VLOG_ERROR(kLogTarget, "[engine-download] {} 7zr 校验失败: stdout={} stderr={}", name,
                   trim(out), trim(err));
        last_error = "7z 文件校验失败: " + std::string(trim(err).empty() ? trim(out) : trim(err));
        continue;
      }
    }

    ::unlink(target.c_str());
    if (::rename(part.c_str(), target.c_str()) != 0)
      return failure("重命名下载文件失败: " + os_error_text(errno));
    VLOG_INFO(kLogTarget, "下载并校验完成: {} ({} bytes)", target, t.received);
    return Done{};
  }
  ::unlink(part.c_str());
  return failure(fmt::format("下载失败（已重试 {} 次）: {}", attempts, last_error));
}

Status extract_7z(const std::string& tool, const std::string& archive,
                  const std::string& destination, uint64_t cap) {
  make_executable(tool);
  // Check the members before anything is written: no way out of the destination, no links, and
  // no more than the cap in all.
  auto listed = list_7z(tool, archive);
  if (!listed) return failure(listed.error());
  uint64_t total = 0;
  for (const Listed& l : *listed) {
    if (!safe_relative(l.path)) return failure("7zr 解压失败: 压缩包条目不安全: " + l.path);
    if (l.link) return failure("7zr 解压失败: 压缩包含符号链接: " + l.path);
    total += l.size;
    if (total > cap) return failure(fmt::format("7zr 解压失败: 解压数据超过上限 ({} 字节)", cap));
  }

  diag("extract_7z cmd: {} x {} -o{} -y", tool, archive, destination);
  platform::RunOptions o;
  o.spawn.argv = {tool, "x", archive, "-o" + destination, "-y"};
  auto r = platform::run(o);
  if (!r) return failure("执行7zr失败: " + r.error());
  std::string err = lossy_utf8(r->err);
  diag("extract_7z exit={} stderr={}", r->status.code, trim(err));
  if (!r->status.success()) return failure("7zr 解压失败: " + err);

  std::vector<std::string> links;
  remove_links(destination, links);
  if (!links.empty()) return failure("7zr 解压失败: 压缩包含符号链接: " + links.front());
  auto root = real_path(destination);
  for (const Listed& l : *listed) {
    auto where = real_path(join(destination, l.path));
    if (root && where && *where != *root && !where->starts_with(*root + "/"))
      return failure("7zr 解压失败: 压缩包条目不安全: " + l.path);
  }
  VLOG_INFO(kLogTarget, "7z 解压完成: {}", destination);
  return Done{};
}

Expected<std::string> ensure_engine(EngineKind kind, framework::Emitter& events) {
  auto dir = engines_dir();
  if (!dir) return failure(dir.error());
  const EngineFiles& f = engine_files(kind);
  if (auto found = find_engine_exe(kind)) {
    diag("ensure_engine kind={} found existing exe: {}", kind_name(kind), *found);
    return *found;
  }
  diag("ensure_engine kind={} engines_dir={}", kind_name(kind), *dir);
  std::string archive = join(*dir, f.archive);
  std::string tool = join(*dir, "7zr");
  std::string base = download_base();

  if (!f.zip && !exists(tool)) {
    VLOG_INFO(kLogTarget, "下载 7zr ...");
    if (auto r = download_engine_file(base + "/7zr", tool, "7zr", std::nullopt, events); !r)
      return failure(r.error());
    make_executable(tool);
  }
  if (!exists(archive)) {
    std::string url = base + "/" + f.archive;
    VLOG_INFO(kLogTarget, "下载引擎: {}", url);
    if (auto r = download_engine_file(url, archive, f.folder, tool, events); !r)
      return failure(r.error());
  }
  emit_phase(events, f.folder, "extracting", 0);

  std::string dest = join(*dir, f.folder);
  if (kind == EngineKind::KataGo) {
    if (int e = platform::create_dirs(dest, 0755))
      return failure("create katago dir failed: " + os_error_text(e));
    if (auto r = extract_zip(archive, dest, kExtractCapBytes); !r) return failure(r.error());
  } else if (kind == EngineKind::Stockfish) {
    struct stat sb;
    bool have = ::stat(archive.c_str(), &sb) == 0;
    diag("stockfish archive_path={} exists={} size={}", archive, have,
         have ? std::to_string(sb.st_size) : std::string("none"));
    diag("stockfish stockfish_dir={}", dest);
    if (int e = platform::create_dirs(dest, 0755))
      return failure("创建 stockfish 目录失败: " + os_error_text(e));
    if (auto r = extract_7z(tool, archive, dest); !r) return failure(r.error());
    diag("stockfish extracted, listing {}:", dest);
    if (DIR* d = ::opendir(dest.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat eb;
        bool is_dir = ::stat(join(dest, name).c_str(), &eb) == 0 && S_ISDIR(eb.st_mode);
        diag("  {} {}", is_dir ? "[D]" : "[F]", name);
      }
      ::closedir(d);
    }
    ::unlink(archive.c_str());
    diag("stockfish archive deleted after successful extract");
  } else {
    if (int e = platform::create_dirs(dest, 0755))
      return failure("创建 pikafish 目录失败: " + os_error_text(e));
    if (auto r = extract_7z(tool, archive, dest); !r) return failure(r.error());
  }
  emit_phase(events, f.folder, "done", 100);

  auto found = find_engine_exe(kind);
  diag("ensure_engine final find_engine_exe result: {}", found ? *found : std::string("none"));
  if (!found) return failure(std::string("引擎解压后未找到可执行文件: ") + f.executable);
  return *found;
}

}  // namespace velmaro::engine
