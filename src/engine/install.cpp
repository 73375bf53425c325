/*
 * Finds an engine's executable under the user's application data and, when it is missing,
 * downloads and unpacks it. ensure_engine leads the way: look for the program, fetch the 7zr tool
 * if the archive needs it, fetch the archive, unpack it and look again. A download is written to a
 * part file and renamed after its checks pass, so a file under its final name counts as complete
 * in later runs. 7z archives are checked by their listing before unpacking and on disk afterwards.
 * Progress goes out as events under the engine's folder name.
 */
#include "engine/install.h"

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
#include "platform/download.h"
#include "platform/env.h"
#include "platform/fd.h"
#include "platform/paths.h"

#ifndef VELMARO_ENGINE_DOWNLOAD_ORIGIN
// A build can define its own origin; at run time ENGINE_DOWNLOAD_BASE_URL takes precedence over
// either.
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
  // The line is assembled first and written in one call, so output from other threads does not
  // land in the middle of it.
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
  // A total of 0 means the size is unknown and reports 0 percent. The cap covers a server that
  // sends more than it announced. With 1500 of 6000 bytes the result is 25.
  uint64_t percent = total ? std::min<uint64_t>(100, downloaded * 100 / total) : 0;
  events.emit(kProgressEvent, Json{{"engine", name},
                                   {"phase", "downloading"},
                                   {"percent", percent},
                                   {"downloaded", downloaded},
                                   {"total", total}});
}

// Cuts after `n` characters, not bytes, so a multi-byte character is not split. The text must be
// valid UTF-8; the caller passes it through lossy_utf8 first.
std::string first_chars(std::string_view utf8, size_t n) {
  size_t i = 0, chars = 0;
  while (i < utf8.size() && chars < n) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length of the character: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four.
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++chars;
  }
  return std::string(utf8.substr(0, std::min(i, utf8.size())));
}

std::string join(const std::string& dir, const std::string& rel) {
  return dir + "/" + rel;
}

// Lists the bytes as decimal numbers for a diagnostic line, at most 64 of them. A file that cannot
// be opened or read gives "[]".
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
  // Refuses a drive prefix such as "C:".
  if (path.size() >= 2 && path[1] == ':') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    // Whole components are compared, with both kinds of slash as separators: "a/../b" is refused,
    // while "a..b" is an ordinary name.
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
      // What precedes the dashed line describes the archive itself, including a Path of its own
      // that must not be taken for a member.
      in_entries = line == "----------";
      continue;
    }
    if (line.starts_with("Path = ")) {
      // A Path line opens a new member, and the Size and Attributes lines after it belong to that
      // member.
      out.push_back({std::string(line.substr(7))});
    } else if (!out.empty() && line.starts_with("Size = ")) {
      // An empty size, as a directory may have, is read as 0.
      out.back().size = std::strtoull(std::string(line.substr(7)).c_str(), nullptr, 10);
    } else if (!out.empty() && line.starts_with("Attributes = ")) {
      std::string_view a = line.substr(13);
      auto space = a.find(' ');
      // The Unix mode follows the first space of the attributes, and a mode beginning with 'l'
      // marks a symbolic link.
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
    // lstat() looks at the entry itself. With stat() a link to a directory would look like a
    // directory, and the walk would leave `dir`.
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

// Resolves links and ".." parts; a path that does not exist gives no value.
std::optional<std::string> real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

}  // namespace

// The entries are static, so the returned reference stays valid for the life of the program.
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

// Creates the directory on first use, so even a plain lookup through find_engine_exe can create
// it.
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
    // A value of nothing but whitespace counts as unset and leaves the built-in origin in place.
    std::string_view t = trim(*env);
    if (!t.empty()) origin = std::string(t);
  }
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin + "/" + VELMARO_ENGINE_DOWNLOAD_BUCKET + "/engines";
}

