// The command dispatcher: the one place that knows every command the pages may call, its mode
// and how its arguments are read.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/answer.h"
#include "common/args.h"
#include "framework/app.h"

namespace velmaro::shell {

enum class Mode {
  Sync,      // on the main thread, answered before the dispatcher returns
  Async,     // a task on the worker pool
  Blocking,  // a task on the blocking pool: it may wait long (engines, downloads, clipboard)
};

// What a handler gets: its arguments and the implicit ones.
struct Call {
  std::string_view name;
  Args& args;
  framework::AppHandle& app;
  std::shared_ptr<framework::Window> window;  // the calling window; null when there is none
};

using Handler = Answer (*)(Call&);

struct Command {
  std::string_view name;
  Mode mode;
  Handler run;
};

// The tables of each area (commands/*.cpp); together they hold all 104 commands.
std::span<const Command> shell_commands();
std::span<const Command> fileviewer_commands();
std::span<const Command> git_commands();
std::span<const Command> ts_commands();
std::span<const Command> pty_commands();
std::span<const Command> gateway_commands();
std::span<const Command> engine_commands();
std::span<const Command> kline_commands();

// Exact, case-sensitive match; nullptr for an unknown name.
const Command* find_command(std::string_view name);
size_t command_count();

// For commands whose area has not landed: arguments are read first, as for the real command.
Answer unavailable(Call& c);

struct Request {
  std::string name;
  Payload payload;
  std::shared_ptr<framework::Window> window;
  std::function<void(Answer)> respond;  // settles the page's promise; called exactly once
};

// False for an unknown name (the responder is left untouched; the bridge then rejects with
// "Command <name> not found"). Otherwise the command owns the responder: a synchronous one has
// answered when this returns, an asynchronous one answers later from its task.
bool invoke_handler(framework::AppHandle& app, Request request);
// Runs a known command for a request: on this thread or as a task, by the command's mode.
void dispatch(const Command& command, framework::AppHandle& app, Request request);

// The framework's rejection for a name no command has.
std::string command_not_found(std::string_view name);

}  // namespace velmaro::shell
