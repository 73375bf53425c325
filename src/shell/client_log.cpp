/*
 * Accepts log entries from the pages in two JSON shapes, checks them, and passes them to the
 * desktop log. Reading and writing are separate steps, so a malformed batch is refused before any
 * of its entries is written. The folder commands first ensure that the log directory exists, then
 * answer its path or open it.
 */
#include "shell/client_log.h"

#include <fmt/format.h>

#include "common/text.h"
#include "platform/opener.h"
#include "shell/desktop_log.h"

namespace velmaro::shell {
namespace {

// A page must not be able to start a forged line in the file through these two fields.
std::string escape_line_breaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::optional<ClientLogEntry> read_client_log_entry(const Field& f, std::string* error) {
  ClientLogEntry e;
  // Array elements fill level, module and message by position, and the rest stay empty: ["warn",
  // "ui"] gives an entry without a message.
  if (f.json().is_array()) {
    size_t n = f.json().size();
    if (n < 1 || n > 3) {
      *error = fmt::format("invalid length {}, expected 1 to 3 elements", n);
      return std::nullopt;
    }
    std::string* slots[3] = {&e.level, &e.module, &e.message};
    for (size_t i = 0; i < n; ++i) {
      auto v = f.element(i).text(error);
      if (!v) return std::nullopt;
      *slots[i] = std::move(*v);
    }
    return e;
  }
  if (!f.object(error)) return std::nullopt;
  if (!f.json().contains("level")) {
    *error = "missing field `level`";
    return std::nullopt;
  }
  // The fixed order decides which bad field is reported first. An absent module or message stays
  // empty, and other keys are ignored.
  for (auto [key, slot] : {std::pair{"level", &e.level}, std::pair{"module", &e.module},
                           std::pair{"message", &e.message}}) {
    if (!f.json().contains(key)) continue;
    auto v = f.member(key).text(error);
    if (!v) return std::nullopt;
    *slot = std::move(*v);
  }
  return e;
}

std::optional<std::vector<ClientLogEntry>> read_client_log_entries(const Field& f,
                                                                   std::string* error) {
  if (!f.json().is_array()) {
    *error = invalid_type(f.json(), "a sequence");
    return std::nullopt;
  }
  std::vector<ClientLogEntry> out;
  out.reserve(f.json().size());
  for (size_t i = 0; i < f.json().size(); ++i) {
    auto e = read_client_log_entry(f.element(i), error);
    // One bad entry discards the whole list, including those already read.
    if (!e) return std::nullopt;
    out.push_back(std::move(*e));
  }
  return out;
}

Answer write_client_log(const std::vector<ClientLogEntry>& entries) {
  for (const auto& e : entries) {
    std::string module = e.module.empty() ? std::string("frontend") : escape_line_breaks(e.module);
    // Upper-casing comes before escaping; the other way round, the inserted \n would turn into \N.
    append_desktop_log(escape_line_breaks(unicode_upper(e.level)), module, e.message);
  }
  return Answer::null();
}

Answer get_log_dir() {
  auto dir = ensure_log_dir();
  if (!dir) return Answer::fail(dir.error());
  return Answer::value(*dir);
}

Answer open_log_dir() {
  auto dir = ensure_log_dir();
  // A folder that could not be ensured keeps its own error text; only a failure to open it gets
  // the prefix below.
  if (!dir) return Answer::fail(dir.error());
  auto opened = platform::open_with_default_app(*dir);
  if (!opened) return Answer::fail("打开日志目录失败: " + opened.error());
  return Answer::null();
}

}  // namespace velmaro::shell
