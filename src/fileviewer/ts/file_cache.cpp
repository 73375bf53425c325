#include "fileviewer/ts/file_cache.h"

#include <algorithm>
#include <vector>

namespace velmaro::ts {

namespace {

// Both times of the file lie far enough in the past that a write from now on moves them.
bool settled(const FileStamp& stamp) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  int64_t limit = std::chrono::duration_cast<std::chrono::nanoseconds>(now - kSettleTime).count();
  return stamp.modified_ns < limit && stamp.changed_ns < limit;
}

}  // namespace

FileCache& FileCache::instance() {
  static FileCache* cache = new FileCache;  // used by the command thread until the process ends
  return *cache;
}

std::shared_ptr<const void> FileCache::find(const std::string& key, const FileStamp& stamp) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  if (it->second.stamp != stamp) {
    bytes_ -= it->second.cost;
    entries_.erase(it);
    return nullptr;
  }
  it->second.used = ++tick_;
  return it->second.value;
}

void FileCache::keep(const std::string& key, const FileStamp& stamp,
                     std::shared_ptr<const void> value, uint64_t bytes) {
  // The key and the entry itself count too.
  uint64_t cost = bytes + key.size() + 96;
  if (!settled(stamp) || cost > kFileCacheBytes / 4) return;
  std::lock_guard lock(mu_);
  auto [it, fresh] = entries_.try_emplace(key);
  if (!fresh) bytes_ -= it->second.cost;
  it->second = Entry{stamp, std::move(value), cost, ++tick_};
  bytes_ += cost;
  if (bytes_ > kFileCacheBytes) evict();
}

uint64_t FileCache::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

// Down to three quarters of the bound at once, so that a full cache is not sorted on every keep.
void FileCache::evict() {
  std::vector<std::pair<uint64_t, const std::string*>> by_use;
  by_use.reserve(entries_.size());
  for (const auto& [key, e] : entries_) by_use.emplace_back(e.used, &key);
  std::sort(by_use.begin(), by_use.end());
  std::vector<std::string> gone;
  uint64_t left = bytes_;
  for (const auto& [used, key] : by_use) {
    if (left <= kFileCacheBytes / 4 * 3) break;
    left -= entries_.at(*key).cost;
    gone.push_back(*key);
  }
  for (const std::string& key : gone) entries_.erase(key);
  bytes_ = left;
}

}  // namespace velmaro::ts
