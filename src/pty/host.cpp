#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "pty/flow.h"
#include "pty/input_channel.h"
#include "pty/output_pump.h"
#include "pty/pty.h"
#include "pty/pty_process.h"
#include "pty/shell_choice.h"
#include "pty/take_box.h"

namespace velmaro::pty {
namespace {

using platform::UniqueFd;

// What a session's threads watch besides their descriptor.
struct Link {
  UniqueFd stop;  // eventfd: written once when the session is released, never read
  std::shared_ptr<Flow> flow;
  std::shared_ptr<TakeBox> box;  // for a session whose output the page takes
  void signal_stop() const { ::eventfd_write(stop.get(), 1); }
};

// The terminal's own side, kept for resizing; the terminal closes with its last descriptor.
struct Master {
  std::mutex mu;
  UniqueFd fd;
};

struct Session {
  InputTx input_tx;
  std::string shell;
  std::shared_ptr<ShellProcess> child;
  std::shared_ptr<Master> master;
  std::shared_ptr<Link> link;
};

// Releasing a session wakes its reader and writer, which then end; the terminal closes once
// they have let go of their descriptors.
void release(Session&& s) {
  s.link->signal_stop();
  Session gone = std::move(s);
}

std::atomic<uint64_t> g_seq{0};

std::string next_id() {
  uint64_t seq = g_seq.fetch_add(1);  // before the clock, so equal microseconds still differ
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  return fmt::format("pty-{}-{}", micros < 0 ? 0 : micros, seq);
}

bool is_dir(const std::string& path) {
  struct stat sb;
  return !path.empty() && ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

std::string working_folder(const std::optional<std::string>& cwd) {
  if (cwd && is_dir(*cwd)) return *cwd;
  if (auto home = platform::home_dir(); home && is_dir(*home)) return *home;
  return platform::temp_dir();
}

Expected<UniqueFd> dup_fd(int fd) {
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!copy.valid()) return failure(os_error_text(errno));
  return copy;
}

bool write_all(int fd, std::string_view data, int stop_fd) {
  while (!data.empty()) {
    ssize_t w = ::write(fd, data.data(), data.size());
    if (w > 0) {
      data.remove_prefix(static_cast<size_t>(w));
    } else if (w < 0 && errno == EAGAIN) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[1].revents) return false;
    } else if (!(w < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

// True when the terminal turns a byte of `data` into a signal and then drops the output it
// holds (its interrupt, quit or suspend key, with signals on and the flush not turned off).
bool stops_and_flushes(int fd, std::string_view data) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0 || !(t.c_lflag & ISIG) || (t.c_lflag & NOFLSH)) return false;
  for (cc_t key : {t.c_cc[VINTR], t.c_cc[VQUIT], t.c_cc[VSUSP]})
    if (key != _POSIX_VDISABLE && data.find(static_cast<char>(key)) != std::string_view::npos)
      return true;
  return false;
}

// Ctrl+C in a flood: the terminal drops the output it holds, and the output read but not yet
// taken goes with it; otherwise the page would first draw up to a box of output the program
// wrote before it stopped. The terminal takes the key in a moment after the write, so the reader
// waits a little, or it would fill the box again with output the program wrote until then.
void drop_waiting_output(Link& link) {
  link.flow->set_held(true);
  link.box->discard();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  link.flow->set_held(false);
}

void writer_thread(std::shared_ptr<InputChannel> rx, UniqueFd fd, std::shared_ptr<Link> link) {
  while (auto buf = rx->receive()) {
    if (!write_all(fd.get(), *buf, link->stop.get())) break;
    if (link->box && stops_and_flushes(fd.get(), *buf)) drop_waiting_output(*link);
  }
  rx->close_receiver();
}

}  // namespace

struct PtyHost::Core {
  Core(std::shared_ptr<framework::AppLink> a, PtyLimits l) : app(std::move(a)), limits(l) {}

  std::shared_ptr<framework::AppLink> app;
  const PtyLimits limits;
  std::mutex mu;
  std::map<std::string, Session> sessions;
  // The output boxes of taken sessions, with the window whose page takes from each; a box
  // outlives its session until it has been emptied.
  struct TakenOutput {
    std::shared_ptr<TakeBox> box;
    std::string window;
  };
  std::map<std::string, TakenOutput> boxes;
  std::once_flag pump_once;
  std::shared_ptr<OutputPump> pump;
  std::thread pump_thread;

  std::optional<Session> take(const std::string& id) {
    std::lock_guard lock(mu);
    auto node = sessions.extract(id);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
  }

  void drop_box(const std::string& id) {
    std::lock_guard lock(mu);
    boxes.erase(id);
  }

