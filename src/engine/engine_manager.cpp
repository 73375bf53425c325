/*
 * Runs engine processes as sessions under caller-chosen ids and carries their text lines. A start
 * finds or installs the executable, spawns it, gives its two output pipes to detached reader
 * threads, puts the session in the map and then holds the opening conversation. Output passes from
 * a reader through the bounded LineChannel into the session's `pending`, where the waiting calls
 * consume it; input is written straight to the engine. Where locks nest, the order is
 * `starting_mu`, `sessions_mu`, then the channel's `mu`. A stop takes the session out of the map
 * first and waits for the process afterwards.
 */
#include "engine/engine_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/install.h"
#include "engine/protocols.h"
#include "platform/fd.h"

namespace velmaro::engine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNotStarted = "引擎未启动";

// Gives the text before the last slash: "/a/b" becomes "/a", and "/a" becomes "/". A name without
// a slash gives an empty string, which start_engine_process reports as a failure.
std::string parent_dir(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// stat() follows symbolic links, so a link whose target is gone counts as absent.
bool exists(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0;
}

// One output stream of an engine, cut into lines and sent into the session's channel.
void read_lines(platform::UniqueFd fd, std::shared_ptr<LineChannel> channel, bool is_stdout) {
  const char* tag = is_stdout ? "[out]" : "[err]";
  // False means this stream is to be read no further: the receiver has gone, or the line is not
  // valid UTF-8. Otherwise the call blocks until the channel has room, which also pauses the reads
  // from the pipe.
  auto deliver = [&](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_valid_utf8(line)) return false;
    VLOG_DEBUG(kLogTarget, "{} {}", tag, line);
    std::unique_lock lock(channel->mu);
    channel->room.wait(
        lock, [&] { return channel->receiver_gone || channel->lines.size() < kMaxUnreadLines; });
    if (channel->receiver_gone) return false;
    channel->lines.push_back(std::move(line));
    channel->arrived.notify_all();
    return true;
  };
  std::string pending;
  char buf[8192];
  bool open = true;
  while (open) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A last line without a newline is still delivered, such as the final words of an engine
      // that crashed.
      if (!pending.empty()) deliver(std::move(pending));
      break;
    }
    pending.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    // With "ab\ncd" in `pending`, "ab" is delivered and `start` becomes 3, so the erase below
    // leaves "cd" to be completed by the next read.
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      if (!deliver(pending.substr(start, nl - start))) {
        open = false;
        break;
      }
    }
    pending.erase(0, start);
  }
  fd.reset();
  VLOG_DEBUG(kLogTarget, "{}", is_stdout ? "引擎 stdout 读取线程结束" : "引擎 stderr 读取线程结束");
  std::lock_guard lock(channel->mu);
  // This comes after the last delivery and under the lock. Once both readers have done it, no
  // further line can arrive, and collect() relies on that.
  --channel->senders;
  channel->arrived.notify_all();
}

// A process ended by a signal has no exit code of its own, so the signal is described instead.
std::string exit_text(const platform::ExitStatus& s) {
  return s.signal ? "退出码: " + s.describe() : fmt::format("退出码: {}", s.code);
}

// Lets the readers go: they stop at their next line, so an engine waiting for room in a full
// channel is released.
void stop_receiving(LineChannel& channel) {
  {
    // Setting the flag under `mu` keeps a reader that has just tested its wait condition, and is
    // about to sleep, from missing the wake-up.
    std::lock_guard lock(channel.mu);
    channel.receiver_gone = true;
  }
  channel.room.notify_all();
}

