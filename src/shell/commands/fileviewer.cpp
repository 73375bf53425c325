// Commands of the file viewer workspace: files, encodings, search, watching, previews, fonts.
#include <cerrno>
#include <exception>

#include "fileviewer/clipboard.h"
#include "fileviewer/file_ops.h"
#include "fileviewer/fs_error.h"
#include "fileviewer/import.h"
#include "fileviewer/listing.h"
#include "fileviewer/name_search.h"
#include "fileviewer/open_reveal.h"
#include "fileviewer/read.h"
#include "fileviewer/replace.h"
#include "fileviewer/save.h"
#include "fileviewer/search.h"
#include "fileviewer/system_font.h"
#include "fileviewer/watch.h"
#include "html_preview/html_preview.h"
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

// A path the system cannot take (Args::path) is refused in the words the command uses when the
// system refuses a path: the check it fails first, or its failed step with the system's cause.
PathRefusal missing(std::string_view sentence) {
  // The closure holds a view, not a copy, so the text behind `sentence` must outlive it. Callers
  // pass literals or a constant of the fileviewer namespace.
  return [sentence](const std::string& p) { return fileviewer::precondition_error(sentence, p); };
}
// No system call has failed at this point, so there is no errno to report. EINVAL supplies the
// cause, and the sentence gets the same form as a real failure of that step.
PathRefusal failed(std::string_view action) {
  return [action](const std::string& p) { return fileviewer::format_fs_error(action, p, EINVAL); };
}

Answer read_file(Call& c) {
  std::string path = c.args.path("path", failed("读取文件信息"));
  // Arguments are gathered first and checked together here, before the disk is touched. The other
  // commands keep this order too, so work placed above the check would run on refused arguments.
  VELMARO_TRY_ARGS(c.args);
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
  std::string path = c.args.path("path", failed("读取文件信息"));
  VELMARO_TRY_ARGS(c.args);
  try {
    auto r = fileviewer::read_binary(path);
    if (!r) return Answer::fail(r.error());
    // The bytes are moved into a raw answer instead of being turned into JSON text.
    return Answer::raw(std::move(*r));
  } catch (const std::exception& e) {  // e.g. no memory for the buffer
    // Reports the exception in the command's own error form instead of letting it leave the
    // handler.
    return Answer::fail(fileviewer::background_task_error("读取文件", e.what()));
  }
}

Answer write_file(Call& c) {
  std::string path = c.args.path("path", failed("读取文件信息"));
  std::string content = c.args.text("content");
  std::string encoding = c.args.text("encoding");
  VELMARO_TRY_ARGS(c.args);
  // The encoding name travels with the text, so a page can hand back the one `read_file` reported
  // for the file.
  auto r = fileviewer::write_file(path, content, encoding);
  if (!r) return Answer::fail(r.error());
  return Answer::null();
}

// Shared by the directory listing and the name search, so both answer entries of the same shape.
// The ordered JSON type keeps keys in the order they were inserted, where the default nlohmann
// type would sort them.
Answer entries_json(const std::vector<fileviewer::FvDirEntry>& entries) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& e : entries) out.push_back(fileviewer::to_json(e));
  return Answer::ordered(out);
}

Answer home_dir(Call&) {
  auto r = fileviewer::home_dir();
  return r ? Answer::value(*r) : Answer::fail(r.error());
}

Answer read_dir(Call& c) {
  std::string path = c.args.path("path", missing("目录不存在"));
  VELMARO_TRY_ARGS(c.args);
  auto r = fileviewer::read_dir(path);
  if (!r) return Answer::fail(r.error());
  return entries_json(*r);
}

Answer path_exists(Call& c) {
  // Read as plain text, unlike the paths of the other file commands: there is no refusal sentence
  // here, and the answer is a true or false from `path_exists`.
  std::string path = c.args.text("path");
  VELMARO_TRY_ARGS(c.args);
  return Answer::value(fileviewer::path_exists(path));
}

// The commands that take one path and answer null or an error.
template <Expected<void> (*Op)(const std::string&)>
Answer on_path(Call& c, const PathRefusal& refuse) {
  // The operation is a template argument and the refusal a runtime one, so each table entry pairs
  // a function with the wording that suits it. An operation needs exactly this signature to be
  // used here.
  std::string path = c.args.path("path", refuse);
  VELMARO_TRY_ARGS(c.args);
  return null_or_error(Op(path));
}

Answer rename(Call& c) {
  std::string from = c.args.path("oldPath", missing("源路径不存在"));
  // The refusal names both paths, so `oldPath` has to be read before this line. Capturing `from`
  // by reference works because the closure is used only during this call.
  std::string to = c.args.path("newPath", [&from](const std::string& p) {
    return "重命名失败 " + from + " -> " + p + ": " + fileviewer::io_cause(EINVAL);
  });
  VELMARO_TRY_ARGS(c.args);
  return null_or_error(fileviewer::rename_path(from, to));
}