// Tries three places in order. For Pikafish they are pikafish/Linux, then pikafish, then the
// engines directory itself. A program found in one of the older places is used where it is, with a
// warning.
std::optional<std::string> find_engine_exe(EngineKind kind) {
  auto dir = engines_dir();
  if (!dir) return std::nullopt;
  const EngineFiles& f = engine_files(kind);
  std::string primary = join(join(*dir, f.primary_sub), f.executable);
  if (exists(primary)) return primary;
  std::string sub = f.primary_sub;
  // Keeps the first part of the subfolder: "pikafish/Linux" becomes "pikafish". Without a slash
  // the whole name stays, so for KataGo this is the primary path again.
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
  // Execute permission is added for the owner, and for group and others where they may read: 0644
  // becomes 0755, and 0640 becomes 0750.
  mode_t want = sb.st_mode | S_IXUSR | ((sb.st_mode & S_IRGRP) ? S_IXGRP : 0) |
                ((sb.st_mode & S_IROTH) ? S_IXOTH : 0);
  // The mask removes the file type bits, which st_mode carries but chmod() does not take.
  if (want != sb.st_mode) ::chmod(path.c_str(), want & 07777);
}

// Replaces the extension of the last path component: "x/katago.zip" gives "x/katago.7z.part".
// "7zr" has no extension and gives "7zr.7z.part". A dot in a directory name is ignored because it
// lies before the name.
std::string part_path(const std::string& target) {
  auto slash = target.rfind('/');
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  auto dot = target.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string::npos || dot <= name_at) return target + ".7z.part";
  return target.substr(0, dot) + ".7z.part";
}

bool download_url_allowed(const std::string& url) {
  return platform::download_url_allowed(url);
}

// Fetches `url` to `target`, trying up to `settings.attempts` times from the beginning. Transfer
// errors, HTTP errors, a wrong size and a failed archive test are retried. A refused address, a
// part file that cannot be created or synced, and a suspiciously small body end the call at once.
Status download_engine_file(const std::string& url, const std::string& target,
                            const std::string& name, const std::optional<std::string>& tester,
                            framework::Emitter& events, const DownloadSettings& settings) {
  std::string banner =
      fmt::format("[engine-download] downloader: {}\n", platform::downloader_version());
  std::fwrite(banner.data(), 1, banner.size(), stderr);
  if (!download_url_allowed(url))
    return failure(fmt::format("下载地址不安全: {}（只允许 https，或回环地址上的 http）", url));

  platform::DownloadLimits limits;
  limits.connect_timeout_seconds = settings.connect_timeout_seconds;
  limits.low_speed_seconds = settings.low_speed_seconds;
  limits.user_agent = "velmaro-engine-download";
  // Asked for up front as a fallback for when the download response does not state its size.
  uint64_t head_expected = platform::head_size(url, limits);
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

    auto last_event = Clock::now();
    auto t = platform::fetch_to_file(url, part, limits, [&](uint64_t received, uint64_t total) {
      auto now = Clock::now();
      // Progress is limited to one event per 200 ms or so; a download that finishes sooner sends
      // none from here.
      if (now - last_event <= std::chrono::milliseconds(200)) return;
      last_event = now;
      emit_downloading(events, name, received, total ? total : head_expected);
    });
    // The size declared by the download itself outranks the earlier answer. A result of 0 means
    // unknown and skips the size check below.
    uint64_t expected = t.declared.value_or(head_expected);

    if (t.create_errno) return failure("创建临时文件失败: " + os_error_text(t.create_errno));
    if (!t.refused_redirect.empty())
      return failure(fmt::format("下载地址不安全: {}（只允许 https，或回环地址上的 http）",
                                 t.refused_redirect));
    bool ok_status = t.status >= 200 && t.status < 300;
    if (t.sync_errno) return failure("同步文件到磁盘失败: " + os_error_text(t.sync_errno));
    if (t.write_errno) {
      last_error = "写入文件失败: " + os_error_text(t.write_errno);
      continue;
    }
    if (t.status == 0) {
      last_error = "请求失败: " + t.transfer_error;
      continue;
    }
    if (!ok_status) {
      // The start of the server's error text goes into the message, cut to 300 characters so that
      // a long page does not flood it.
      std::string text(trim(first_chars(lossy_utf8(t.error_body), 300)));
      std::string detail = text.empty() ? "" : "\n服务端返回: " + text;
      last_error = fmt::format("HTTP {} — {}。请确认该文件已上传到当前环境的存储桶{}", t.status,
                               url, detail);
      continue;
    }
    if (!t.transfer_error.empty()) {
      last_error = "下载数据失败: " + t.transfer_error;
      continue;
    }

    // A success status can still carry a short error page. Below 4096 bytes the body is taken for
    // one and the part file is deleted.
    if (t.received < 4096) {
      ::unlink(part.c_str());
      return failure(fmt::format(
          "下载内容异常: {} 仅 {} "
          "字节，疑似错误响应而非真实文件，已清理。请确认该文件已上传到当前环境的存储桶。",
          url, t.received));
    }
    if (expected != 0 && expected != t.received) {
      VLOG_WARN(kLogTarget, "[engine-download] {} 大小校验失败: 期望 {} 字节，实际 {} 字节", name,
                expected, t.received);
      last_error = fmt::format("大小校验失败: 期望 {} 字节，实际 {} 字节", expected, t.received);
      continue;
    }
    emit_phase(events, name, "verifying", 100);

    // 7zr reads 7z archives only; testing a ZIP with it would fail every such download.
    bool is_7z = target.size() > 3 && target.compare(target.size() - 3, 3, ".7z") == 0;
    // The test is skipped when no tester is given or it is not on disk; the size checks above then
    // stand alone.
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
        // 7zr may report on either stream, so its standard output is used when its error stream is
        // blank.
        last_error = "7z 文件校验失败: " + std::string(trim(err).empty() ? trim(out) : trim(err));
        continue;
      }
    }

    ::unlink(target.c_str());
    // The part file lies in the same directory as the target, so the rename stays on one file
    // system and does not expose a half-written file under the final name.
    if (::rename(part.c_str(), target.c_str()) != 0)
      return failure("重命名下载文件失败: " + os_error_text(errno));
    VLOG_INFO(kLogTarget, "下载并校验完成: {} ({} bytes)", target, t.received);
    return {};
  }
  ::unlink(part.c_str());
  return failure(fmt::format("下载失败（已重试 {} 次）: {}", attempts, last_error));
}