// Ends a session taken out of the map: "quit", input closed, a bounded wait, then a kill. Called
// without any manager lock held, so a hung engine holds up nobody else.
void shut_down(std::unique_ptr<EngineSession> s, uint64_t grace_ms) {
  platform::Child& child = s->child;
  // Nobody reads this engine's output again; a reader held by a full channel would keep the
  // engine blocked on its output and deaf to "quit".
  if (s->channel) stop_receiving(*s->channel);
  if (child.in().valid()) {
    // Never block on an engine that stopped reading its input.
    ::fcntl(child.in().get(), F_SETFL, ::fcntl(child.in().get(), F_GETFL) | O_NONBLOCK);
    // The result is ignored because closing the input on the next line tells the engine to end as
    // well.
    platform::write_all(child.in().get(), "quit\n");
    child.in().reset();
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
  // Looking every 10 ms lets a prompt exit end the wait early. With `grace_ms` 0 the loop does not
  // sleep, and a process still running is killed at once.
  while (!child.try_wait() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!child.try_wait()) {
    VLOG_WARN(kLogTarget, "引擎未在 {}ms 内退出，强制结束 (pid {})", grace_ms, child.pid());
    child.kill(SIGKILL);
    // Waiting after the kill reaps the process, so no zombie is left behind.
    child.wait();
  }
}

// Ownership moves out under the lock, so of two concurrent stops one gets the session and the
// other gets null. From then on, calls with this id answer that the engine is not started.
std::unique_ptr<EngineSession> take_session(EngineManager& m, const std::string& id) {
  std::lock_guard lock(m.sessions_mu);
  auto it = m.sessions.find(id);
  if (it == m.sessions.end()) return nullptr;
  auto s = std::move(it->second);
  m.sessions.erase(it);
  return s;
}

// Moves what the readers sent into `pending`; under the sessions lock.
bool collect(EngineSession& s) {
  std::lock_guard lock(s.channel->mu);
  while (!s.channel->lines.empty()) {
    VLOG_DEBUG(kLogTarget, "[engine] {}", s.channel->lines.front());
    s.pending.push_back(std::move(s.channel->lines.front()));
    s.channel->lines.pop_front();
  }
  s.channel->room.notify_all();
  // Read under the same lock that emptied the queue, so true means `pending` now holds the last
  // line there will be.
  return s.channel->disconnected();
}

Status pump_lines(EngineManager& m, const std::string& id, const std::vector<std::string>& earlier);

}  // namespace

std::optional<EngineKind> parse_kind(std::string_view engine_type) {
  if (engine_type == "pikafish") return EngineKind::Pikafish;
  if (engine_type == "katago") return EngineKind::KataGo;
  if (engine_type == "stockfish") return EngineKind::Stockfish;
  return std::nullopt;
}

const char* kind_name(EngineKind kind) {
  switch (kind) {
    case EngineKind::Pikafish:
      return "Pikafish";
    case EngineKind::KataGo:
      return "KataGo";
    case EngineKind::Stockfish:
      break;
  }
  return "Stockfish";
}

std::string unknown_kind_error(std::string_view engine_type) {
  return "未知引擎类型: " + std::string(engine_type);
}

// The channel is null when a start failed before the readers were launched. Readers can outlive
// the session, so they are told to stop here; their own shared pointers keep the channel alive
// until they do.
EngineSession::~EngineSession() {
  if (channel) stop_receiving(*channel);
  child.in().reset();
  child.detach();
}

// Callers with the same id queue on `start_done` and look at the session again after waking, so a
// second caller finds the engine the first one started and returns success. Different ids can
// start in parallel, because `starting_mu` is released before the slow part.
Status engine_start(EngineManager& m, framework::Emitter& events, const std::string& id,
                    const std::string& engine_type) {
  auto kind = parse_kind(engine_type);
  if (!kind) return failure(unknown_kind_error(engine_type));
  {
    std::unique_lock starting(m.starting_mu);
    m.start_done.wait(starting, [&] { return m.starting.count(id) == 0; });
    {
      std::lock_guard sessions(m.sessions_mu);
      auto it = m.sessions.find(id);
      // An empty try_wait() means the process still runs. A session whose process has ended falls
      // through and is replaced by start_engine_process.
      if (it != m.sessions.end() && !it->second->child.try_wait()) {
        VLOG_INFO(kLogTarget, "引擎已在运行，跳过启动: {}", id);
        return {};
      }
    }
    m.starting.insert(id);
  }
  Status result = start_engine_process(m, events, id, *kind);
  {
    std::lock_guard starting(m.starting_mu);
    // The id is removed after a failure too; left in the set, it would make later starts of this
    // id wait without end.
    m.starting.erase(id);
  }
  m.start_done.notify_all();
  return result;
}

