#include "fileviewer/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "common/text.h"
#include "fileviewer/path_text.h"
#include "fileviewer/skip_dirs.h"
#include "platform/fd.h"

namespace velmaro::fileviewer {
namespace {

// Folders kept open at once. Deeper down, the ones above are closed and, on the way back up,
// opened again through "..".
constexpr size_t kOpenFolders = 16;

// A folder on the walk's way down.
struct Folder {
  platform::UniqueFd fd;  // closed while the walk is kOpenFolders or more below it
  dev_t dev = 0;          // to know it again through ".."
  ino_t ino = 0;
  std::vector<std::string> names;  // its entries, read whole when it was opened
  size_t next = 0;                 // the first name not yet visited
  size_t path_size = 0;            // the walk's path cut to this size is the folder's path
};

// The folder open at `fd`, with its entries in file-system order; nullopt when it cannot be read.
std::optional<Folder> read_folder(platform::UniqueFd fd, size_t path_size) {
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::nullopt;
  int dup = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
  DIR* d = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (!d) {
    if (dup >= 0) ::close(dup);
    return std::nullopt;
  }
  Folder f;
  f.fd = std::move(fd);
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.path_size = path_size;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") f.names.emplace_back(name);
  }
  ::closedir(d);
  return f;
}

// Opens `folder` again through the ".." of its open child; false when ".." is no longer that
// folder (something above was moved meanwhile).
bool reopen_through_child(Folder& folder, int child_fd) {
  platform::UniqueFd fd(::openat(child_fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_dev != folder.dev ||
      st.st_ino != folder.ino)
    return false;
  folder.fd = std::move(fd);
  return true;
}

}  // namespace

void walk_tree(const std::string& root, const std::function<bool(const WalkEntry&)>& visit) {
  platform::UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat root_st;
  if (!root_fd.valid() || ::fstat(root_fd.get(), &root_st) != 0) return;
  std::string root_name = file_name(root).value_or(root);
  if (!visit(WalkEntry{root, root_name, root_st, 0, -1})) return;
  auto top = read_folder(std::move(root_fd), root.size());
  if (!top) return;
  std::vector<Folder> stack;
  stack.push_back(std::move(*top));

  std::string path = root;  // of the entry being visited, else of the folder on top
  while (!stack.empty()) {
    Folder& here = stack.back();
    path.resize(here.path_size);
    if (here.next == here.names.size()) {
      platform::UniqueFd done = std::move(here.fd);
      stack.pop_back();
      if (stack.empty() || stack.back().fd.valid()) continue;
      // What is left of a folder that cannot be found again is skipped, like any folder that
      // cannot be read.
      if (!done.valid() || !reopen_through_child(stack.back(), done.get()))
        stack.back().next = stack.back().names.size();
      continue;
    }
    const std::string& name = here.names[here.next++];
    struct stat st;
    if (::fstatat(here.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool dir = S_ISDIR(st.st_mode);
    if (dir && is_skipped_dir_name(lossy_utf8(name))) continue;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    int depth = static_cast<int>(stack.size());
    if (!visit(WalkEntry{path, name, st, depth, here.fd.get()})) return;
    if (!dir) continue;
    platform::UniqueFd sub(
        ::openat(here.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub.valid()) continue;
    auto below = read_folder(std::move(sub), path.size());
    if (!below) continue;
    stack.push_back(std::move(*below));  // `here` and `name` are invalid from here on
    if (stack.size() > kOpenFolders) stack[stack.size() - 1 - kOpenFolders].fd.reset();
  }
}

}  // namespace velmaro::fileviewer