  std::shared_ptr<OutputPump> ensure_pump() {
    std::call_once(pump_once, [&] {
      auto p = std::make_shared<OutputPump>(app);
      pump_thread = std::thread([p] { p->run(); });
      pump = p;
    });
    return pump;
  }
};

namespace {

void reader_thread(std::shared_ptr<PtyHost::Core> core, std::string id, UniqueFd fd,
                   std::shared_ptr<ShellProcess> child, std::shared_ptr<Link> link,
                   std::shared_ptr<OutputPump> pump) {
  std::vector<char> buf(kReadBurst);
  const int stop = link->stop.get();
  Flow& flow = *link->flow;
  // Takes what the terminal holds, up to a burst and the room left, and hands it to the pump in
  // one piece: a flood arrives in reads of a few KiB, and each piece costs a lock and a copy.
  // False at the end of output (EOF, EIO, or the pump refusing the bytes); `again` tells that
  // nothing was there.
  auto read_some = [&](bool* again) {
    *again = false;
    size_t room = flow.high_watermark() - std::min(flow.queued(), flow.high_watermark());
    size_t want = std::max(std::min(buf.size(), room), kReadChunk);
    size_t got = 0;
    bool open = true;
    while (got < want) {
      ssize_t n = ::read(fd.get(), buf.data() + got, want - got);
      if (n > 0) {
        got += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        *again = n < 0 && errno == EAGAIN && got == 0;
        open = n < 0 && errno == EAGAIN;
        break;
      }
    }
    if (got == 0) return open;
    flow.add(got);
    if (link->box) {
      if (link->box->put(std::string(buf.data(), got)))
        (void)core->app->emit("fv-pty-waiting", Json{{"id", id}});
      return open;
    }
    if (pump->send(PtyItem{id, std::string(buf.data(), got), link->flow})) return open;
    flow.release(got);
    return false;
  };

  for (;;) {
    if (!flow.wait_for_room(kReadChunk, stop)) break;
    pollfd fds[3] = {{fd.get(), POLLIN, 0}, {child->pidfd(), POLLIN, 0}, {stop, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents) break;
    bool again;
    if (fds[1].revents) {
      // The shell has ended, but a background job may keep the terminal open (and even go on
      // writing): take what the shell left behind and stop, rather than wait for the job.
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
      while (std::chrono::steady_clock::now() < until && flow.wait_for_room(kReadChunk, stop) &&
             read_some(&again) && !again) {
      }
      break;
    }
    if (fds[0].revents && !read_some(&again)) break;
  }

  std::optional<int64_t> code;
  if (auto entry = core->take(id)) {
    // The output ended on its own. The shell usually exits at the same moment; one that closed
    // its terminal and lives on is ended, as the session is over.
    if (!child->wait_exit_for(std::chrono::milliseconds(100))) child->kill();
    code = child->wait();
    release(std::move(*entry));
  } else {
    child->wait();  // a kill took the session and has signalled the shell; reap it
  }
  fd.reset();
  if (link->box) {
    // Everything read is in the box: the page that hears of the end takes the rest.
    if (link->box->finish()) core->drop_box(id);
    (void)core->app->emit("fv-pty-exit",
                          Json{{"id", id}, {"code", code ? Json(*code) : Json(nullptr)}});
    return;
  }
  pump->send(PtyItem{id, {}, link->flow, true, code});
}

}  // namespace

PtyHost::PtyHost(framework::AppHandle& app, PtyLimits limits)
    : core_(std::make_shared<Core>(app.link(), limits)) {}

PtyHost::~PtyHost() {
  kill_all();
  if (core_->pump) {
    core_->pump->close();
    core_->pump_thread.join();
  }
}

Expected<std::string> PtyHost::spawn(const SpawnRequest& req) {
  auto launch = choose_shell(req.shell, platform::env_utf8("SHELL"),
                             [](const std::string& name) { return platform::find_program(name); });
  if (!launch) return failure(launch.error());
  std::string cwd = working_folder(req.cwd);

  auto pty = open_pty(clamp_size(req.rows), clamp_size(req.cols));
  if (!pty) return failure("创建伪终端失败：" + pty.error());

  auto env = platform::child_environment({{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}});
  auto child = ShellProcess::start(*launch, pty->slave_path, cwd, env);
  if (!child) return failure("启动 " + launch->name + " 失败：" + child.error());

  auto link = std::make_shared<Link>();
  link->stop.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!link->stop.valid()) return failure("接管终端输出失败：" + os_error_text(errno));
  auto reader_fd = dup_fd(pty->master.get());
  if (!reader_fd) return failure("接管终端输出失败：" + reader_fd.error());
  auto writer_fd = dup_fd(pty->master.get());
  if (!writer_fd) return failure("接管终端输入失败：" + writer_fd.error());
  bool taken = req.output == OutputWay::Take;
  link->flow = std::make_shared<Flow>(taken ? core_->limits.take_high_watermark
                                            : core_->limits.output_high_watermark);
  if (taken) link->box = std::make_shared<TakeBox>(link->flow);

