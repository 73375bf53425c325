// The few ways the declaration lookup touches the disk. Every file it reads comes from folders
// it does not control, and the commands hold every later synchronous call while they run, so a
// file is only read when it is a regular file (a FIFO or a device never stalls a read) and only
// up to a cap.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
  struct Memo;

 private:
  std::unique_ptr<Memo> own_;  // none when an outer DiskMemo already serves this thread
};

// Exists and is a regular file / a directory (links followed).
bool is_file(const std::string& path);
bool is_dir(const std::string& path);
bool exists(const std::string& path);

// A regular file opened for reading (without blocking on open) and its size.
struct OpenFile {
  platform::UniqueFd fd;
  uint64_t size = 0;
};
std::optional<OpenFile> open_regular(const std::string& path);
// The file's bytes, at most `size` of them; none on a read error.
std::optional<std::string> read_open(OpenFile& file);
// The whole regular file when it is at most `cap` bytes; none when it is missing, not a regular
// file, larger or unreadable.
std::optional<std::string> read_capped(const std::string& path, uint64_t cap);

// The path with every link and relative component resolved, as the system reports it.
std::optional<std::string> real_path(const std::string& path);

}  // namespace velmaro::ts
