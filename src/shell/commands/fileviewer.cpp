// Commands of the file viewer workspace: files, encodings, search, watching, previews, fonts.
#include <exception>

#include "fileviewer/fs_error.h"
#include "fileviewer/read.h"
#include "fileviewer/save.h"
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

Answer read_file(Call& c) {
  std::string path = c.args.text("path");
  if (!c.args.ok()) return c.args.failure();
  auto r = fileviewer::read_file(path);
  if (!r) return Answer::fail(r.error());
  // Assigned one by one so the text (up to 2 MiB) is moved, never copied.
  Json out = Json::object();
  out["content"] = std::move(r->content);
  out["encoding"] = std::move(r->encoding);
  out["is_binary"] = r->is_binary;
  out["size"] = r->size;
  out["truncated"] = r->truncated;
  out["readonly"] = r->readonly;
  return Answer::value(std::move(out));
}

// Runs on the blocking pool, so a large preview never holds up the main thread or a worker.
Answer read_binary(Call& c) {
  std::string path = c.args.text("path");
  if (!c.args.ok()) return c.args.failure();
  try {
    auto r = fileviewer::read_binary(path);
    if (!r) return Answer::fail(r.error());
    return Answer::raw(std::move(*r));
  } catch (const std::exception& e) {  // e.g. no memory for the buffer
    return Answer::fail(fileviewer::background_task_error("读取文件", e.what()));
  }
}

Answer write_file(Call& c) {
  std::string path = c.args.text("path");
  std::string content = c.args.text("content");
  std::string encoding = c.args.text("encoding");
  if (!c.args.ok()) return c.args.failure();
  auto r = fileviewer::write_file(path, content, encoding);
  if (!r) return Answer::fail(r.error());
  return Answer::null();
}

Answer path_only(Call& c) {
  c.args.text("path");
  return unavailable(c);
}

const Command kCommands[] = {
    {"fv_home_dir", Mode::CommandThread, unavailable},
    {"fv_read_dir", Mode::CommandThread, path_only},
    {"fv_read_file", Mode::CommandThread, read_file},
    {"fv_read_binary", Mode::Blocking, read_binary},
    {"fv_preview_allow_root", Mode::CommandThread,
     [](Call& c) {
       c.args.text("dir");
       return unavailable(c);
     }},
    {"fv_preview_disallow_root", Mode::CommandThread,
     [](Call& c) {
       c.args.text("dir");
       return unavailable(c);
     }},
    {"fv_system_font_info", Mode::Async, unavailable},
    {"fv_read_system_font", Mode::Async, unavailable},
    {"fv_write_file", Mode::CommandThread, write_file},
    {"fv_path_exists", Mode::CommandThread, path_only},
    {"fv_create_file", Mode::CommandThread, path_only},
    {"fv_create_dir", Mode::CommandThread, path_only},
    {"fv_rename", Mode::CommandThread,
     [](Call& c) {
       c.args.text("oldPath");
       c.args.text("newPath");
       return unavailable(c);
     }},
    {"fv_delete", Mode::CommandThread, path_only},
    {"fv_reveal_in_explorer", Mode::CommandThread, path_only},
    {"fv_open_with_default_app", Mode::Blocking, path_only},
    {"fv_import_paths", Mode::Blocking,
     [](Call& c) {
       c.args.text("destDir");
       c.args.texts("paths");
       return unavailable(c);
     }},
    {"fv_clipboard_read_files", Mode::Blocking, unavailable},
    {"fv_clipboard_write_files", Mode::Blocking,
     [](Call& c) {
       c.args.texts("paths");
       return unavailable(c);
     }},
    {"fv_search_files", Mode::CommandThread,
     [](Call& c) {
       c.args.text("root");
       c.args.text("pattern");
       c.args.record<Json>("opts", [](const Field& f, std::string* e) -> std::optional<Json> {
         if (!f.object(e)) return std::nullopt;
         return f.json();
       });
       return unavailable(c);
     }},
    {"fv_search_files_by_name", Mode::CommandThread,
     [](Call& c) {
       c.args.text("root");
       c.args.text("query");
       c.args.u32("maxResults");
       return unavailable(c);
     }},
    {"fv_replace_in_files", Mode::CommandThread,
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
    {"fv_watch_start", Mode::CommandThread,
     [](Call& c) {
       c.args.text("root");
       return unavailable(c);
     }},
    {"fv_watch_stop", Mode::CommandThread, unavailable},
};

}  // namespace

std::span<const Command> fileviewer_commands() {
  return kCommands;
}

}  // namespace velmaro::shell