// Unpacks `archive` into `destination` after checking its listing, then inspects the result on
// disk. A failure in the later checks leaves the unpacked files in place, apart from the links,
// which are removed.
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
    // Tested after each addition, so an archive over the cap is refused before 7zr writes
    // anything.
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

  // Looks at the disk because the listing shows only what the archive says about its members.
  std::vector<std::string> links;
  remove_links(destination, links);
  if (!links.empty()) return failure("7zr 解压失败: 压缩包含符号链接: " + links.front());
  auto root = real_path(destination);
  for (const Listed& l : *listed) {
    auto where = real_path(join(destination, l.path));
    // The slash after the root matters: without it "/e/katago2" would pass as lying inside
    // "/e/katago". Members that cannot be resolved on disk are skipped.
    if (root && where && *where != *root && !where->starts_with(*root + "/"))
      return failure("7zr 解压失败: 压缩包条目不安全: " + l.path);
  }
  VLOG_INFO(kLogTarget, "7z 解压完成: {}", destination);
  return {};
}

// Returns the path of a usable program, installing it first if needed. An installed engine returns
// before any network access or progress event.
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

  // ZIP archives are unpacked by extract_zip, so KataGo does not need the 7zr tool.
  if (!f.zip && !exists(tool)) {
    VLOG_INFO(kLogTarget, "下载 7zr ...");
    if (auto r = download_engine_file(base + "/7zr", tool, "7zr", std::nullopt, events); !r)
      return failure(r.error());
    make_executable(tool);
  }
  // An archive already present from an earlier run is used again without a download.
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
        // stat() follows links, so the listing shows what an entry leads to; one that cannot be
        // examined is shown as a file.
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

  // A successful unpack does not prove the program is where it is expected, so the same lookup
  // runs again and its result decides.
  auto found = find_engine_exe(kind);
  diag("ensure_engine final find_engine_exe result: {}", found ? *found : std::string("none"));
  if (!found) return failure(std::string("引擎解压后未找到可执行文件: ") + f.executable);
  return *found;
}

}  // namespace velmaro::engine