Answer reveal(Call& c) {
  std::string path = c.args.path("path", missing("路径不存在"));
  VELMARO_TRY_ARGS(c.args);
  return null_or_error(fileviewer::reveal_in_file_manager(path));
}

// Runs on the blocking pool; a failure of the work itself reads as a failed background task.
Answer open_with_default_app(Call& c) {
  std::string path = c.args.path("path", missing("文件不存在"));
  VELMARO_TRY_ARGS(c.args);
  try {
    // There are two kinds of failure here: an error returned by the operation keeps its own text,
    // while a thrown exception is reworded below as a failed background task.
    return null_or_error(fileviewer::open_with_default_app(path));
  } catch (const std::exception& e) {
    return Answer::fail(fileviewer::background_task_error("打开文件", e.what()));
  }
}

Answer import_paths(Call& c) {
  std::string dest = c.args.path("destDir", missing("目标目录不存在"));
  // Each item is judged on its own: one the system cannot take fails alone.
  std::vector<std::string> paths = c.args.texts("paths");
  VELMARO_TRY_ARGS(c.args);
  // An error here fails the command as a whole. Otherwise the result is answered as a report,
  // whose keys keep their order.
  auto r = fileviewer::import_paths(dest, paths);
  if (!r) return Answer::fail(r.error());
  return Answer::ordered(fileviewer::to_json(*r));
}

Answer clipboard_read(Call&) {
  auto r = fileviewer::clipboard_read_files(*fileviewer::clipboard_backend());
  if (!r) return Answer::fail(r.error());
  return Answer::value(Json(*r));
}

Answer clipboard_write(Call& c) {
  std::vector<std::string> paths = c.args.texts("paths");
  VELMARO_TRY_ARGS(c.args);
  return null_or_error(fileviewer::clipboard_write_files(paths, *fileviewer::clipboard_backend()));
}

Answer search_by_name(Call& c) {
  std::string root = c.args.path("root", missing(fileviewer::kSearchRootMissing));
  std::string query = c.args.text("query");
  // The limit is read as an unsigned 32-bit number and handed to the search, which applies it;
  // nothing is cut off here afterwards.
  uint32_t max_results = c.args.u32("maxResults");
  VELMARO_TRY_ARGS(c.args);
  auto r = fileviewer::search_files_by_name(root, query, max_results);
  if (!r) return Answer::fail(r.error());
  return entries_json(*r);
}

// Content search and replace take effect in call order on the command thread: they wait on rg and
// the disk, never on the main thread.
Answer search_files(Call& c) {
  std::string root = c.args.path("root", missing(fileviewer::kSearchRootMissing));
  std::string pattern = c.args.text("pattern");
  // Read with the same reader as in `replace_in_files`, so a page can send one options record to
  // both commands. A change to `read_search_opts` therefore affects searching and replacing alike.
  auto opts = c.args.record<fileviewer::FvSearchOpts>("opts", fileviewer::read_search_opts);
  VELMARO_TRY_ARGS(c.args);
  auto r = fileviewer::search_files(root, pattern, opts);
  if (!r) return Answer::fail(r.error());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& m : *r) out.push_back(fileviewer::to_json(m));
  return Answer::ordered(out);
}

Answer replace_in_files(Call& c) {
  std::string root = c.args.path("root", missing(fileviewer::kSearchRootMissing));
  std::string search = c.args.text("search");
  std::string replace = c.args.text("replace");
  auto opts = c.args.record<fileviewer::FvSearchOpts>("opts", fileviewer::read_search_opts);
  VELMARO_TRY_ARGS(c.args);
  // The search runs anew from the given text and options; no result of an earlier `search_files`
  // call is passed in. Files changed since that search are therefore seen as they are now.
  auto r = fileviewer::replace_in_files(root, search, replace, opts);
  if (!r) return Answer::fail(r.error());
  return Answer::ordered(fileviewer::to_json(*r));
}

Answer watch_start(Call& c) {
  std::string root = c.args.path("root", missing("目录不存在"));
  VELMARO_TRY_ARGS(c.args);
  // Watching goes on after this command has returned, so it is given the application's link and
  // not a reference to the application or to this call.
  return null_or_error(fileviewer::watch_start(root, c.app.link()));
}

// Takes no root, so the page need not remember which one it was watching, and it answers null
// whatever the state was.
Answer watch_stop(Call&) {
  fileviewer::watch_stop();
  return Answer::null();
}

// Preview roots belong to the window whose page asked (none for the command harness).
std::string window_label(const Call& c) {
  // Without a window the label is empty, so calls from the harness all share that one label
  // instead of dereferencing a null window.
  return c.window ? c.window->label() : std::string();
}

