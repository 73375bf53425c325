// A session's input queue: fv_pty_write puts buffers in, the session's writer thread takes them
// out in order. It holds at most `limit` bytes (one larger buffer is let in when the queue is
// empty); a full queue makes the sender wait, never fail.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmaro::pty {

class InputChannel {
 public:
  explicit InputChannel(size_t limit) : limit_(limit) {}

  // Waits for room; false when the receiver has gone.
  bool send(std::string bytes);
  // Waits for a buffer; nullopt when there is none and no sender is left.
  std::optional<std::string> receive();
  // The receiver has gone: queued buffers are dropped and senders fail from now on.
  void close_receiver();

  void add_sender();
  void drop_sender();
  size_t queued_bytes() const;

 private:
  const size_t limit_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  size_t bytes_ = 0;
  size_t senders_ = 0;
  bool receiver_closed_ = false;
};

// A sender: the channel ends for the receiver once every sender is gone.
class InputTx {
 public:
  explicit InputTx(std::shared_ptr<InputChannel> ch) : ch_(std::move(ch)) { ch_->add_sender(); }
  InputTx(const InputTx& o) : ch_(o.ch_) { ch_->add_sender(); }
  InputTx(InputTx&& o) noexcept = default;
  InputTx& operator=(const InputTx&) = delete;
  InputTx& operator=(InputTx&&) = delete;
  ~InputTx() {
    if (ch_) ch_->drop_sender();
  }
  bool send(std::string bytes) const { return ch_->send(std::move(bytes)); }

 private:
  std::shared_ptr<InputChannel> ch_;
};

}  // namespace velmaro::pty
