// File lists on the desktop clipboard (fv_clipboard_write_files, fv_clipboard_read_files), in the
// forms file managers use: "text/uri-list" and "x-special/gnome-copied-files".
//
// The clipboard itself sits behind one small interface: the desktop program installs the GTK one
// (clipboard_gtk.h), which does its work on the main loop; everything else (the command harness,
// tests) gets an in-memory stand-in.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "fileviewer/file_ops.h"

namespace velmaro::fileviewer {

struct ClipboardTarget {
  std::string mime;
  std::string bytes;
};

struct Fetched {
  enum class Kind { Data, Absent, Busy, Failed };
  Kind kind = Kind::Absent;
  std::string bytes;    // Data
  std::string message;  // Failed: the toolkit's own text
};

class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  // Replaces the clipboard's content with these targets; the toolkit's message on failure.
  virtual Expected<void> offer(std::vector<ClipboardTarget> targets) = 0;
  virtual Fetched fetch(const std::string& mime) = 0;
};

// The stand-in: holds the last offer in memory.
class MemoryClipboard : public ClipboardBackend {
 public:
  Expected<void> offer(std::vector<ClipboardTarget> targets) override;
  Fetched fetch(const std::string& mime) override;

 private:
  std::mutex mu_;
  std::map<std::string, std::string> content_;
};

// The process's backend; a MemoryClipboard until one is installed.
void set_clipboard_backend(std::shared_ptr<ClipboardBackend> backend);
std::shared_ptr<ClipboardBackend> clipboard_backend();

// Offers the paths as file URIs under both targets (storable by a clipboard manager).
Expected<void> clipboard_write_files(const std::vector<std::string>& paths,
                                     ClipboardBackend& backend);
// Local file paths from "text/uri-list", else from the GNOME form, in clipboard order; anything
// else on the clipboard gives an empty list.
Expected<std::vector<std::string>> clipboard_read_files(ClipboardBackend& backend);

// The two targets' texts, and the paths read back from them (exposed for tests).
std::string uri_list_text(const std::vector<std::string>& uris);
std::string gnome_copied_files_text(const std::vector<std::string>& uris);
std::vector<std::string> paths_from_uri_lines(std::string_view text, bool gnome_form);

inline constexpr std::string_view kClipboardBusy = "系统剪贴板正被其它程序占用，请稍后重试";
inline constexpr std::string_view kClipboardNothingToWrite = "没有要写入剪贴板的路径";

}  // namespace velmaro::fileviewer
