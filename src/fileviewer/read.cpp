#include "fileviewer/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/text.h"
#include "fileviewer/encoding.h"
#include "fileviewer/fs_error.h"
#include "platform/fd.h"

namespace velmaro::fileviewer {
namespace {

using platform::UniqueFd;

// Reads until `n` bytes are in or the file ends; -1 (errno set) on a failed read.
ssize_t read_up_to(int fd, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Refuses what is not a regular file before anything waits on it.
std::string kind_error(const struct stat& st, const std::string& path) {
  if (S_ISDIR(st.st_mode)) return precondition_error(kIsDirectory, path);
  if (!S_ISREG(st.st_mode)) return precondition_error(kNotRegularFile, path);
  return {};
}

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO swapped in after the metadata check
// from blocking the open; the descriptor's own metadata is checked again.
Expected<UniqueFd> open_regular(const std::string& path, std::string_view open_action) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return failure(format_fs_error(open_action, path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure(format_fs_error("读取文件信息", path, errno));
  if (auto e = kind_error(st, path); !e.empty()) return failure(e);
  return fd;
}

std::string too_large(uint64_t len) {
  return fmt::format("文件过大（{:.1f} MB），超过预览上限 {} MB",
                     static_cast<double>(len) / 1048576.0, kPreviewLimit / 1048576);
}

}  // namespace

bool has_binary_extension(std::string_view path) {
  static constexpr std::string_view kExtensions[] = {"pdf",  "png", "jpg",  "jpeg", "gif",  "bmp",
                                                     "ico",  "tif", "tiff", "webp", "avif", "doc",
                                                     "docx", "xls", "xlsx", "ppt",  "pptx"};
  std::string_view name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;  // ".png" has no extension
  std::string ext = ascii_lower(name.substr(dot + 1));
  for (std::string_view known : kExtensions)
    if (ext == known) return true;
  return false;
}

Expected<FvReadFileResult> read_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failure(format_fs_error("读取文件信息", path, errno));
  if (auto e = kind_error(st, path); !e.empty()) return failure(e);
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  auto fd = open_regular(path, "打开文件");
  if (!fd) return failure(fd.error());

  // The head is read into the text buffer itself, so the bytes are read once.
  const size_t text_len = static_cast<size_t>(std::min<uint64_t>(size, kTextLimit));
  std::string bytes;
  bytes.resize(std::min(text_len, kHeadLimit));
  ssize_t head = read_up_to(fd->get(), bytes.data(), bytes.size());
  if (head < 0) return failure(format_fs_error("读取文件", path, errno));
  bytes.resize(static_cast<size_t>(head));

  FvReadFileResult r;
  r.size = size;
  r.truncated = size > kTextLimit;
  if (has_binary_extension(path) || looks_binary(bytes)) {
    r.is_binary = true;
    r.readonly = true;
    return r;
  }

  // A file that shrank since the metadata was read just yields fewer bytes.
  if (bytes.size() < text_len && static_cast<size_t>(head) == kHeadLimit) {
    size_t have = bytes.size();
    bytes.resize(text_len);
    ssize_t rest = read_up_to(fd->get(), bytes.data() + have, text_len - have);
    if (rest < 0) return failure(format_fs_error("读取文件", path, errno));
    bytes.resize(have + static_cast<size_t>(rest));
  }

  DecodedText text = decode_text(std::move(bytes), r.truncated);
  r.content = std::move(text.text);
  r.encoding = std::move(text.label);
  return r;
}

Expected<uint64_t> check_binary(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failure(format_fs_error("读取文件信息", path, errno));
  if (auto e = kind_error(st, path); !e.empty()) return failure(e);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > kPreviewLimit) return failure(too_large(size));
  return size;
}

Expected<std::vector<uint8_t>> read_binary(const std::string& path) {
  auto checked = check_binary(path);
  if (!checked) return failure(checked.error());
  const uint64_t size = *checked;

  auto fd = open_regular(path, "读取文件");
  if (!fd) return failure(fd.error());

  // One byte past the limit tells a file that grew beyond it since the metadata was read.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1);
  size_t have = 0;
  for (;;) {
    ssize_t r =
        read_up_to(fd->get(), reinterpret_cast<char*>(bytes.data()) + have, bytes.size() - have);
    if (r < 0) return failure(format_fs_error("读取文件", path, errno));
    have += static_cast<size_t>(r);
    if (have < bytes.size()) break;  // the end of the file
    if (have > kPreviewLimit) return failure(too_large(have));
    bytes.resize(std::min(bytes.size() * 2, kPreviewLimit + 1));
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace velmaro::fileviewer
