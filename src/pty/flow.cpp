#include "pty/flow.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>

namespace velmaro::pty {

Flow::Flow(size_t high_watermark)
    : high_(high_watermark), room_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

bool Flow::has_room(size_t n) const {
  return queued_.load() + n <= high_;
}

void Flow::add(size_t n) {
  size_t now = queued_.fetch_add(n) + n;
  size_t peak = peak_.load();
  while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
  }
}

void Flow::release(size_t n) {
  queued_.fetch_sub(n);
  wake_reader();
}

void Flow::set_paused(bool paused) {
  paused_.store(paused);
  if (!paused) wake_reader();
}

void Flow::set_held(bool held) {
  held_.store(held);
  if (!held) wake_reader();
}

void Flow::wake_reader() {
  // The reader announces that it waits before it looks at the count and the pause a last time,
  // and both change before the flag is looked at here, so one of the two always sees the other.
  if (waiting_.exchange(false)) ::eventfd_write(room_.get(), 1);
}

bool Flow::wait_for_room(size_t n, int stop_fd) {
  while (!may_read(n)) {
    waiting_.store(true);
    if (may_read(n)) break;
    pollfd fds[2] = {{room_.get(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents) return false;
    eventfd_t ignored;
    ::eventfd_read(room_.get(), &ignored);
  }
  waiting_.store(false);
  return true;
}

}  // namespace velmaro::pty