Answer preview_allow_root(Call& c) {
  // Uses its own sentence, with the cause in brackets, because neither `missing` nor `failed`
  // produces that form.
  std::string dir = c.args.path("dir", [](const std::string& d) {
    return "预览根目录无效: " + d + " (" + fileviewer::io_cause(EINVAL) + ")";
  });
  VELMARO_TRY_ARGS(c.args);
  return null_or_error(html_preview::fv_preview_allow_root(window_label(c), dir));
}

Answer preview_disallow_root(Call& c) {
  // Read as plain text, so no path refusal applies when a root is withdrawn. The label comes from
  // the same helper as in `preview_allow_root`; the two must agree for a page to reach the roots
  // it registered.
  std::string dir = c.args.text("dir");
  VELMARO_TRY_ARGS(c.args);
  return null_or_error(html_preview::fv_preview_disallow_root(window_label(c), dir));
}

Answer preview_grant_file(Call& c) {
  std::string path = c.args.path("path", failed("读取文件信息"));
  VELMARO_TRY_ARGS(c.args);
  auto r = html_preview::fv_preview_grant_file(window_label(c), path);
  // Unlike the two root commands, a grant answers a value that the page needs, so it cannot go
  // through `null_or_error`.
  return r ? Answer::value(*r) : Answer::fail(r.error());
}

Answer system_font_info(Call&) {
  // The call returns its JSON directly, with no error result to test, so an exception is the one
  // failure handled here.
  try {
    return Answer::ordered(fileviewer::fv_system_font_info());
  } catch (const std::exception& e) {
    return Answer::fail(std::string("查询系统字体失败: 后台任务异常 (") + e.what() + ")");
  }
}

Answer read_system_font(Call&) {
  try {
    // A returned error passes through unchanged, and the font's bytes are moved into a raw answer.
    // Only exceptions get the sentence below.
    auto r = fileviewer::fv_read_system_font();
    if (!r) return Answer::fail(r.error());
    return Answer::raw(std::move(*r));
  } catch (const std::exception& e) {
    return Answer::fail(std::string("读取系统字体失败: 后台任务异常 (") + e.what() + ")");
  }
}

// Ties the names pages call to handlers and to the place where they run. Command-thread entries
// take effect in call order, so an `fv_read_dir` sent after an `fv_rename` sees the new name.
// Blocking entries leave that thread free during slow work but have no place in its order, so
// moving an entry between modes can change what a page observes. The lambdas exist to supply
// `on_path` with its operation and refusal.
const Command kCommands[] = {
    {"fv_home_dir", Mode::CommandThread, home_dir},
    {"fv_read_dir", Mode::CommandThread, read_dir},
    {"fv_read_file", Mode::CommandThread, read_file},
    {"fv_read_binary", Mode::Blocking, read_binary},
    {"fv_preview_allow_root", Mode::CommandThread, preview_allow_root},
    {"fv_preview_disallow_root", Mode::CommandThread, preview_disallow_root},
    {"fv_preview_grant_file", Mode::CommandThread, preview_grant_file},
    {"fv_system_font_info", Mode::Blocking, system_font_info},
    {"fv_read_system_font", Mode::Blocking, read_system_font},
    {"fv_write_file", Mode::CommandThread, write_file},
    {"fv_path_exists", Mode::CommandThread, path_exists},
    {"fv_create_file", Mode::CommandThread,
     [](Call& c) { return on_path<fileviewer::create_file>(c, failed("创建文件")); }},
    {"fv_create_dir", Mode::CommandThread,
     [](Call& c) { return on_path<fileviewer::create_dir>(c, failed("创建目录")); }},
    {"fv_rename", Mode::CommandThread, rename},
    {"fv_delete", Mode::CommandThread,
     [](Call& c) { return on_path<fileviewer::delete_path>(c, missing("路径不存在")); }},
    {"fv_reveal_in_explorer", Mode::CommandThread, reveal},
    {"fv_open_with_default_app", Mode::Blocking, open_with_default_app},
    {"fv_import_paths", Mode::Blocking, import_paths},
    {"fv_clipboard_read_files", Mode::Blocking, clipboard_read},
    {"fv_clipboard_write_files", Mode::Blocking, clipboard_write},
    {"fv_search_files", Mode::CommandThread, search_files},
    {"fv_search_files_by_name", Mode::CommandThread, search_by_name},
    {"fv_replace_in_files", Mode::CommandThread, replace_in_files},
    {"fv_watch_start", Mode::CommandThread, watch_start},
    {"fv_watch_stop", Mode::CommandThread, watch_stop},
};

}  // namespace

// The span points into the static table, so it stays valid for the life of the program and copies
// nothing.
std::span<const Command> fileviewer_commands() {
  return kCommands;
}

}  // namespace velmaro::shell
