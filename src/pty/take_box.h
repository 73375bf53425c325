// A session's output kept for the page to fetch as raw bytes. Base64 in a JSON event costs the
// page far more than the bytes themselves once a program floods its terminal, so the panel's
// sessions hand their output over this way: a small "fv-pty-waiting" {id} event says that output
// waits, and the page fetches it with fv_pty_take, one take at a time. A notice goes out only
// when the page has emptied the box since the last one: while it keeps taking, it is told by
// each answer whether more waits, and a flood costs no event per read.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pty/flow.h"

namespace velmaro::pty {

class TakeBox {
 public:
  // The box's bytes count in `flow` until they are taken.
  explicit TakeBox(std::shared_ptr<Flow> flow) : flow_(std::move(flow)) {}
  TakeBox(const TakeBox&) = delete;
  TakeBox& operator=(const TakeBox&) = delete;

  // Appends bytes already counted in the flow; true when the page must be told that output waits.
  bool put(std::string bytes);
  // The session's output is complete; true when nothing is left to take.
  bool finish();

  // The take answer: one byte that is 1 while more waits (take again without a notice), then up
  // to `max` bytes from the front. The bytes leave the flow's count. `drained` tells that the
  // output is complete and all of it has been taken.
  std::vector<uint8_t> take(size_t max, bool* drained);

  // Drops every byte not yet taken, as a terminal drops the output it holds when a key stops
  // the program; answers how many went.
  size_t discard();

 private:
  const std::shared_ptr<Flow> flow_;
  std::mutex mu_;
  std::deque<std::string> chunks_;
  size_t front_used_ = 0;  // bytes of the first chunk already taken
  size_t size_ = 0;
  bool told_ = false;  // a notice went out that the page has not answered with a take yet
  bool finished_ = false;
};

}  // namespace velmaro::pty
