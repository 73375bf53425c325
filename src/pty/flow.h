// The bytes of one terminal session that were read from its pty but have not reached the page yet
// (waiting in the output pump or in the main loop as events). Above the high watermark the
// session's reader stops reading, so a program that floods its terminal is slowed down to the
// page's pace instead of filling memory.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/fd.h"

namespace velmaro::pty {

class Flow {
 public:
  explicit Flow(size_t high_watermark);
  Flow(const Flow&) = delete;
  Flow& operator=(const Flow&) = delete;

  // True when `n` more bytes keep the count at or below the high watermark.
  bool has_room(size_t n) const;
  bool may_read(size_t n) const { return !paused_.load() && !held_.load() && has_room(n); }
  void add(size_t n);
  // Bytes handed to the page; wakes a reader that waits for room.
  void release(size_t n);

  // While paused the reader waits as if the watermark were reached: the page asks for this when
  // its emulator falls behind, whatever the native count says.
  void set_paused(bool paused);
  // The same wait, for the session's own writer (a hold never undoes the page's pause).
  void set_held(bool held);

  // Waits until `n` bytes fit and the flow is not paused, or until `stop_fd` becomes readable
  // (answers false then).
  bool wait_for_room(size_t n, int stop_fd);

  size_t queued() const { return queued_.load(); }
  size_t peak() const { return peak_.load(); }
  size_t high_watermark() const { return high_; }

 private:
  void wake_reader();

  const size_t high_;
  std::atomic<size_t> queued_{0};
  std::atomic<size_t> peak_{0};
  std::atomic<bool> waiting_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> held_{false};
  platform::UniqueFd room_;  // eventfd, written when a waiting reader should look again
};

}  // namespace velmaro::pty
