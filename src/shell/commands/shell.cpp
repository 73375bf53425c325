// Commands of the application shell: host facts, windows, the pet, toasts and the client log.
#include "shell/client_log.h"
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

const Command kCommands[] = {
    {"open_directory", Mode::Sync, [](Call& c) { c.args.text("path"); return unavailable(c); }},
    {"mkdir", Mode::Sync, [](Call& c) { c.args.text("path"); return unavailable(c); }},
    {"get_home_dir", Mode::Sync, unavailable},
    {"get_platform", Mode::Sync, unavailable},
    {"get_temp_dir", Mode::Sync, unavailable},
    {"get_local_hostname", Mode::Sync, unavailable},
    {"get_host_target", Mode::Sync, unavailable},
    {"run_command", Mode::Sync,
     [](Call& c) {
       c.args.text("program");
       c.args.texts("args");
       return unavailable(c);
     }},
    {"save_file", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.bytes("content");
       return unavailable(c);
     }},
    {"set_window_decorations", Mode::Sync,
     [](Call& c) { c.args.boolean("decorations"); return unavailable(c); }},
    {"set_external_window", Mode::Sync, [](Call& c) { c.args.boolean("show"); return unavailable(c); }},
    {"is_window_decorations", Mode::Sync, unavailable},
    {"is_main_window_visible", Mode::Sync, unavailable},
    {"show_main_window", Mode::Sync, unavailable},
    {"set_pet_window_bounds", Mode::Sync,
     [](Call& c) {
       c.args.i32("width");
       c.args.i32("height");
       c.args.text("anchor");
       return unavailable(c);
     }},
    {"get_pet_skin", Mode::Sync, unavailable},
    {"get_pet_enabled", Mode::Sync, unavailable},
    {"set_pet_enabled", Mode::Sync, [](Call& c) { c.args.boolean("enabled"); return unavailable(c); }},
    {"get_pet_skin_pref", Mode::Sync, unavailable},
    {"set_pet_skin_pref", Mode::Sync, [](Call& c) { c.args.text("pref"); return unavailable(c); }},
    {"set_pet_theme", Mode::Sync, [](Call& c) { c.args.text("theme"); return unavailable(c); }},
    {"open_game_window", Mode::Sync,
     [](Call& c) {
       c.args.opt_text("gameType");
       c.args.opt_text("query");
       return unavailable(c);
     }},
    {"open_fileviewer_window", Mode::Async, unavailable},
    {"close_game_window", Mode::Sync, unavailable},
    {"close_aux_windows", Mode::Sync, unavailable},
    {"notify_when_main_hidden", Mode::Sync,
     [](Call& c) {
       c.args.text("title");
       c.args.text("body");
       for (auto key : {"sessionId", "replyText", "viewText", "replyPlaceholder", "approvalToken",
                        "allowText", "denyText"})
         c.args.opt_text(key);
       return unavailable(c);
     }},
    {"write_client_log", Mode::Sync,
     [](Call& c) {
       auto entries =
           c.args.record<std::vector<ClientLogEntry>>("entries", read_client_log_entries);
       if (!c.args.ok()) return c.args.failure();
       return write_client_log(entries);
     }},
    {"get_log_dir", Mode::Sync, [](Call&) { return get_log_dir(); }},
    {"open_log_dir", Mode::Sync, [](Call&) { return open_log_dir(); }},
};

}  // namespace

std::span<const Command> shell_commands() { return kCommands; }

}  // namespace velmaro::shell
