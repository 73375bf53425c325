/*
 * Hands paths to the desktop, either to show an item in its folder or to open it. Both entry
 * points first check that the path exists. Revealing tries the session bus, and any failure there
 * falls through to opening a folder, so only a failure of that last step reaches the caller.
 */
#include "fileviewer/open_reveal.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include "fileviewer/fs_error.h"
#include "fileviewer/path_text.h"
#include "platform/opener.h"

namespace velmaro::fileviewer {
namespace {

// True when a file manager took the request.
bool show_items(const std::string& path, std::chrono::milliseconds limit) {
  g_autoptr(GError) err = nullptr;
  // The URI conversion accepts absolute paths only. Links are not resolved here, so a link is
  // shown itself, not its target.
  g_autofree char* abs = g_canonicalize_filename(path.c_str(), nullptr);  // relative → absolute
  g_autofree char* uri = g_filename_to_uri(abs, nullptr, &err);
  if (!uri) return false;
  // A connection of our own, closed when done: nothing is shared with the main loop's thread.
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!address) return false;
  // The message-bus flag makes the connection register with the bus, which must happen before a
  // call can be routed to another program.
  g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  if (!bus) return false;
  const char* uris[] = {uri, nullptr};
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limit.count()), nullptr, &err);
  // Closed whether or not the call succeeded; a timeout or an error leaves the reply null, which
  // sends the caller to its fallback.
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  return reply != nullptr;
}

}  // namespace

Expected<void> reveal_in_file_manager(const std::string& path,
                                      std::chrono::milliseconds bus_limit) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return failure(precondition_error("路径不存在", path));
  if (show_items(path, bus_limit)) return {};
  std::string folder = path;
  if (!S_ISDIR(st.st_mode)) {
    // For "/a/b.txt" this opens "/a"; a folder is opened itself.
    std::string parent = parent_path(path);
    if (!parent.empty()) folder = parent;
  }
  auto opened = platform::hand_to_default_app(folder);
  if (!opened) return failure(format_fs_error("打开目录", display_path(folder), opened.error()));
  return {};
}

Expected<void> open_with_default_app(const std::string& path) {
  struct stat st;
  // stat follows links, so a link whose target is gone counts as missing.
  if (::stat(path.c_str(), &st) != 0) return failure(precondition_error("文件不存在", path));
  auto opened = platform::hand_to_default_app(path);
  if (!opened) return failure(format_fs_error("用默认程序打开", path, opened.error()));
  return {};
}

}  // namespace velmaro::fileviewer
