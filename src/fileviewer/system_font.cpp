#include "fileviewer/system_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fileviewer/fs_error.h"
#include "platform/fd.h"

namespace velmaro::fileviewer {
namespace {

std::vector<std::string> candidate_paths() {
  if (const char* windir = std::getenv("WINDIR")) {
    std::string folder = windir;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    folder += "Fonts/";
    std::vector<std::string> out;
    for (const char* name : {"simhei.ttf", "simfang.ttf", "simkai.ttf", "msyh.ttc", "simsun.ttc"})
      out.push_back(folder + name);
    return out;
  }
  return {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
          "/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf",
          "/usr/share/fonts/truetype/arphic-gkai00mp/gkai00mp.ttf"};
}

std::string base_name(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// Whether the first four bytes name a single TrueType or OpenType font.
bool accepted_signature(const char head[4]) {
  return std::memcmp(head, "\x00\x01\x00\x00", 4) == 0 || std::memcmp(head, "true", 4) == 0 ||
         std::memcmp(head, "OTTO", 4) == 0;
}

// Empty when the font is usable, else why not.
std::string check_candidate(const std::string& path, const std::string& name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return name + " 不存在";
  const std::string invalid = name + " 不是有效字体文件";
  if (!S_ISREG(st.st_mode) || st.st_size < 4) return invalid;
  // Non-blocking, and checked again on the descriptor: a FIFO swapped in never holds the call.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return name + " 读取失败(" + io_cause(errno) + ")";
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4) return invalid;
  char head[4];
  size_t got = 0;
  while (got < 4) {
    ssize_t n = ::read(fd.get(), head + got, 4 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return name + " 读取失败(" + io_cause(errno) + ")";
    if (n == 0) return invalid;
    got += static_cast<size_t>(n);
  }
  if (!accepted_signature(head)) return name + " 是字体集合(.ttc)，opentype 不支持";
  return {};
}

}  // namespace

Expected<SystemFont> find_system_font() {
  std::string reasons;
  for (const std::string& path : candidate_paths()) {
    std::string name = base_name(path);
    std::string reason = check_candidate(path, name);
    if (reason.empty()) return SystemFont{path, name};
    if (!reasons.empty()) reasons += "；";
    reasons += reason;
  }
  return failure("未找到可用的系统字体（" + reasons + "）");
}

nlohmann::ordered_json fv_system_font_info() {
  nlohmann::ordered_json out;
  auto font = find_system_font();
  if (!font) {
    out["available"] = false;
    out["name"] = nullptr;
    out["path"] = nullptr;
    out["size"] = nullptr;
    out["reason"] = font.error();
    return out;
  }
  out["available"] = true;
  out["name"] = display_path(font->name);
  out["path"] = display_path(font->path);
  struct stat st {};
  if (::stat(font->path.c_str(), &st) == 0)
    out["size"] = static_cast<uint64_t>(st.st_size);
  else
    out["size"] = nullptr;
  out["reason"] = nullptr;
  return out;
}

Expected<std::vector<uint8_t>> fv_read_system_font() {
  auto font = find_system_font();
  if (!font) return failure(font.error());
  auto fail = [&](int err) {
    return failure("读取系统字体失败(" + display_path(font->path) + "): " + io_cause(err));
  };
  platform::UniqueFd fd(::open(font->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return fail(errno);
  std::vector<uint8_t> bytes;
  uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

}  // namespace velmaro::fileviewer
