/*
 * Keeps string values as a JSON object of objects on disk and reads the whole file afresh for each
 * get or set. A set changes one entry, writes the full text to a temporary sibling and renames
 * that over the store. Both hold one mutex from load to finish, so two threads of this process
 * cannot overwrite each other's changes.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/answer.h"
#include "common/json_file.h"
#include "common/text.h"
#include "platform/paths.h"

namespace velmaro::platform {
namespace {

std::mutex g_mu;

Json load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Json::object();
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = parse_json_from_disk(ss.str());
  // Missing, unparsable and non-object content all count as an empty store, so callers can index
  // the result as an object.
  return j && j->is_object() ? std::move(*j) : Json::object();
}

}  // namespace

std::optional<std::string> registry_path() {
  auto dir = config_dir();
  if (!dir || dir->empty()) return std::nullopt;
  return *dir + "/velmaro/registry.json";
}

Expected<Stored> registry_set(const std::string& key, const std::string& name,
                              const std::string& value) {
  auto path = registry_path();
  if (!path) return failure("no configuration folder");
  std::lock_guard lock(g_mu);
  if (int err = create_dirs(path->substr(0, path->rfind('/')), 0700))
    return failure(os_error_text(err));
  Json store = load(*path);
  // Indexing creates an absent key as null, and this turns that null, or a value of another type,
  // into an object that can hold names.
  if (!store[key].is_object()) store[key] = Json::object();
  store[key][name] = value;
  std::string text = dump_json(store);
  std::string tmp = *path + ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return failure(os_error_text(errno));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close and unlink may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return failure(os_error_text(err));
    }
    done += static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so the store's name is not moved to a file whose bytes
  // are still unwritten.
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path->c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return failure(os_error_text(err));
  }
  return Stored{};
}

std::optional<std::string> registry_get(const std::string& key, const std::string& name) {
  auto path = registry_path();
  if (!path) return std::nullopt;
  std::lock_guard lock(g_mu);
  Json store = load(*path);
  auto k = store.find(key);
  if (k == store.end() || !k->is_object()) return std::nullopt;
  auto v = k->find(name);
  if (v == k->end() || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace velmaro::platform
