#include "shell/dispatcher.h"

#include <unordered_map>

#include "common/pool.h"

namespace velmaro::shell {
namespace {

const std::unordered_map<std::string_view, const Command*>& index() {
  static const auto* table = [] {
    auto* m = new std::unordered_map<std::string_view, const Command*>();
    for (auto part : {shell_commands(), fileviewer_commands(), git_commands(), ts_commands(),
                      pty_commands(), gateway_commands(), engine_commands(), kline_commands()})
      for (const Command& c : part) m->emplace(c.name, &c);
    return m;
  }();
  return *table;
}

Answer run_command(const Command& cmd, framework::AppHandle& app, const Payload& payload,
                   std::shared_ptr<framework::Window> window) {
  Args args(cmd.name, payload);
  Call call{cmd.name, args, app, std::move(window)};
  return cmd.run(call);
}

}  // namespace

const Command* find_command(std::string_view name) {
  auto& m = index();
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

size_t command_count() {
  return index().size();
}

Answer unavailable(Call& c) {
  if (!c.args.ok()) return c.args.failure();
  return Answer::fail(std::string(c.name) + " is not available in this build");
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool invoke_handler(framework::AppHandle& app, Request request) {
  const Command* cmd = find_command(request.name);
  if (!cmd) return false;
  dispatch(*cmd, app, std::move(request));
  return true;
}

void dispatch(const Command& cmd, framework::AppHandle& app, Request request) {
  if (cmd.mode == Mode::Sync) {
    request.respond(run_command(cmd, app, request.payload, std::move(request.window)));
    return;
  }
  ThreadPool& pool = cmd.mode == Mode::Blocking ? blocking_pool() : worker_pool();
  pool.post([&cmd, &app, req = std::move(request)]() mutable {
    req.respond(run_command(cmd, app, req.payload, std::move(req.window)));
  });
}

}  // namespace velmaro::shell
