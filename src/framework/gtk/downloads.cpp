/*
 * Gives each download of a web context a reserved file on disk before any data arrives. The
 * context's signal attaches two handlers to a new download: one cleans the suggested name, claims
 * a free path by creating an empty file there and passes that path to WebKit; the other deletes
 * the file if the download fails.
 */
#include "framework/gtk/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/log.h"

namespace velmaro::framework::gtk {
namespace {

constexpr const char* kTarget = "quorvel_lib::framework";
namespace fs = std::filesystem;

fs::path download_folder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  return fs::path(g_get_home_dir()) / "Downloads";
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  // A cancelled or broken download leaves no empty or partial file behind.
  if (const char* uri = webkit_download_get_destination(download)) {
    // Null for a destination that is not a local file URI, so nothing is removed then.
    if (gchar* path = g_filename_from_uri(uri, nullptr, nullptr)) {
      std::error_code ec;
      fs::remove(path, ec);
      g_free(path);
    }
  }
  VLOG_WARN(kTarget, "download failed: {}", error ? error->message : "unknown");
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  std::error_code ec;
  fs::path folder = download_folder();
  // An error here is not tested on its own: the claim below resets ec, and a missing folder shows
  // up as its failed open.
  fs::create_directories(folder, ec);
  fs::path path = claim_download_path(folder, download_base_name(suggested ? suggested : ""), ec);
  if (ec) {
    VLOG_WARN(kTarget, "no place for a download in {}: {}", folder.string(), ec.message());
    // No destination is set yet, so on_failed finds no file to delete.
    webkit_download_cancel(download);
    return TRUE;
  }
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // The claimed file is our own empty one.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  VLOG_INFO(kTarget, "saving a download as {}", path.string());
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

bool is_blob_of(std::string_view uri, std::string_view origin) {
  constexpr std::string_view kBlob = "blob:";
  if (origin.empty() || uri.substr(0, kBlob.size()) != kBlob) return false;
  std::string_view rest = uri.substr(kBlob.size());
  return rest.size() > origin.size() && rest.substr(0, origin.size()) == origin &&
         rest[origin.size()] == '/';
}

// Leading dots go too, so "../.profile" gives "profile" and ".." gives "attachment".
std::string download_base_name(std::string_view suggested) {
  size_t slash = suggested.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  while (!base.empty() && (base.front() == ' ' || base.front() == '.')) base.remove_prefix(1);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string name;
  // The unsigned cast keeps UTF-8 bytes from 0x80 up, which a signed char would make negative.
  for (char c : base)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
  return name.empty() ? "attachment" : name;
}

fs::path claim_download_path(const fs::path& folder, std::string_view name, std::error_code& ec) {
  fs::path base(std::string{name});
  std::string stem = base.stem().string();
  std::string extension = base.extension().string();
  for (int n = 0; n < 10000; ++n) {
    fs::path candidate =
        folder / (n == 0 ? base.string() : stem + " (" + std::to_string(n) + ")" + extension);
    // O_EXCL tests and creates in one step, so two downloads cannot claim the same name. With
    // "a.tar.gz" taken, the next try is "a.tar (1).gz".
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      ec.clear();
      return candidate;
    }
    // Only a taken name is worth another number; other errors end the search.
    if (errno != EEXIST) {
      ec.assign(errno, std::generic_category());
      return {};
    }
  }
  ec = std::make_error_code(std::errc::file_exists);
  return {};
}

void watch_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace velmaro::framework::gtk