  std::string id = next_id();
  auto pump = core_->ensure_pump();

  auto channel = std::make_shared<InputChannel>(core_->limits.input_queue_limit);
  InputTx input_tx(channel);  // before the writer starts, which ends once no sender is left
  std::thread(writer_thread, channel, std::move(*writer_fd), link).detach();

  auto master = std::make_shared<Master>();
  master->fd = std::move(pty->master);
  {
    std::lock_guard lock(core_->mu);
    core_->sessions.emplace(id, Session{std::move(input_tx), launch->name, *child, master, link});
    if (link->box) core_->boxes.emplace(id, Core::TakenOutput{link->box, req.window});
  }
  try {
    std::thread(reader_thread, core_, id, std::move(*reader_fd), *child, link, pump).detach();
  } catch (...) {
    if (auto entry = core_->take(id)) release(std::move(*entry));
    core_->drop_box(id);
    throw;
  }
  return id;
}

Expected<void> PtyHost::write(const std::string& id, std::string_view data) {
  std::optional<InputTx> tx;
  {
    std::lock_guard lock(core_->mu);
    auto it = core_->sessions.find(id);
    if (it != core_->sessions.end()) tx.emplace(it->second.input_tx);
  }
  if (!tx) return failure("终端会话不存在：" + id);
  if (!tx->send(std::string(data))) return failure("终端写入通道已关闭");
  return {};
}

Expected<void> PtyHost::pause(const std::string& id, bool paused) {
  std::shared_ptr<Link> link;
  {
    std::lock_guard lock(core_->mu);
    auto it = core_->sessions.find(id);
    if (it != core_->sessions.end()) link = it->second.link;
  }
  if (!link) return failure("终端会话不存在：" + id);
  link->flow->set_paused(paused);
  return {};
}

Expected<std::vector<uint8_t>> PtyHost::take(const std::string& id, size_t max) {
  std::shared_ptr<TakeBox> box;
  {
    std::lock_guard lock(core_->mu);
    auto it = core_->boxes.find(id);
    if (it != core_->boxes.end()) box = it->second.box;
  }
  if (!box) return failure("终端会话不存在：" + id);
  bool drained = false;
  auto answer = box->take(max, &drained);
  if (drained) core_->drop_box(id);
  return answer;
}

Expected<void> PtyHost::resize(const std::string& id, uint16_t cols, uint16_t rows) {
  std::shared_ptr<Master> master;
  {
    std::lock_guard lock(core_->mu);
    auto it = core_->sessions.find(id);
    if (it != core_->sessions.end()) master = it->second.master;
  }
  if (!master) return failure("终端会话不存在：" + id);
  std::lock_guard lock(master->mu);
  auto sized = set_pty_size(master->fd.get(), clamp_size(rows), clamp_size(cols));
  if (!sized) return failure("调整终端尺寸失败：" + sized.error());
  return {};
}

void PtyHost::kill(const std::string& id) {
  core_->drop_box(id);  // the page that kills wants no more of its output
  auto entry = core_->take(id);
  if (!entry) return;
  entry->child->kill();
  release(std::move(*entry));
}

size_t PtyHost::kill_all() {
  std::map<std::string, Session> taken;
  {
    std::lock_guard lock(core_->mu);
    taken.swap(core_->sessions);
    core_->boxes.clear();
  }
  for (auto& [id, s] : taken) {
    s.child->kill();
    release(std::move(s));
  }
  return taken.size();
}

size_t PtyHost::close_window(const std::string& window) {
  std::vector<std::string> ids;
  if (window.empty()) return 0;
  {
    std::lock_guard lock(core_->mu);
    for (const auto& [id, out] : core_->boxes)
      if (out.window == window) ids.push_back(id);
  }
  for (const auto& id : ids) kill(id);
  return ids.size();
}

std::vector<PtyInfo> PtyHost::list() {
  std::lock_guard lock(core_->mu);
  std::vector<PtyInfo> out;
  for (const auto& [id, s] : core_->sessions) out.push_back({id, s.shell});
  return out;
}

std::optional<pid_t> PtyHost::shell_pid(const std::string& id) {
  std::lock_guard lock(core_->mu);
  auto it = core_->sessions.find(id);
  if (it == core_->sessions.end()) return std::nullopt;
  return it->second.child->pid();
}

std::optional<FlowStats> PtyHost::flow_stats(const std::string& id) {
  std::lock_guard lock(core_->mu);
  auto it = core_->sessions.find(id);
  if (it == core_->sessions.end()) return std::nullopt;
  const Flow& f = *it->second.link->flow;
  return FlowStats{f.queued(), f.peak()};
}

PtyHost& pty_host(framework::AppHandle& app) {
  static PtyHost* host = new PtyHost(app);  // lives as long as the process, with its threads
  return *host;
}

}  // namespace velmaro::pty
