// The few ways the declaration lookup touches the disk. Every file it reads comes from folders
// it does not control, and the commands hold every later synchronous call while they run, so a
// file is only read when it is a regular file (a FIFO or a device never stalls a read) and only
// up to a cap.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"

namespace velmaro::ts {

// Caps of what one read may take.
inline constexpr uint64_t kDeclarationCap = 3145728;  // declarations, manifests, configurations
inline constexpr uint64_t kSourceCap = 524288;        // sources scanned for global declarations

// Within one command call the lookup asks about the same paths again and again (each bare import
// walks up the same folders, twice when a real path differs). While a DiskMemo lives, this
// thread's existence tests and real paths are asked of the system once per path.
class DiskMemo {
 public:
  DiskMemo();
  ~DiskMemo();
  DiskMemo(const DiskMemo&) = delete;
  DiskMemo& operator=(const DiskMemo&) = delete;

  // What the answers of this memo's calls were drawn from, valid while it lives: every path
  // asked about (its status or its real path), and every folder whose names were listed. Empty
  // for a memo nested in another, which holds them instead.
  std::vector<std::string_view> paths_asked() const;
  std::vector<std::string_view> folders_listed() const;
  bool outermost() const { return own_ != nullptr; }

  struct Memo;

 private:
  std::unique_ptr<Memo> own_;  // none when an outer DiskMemo already serves this thread
};

// What tells one version of a file from another: a file written to, truncated or replaced gets
// another stamp (see file_cache.h for what it cannot tell).
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified_ns = 0, changed_ns = 0;  // modification and status change times
  bool operator==(const FileStamp&) const = default;
};

// Exists and is a regular file / a directory (links followed).
bool is_file(const std::string& path);
bool is_dir(const std::string& path);
bool exists(const std::string& path);
// The stamp of the regular file at `path` (links followed); none for anything else.
std::optional<FileStamp> regular_file_stamp(const std::string& path);

// A regular file opened for reading (without blocking on open) and its size.
struct OpenFile {
  platform::UniqueFd fd;
  uint64_t size = 0;
  FileStamp stamp;  // as the open file reports it, before it is read
};
std::optional<OpenFile> open_regular(const std::string& path);
// The file's bytes, at most `size` of them; none on a read error.
std::optional<std::string> read_open(OpenFile& file);
// The whole regular file when it is at most `cap` bytes; none when it is missing, not a regular
// file, larger or unreadable.
std::optional<std::string> read_capped(const std::string& path, uint64_t cap);

// An entry of a folder: its name and its type as the folder lists it (DT_DIR, DT_LNK, …;
// DT_UNKNOWN where the file system does not tell).
struct FolderEntry {
  std::string name;
  unsigned char type = 0;
};
// The entries of the folder at `path` (links followed), without "." and "..", in the order the
// system lists them, from the cache while the folder is unchanged (file_cache.h); none when it
// is no folder or cannot be read.
std::shared_ptr<const std::vector<FolderEntry>> list_folder(const std::string& path);

// The path with every link and relative component resolved, as the system reports it.
std::optional<std::string> real_path(const std::string& path);

// The folders named node_modules in `start` and in each folder above it, nearest first. Every
// bare import looks for its package in them, so while a DiskMemo lives they are found once per
// start folder.
std::vector<std::string> node_modules_above(const std::string& start);

}  // namespace velmaro::ts