// Relies on the caller having reserved the id in `starting`, since the sessions lock is dropped
// between the check here and the insertion below. Success means the opening conversation has
// worked as well, not merely that a process exists.
Status start_engine_process(EngineManager& m, framework::Emitter& events, const std::string& id,
                            EngineKind kind) {
  {
    std::lock_guard lock(m.sessions_mu);
    auto it = m.sessions.find(id);
    if (it != m.sessions.end()) {
      if (auto status = it->second->child.try_wait()) {
        VLOG_WARN(kLogTarget, "引擎进程已退出 ({}), 重新启动", status->describe());
        m.sessions.erase(it);
      } else {
        VLOG_INFO(kLogTarget, "引擎已在运行，跳过启动: {}", id);
        return {};
      }
    }
  }

  auto exe = ensure_engine(kind, events);
  if (!exe) return failure(exe.error());
  make_executable(*exe);
  const char* backend = kind == EngineKind::KataGo ? "OpenCL" : "";
  const char* backend_label = *backend ? backend : "default";
  VLOG_INFO(kLogTarget, "启动引擎: {} -> {}", kind_name(kind), *exe);

  std::string folder = parent_dir(*exe);
  if (folder.empty())
    return failure(kind == EngineKind::KataGo ? "无法获取KataGo目录" : "无法获取引擎目录");
  platform::SpawnOptions o;
  o.argv = {*exe};
  if (kind == EngineKind::KataGo) {
    auto args = katago_arguments(folder);
    if (!args) return failure(args.error());
    o.argv.insert(o.argv.end(), args->begin(), args->end());
  }
  std::string workdir = folder;
  // The network file may lie one level above the program. With the program in pikafish/Linux and
  // the network in pikafish, the working directory becomes pikafish; if neither folder has it, the
  // program's own folder stays.
  if (kind == EngineKind::Pikafish && !exists(folder + "/pikafish.nnue")) {
    std::string up = parent_dir(folder);
    if (!up.empty() && exists(up + "/pikafish.nnue")) workdir = up;
  }
  VLOG_INFO(kLogTarget, "引擎工作目录: {}", workdir);
  o.cwd = workdir;
  o.pipe_stdin = true;
  // Its own process group, so that a stop that has to kill reaches helpers it started too.
  o.new_session = true;

  auto spawned = platform::spawn(o);
  if (!spawned) {
    std::string text = "启动引擎失败: " + spawned.error();
    VLOG_ERROR(kLogTarget, "{}", text);
    return failure(text);
  }
  auto session = std::make_unique<EngineSession>();
  session->child = std::move(*spawned);
  session->kind = kind;
  // Returning here destroys the session, and its destructor closes the engine's input and detaches
  // the process.
  if (!session->child.out().valid()) return failure("无法获取引擎 stdout");
  if (!session->child.err().valid()) return failure("无法获取引擎 stderr");
  session->channel = std::make_shared<LineChannel>();
  // Set before the threads exist, because a reader that finished at once would otherwise decrement
  // a count that had not been filled in yet.
  session->channel->senders = 2;
  std::thread(read_lines, std::move(session->child.out()), session->channel, true).detach();
  std::thread(read_lines, std::move(session->child.err()), session->channel, false).detach();
  {
    std::lock_guard lock(m.sessions_mu);
    // The opening conversation finds the session by its id, so it has to be in the map first. From
    // here a concurrent engine_stop can also take it.
    m.sessions[id] = std::move(session);
  }

  Status talk = kind == EngineKind::KataGo ? katago_initialise(m, id) : uci_handshake(m, id);
  if (talk) {
    VLOG_INFO(kLogTarget, "引擎启动成功: {} (后端 {})", kind_name(kind), backend_label);
    return {};
  }
  VLOG_ERROR(kLogTarget, "引擎初始化失败 (后端 {}): {}", backend_label, talk.error());
  // A concurrent engine_stop may have taken the session already, and then nothing is left to end.
  if (auto s = take_session(m, id)) shut_down(std::move(s), m.limits.stop_grace_ms);
  return failure(talk.error().empty() ? "引擎启动失败" : talk.error());
}

void engine_stop(EngineManager& m, const std::string& id) {
  auto s = take_session(m, id);
  if (!s) return;
  shut_down(std::move(s), m.limits.stop_grace_ms);
  VLOG_INFO(kLogTarget, "引擎已停止: {}", id);
}

Status send_engine_line(EngineManager& m, const std::string& id, std::string_view text) {
  std::lock_guard lock(m.sessions_mu);
  auto it = m.sessions.find(id);
  if (it == m.sessions.end()) return failure(kNotStarted);
  platform::UniqueFd& in = it->second->child.in();
  if (!in.valid()) return failure("无法获取引擎 stdin");
  std::string line(text);
  line += '\n';
  // The lock is held across the write, so lines sent from several threads reach the engine one
  // after another and not mixed.
  if (!platform::write_all(in.get(), line)) return failure("发送命令失败: " + os_error_text(errno));
  VLOG_DEBUG(kLogTarget, ">> {}", text);
  return {};
}

Status pump_engine_lines(EngineManager& m, const std::string& id) {
  return pump_lines(m, id, {});
}

