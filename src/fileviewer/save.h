// Saving the editor's text (fv_write_file) and the plain in-place overwrite that
// replace-in-files uses.
//
// A save never leaves a half-written file under the target's name: the bytes go to a temporary
// sibling that is flushed to disk, the old file gets a second link as the backup sibling, the
// temporary file takes the target's name and the backup is removed; if that last rename fails
// the target was never touched. Whatever moment the process dies at, the target holds the old
// or the new bytes, and the next save removes the siblings the interrupted one left. On top of
// that, a save keeps what a user expects of "save" here: a symbolic link stays a link and the
// file it points to is saved; the mode bits (+x, read-only) and, where permitted, the owner are
// kept; the sibling names are ones not in use and ours carry a mark that names them, so the
// user's own "name.tmp"/"name.bak" are never touched, a hard link of the target included, and no
// mark is left on any file once a save ends; the folder is flushed after the renames.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace velmaro::fileviewer {

// Test seam for the two renames of a save: each answers 0 or an errno value. Unset members use
// the real calls.
struct SaveHooks {
  std::function<int(const std::string& from, const std::string& to)> backup;   // target → backup
  std::function<int(const std::string& from, const std::string& to)> replace;  // temp → target
};

// `encoding` is the label the file was read with; text GBK cannot hold is refused.
Expected<void> write_file(const std::string& path, std::string_view content,
                          std::string_view encoding, const SaveHooks* hooks = nullptr);

// The same save for bytes that are already encoded (replace-in-files splices its replacements
// into a file's own bytes).
Expected<void> write_bytes(const std::string& path, std::string_view bytes,
                           const SaveHooks* hooks = nullptr);

// Creates or truncates a regular file and writes all bytes; not atomic. Answers the cause text of
// a failure (for format_fs_error).
Expected<void> overwrite_file(const std::string& path, std::string_view bytes);

// The messages for targets that are not regular files.
inline constexpr std::string_view kSaveIsDirectory = "这是一个目录，不能作为文件保存";
inline constexpr std::string_view kSaveNotRegularFile = "这不是普通文件，不能保存";

}  // namespace velmaro::fileviewer
