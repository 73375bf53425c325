// Commands of the terminal sessions. All are asynchronous; none may wait on another's work.
// Spawning, resizing and killing run as tasks of the blocking pool, which the worker waits for.
#include <algorithm>
#include <exception>
#include <future>

#include "common/pool.h"
#include "pty/pty.h"
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

// Runs `work` on the blocking pool and waits for it; a task that fails answers `prefix` and the
// failure's text.
template <class Work>
Answer on_blocking_pool(const char* prefix, Work work) {
  std::promise<Answer> done;
  auto answer = done.get_future();
  blocking_pool().post([&] {
    try {
      done.set_value(work());
    } catch (const std::exception& e) {
      done.set_value(Answer::fail(prefix + std::string(e.what())));
    }
  });
  return answer.get();
}

Answer spawn(Call& c) {
  pty::SpawnRequest req;
  req.cwd = c.args.opt_path("cwd",
                            [](const std::string& p) { return "终端工作目录中含有 U+0000：" + p; });
  req.shell = c.args.opt_path(
      "shell", [](const std::string& p) { return "终端 shell 中含有 U+0000：" + p; });
  req.cols = c.args.u16("cols");
  req.rows = c.args.u16("rows");
  auto output = c.args.opt_text("output");
  VELMARO_TRY_ARGS(c.args);
  if (output == "take")
    req.output = pty::OutputWay::Take;
  else if (output && *output != "events")
    return Answer::fail("未知的终端输出方式：" + *output);
  if (c.window) req.window = c.window->label();
  auto& host = pty::pty_host(c.app);
  return on_blocking_pool("终端启动任务失败：", [&] {
    auto id = host.spawn(req);
    return id ? Answer::value(*id) : Answer::fail(id.error());
  });
}

Answer write(Call& c) {
  std::string id = c.args.text("id");
  std::string data = c.args.text("data");
  VELMARO_TRY_ARGS(c.args);
  auto done = pty::pty_host(c.app).write(id, data);
  return done ? Answer::null() : Answer::fail(done.error());
}

Answer pause(Call& c) {
  std::string id = c.args.text("id");
  bool paused = c.args.boolean("paused");
  VELMARO_TRY_ARGS(c.args);
  auto done = pty::pty_host(c.app).pause(id, paused);
  return done ? Answer::null() : Answer::fail(done.error());
}

// The output waiting for a session spawned with {output: "take"}, as raw bytes (see TakeBox);
// `max` bounds the answer.
Answer take(Call& c) {
  std::string id = c.args.text("id");
  auto max = c.args.opt_number("max");
  VELMARO_TRY_ARGS(c.args);
  // The page asks for what its emulator has room for; at least a little, at most a box's worth.
  size_t want = std::clamp<uint64_t>(max.value_or(pty::kTakeBytes), 4096, pty::kMaxTakeBytes);
  auto bytes = pty::pty_host(c.app).take(id, want);
  return bytes ? Answer::raw(std::move(*bytes)) : Answer::fail(bytes.error());
}

Answer resize(Call& c) {
  std::string id = c.args.text("id");
  uint16_t cols = c.args.u16("cols");
  uint16_t rows = c.args.u16("rows");
  VELMARO_TRY_ARGS(c.args);
  auto& host = pty::pty_host(c.app);
  return on_blocking_pool("终端 resize 任务失败：", [&] {
    auto done = host.resize(id, cols, rows);
    return done ? Answer::null() : Answer::fail(done.error());
  });
}

Answer kill(Call& c) {
  std::string id = c.args.text("id");
  VELMARO_TRY_ARGS(c.args);
  auto& host = pty::pty_host(c.app);
  on_blocking_pool("", [&] {
    host.kill(id);
    return Answer::null();
  });
  return Answer::null();  // always: a missing id or a failed kill is not an error
}

Answer kill_all(Call& c) {
  auto& host = pty::pty_host(c.app);
  size_t n = 0;
  on_blocking_pool("", [&] {
    n = host.kill_all();
    return Answer::null();
  });
  return Answer::value(n);
}

Answer list(Call& c) {
  Json out = Json::array();
  for (const auto& s : pty::pty_host(c.app).list())
    out.push_back({{"id", s.id}, {"shell", s.shell}});
  return Answer::value(std::move(out));
}

// A page writes each key as it comes and asks for pauses and sizes without waiting for the
// answers: a session's writes, its pauses and its sizes each take effect in the order they were
// asked for (typed text stays in order, a resume is not overtaken by its pause). Each kind keeps
// its own order, so a write waiting for room never holds up the resume that would make room.
const Command kCommands[] = {
    {"fv_pty_spawn", Mode::Async, spawn},         {"fv_pty_write", Mode::Async, write, "id"},
    {"fv_pty_resize", Mode::Async, resize, "id"}, {"fv_pty_kill", Mode::Async, kill},
    {"fv_pty_kill_all", Mode::Async, kill_all},   {"fv_pty_list", Mode::Async, list},
    {"fv_pty_pause", Mode::Async, pause, "id"},   {"fv_pty_take", Mode::Async, take},
};

}  // namespace

std::span<const Command> pty_commands() {
  return kCommands;
}

}  // namespace velmaro::shell
