#include "fileviewer/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "fileviewer/encoding.h"
#include "fileviewer/fs_error.h"
#include "fileviewer/name_search.h"
#include "fileviewer/save.h"
#include "platform/process.h"

namespace velmaro::fileviewer {
namespace {

constexpr size_t kReplaceWorkers = 4;

// The files rg lists: NUL-separated names kept as bytes, so a name ending in a space or holding
// a line break still names its file. Nullopt when rg failed.
std::optional<std::vector<std::string>> list_files_with_ripgrep(const std::string& program,
                                                                const std::string& root,
                                                                const std::string& search,
                                                                const FvSearchOpts& opts) {
  RipgrepRoot where = ripgrep_root(root);
  platform::RunOptions o;
  o.spawn.argv = {program,  "--no-config",   "--files-with-matches",
                  "--null", "--color=never", "--no-messages"};
  for (auto& a : ripgrep_filter_args(opts)) o.spawn.argv.push_back(std::move(a));
  o.spawn.argv.insert(o.spawn.argv.end(), {"--", search, where.argument});
  o.spawn.cwd = root;
  auto r = platform::run(o);
  if (!r || r->status.signal != 0 || (r->status.code != 0 && r->status.code != 1))
    return std::nullopt;
  std::vector<std::string> files;
  std::string_view out = r->out;
  while (!out.empty()) {
    size_t nul = out.find('\0');
    std::string_view name = out.substr(0, nul);
    if (!name.empty()) files.push_back(where.below(name));
    if (nul == std::string_view::npos) break;
    out.remove_prefix(nul + 1);
  }
  return files;
}

std::vector<std::string> list_files_builtin(const std::string& root, const GlobFilter& filter,
                                            const SearchRegex& re, const MatchBudget& budget) {
  std::vector<std::string> files;
  walk_search_files(root, filter, [&](const WalkEntry& file) {
    auto text = read_search_text(file.folder_fd, file.name);
    SearchRegex::Span m;
    if (text && re.find_at(*text, 0, &m) == SearchRegex::Found::Match) files.push_back(file.path);
    return !budget.cut_short();
  });
  return files;
}

// The text to rewrite and the label to save it with; nullopt when writing the text back could
// change bytes the user never touched: UTF-16 (it would come back as GBK) and any malformed
// sequence (it would come back as U+FFFD).
std::optional<DecodedText> decode_for_rewrite(std::string&& bytes) {
  std::string_view v = bytes;
  if (v.starts_with("\xFF\xFE") || v.starts_with("\xFE\xFF")) return std::nullopt;
  if (v.starts_with("\xEF\xBB\xBF")) {
    if (!is_utf8(v.substr(3))) return std::nullopt;
    bytes.erase(0, 3);
    return DecodedText{std::move(bytes), std::string(kLabelUtf8Bom)};
  }
  if (is_utf8(v)) return DecodedText{std::move(bytes), std::string(kLabelUtf8)};
  Decoded gbk = decode(v, Encoding::Gbk);
  if (gbk.had_errors) return std::nullopt;
  return DecodedText{std::move(gbk.text), std::string(kLabelGbk)};
}

std::optional<std::string> read_regular_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  platform::UniqueFd owned(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace

nlohmann::ordered_json to_json(const FvReplaceResult& r) {
  nlohmann::ordered_json j;
  j["files_changed"] = r.files_changed;
  j["replacements"] = r.replacements;
  return j;
}

std::optional<uint32_t> replace_in_file(const std::string& path, const SearchRegex& re,
                                        const std::string& replacement, bool expand) {
  auto bytes = read_regular_file(path);
  if (!bytes) return std::nullopt;
  auto decoded = decode_for_rewrite(std::move(*bytes));
  if (!decoded) return std::nullopt;
  std::string_view text = decoded->text;
  std::string out;
  size_t copied = 0;
  uint32_t count = 0;
  bool complete = for_each_match(re, text, [&](const SearchRegex::Span& m) {
    out.append(text.substr(copied, m.start - copied));
    if (expand)
      expand_replacement(re, text, replacement, out);
    else
      out += replacement;
    copied = m.end;
    ++count;
    return true;
  });
  // A limit hit means some match may be missing: leave the file as it is.
  if (!complete || count == 0) return std::nullopt;
  out.append(text.substr(copied));
  if (!write_file(path, out, decoded->label)) return std::nullopt;
  return count;
}

Expected<FvReplaceResult> replace_in_files(const std::string& root, const std::string& search,
                                           const std::string& replacement,
                                           const FvSearchOpts& opts) {
  if (search.empty()) return failure(std::string(kReplaceEmptySearch));
  struct stat st;
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return failure(precondition_error(kSearchRootMissing, root));
  auto re = build_search_regex(search, opts);
  if (!re) return failure(re.error());
  auto filter = build_glob_filter(opts);
  if (!filter) return failure(filter.error());
  MatchBudget budget(kMatchTime);
  re->set_budget(&budget);
  auto cut_short = [&](uint32_t files_changed, uint32_t replacements) {
    return failure(fmt::format(
        "替换已中止: 正则表达式匹配超过 {} 秒，已替换 {} 处，涉及 {} 个文件，请简化表达式",
        kMatchTime.count(), replacements, files_changed));
  };

  std::optional<std::vector<std::string>> files;
  if (auto rg = find_ripgrep()) {
    files = list_files_with_ripgrep(*rg, root, search, opts);
    if (files && files->empty()) return FvReplaceResult{};
  }
  if (!files) files = list_files_builtin(root, *filter, *re, budget);
  if (budget.cut_short()) return cut_short(0, 0);

  // Each save waits for the disk; a few files at a time keep the disk busy instead of the
  // call. Every worker has its own expression (a compiled one holds its match state).
  size_t workers = std::min<size_t>(kReplaceWorkers, files->size());
  std::vector<SearchRegex> regexes;
  regexes.push_back(std::move(*re));
  for (size_t k = 1; k < workers; ++k) {
    auto copy = build_search_regex(search, opts);
    if (!copy) break;
    copy->set_budget(&budget);
    regexes.push_back(std::move(*copy));
  }
  std::atomic<size_t> next{0};
  std::atomic<uint32_t> changed{0}, replaced{0};
  auto work = [&](const SearchRegex& mine) {
    for (size_t i; !budget.cut_short() && (i = next++) < files->size();) {
      try {
        if (auto n = replace_in_file((*files)[i], mine, replacement, opts.regex)) {
          ++changed;
          replaced += *n;
        }
      } catch (const std::exception&) {  // no memory for this file's text: skip it
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t k = 1; k < regexes.size(); ++k) threads.emplace_back(work, std::cref(regexes[k]));
  work(regexes[0]);
  for (auto& t : threads) t.join();
  // A file whose matching was cut short is left as it was; the ones written before stay written.
  if (budget.cut_short()) return cut_short(changed.load(), replaced.load());
  return FvReplaceResult{changed.load(), replaced.load()};
}

}  // namespace velmaro::fileviewer
