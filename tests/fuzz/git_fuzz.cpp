// Readers of git's output over anything a repository can make git print (file names, author
// names and messages are the repository's): status with its branch header, the log records,
// name-status lists, branch lists, file contents at a revision and patches.
#include <algorithm>

#include "common/text.h"
#include "fileviewer/git/history.h"
#include "fileviewer/git/runner.h"
#include "fileviewer/git/status.h"
#include "fuzz_check.h"

using namespace velmaro;
using namespace velmaro::git;

namespace {

void check_entries(const std::vector<FileEntry>& list) {
  for (const FileEntry& e : list) {
    FUZZ_CHECK(!e.path.empty());
    FUZZ_CHECK(e.status.size() == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view out = fuzz::as_text(data, size);
  size_t records = std::count(out.begin(), out.end(), '\0') + 1;

  RepoStatus st = parse_status(out);
  FUZZ_CHECK(st.branch.find('\0') == std::string::npos);
  check_entries(st.entries.staged);
  check_entries(st.entries.unstaged);
  check_entries(st.entries.untracked);
  FUZZ_CHECK(st.entries.staged.size() <= records && st.entries.unstaged.size() <= records);

  for (const LogEntry& e : parse_log(out)) {
    for (const std::string* f : {&e.hash, &e.author, &e.email, &e.subject, &e.body})
      FUZZ_CHECK(f->find('\0') == std::string::npos && f->find('\x1f') == std::string::npos);
  }
  for (const NameStatusEntry& e : parse_name_status(out)) {
    FUZZ_CHECK(e.status.size() == 1);
    // A rename's new name is taken as git printed it; every other entry has a path.
    if (e.old_path)
      FUZZ_CHECK((e.status == "R" || e.status == "C") && !e.old_path->empty());
    else
      FUZZ_CHECK(!e.path.empty());
  }
  for (const auto& lines : {trimmed_nonempty_lines(out), remote_branch_lines(out)})
    for (const std::string& l : lines)
      FUZZ_CHECK(!l.empty() && l.find('\n') == std::string::npos && trim(l) == l);

  FileSide side = file_side_from(out);
  FUZZ_CHECK(is_valid_utf8(side.text));
  FUZZ_CHECK(side.binary == (out.substr(0, kBinaryWindow).find('\0') != std::string_view::npos));

  // A patch past the cap: the input repeated until it is longer.
  if (!out.empty() && out[0] == '~') {
    std::string patch;
    while (patch.size() <= kPatchCap) patch += out;
    bool was_utf8 = is_valid_utf8(patch);
    std::string capped = cap_patch(patch);
    FUZZ_CHECK(capped.ends_with(kPatchCutMarker));
    std::string_view kept =
        std::string_view(capped).substr(0, capped.size() - kPatchCutMarker.size());
    FUZZ_CHECK(kept.size() <= kPatchCap && patch.starts_with(kept));
    if (was_utf8) FUZZ_CHECK(is_valid_utf8(kept));
  }
  return 0;
}
