/*
 * One mutex guards the queue, its byte count and both ends' state; senders and the receiver sleep
 * on the same condition variable, so wakeups go to all.
 */
#include "pty/input_channel.h"

namespace velmaro::pty {

bool InputChannel::send(std::string bytes) {
  std::unique_lock lock(mu_);
  // With a limit of 10 and 8 bytes queued, 3 more wait until bytes_ is at most 7.
  cv_.wait(lock,
           [&] { return receiver_closed_ || bytes_ == 0 || bytes_ + bytes.size() <= limit_; });
  if (receiver_closed_) return false;
  bytes_ += bytes.size();
  queue_.push_back(std::move(bytes));
  cv_.notify_all();
  return true;
}

std::optional<std::string> InputChannel::receive() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !queue_.empty() || senders_ == 0; });
  // Buffers left by departed senders still drain before the end is reported.
  if (queue_.empty()) return std::nullopt;
  std::string out = std::move(queue_.front());
  queue_.pop_front();
  bytes_ -= out.size();
  cv_.notify_all();
  return out;
}

void InputChannel::close_receiver() {
  std::lock_guard lock(mu_);
  receiver_closed_ = true;
  queue_.clear();
  bytes_ = 0;
  cv_.notify_all();
}

void InputChannel::add_sender() {
  std::lock_guard lock(mu_);
  ++senders_;
}

void InputChannel::drop_sender() {
  std::lock_guard lock(mu_);
  if (--senders_ == 0) cv_.notify_all();
}

size_t InputChannel::queued_bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

}  // namespace velmaro::pty
