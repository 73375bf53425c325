#include "fileviewer/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "common/text.h"
#include "fileviewer/encoding.h"
#include "fileviewer/fs_error.h"
#include "fileviewer/gbk/gb18030.h"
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

// A file's bytes and the text the expression runs over. A UTF-8 file is its own text (after the
// byte-order mark); a GBK file's text is decoded, each character from one whole sequence of the
// bytes, so a place in the text leads back to a place in the bytes.
struct FileText {
  std::string bytes;
  std::string decoded;  // a GBK file's text
  size_t bom = 0;
  bool gbk = false;

  std::string_view text() const {
    return gbk ? std::string_view(decoded) : std::string_view(bytes).substr(bom);
  }
};

// Nullopt when the bytes cannot be rewritten faithfully: UTF-16 (the save would write GBK) and
// any malformed sequence (its U+FFFD does not tell which bytes it stands for).
std::optional<FileText> text_for_rewrite(std::string&& bytes) {
  FileText f;
  f.bytes = std::move(bytes);
  std::string_view v = f.bytes;
  if (v.starts_with("\xFF\xFE") || v.starts_with("\xFE\xFF")) return std::nullopt;
  if (v.starts_with("\xEF\xBB\xBF")) {
    if (!is_valid_utf8(v.substr(3))) return std::nullopt;
    f.bom = 3;
    return f;
  }
  if (is_valid_utf8(v)) return f;
  Decoded gbk = decode(v, Encoding::Gbk);
  if (gbk.had_errors) return std::nullopt;
  f.decoded = std::move(gbk.text);
  f.gbk = true;
  return f;
}

// Walks a file's text and bytes side by side, forwards only: the byte offset of a text offset.
class ByteOffsets {
 public:
  explicit ByteOffsets(const FileText& f) : f_(f), byte_(f.bom) {}

  size_t at(size_t text_offset) {
    if (!f_.gbk) return f_.bom + text_offset;
    std::string_view text = f_.decoded;
    while (char_ < text_offset) {
      auto lead = static_cast<unsigned char>(text[char_]);
      char_ += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      byte_ += gbk::sequence_length(f_.bytes, byte_);
    }
    return byte_;
  }

 private:
  const FileText& f_;
  size_t byte_;
  size_t char_ = 0;
};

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

FileReplace replace_in_file(const std::string& path, const SearchRegex& re,
                            const std::string& replacement, bool expand) {
  FileReplace r;
  auto bytes = read_regular_file(path);
  if (!bytes) return r;
  auto file = text_for_rewrite(std::move(*bytes));
  if (!file) return r;
  // Only the matches change: every other byte is copied as it was read, so text that decodes
  // alike from two byte forms (A1A1 and A3A0, 0x80 and A2E3 in GBK) keeps its own form, and a
  // GBK file may hold four-byte sequences outside the matches.
  std::string_view text = file->text();
  std::string_view in = file->bytes;
  ByteOffsets offsets(*file);
  std::string piece;
  size_t copied = 0;  // in bytes
  bool refused = false;
  bool complete = for_each_match(re, text, [&](const SearchRegex::Span& m) {
    size_t start = offsets.at(m.start);
    r.bytes.append(in.substr(copied, start - copied));
    piece.clear();
    if (expand)
      expand_replacement(re, text, replacement, piece);
    else
      piece = replacement;
    if (file->gbk) {
      auto encoded = encode_gbk(piece);
      if (!encoded) {
        refused = true;
        return false;
      }
      r.bytes += *encoded;
    } else {
      r.bytes += piece;
    }
    copied = offsets.at(m.end);
    ++r.count;
    return true;
  });
  if (refused) {
    r.outcome = FileReplace::Refused;
    r.bytes.clear();
    return r;
  }
  // A limit hit means some match may be missing: leave the file as it is.
  if (!complete || r.count == 0) return FileReplace{};
  r.bytes.append(in.substr(copied));
  r.outcome = FileReplace::Ready;
  return r;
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
  auto each_file =
      [&](const std::function<void(const SearchRegex&, const std::string&, size_t)>& visit) {
        std::atomic<size_t> next{0};
        auto work = [&](const SearchRegex& mine) {
          for (size_t i; !budget.cut_short() && (i = next++) < files->size();) {
            try {
              visit(mine, (*files)[i], i);
            } catch (const std::exception&) {  // no memory for this file's text: skip it
            }
          }
        };
        std::vector<std::thread> threads;
        for (size_t k = 1; k < regexes.size(); ++k)
          threads.emplace_back(work, std::cref(regexes[k]));
        work(regexes[0]);
        for (auto& t : threads) t.join();
      };

  // Only a GBK file can refuse its replacement, and only when the replacement, or a group it
  // inserts, holds a character GBK has no form for. Then every file is tried first, and one
  // refusal replaces nothing anywhere: the user learns which file stands in the way.
  bool may_refuse =
      !encode_gbk(replacement) || (opts.regex && replacement.find('$') != std::string::npos);
  if (may_refuse) {
    std::mutex lock;
    std::optional<size_t> first_refused;
    each_file([&](const SearchRegex& mine, const std::string& path, size_t i) {
      if (replace_in_file(path, mine, replacement, opts.regex).outcome != FileReplace::Refused)
        return;
      std::lock_guard<std::mutex> hold(lock);
      if (!first_refused || i < *first_refused) first_refused = i;
    });
    if (budget.cut_short()) return cut_short(0, 0);
    if (first_refused)
      return failure(precondition_error(kReplaceNotGbk, display_path((*files)[*first_refused])));
  }

  std::atomic<uint32_t> changed{0}, replaced{0};
  each_file([&](const SearchRegex& mine, const std::string& path, size_t) {
    FileReplace r = replace_in_file(path, mine, replacement, opts.regex);
    if (r.outcome != FileReplace::Ready || !write_bytes(path, r.bytes)) return;
    ++changed;
    replaced += r.count;
  });
  // A file whose matching was cut short is left as it was; the ones written before stay written.
  if (budget.cut_short()) return cut_short(changed.load(), replaced.load());
  return FvReplaceResult{changed.load(), replaced.load()};
}

}  // namespace velmaro::fileviewer
