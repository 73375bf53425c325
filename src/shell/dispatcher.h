// The command dispatcher: the one place that knows every command the pages may call, where it
// runs and how its arguments are read.
//
// Where commands run. Every window shares the main thread, so nothing that waits may run there.
// Each command's `mode` in its table (commands/*.cpp) says where it runs:
//   - MainThread and CommandThread commands are synchronous: they take effect one at a time, in
//     the order in which the calls arrive, across every page and both kinds. They share one
//     queue, drained by one command thread.
//   - A CommandThread command (anything that waits on the disk, a child process or the network,
//     or computes at length) runs on the command thread, never on the main thread, so a slow
//     git pull or a stalled mount holds up later synchronous calls but never the windows.
//   - A MainThread command (windows, the pet and other main-thread state; it never waits) runs
//     on the main thread. When no synchronous command is queued or running it runs at once,
//     inside dispatch(). Otherwise it takes its turn in the queue, and when its turn comes the
//     command thread hands it to the main thread and waits until it is done, so the order stays
//     the arrival order.
//   - A new synchronous command that is not plainly window work belongs on the command thread.
//   - Async and Blocking commands are tasks on the pools, in no order among themselves, except
//     that an Async command with `in_order_by` takes effect in arrival order among its calls
//     that name the same value under that key (one terminal's keystrokes), beside all others.
// Answers go through the request's responder from whichever thread ran the command; the
// framework settles the page's promise on the main thread, in the order the answers came.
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
  MainThread,     // synchronous, on the main thread: windows, the pet, main-thread state; no waits
  CommandThread,  // synchronous, on the command thread: may wait (disk, child process, network)
  Async,          // a task on the worker pool
  Blocking,       // a task on the blocking pool: it may wait long (engines, downloads, clipboard)
};

// MainThread and CommandThread: the commands that take effect one at a time, in arrival order.
constexpr bool is_synchronous(Mode m) {
  return m == Mode::MainThread || m == Mode::CommandThread;
}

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
  // Async only: the argument whose value orders the calls, or empty (see the top of this file).
  std::string_view in_order_by = {};
};

// The tables of each area (commands/*.cpp); together they hold every command the pages may call
// (command_count() says how many; the dispatcher test holds the figure).
std::span<const Command> shell_commands();
std::span<const Command> fileviewer_commands();
std::span<const Command> git_commands();
std::span<const Command> ts_commands();
std::span<const Command> pty_commands();
std::span<const Command> gateway_commands();
std::span<const Command> engine_commands();
std::span<const Command> kline_commands();
std::span<const Command> webrtc_commands();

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
// "Command <name> not found"). Otherwise the command owns the responder and answers through it,
// now or later, from the thread that ran it. Called on the main thread only.
bool invoke_handler(framework::AppHandle& app, Request request);
// Runs a known command for a request where its mode says (see the top of this file). `command`
// and `app` must outlive its answer.
void dispatch(const Command& command, framework::AppHandle& app, Request request);

// The framework's rejection for a name no command has.
std::string command_not_found(std::string_view name);

}  // namespace velmaro::shell
