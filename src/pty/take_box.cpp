#include "pty/take_box.h"

#include <algorithm>

namespace velmaro::pty {

bool TakeBox::put(std::string bytes) {
  if (bytes.empty()) return false;
  std::lock_guard lock(mu_);
  size_ += bytes.size();
  chunks_.push_back(std::move(bytes));
  if (told_) return false;
  told_ = true;
  return true;
}

bool TakeBox::finish() {
  std::lock_guard lock(mu_);
  finished_ = true;
  return size_ == 0;
}

std::vector<uint8_t> TakeBox::take(size_t max, bool* drained) {
  std::vector<uint8_t> out;
  size_t n;
  {
    std::lock_guard lock(mu_);
    n = std::min(max, size_);
    out.reserve(1 + n);  // filled by the copies alone, not zeroed first
    out.push_back(0);
    while (out.size() < 1 + n) {
      const std::string& chunk = chunks_.front();
      size_t part = std::min(chunk.size() - front_used_, 1 + n - out.size());
      const auto* from = reinterpret_cast<const uint8_t*>(chunk.data()) + front_used_;
      out.insert(out.end(), from, from + part);
      front_used_ += part;
      if (front_used_ == chunk.size()) {
        chunks_.pop_front();
        front_used_ = 0;
      }
    }
    size_ -= n;
    out[0] = size_ > 0 ? 1 : 0;
    // The page takes again by itself while more waits; once it has emptied the box, the next
    // bytes get a notice of their own.
    if (size_ == 0) told_ = false;
    *drained = finished_ && size_ == 0;
  }
  if (n > 0) flow_->release(n);
  return out;
}

size_t TakeBox::discard() {
  size_t n;
  {
    std::lock_guard lock(mu_);
    n = size_;
    chunks_.clear();
    front_used_ = 0;
    size_ = 0;
    told_ = false;  // the next bytes get a notice of their own
  }
  if (n > 0) flow_->release(n);
  return n;
}

}  // namespace velmaro::pty
