// Commands of the file viewer workspace: files, encodings, search, watching, previews, fonts.
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

Answer path_only(Call& c) {
  c.args.text("path");
  return unavailable(c);
}

const Command kCommands[] = {
    {"fv_home_dir", Mode::Sync, unavailable},
    {"fv_read_dir", Mode::Sync, path_only},
    {"fv_read_file", Mode::Sync, path_only},
    {"fv_read_binary", Mode::Async, path_only},
    {"fv_preview_allow_root", Mode::Sync, [](Call& c) { c.args.text("dir"); return unavailable(c); }},
    {"fv_preview_disallow_root", Mode::Sync,
     [](Call& c) { c.args.text("dir"); return unavailable(c); }},
    {"fv_system_font_info", Mode::Async, unavailable},
    {"fv_read_system_font", Mode::Async, unavailable},
    {"fv_write_file", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.text("content");
       c.args.text("encoding");
       return unavailable(c);
     }},
    {"fv_path_exists", Mode::Sync, path_only},
    {"fv_create_file", Mode::Sync, path_only},
    {"fv_create_dir", Mode::Sync, path_only},
    {"fv_rename", Mode::Sync,
     [](Call& c) {
       c.args.text("oldPath");
       c.args.text("newPath");
       return unavailable(c);
     }},
    {"fv_delete", Mode::Sync, path_only},
    {"fv_reveal_in_explorer", Mode::Sync, path_only},
    {"fv_open_with_default_app", Mode::Blocking, path_only},
    {"fv_import_paths", Mode::Blocking,
     [](Call& c) {
       c.args.text("destDir");
       c.args.texts("paths");
       return unavailable(c);
     }},
    {"fv_clipboard_read_files", Mode::Blocking, unavailable},
    {"fv_clipboard_write_files", Mode::Blocking,
     [](Call& c) { c.args.texts("paths"); return unavailable(c); }},
    {"fv_search_files", Mode::Sync,
     [](Call& c) {
       c.args.text("root");
       c.args.text("pattern");
       c.args.record<Json>("opts", [](const Field& f, std::string* e) -> std::optional<Json> {
         if (!f.object(e)) return std::nullopt;
         return f.json();
       });
       return unavailable(c);
     }},
    {"fv_search_files_by_name", Mode::Sync,
     [](Call& c) {
       c.args.text("root");
       c.args.text("query");
       c.args.u32("maxResults");
       return unavailable(c);
     }},
    {"fv_replace_in_files", Mode::Sync,
     [](Call& c) {
       c.args.text("root");
       c.args.text("search");
       c.args.text("replace");
       c.args.record<Json>("opts", [](const Field& f, std::string* e) -> std::optional<Json> {
         if (!f.object(e)) return std::nullopt;
         return f.json();
       });
       return unavailable(c);
     }},
    {"fv_watch_start", Mode::Sync, [](Call& c) { c.args.text("root"); return unavailable(c); }},
    {"fv_watch_stop", Mode::Sync, unavailable},
};

}  // namespace

std::span<const Command> fileviewer_commands() { return kCommands; }

}  // namespace velmaro::shell
