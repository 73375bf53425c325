/*
 * Turns file paths into clipboard text and back, and holds the clipboard backend the process
 * shares. Writing converts every path to a file URI first and then makes a single offer with both
 * target texts, so a path that fails leaves the clipboard untouched. Reading fetches one target
 * after the other and parses the first that has bytes. Both work on the backend passed in, not on
 * the shared one by themselves.
 */
#include "fileviewer/clipboard.h"

#include <glib.h>

#include "common/text.h"

namespace velmaro::fileviewer {
namespace {

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kGnomeFiles = "x-special/gnome-copied-files";

std::mutex g_backend_mu;
std::shared_ptr<ClipboardBackend> g_backend;

std::string read_failed(std::string_view message) {
  return "读取系统剪贴板失败：" + std::string(message);
}
std::string write_failed(std::string_view message) {
  return "写入系统剪贴板失败：" + std::string(message);
}

bool local_host(const char* host) {
  return !host || !*host || std::string_view(host) == "localhost" ||
         std::string_view(host) == g_get_host_name();
}

}  // namespace

Expected<void> MemoryClipboard::offer(std::vector<ClipboardTarget> targets) {
  std::lock_guard lock(mu_);
  content_.clear();
  // A MIME type given twice keeps only the later bytes.
  for (auto& t : targets) content_[t.mime] = std::move(t.bytes);
  return {};
}

Fetched MemoryClipboard::fetch(const std::string& mime) {
  std::lock_guard lock(mu_);
  auto it = content_.find(mime);
  if (it == content_.end()) return {};
  return {Fetched::Kind::Data, it->second, {}};
}

void set_clipboard_backend(std::shared_ptr<ClipboardBackend> backend) {
  std::lock_guard lock(g_backend_mu);
  g_backend = std::move(backend);
}

// The in-memory backend is created on first use under the setter's lock, so two threads can't
// create two. The caller gets its own reference, which stays usable after another backend is
// installed.
std::shared_ptr<ClipboardBackend> clipboard_backend() {
  std::lock_guard lock(g_backend_mu);
  if (!g_backend) g_backend = std::make_shared<MemoryClipboard>();
  return g_backend;
}

std::string uri_list_text(const std::vector<std::string>& uris) {
  std::string out;
  for (const auto& u : uris) out.append(u).append("\r\n");
  return out;
}

// No newline follows the last URI: A and B give "copy\nA\nB".
std::string gnome_copied_files_text(const std::vector<std::string>& uris) {
  std::string out = "copy";
  for (const auto& u : uris) out.append("\n").append(u);
  return out;
}

std::vector<std::string> paths_from_uri_lines(std::string_view text, bool gnome_form) {
  std::vector<std::string> out;
  bool first = true;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string line(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool verb = gnome_form && first;  // "copy" or "cut"
    first = false;
    if (verb || line.empty() || line[0] == '#') continue;
    char* host = nullptr;
    char* path = g_filename_from_uri(line.c_str(), &host, nullptr);  // file: URIs only
    // Other schemes give a null path and are skipped, as are files on another host.
    if (path && local_host(host)) out.push_back(lossy_utf8(path));
    g_free(path);
    g_free(host);
  }
  return out;
}

Expected<void> clipboard_write_files(const std::vector<std::string>& paths,
                                     ClipboardBackend& backend) {
  if (paths.empty()) return failure(std::string(kClipboardNothingToWrite));
  std::vector<std::string> uris;
  for (const auto& p : paths) {
    // The system would read the path only up to the U+0000: another file than the one sent.
    if (holds_nul(p)) return failure(write_failed("路径中含有 U+0000：" + p));
    GError* err = nullptr;
    char* uri = g_filename_to_uri(p.c_str(), nullptr, &err);
    if (!uri) {
      std::string message = err ? err->message : "invalid path";
      g_clear_error(&err);
      return failure(write_failed(message));
    }
    uris.emplace_back(uri);
    g_free(uri);
  }
  auto offered = backend.offer(
      {{kUriList, uri_list_text(uris)}, {kGnomeFiles, gnome_copied_files_text(uris)}});
  if (!offered) return failure(write_failed(offered.error()));
  return {};
}

Expected<std::vector<std::string>> clipboard_read_files(ClipboardBackend& backend) {
  for (const char* mime : {kUriList, kGnomeFiles}) {
    Fetched f = backend.fetch(mime);
    switch (f.kind) {
      case Fetched::Kind::Busy:
        return failure(std::string(kClipboardBusy));
      case Fetched::Kind::Failed:
        return failure(read_failed(f.message));
      case Fetched::Kind::Absent:
        continue;
      case Fetched::Kind::Data:
        // Empty data counts like an absent target, so the GNOME form still gets its turn.
        // Non-empty data ends the search even when no local path comes out of it.
        if (f.bytes.empty()) continue;
        return paths_from_uri_lines(f.bytes, std::string_view(mime) == kGnomeFiles);
    }
  }
  return std::vector<std::string>{};
}

}  // namespace velmaro::fileviewer
