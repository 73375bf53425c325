// Reading files for the file viewer: the editor's text (fv_read_file) and the previews' raw bytes
// (fv_read_binary). Only regular files are read, and every read stops at its limit whatever size
// the file claims, so a FIFO or a device can never hang the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"

namespace velmaro::fileviewer {

inline constexpr size_t kHeadLimit = 8192;           // what the binary test sees
inline constexpr size_t kTextLimit = 2'097'152;      // the editor's text (2 MiB)
inline constexpr size_t kPreviewLimit = 52'428'800;  // raw bytes for previews (50 MiB)

struct FvReadFileResult {
  std::string content;   // empty for a binary file
  std::string encoding;  // "utf-8", "utf-8-bom", "gbk"; empty for a binary file
  bool is_binary = false;
  uint64_t size = 0;       // the length the metadata reported when the read started
  bool truncated = false;  // size > kTextLimit, binary or not
  bool readonly = false;   // exactly when is_binary
};

Expected<FvReadFileResult> read_file(const std::string& path);
Expected<std::vector<uint8_t>> read_binary(const std::string& path);
// What read_binary checks before it reads, with its messages: a regular file within the preview
// limit. Its size on success.
Expected<uint64_t> check_binary(const std::string& path);

// Whether the name's extension (after ASCII lower-casing) marks a document that is never text.
bool has_binary_extension(std::string_view path);

// The messages for paths that are not regular files.
inline constexpr std::string_view kIsDirectory = "这是一个目录，不能作为文件打开";
inline constexpr std::string_view kNotRegularFile = "这不是普通文件，不能作为文件打开";

}  // namespace velmaro::fileviewer
