#include "pty/output_pump.h"

#include <algorithm>
#include <string_view>

#include "common/base64.h"

namespace velmaro::pty {

OutputPump::OutputPump(std::shared_ptr<framework::AppLink> app, Clock clock)
    : app_(std::move(app)), clock_(std::move(clock)) {}

bool OutputPump::send(PtyItem item) {
  bool wake;
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    wake = !gathering_ && queue_.empty();
    queue_.push_back(std::move(item));
  }
  if (wake) cv_.notify_one();
  return true;
}

void OutputPump::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

void OutputPump::run() {
  while (run_batch()) {
  }
}

void OutputPump::collect(PtyItem item) {
  auto [it, fresh] = index_.try_emplace(item.id, batch_.size());
  if (fresh) batch_.push_back(Pending{std::move(item.id), {}, 0, item.flow});
  Pending& p = batch_[it->second];
  if (!item.bytes.empty()) {
    p.size += item.bytes.size();
    p.chunks.push_back(std::move(item.bytes));
  }
  if (!p.flow) p.flow = item.flow;
  if (item.end) {
    p.end = true;
    p.code = item.code;
  }
}

bool OutputPump::run_batch() {
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) return false;
    batch_.clear();
    index_.clear();
    // The deadline is fixed by the batch's first chunk; later chunks do not move it.
    auto deadline = clock_() + kBatchWindow;
    gathering_ = true;
    for (;;) {
      while (!queue_.empty()) {
        collect(std::move(queue_.front()));
        queue_.pop_front();
      }
      if (closed_) break;
      auto now = clock_();
      if (now >= deadline) break;
      cv_.wait_for(lock, deadline - now);
    }
    gathering_ = false;
  }
  emit_batch();
  return true;
}

void OutputPump::emit_output(const Pending& p) {
  size_t chunk = 0, used = 0;  // where the next slice starts
  std::vector<std::string_view> slice;
  for (size_t left = p.size; left > 0;) {
    size_t want = std::min(left, kMaxEventBytes);
    left -= want;
    slice.clear();
    for (size_t got = 0; got < want;) {
      std::string_view rest = std::string_view(p.chunks[chunk]).substr(used);
      std::string_view part = rest.substr(0, want - got);
      slice.push_back(part);
      got += part.size();
      used += part.size();
      if (used == p.chunks[chunk].size()) {
        ++chunk;
        used = 0;
      }
    }
    Json payload = Json::object();
    payload["id"] = p.id;
    payload["data"] = base64_encode(slice);  // moved in: an initializer list would copy it
    // Pages run events in order, so the batch's bytes have all reached them once its last event
    // has: one release for the lot wakes the main loop once.
    if (p.flow && left == 0)
      (void)app_->emit_paced("fv-pty-output", payload,
                             [flow = p.flow, n = p.size] { flow->release(n); });
    else
      (void)app_->emit("fv-pty-output", payload);
  }
}

void OutputPump::emit_batch() {
  for (const Pending& p : batch_) {
    emit_output(p);
    if (p.end)
      (void)app_->emit("fv-pty-exit",
                       Json{{"id", p.id}, {"code", p.code ? Json(*p.code) : Json(nullptr)}});
  }
  batch_.clear();
  index_.clear();
}

}  // namespace velmaro::pty
