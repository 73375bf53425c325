// What the declaration lookup made of the files it read, kept across calls. The editor asks
// for the same declarations again and again (every file it opens imports react, every project
// root brings its own), and reading, checking, scanning and escaping megabytes on each call cost
// the lookup many times the mere reading of its files.
//
// An entry is used only while its file still has the stamp it had when it was read (its device,
// inode, size, modification and status change times), so a file written to, truncated or
// replaced is read again. What a stamp cannot tell is a change that leaves all of them equal:
// the file system keeps its times in ticks, and two writes of the same size within one tick
// look alike. A file is therefore kept only when its times lie more than kSettleTime before it
// was read, so that any later write moves them; that holds unless the clock is set back or the
// file system keeps coarser times than that, or none (some network and FUSE mounts).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "fileviewer/ts/disk.h"

namespace velmaro::ts {

inline constexpr auto kSettleTime = std::chrono::seconds(2);
// What the entries may hold together; the least recently used go first.
inline constexpr uint64_t kFileCacheBytes = uint64_t{32} << 20;

class FileCache {
 public:
  // The process-wide cache.
  static FileCache& instance();

  // The value kept for `key` when it was made from a file with this stamp; null otherwise.
  std::shared_ptr<const void> find(const std::string& key, const FileStamp& stamp);
  // Keeps the value made from a file with this stamp, unless the file changed too recently;
  // `bytes`: about what the value holds.
  void keep(const std::string& key, const FileStamp& stamp, std::shared_ptr<const void> value,
            uint64_t bytes);

  uint64_t bytes() const;

 private:
  struct Entry {
    FileStamp stamp;
    std::shared_ptr<const void> value;
    uint64_t cost = 0;  // what it counts for in the bound
    uint64_t used = 0;  // the tick of its last use
  };
  void evict();  // under mu_

  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
  uint64_t bytes_ = 0;
  uint64_t tick_ = 0;
};

// About the memory a kept value holds: by default as much as the file it was made of.
template <class T>
uint64_t held_bytes(const T&, uint64_t file_size) {
  return file_size;
}
inline uint64_t held_bytes(const bool&, uint64_t) {
  return 0;
}

// What `make(bytes)` makes of the regular file at `path`, made again only when the file's stamp
// changed since. `kind` tells apart what different readers make of the same file. Null when the
// file is missing, not a regular file, larger than `cap` or unreadable.
template <class T, class Make>
std::shared_ptr<const T> cached_file(char kind, const std::string& path, uint64_t cap, Make make) {
  auto stamp = regular_file_stamp(path);
  if (!stamp || stamp->size > cap) return nullptr;
  std::string key = kind + path;
  FileCache& cache = FileCache::instance();
  if (auto hit = cache.find(key, *stamp)) return std::static_pointer_cast<const T>(hit);
  auto file = open_regular(path);
  if (!file || file->size > cap) return nullptr;
  auto bytes = read_open(*file);
  if (!bytes) return nullptr;
  uint64_t size = bytes->size();
  auto value = std::make_shared<const T>(make(std::move(*bytes)));
  cache.keep(key, file->stamp, value, held_bytes(*value, size));
  return value;
}

}  // namespace velmaro::ts