namespace {

// `earlier`: lines the caller has already taken out of `pending` in this request; they count
// for the tail of the exit text, so what a dying engine said last is never lost to timing.
Status pump_lines(EngineManager& m, const std::string& id,
                  const std::vector<std::string>& earlier) {
  std::lock_guard lock(m.sessions_mu);
  auto it = m.sessions.find(id);
  if (it == m.sessions.end()) return failure(kNotStarted);
  EngineSession& s = *it->second;
  if (!collect(s)) return {};

  // Both streams have ended. The process normally follows within moments; give it that long so
  // the status says how it ended.
  auto status = s.child.try_wait();
  // At most 20 naps of 10 ms, about 200 ms in total.
  for (int i = 0; i < 20 && !status; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = s.child.try_wait();
  }
  std::string text = status ? exit_text(*status) : std::string("进程已退出但状态未知");
  std::vector<const std::string*> all;
  for (const std::string& line : earlier) all.push_back(&line);
  for (const std::string& line : s.pending) all.push_back(&line);
  std::string tail;
  // Keeps the last ten lines: with 13 lines the loop begins at index 3. `earlier` was added before
  // `pending`, so the tail is in arrival order.
  for (size_t i = all.size() > 10 ? all.size() - 10 : 0; i < all.size(); ++i) {
    if (!tail.empty()) tail += "\n  ";
    tail += *all[i];
  }
  if (tail.empty()) return failure(fmt::format("引擎进程已退出 ({})", text));
  return failure(fmt::format("引擎进程已退出 ({}). 最后输出:\n  {}", text, tail));
}

}  // namespace

void drain_engine_lines(EngineManager& m, const std::string& id) {
  std::lock_guard lock(m.sessions_mu);
  auto it = m.sessions.find(id);
  if (it == m.sessions.end()) return;
  // Moving the lines over also frees room for a blocked reader. The end of the output is not
  // reported here; the next pump does that.
  collect(*it->second);
  it->second->pending.clear();
}

// Repeats pump, take, search and nap. The token may stand anywhere in a line. Lines taken before a
// timeout are not put back, so a later wait does not see them.
Expected<std::vector<std::string>> wait_for_engine_line(EngineManager& m, const std::string& id,
                                                        std::string_view token, uint64_t limit_ms) {
  auto start = Clock::now();
  // A limit past what the clock can count (≈ 292 years) waits without end rather than
  // overflowing into one that has already passed.
  constexpr uint64_t kMaxMs = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration::max()).count());
  const Clock::duration limit =
      limit_ms >= kMaxMs ? Clock::duration::max() : std::chrono::milliseconds(limit_ms);
  std::vector<std::string> consumed;
  for (;;) {
    if (auto r = pump_lines(m, id, consumed); !r) return failure(r.error());
    std::deque<std::string> taken;
    std::shared_ptr<LineChannel> channel;
    {
      std::lock_guard lock(m.sessions_mu);
      auto it = m.sessions.find(id);
      if (it == m.sessions.end()) return failure(kNotStarted);
      // The lines are swapped out so that the search runs without the lock.
      taken.swap(it->second->pending);
      // This copy keeps the channel valid for the nap below even if the session is stopped
      // meanwhile.
      channel = it->second->channel;
    }
    for (size_t i = 0; i < taken.size(); ++i) {
      bool match = taken[i].find(token) != std::string::npos;
      consumed.push_back(std::move(taken[i]));
      if (!match) continue;
      // The lines after the match go back in front of anything that arrived meanwhile.
      std::lock_guard lock(m.sessions_mu);
      auto it = m.sessions.find(id);
      if (it != m.sessions.end())
        it->second->pending.insert(it->second->pending.begin(),
                                   std::make_move_iterator(taken.begin() + i + 1),
                                   std::make_move_iterator(taken.end()));
      return consumed;
    }
    // The limit is tested after the search, so a limit of 0 still examines what has already
    // arrived.
    auto elapsed = Clock::now() - start;
    if (elapsed >= limit)
      return failure(fmt::format("等待引擎输出 '{}' 超时 ({}ms)", token, limit_ms));
    // Wake as soon as the engine writes, and at least every 30 ms to notice an engine that ends.
    auto nap = std::min<Clock::duration>(std::chrono::milliseconds(30), limit - elapsed);
    // The condition is tested under the lock before sleeping, so a line that came in since the
    // pump ends the nap at once.
    std::unique_lock lock(channel->mu);
    channel->arrived.wait_for(lock, nap,
                              [&] { return !channel->lines.empty() || channel->disconnected(); });
  }
}

std::optional<EngineKind> session_kind(EngineManager& m, const std::string& id) {
  std::lock_guard lock(m.sessions_mu);
  auto it = m.sessions.find(id);
  if (it == m.sessions.end()) return std::nullopt;
  return it->second->kind;
}

// The number is a snapshot; the process may have ended by the time the caller uses it.
std::optional<pid_t> session_pid(EngineManager& m, const std::string& id) {
  std::lock_guard lock(m.sessions_mu);
  auto it = m.sessions.find(id);
  if (it == m.sessions.end()) return std::nullopt;
  return it->second->child.pid();
}

}  // namespace velmaro::engine
