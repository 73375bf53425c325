// Commands of the application shell: host facts, windows, the pet, toasts and the client log.
#include <cerrno>

#include "common/text.h"
#include "gateway/gateway.h"
#include "shell/aux_windows.h"
#include "shell/client_log.h"
#include "shell/dispatcher.h"
#include "shell/host.h"
#include "shell/pet.h"
#include "shell/toasts.h"
#include "shell/windows.h"

namespace velmaro::shell {
namespace {

// The mode picks where a handler's body runs. Window and pet entries use Mode::MainThread, except
// open_fileviewer_window, which is Async; entries that touch the disk or start a program use
// CommandThread, and the update download is Blocking. Before changing a handler, see that its new
// work may wait where its mode puts it.
const Command kCommands[] = {
    {"open_directory", Mode::CommandThread,
     [](Call& c) {
       // A path that cannot be handed to the system is reported as EINVAL, the code for an invalid
       // argument, so the page gets the wording of an ordinary system failure. The path itself is
       // left out of the text.
       auto path = c.args.path("path", [](const std::string&) {
         return "Failed to open directory: " + os_error_text(EINVAL);
       });
       VELMARO_TRY_ARGS(c.args);
       return open_directory(path);
     }},
    {"mkdir", Mode::CommandThread,
     [](Call& c) {
       // Same scheme as open_directory, with the prefix of this command.
       auto path = c.args.path("path", [](const std::string&) {
         return "Failed to create directory: " + os_error_text(EINVAL);
       });
       VELMARO_TRY_ARGS(c.args);
       return make_directory(path);
     }},
    {"get_home_dir", Mode::CommandThread, [](Call&) { return get_home_dir(); }},
    {"get_platform", Mode::MainThread, [](Call&) { return get_platform(); }},
    {"get_temp_dir", Mode::MainThread, [](Call&) { return get_temp_dir(); }},
    {"get_local_hostname", Mode::MainThread, [](Call&) { return get_local_hostname(); }},
    {"get_host_target", Mode::MainThread, [](Call&) { return get_host_target(); }},
    {"run_command", Mode::CommandThread,
     [](Call& c) {
       // Here the refused value is part of the message, since it names what could not be run.
       auto program = c.args.path("program", [](const std::string& p) {
         return "Failed to execute " + p + ": " + os_error_text(EINVAL);
       });
       // The message names the program, not the bad argument: with program "ls" it begins "Failed
       // to execute ls: ". The lambda holds `program` by reference, so the program has to be read
       // first and outlive this call.
       auto args = c.args.paths("args", [&program](const std::string&) {
         return "Failed to execute " + program + ": " + os_error_text(EINVAL);
       });
       VELMARO_TRY_ARGS(c.args);
       // Program and arguments stay separate values; no command line is joined here, so an
       // argument with spaces needs no quoting at this point.
       return run_command(program, args);
     }},
    {"save_file", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path(
           "path", [](const std::string&) { return "Invalid path: " + os_error_text(EINVAL); });
       // Read as bytes rather than text, so binary content is not forced through a text encoding.
       auto content = c.args.bytes("content");
       // Both arguments are settled before save_file runs, so unreadable content ends the command
       // without the target being touched.
       VELMARO_TRY_ARGS(c.args);
       return save_file(path, content);
     }},
    // The update installer streams to disk with its signature; only its path reaches the page.
    {"download_update", Mode::Blocking,
     [](Call& c) {
       auto url = c.args.text("url");
       VELMARO_TRY_ARGS(c.args);
       // The progress callback captures its own copy of the link and does not refer to `c`.
       auto link = c.app.link();
       auto path = gateway::download_update(
           gateway::process_context(), url, [link](uint64_t downloaded, uint64_t total) {
             // The raw counts are sent, not a percentage: 512 of 2048 bytes arrives as
             // {"downloaded": 512, "total": 2048}, and the page works out the share.
             link->emit("update-download-progress", {{"downloaded", downloaded}, {"total", total}});
           });
       if (!path) return Answer::fail(path.error());
       // JSON text must be UTF-8 while a path on disk may hold other bytes, so the path is
       // converted before it goes into the answer.
       return Answer::value(lossy_utf8(*path));
     }},
    {"set_window_decorations", Mode::MainThread,
     [](Call& c) {
       bool on = c.args.boolean("decorations");
       VELMARO_TRY_ARGS(c.args);
       // Acts on the window that made the call. The pointer is null when the call carries no
       // window, so the callee has to cope with that.
       return set_window_decorations(c.window.get(), on);
     }},
    {"set_external_window", Mode::MainThread,
     [](Call& c) {
       bool show = c.args.boolean("show");
       VELMARO_TRY_ARGS(c.args);
       // Ends in the same function as set_window_decorations: `show` true turns the decorations
       // on. The two commands differ in their argument name alone.
       return set_window_decorations(c.window.get(), show);
     }},
    {"is_window_decorations", Mode::MainThread,
     [](Call& c) { return is_window_decorations(c.window.get()); }},
    {"is_main_window_visible", Mode::MainThread,
     [](Call& c) { return is_main_window_visible(c.app); }},
    {"show_main_window", Mode::MainThread, [](Call& c) { return show_main_window(c.app); }},
    {"set_pet_window_bounds", Mode::MainThread,
     [](Call& c) {
       // Signed values, and no range is checked here: negative sizes and unknown anchors are
       // passed on to set_pet_window_bounds as they are.
       auto width = c.args.i32("width");
       auto height = c.args.i32("height");
       auto anchor = c.args.text("anchor");
       VELMARO_TRY_ARGS(c.args);
       return set_pet_window_bounds(c.app, width, height, anchor);
     }},
    {"get_pet_skin", Mode::MainThread, [](Call&) { return get_pet_skin(); }},
    {"get_pet_enabled", Mode::MainThread, [](Call&) { return get_pet_enabled(); }},
    {"set_pet_enabled", Mode::MainThread,
     [](Call& c) {
       bool enabled = c.args.boolean("enabled");
       VELMARO_TRY_ARGS(c.args);
       return set_pet_enabled(c.app, enabled);
     }},
    {"get_pet_skin_pref", Mode::MainThread, [](Call&) { return get_pet_skin_pref(); }},
    {"set_pet_skin_pref", Mode::MainThread,
     [](Call& c) {
       // Any text gets through; which preferences exist is decided in set_pet_skin_pref.
       auto pref = c.args.text("pref");
       VELMARO_TRY_ARGS(c.args);
       return set_pet_skin_pref(c.app, pref);
     }},
    {"set_pet_theme", Mode::MainThread,
     [](Call& c) {
       auto theme = c.args.text("theme");
       VELMARO_TRY_ARGS(c.args);
       return set_pet_theme(c.app, theme);
     }},
    {"open_game_window", Mode::MainThread,
     [](Call& c) {
       // Both may be missing, so open_game_window has to work without a game type or a query.
       auto game_type = c.args.opt_text("gameType");
       auto query = c.args.opt_text("query");
       VELMARO_TRY_ARGS(c.args);
       return open_game_window(c.app, game_type, query);
     }},
    {"open_fileviewer_window", Mode::Async, [](Call& c) { return open_fileviewer_window(c.app); }},
    {"close_game_window", Mode::MainThread, [](Call& c) { return close_game_window(c.app); }},
    {"close_aux_windows", Mode::MainThread, [](Call& c) { return close_aux_windows(c.app); }},
    // It waits on the notification service (three seconds at most), never on the main thread.
    {"notify_when_main_hidden", Mode::CommandThread,
     [](Call& c) {
       // This helper reads several values straight from the arguments and leaves its failures
       // there, so the check has to follow it and come before `request` is used.
       auto request = read_toast_request(c.args);
       VELMARO_TRY_ARGS(c.args);
       return notify_when_main_hidden(c.app, request);
     }},
    {"write_client_log", Mode::CommandThread,
     [](Call& c) {
       // The reader turns the whole field into one vector. If it reports an error, the command
       // ends before write_client_log, and nothing of the batch is logged.
       auto entries =
           c.args.record<std::vector<ClientLogEntry>>("entries", read_client_log_entries);
       VELMARO_TRY_ARGS(c.args);
       return write_client_log(entries);
     }},
    {"get_log_dir", Mode::CommandThread, [](Call&) { return get_log_dir(); }},
    {"open_log_dir", Mode::CommandThread, [](Call&) { return open_log_dir(); }},
};

}  // namespace

// The table has static storage, so the returned span stays valid for as long as the program runs.
std::span<const Command> shell_commands() {
  return kCommands;
}

}  // namespace velmaro::shell
