/*
 * Searches file contents under a folder and returns hits as path, line, column, line text and
 * match text. search_files tries an rg child process first and parses its JSON output; if that
 * fails it walks the tree itself, unless the pattern is a regular expression that the built-in
 * engine cannot compile either. Both routes fill the same kind of list, stop at the same hit limit
 * and count columns from 1 in characters, not bytes. The built-in route filters paths by glob,
 * reads each file as decoded text and matches line by line under one time budget for the whole
 * search.
 */
#include "fileviewer/search.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>

#include "common/base64.h"
#include "common/log.h"
#include "common/text.h"
#include "fileviewer/encoding.h"
#include "fileviewer/fs_error.h"
#include "fileviewer/name_search.h"
#include "fileviewer/path_text.h"
#include "fileviewer/skip_dirs.h"
#include "fileviewer/walk.h"
#include "platform/process.h"

namespace velmaro::fileviewer {
namespace {

// rg's standard error is only ever a message; a runaway one is cut here.
constexpr size_t kStderrKeep = 64 * 1024;

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte "é" counts
// once. The text is not validated here.
size_t count_chars(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The byte length of the first `chars` characters of UTF-8 text.
size_t prefix_bytes(std::string_view s, size_t chars) {
  // Stops on the lead byte of the first character that no longer fits, so a cut never splits a
  // character: "aéb" with 2 characters gives 3 bytes. Shorter text gives its full size.
  size_t i = 0;
  for (size_t seen = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == chars) break;
      ++seen;
    }
  }
  return i;
}

std::string first_chars(std::string_view s, size_t chars) {
  return std::string(s.substr(0, prefix_bytes(s, chars)));
}

}  // namespace

// Keys are checked as they come and required ones are looked for afterwards, so a wrong type is
// reported before a missing field. Keys not named here have no effect.
std::optional<FvSearchOpts> read_search_opts(const Field& f, std::string* error) {
  if (!f.json().is_object()) {
    *error = invalid_type(f.json(), "struct FvSearchOpts");
    return std::nullopt;
  }
  if (!f.object(error)) return std::nullopt;
  FvSearchOpts o;
  const char* const required[] = {"regex", "caseSensitive", "wholeWord", "maxResults"};
  for (const auto& item : f.json().items()) {
    const std::string& key = item.key();
    Field v = f.member(key);
    if (key == "regex" || key == "caseSensitive" || key == "wholeWord") {
      auto b = v.boolean(error);
      if (!b) return std::nullopt;
      (key == "regex" ? o.regex : key == "caseSensitive" ? o.case_sensitive : o.whole_word) = *b;
    } else if (key == "includeGlob" || key == "excludeGlob") {
      // null counts as an absent glob, not as a type error.
      if (v.json().is_null()) continue;
      auto t = v.text(error);
      if (!t) return std::nullopt;
      (key == "includeGlob" ? o.include_glob : o.exclude_glob) = std::move(*t);
    } else if (key == "maxResults") {
      // 0 is accepted and later means kDefaultHitLimit in search_files. The upper bound keeps the
      // cast below lossless.
      auto n = v.integer(0, UINT32_MAX, "u32", error);
      if (!n) return std::nullopt;
      o.max_results = static_cast<uint32_t>(*n);
    }
  }
  for (const char* key : required) {
    if (!f.json().contains(key)) {
      *error = fmt::format("missing field `{}`", key);
      return std::nullopt;
    }
  }
  return o;
}

nlohmann::ordered_json to_json(const FvSearchMatch& m) {
  nlohmann::ordered_json j;
  j["path"] = m.path;
  j["line"] = m.line;
  j["column"] = m.column;
  j["line_text"] = m.line_text;
  j["match_text"] = m.match_text;
  return j;
}

// --- rg ----------------------------------------------------------------------------------------

std::optional<std::string> find_ripgrep() {
  // Only a run that starts and exits with success proves the bare name usable; otherwise
  // find_program has the last word, and nullopt from it sends the caller to the built-in search.
  platform::RunOptions o;
  o.spawn.argv = {"rg", "--version"};
  auto r = platform::run(o);
  if (r && r->status.success()) return std::string("rg");
  return platform::find_program("rg");
}

// The order matters: when several globs match a path, rg lets the later one win. Excludes
// therefore follow includes, and the skipped folders come last so that no include can bring them
// back.
std::vector<std::string> ripgrep_filter_args(const FvSearchOpts& opts) {
  std::vector<std::string> a;
  if (!opts.regex) a.push_back("--fixed-strings");
  a.push_back(opts.case_sensitive ? "--case-sensitive" : "--ignore-case");
  if (opts.whole_word) a.push_back("--word-regexp");
  if (opts.include_glob)
    for (auto& g : split_glob_list(*opts.include_glob)) a.insert(a.end(), {"--glob", g});
  if (opts.exclude_glob)
    for (auto& g : split_glob_list(*opts.exclude_glob)) a.insert(a.end(), {"--glob", "!" + g});
  // Case-insensitive like is_skipped_dir_name, so rg does not enter Build/ or NODE_MODULES/
  // either.
  for (std::string_view name : SKIP_DIR_NAMES)
    a.insert(a.end(), {"--iglob", "!**/" + std::string(name) + "/**"});
  // The same limit as in read_search_text, so both searches leave out files by the same size.
  a.insert(a.end(), {"--max-filesize", std::to_string(kSearchFileLimit)});
  return a;
}

Expected<SearchRegex> build_search_regex(std::string_view pattern, const FvSearchOpts& opts) {
  return build_search_regex(pattern, opts.regex, opts.case_sensitive, opts.whole_word);
}

Expected<GlobFilter> build_glob_filter(const FvSearchOpts& opts) {
  return build_glob_filter(opts.include_glob, opts.exclude_glob);
}

// rg gets the resolved path, while hits must show the root as the caller wrote it, so both are
// kept. If realpath fails, the two stay equal. The buffer realpath allocates is released here.
RipgrepRoot ripgrep_root(const std::string& root) {
  RipgrepRoot r{root, root};
  if (char* real = ::realpath(root.c_str(), nullptr)) {
    r.argument = real;
    std::free(real);
  }
  return r;
}

std::string RipgrepRoot::below(std::string_view printed) const {
  // Swaps the resolved prefix for the caller's root: with root "/w/link" resolved to "/data/src",
  // "/data/src/a.c" becomes "/w/link/a.c". A path without the prefix is passed through unchanged.
  if (printed.substr(0, argument.size()) != argument) return std::string(printed);
  std::string_view rest = printed.substr(argument.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest.empty() ? root : join_path(root, rest);
}

namespace {

// The bytes of {"text": …} or {"bytes": base64}; `raw` tells which.
std::string text_or_bytes(const Json& data, const char* key, bool* raw) {
  *raw = false;
  // rg uses "bytes" for data that is not valid UTF-8. A missing key, a wrong type or bad base64
  // gives an empty string with `raw` still false.
  auto it = data.find(key);
  if (it == data.end() || !it->is_object()) return {};
  auto text = it->find("text");
  if (text != it->end() && text->is_string()) return text->get<std::string>();
  auto bytes = it->find("bytes");
  if (bytes != it->end() && bytes->is_string()) {
    auto decoded = base64_decode(bytes->get<std::string>());
    if (!decoded) return {};
    *raw = true;
    return std::string(decoded->begin(), decoded->end());
  }
  return {};
}

// Negative numbers, fractions and other types all become 0.
uint64_t non_negative(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0)
    return static_cast<uint64_t>(v.get<int64_t>());
  return 0;
}

// A line rg printed as bytes: its text, and how many characters its first `n` bytes make.
struct RawLine {
  DecodedText decoded;
  // Decodes the prefix with the encoding found for the whole line, since a short prefix on its own
  // could be taken for another one. If the prefix ends inside a character, one is subtracted so
  // that the cut character does not count as standing before the match.
  size_t chars_before(std::string_view bytes, size_t n) const {
    std::string_view prefix = bytes.substr(0, std::min(n, bytes.size()));
    if (decoded.label == kLabelGbk) {
      Decoded d = decode(prefix, Encoding::Gbk);
      return count_chars(d.text) - (d.incomplete_end ? 1 : 0);
    }
    // The byte order mark is 3 bytes and not a character of the line: of a 5-byte prefix only 2
    // bytes are counted. The min keeps remove_prefix within a shorter prefix.
    if (decoded.label == kLabelUtf8Bom) prefix.remove_prefix(std::min<size_t>(3, prefix.size()));
    Decoded d = decode(prefix, Encoding::Utf8);
    return count_chars(d.text) - (d.incomplete_end ? 1 : 0);
  }
};

}  // namespace

void parse_ripgrep_line(std::string_view line, const RipgrepRoot& root, size_t limit,
                        std::vector<FvSearchMatch>& out) {
  // One message can carry several submatches and each becomes a hit, so the limit is checked here
  // and again before every submatch.
  if (out.size() >= limit) return;
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object and
  // is dropped by the next check.
  Json msg = Json::parse(line, nullptr, false);
  if (!msg.is_object()) return;
  auto type = msg.find("type");
  if (type == msg.end() || !type->is_string() || type->get_ref<const std::string&>() != "match")
    return;
  auto data_it = msg.find("data");
  if (data_it == msg.end() || !data_it->is_object()) return;
  const Json& data = *data_it;

  bool raw_path = false, raw_line = false;
  std::string path = display_path(root.below(text_or_bytes(data, "path", &raw_path)));
  uint32_t line_number = 0;
  if (auto n = data.find("line_number"); n != data.end())
    line_number = static_cast<uint32_t>(non_negative(*n));
  // Line ends are cut only from the back, so the submatch offsets still fit `bytes`.
  std::string bytes = text_or_bytes(data, "lines", &raw_line);
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  // Set when `text` is a converted copy. Submatch offsets count the bytes rg read, so they can
  // then only be applied to `bytes`, through chars_before. `text` points into this object, which
  // must outlive it.
  std::optional<RawLine> raw;
  std::string_view text = bytes;
  if (raw_line) {
    raw = RawLine{decode_text(std::string_view(bytes), false)};
    text = raw->decoded.text;
  } else if (!is_valid_utf8(bytes)) {
    raw = RawLine{{lossy_utf8(bytes), std::string(kLabelUtf8)}};  // not what rg prints; be safe
    text = raw->decoded.text;
  }
  auto subs = data.find("submatches");
  if (subs == data.end() || !subs->is_array()) return;
  std::string line_text = first_chars(text, kLineTextChars);
  for (const Json& sub : *subs) {
    if (out.size() >= limit) return;
    uint64_t start = 0;
    bool raw_match = false;
    std::string match_text;
    if (sub.is_object()) {
      if (auto s = sub.find("start"); s != sub.end()) start = non_negative(*s);
      match_text = text_or_bytes(sub, "match", &raw_match);
    }
    if (raw_match || !is_valid_utf8(match_text))
      match_text = decode_text(std::string_view(match_text), false).text;
    size_t chars;
    if (raw) {
      chars = raw->chars_before(bytes, start);
    } else {
      // The start may lie beyond the trimmed line end, so it is clamped, then moved back to the
      // lead byte of its character. In "né x" the byte offset 4 has 3 characters before it, which
      // gives column 4.
      size_t at = std::min<uint64_t>(start, text.size());
      while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
      chars = count_chars(text.substr(0, at));
    }
    out.push_back(FvSearchMatch{path, line_number, static_cast<uint32_t>(1 + chars), line_text,
                                std::move(match_text)});
  }
}

Expected<std::vector<FvSearchMatch>> search_with_ripgrep(const std::string& program,
                                                         const std::string& root,
                                                         const std::string& pattern,
                                                         const FvSearchOpts& opts, size_t limit) {
  RipgrepRoot where = ripgrep_root(root);
  platform::SpawnOptions so;
  // --no-config keeps a user's rg configuration from changing the results, and --json produces the
  // messages parse_ripgrep_line reads.
  so.argv = {program,         "--no-config",   "--json",       "--no-heading",
             "--color=never", "--no-messages", "--line-number"};
  for (auto& a : ripgrep_filter_args(opts)) so.argv.push_back(std::move(a));
  // "--" ends the options, so a pattern such as "-v" is searched for and not taken as a flag.
  so.argv.insert(so.argv.end(), {"--", pattern, where.argument});
  // rg matches --glob patterns relative to its working folder, so they must be anchored at the
  // search root.
  so.cwd = root;
  auto started = platform::spawn(so);
  if (!started) return failure("执行 ripgrep 失败: " + started.error());
  platform::Child& child = *started;

  std::vector<FvSearchMatch> hits;
  std::string pending, err;
  bool stopped = false;
  char buf[65536];
  // Both pipes are served in one loop: waiting on one alone could leave rg blocked on the other
  // once that pipe is full.
  while (!stopped && (child.out().valid() || child.err().valid())) {
    pollfd fds[2];
    // A closed pipe keeps index -1 and takes no slot, so when only standard error is left it sits
    // in fds[0].
    int n = 0, out_i = -1, err_i = -1;
    if (child.out().valid()) out_i = n, fds[n++] = {child.out().get(), POLLIN, 0};
    if (child.err().valid()) err_i = n, fds[n++] = {child.err().get(), POLLIN, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (err_i >= 0 && (fds[err_i].revents & (POLLIN | POLLHUP | POLLERR))) {
      // Text beyond kStderrKeep is still read but dropped, so rg can go on writing. With 60000
      // bytes kept and 10000 read, 5536 are added.
      ssize_t got = ::read(child.err().get(), buf, sizeof buf);
      if (got > 0)
        err.append(buf, std::min(static_cast<size_t>(got),
                                 kStderrKeep - std::min(kStderrKeep, err.size())));
      else if (got == 0 || errno != EINTR)
        child.err().reset();
    }
    if (out_i >= 0 && (fds[out_i].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = ::read(child.out().get(), buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        child.out().reset();
        continue;
      }
      // A read can end in the middle of a message. Complete lines are parsed, and the rest stays
      // in `pending` until a later read brings its newline.
      pending.append(buf, static_cast<size_t>(got));
      size_t from = 0;
      for (size_t nl; (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1) {
        if (nl > from)
          parse_ripgrep_line(std::string_view(pending).substr(from, nl - from), where, limit, hits);
        if (hits.size() >= limit) {
          stopped = true;
          break;
        }
      }
      pending.erase(0, from);
    }
  }
  if (stopped) {
    // Everything the answer holds has been read: what rg would still print changes nothing.
    child.kill(SIGKILL);
    child.out().reset();
    child.err().reset();
    // Reaps the killed child. Its status is ignored, because the kill would otherwise look like a
    // failed search.
    child.wait();
    return hits;
  }
  // The output may end without a newline, which leaves one last message here.
  if (!pending.empty()) parse_ripgrep_line(pending, where, limit, hits);
  platform::ExitStatus status = child.wait();
  // rg exits with 0 for matches and 1 for none; both are valid answers. Any other code or a signal
  // discards the hits collected so far and reports a failure.
  if (status.signal == 0 && (status.code == 0 || status.code == 1)) return hits;
  std::string message(trim(lossy_utf8(err)));
  return failure(message.empty() ? "ripgrep 执行失败" : message);
}

// --- the built-in search -----------------------------------------------------------------------

void walk_search_files(const std::string& root, const GlobFilter& filter,
                       const std::function<bool(const WalkEntry& file)>& visit) {
  // The length to cut from a path to make it relative for the globs: for "/w" it is 3, so "/w/a.c"
  // becomes "a.c"; for "/" it is 1, as no separator needs adding.
  size_t skip = root.size() + (root.empty() || root.back() == '/' ? 0 : 1);
  walk_tree(root, [&](const WalkEntry& e) {
    // Entries passed over answer true to keep the walk going; only `visit` can answer false.
    if (e.depth == 0 || !S_ISREG(e.st.st_mode)) return true;
    std::string_view rel = std::string_view(e.path).substr(std::min(skip, e.path.size()));
    if (!glob_filter_allows(filter, lossy_utf8(rel))) return true;
    return visit(e);
  });
}

std::optional<std::string> read_search_text(int folder_fd, const std::string& name) {
  // O_NOFOLLOW refuses a symbolic link as the last component, and O_NONBLOCK keeps a FIFO from
  // blocking the open. The type and size are then taken from the open descriptor, so they describe
  // the file that is read.
  int fd =
      ::openat(folder_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  platform::UniqueFd owned(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  size_t size = static_cast<size_t>(st.st_size);
  if (size > kSearchFileLimit) return std::nullopt;
  std::string bytes;
  bytes.resize(size);
  size_t got = 0;
  // Continues from `got` up to `upto`. End of file counts as success, with `got` telling how much
  // arrived; only a read error gives false.
  auto fill = [&](size_t upto) {
    while (got < upto) {
      ssize_t n = ::read(fd, bytes.data() + got, upto - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0;
      got += static_cast<size_t>(n);
    }
    return true;
  };
  // Checks the first 8 KiB before reading the rest, so a large binary file costs one small read.
  if (!fill(std::min<size_t>(size, 8192))) return std::nullopt;
  if (looks_binary(std::string_view(bytes.data(), got))) return std::nullopt;
  if (!fill(size)) return std::nullopt;
  bytes.resize(got);  // a file that shrank meanwhile
  return std::move(decode_text(std::move(bytes), false).text);
}

Expected<std::vector<FvSearchMatch>> search_builtin(const std::string& root,
                                                    const std::string& pattern,
                                                    const FvSearchOpts& opts, size_t limit) {
  auto re = build_search_regex(pattern, opts);
  if (!re) return failure(re.error());
  auto filter = build_glob_filter(opts);
  if (!filter) return failure(filter.error());
  // One budget covers all files, not each one. It must stay alive as long as `re` is matching.
  MatchBudget budget(kMatchTime);
  re->set_budget(&budget);
  std::vector<FvSearchMatch> hits;
  walk_search_files(root, *filter, [&](const WalkEntry& file) {
    auto text = read_search_text(file.folder_fd, file.name);
    if (!text) return true;
    std::string_view all = *text;
    size_t from = 0;
    uint32_t line_no = 1;
    // This scan only picks the starting line; the loop below finds the hit again and records it.
    // Any result other than None or Match starts at the first line.
    if (re->line_safe()) {
      // One call over the whole text finds where the first line with a hit can start.
      SearchRegex::Span first;
      auto found = re->find_at(all, 0, &first);
      if (found == SearchRegex::Found::None) return true;
      if (found == SearchRegex::Found::Match && first.start > 0) {
        // In "ab\ncd\nef" a match at offset 6 finds the newline at 5, so `from` is 6 and the line
        // number 3. The check for a start above 0 keeps the subtraction from wrapping.
        size_t nl = all.rfind('\n', first.start - 1);
        if (nl != std::string_view::npos) {
          from = nl + 1;
          line_no += static_cast<uint32_t>(std::count(all.begin(), all.begin() + from, '\n'));
        }
      }
    }
    std::string display = lossy_utf8(file.path);
    while (from < all.size() && !budget.cut_short()) {
      size_t nl = all.find('\n', from);
      size_t end = nl == std::string_view::npos ? all.size() : nl;
      std::string_view line = all.substr(from, end - from);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::optional<std::string> line_text;
      // Running totals, so each match counts only the characters since the previous one. In "é=é"
      // the matches at bytes 0 and 3 get columns 1 and 3. This relies on matches arriving in
      // ascending order.
      size_t chars = 0, counted = 0;
      for_each_match(*re, line, [&](const SearchRegex::Span& m) {
        if (!line_text) line_text = first_chars(line, kLineTextChars);
        chars += count_chars(line.substr(counted, m.start - counted));
        counted = m.start;
        hits.push_back(FvSearchMatch{display, line_no, static_cast<uint32_t>(1 + chars), *line_text,
                                     std::string(line.substr(m.start, m.end - m.start))});
        return hits.size() < limit;
      });
      if (hits.size() >= limit || nl == std::string_view::npos) break;
      from = nl + 1;
      ++line_no;
    }
    // False ends the whole walk, not just this file.
    return hits.size() < limit && !budget.cut_short();
  });
  // What was found is only part of the answer and would pass for the whole of it.
  if (budget.cut_short())
    return failure(
        fmt::format("搜索已中止: 正则表达式匹配超过 {} 秒，请简化表达式", kMatchTime.count()));
  return hits;
}

Expected<std::vector<FvSearchMatch>> search_files(const std::string& root,
                                                  const std::string& pattern,
                                                  const FvSearchOpts& opts) {
  // Comes before the folder check, so an empty pattern gives no hits even for a missing root.
  if (pattern.empty()) return std::vector<FvSearchMatch>{};
  struct stat st;
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return failure(precondition_error(kSearchRootMissing, root));
  size_t limit = opts.max_results == 0 ? kDefaultHitLimit : opts.max_results;
  if (auto rg = find_ripgrep()) {
    auto r = search_with_ripgrep(*rg, root, pattern, opts, limit);
    if (r) return r;
    // If the built-in engine rejects the expression too, a fallback could not succeed, so the user
    // gets rg's message. A literal pattern goes straight to the fallback.
    if (opts.regex && !build_search_regex(pattern, opts)) return failure(r.error());
    VLOG_WARN(kLogTarget, "ripgrep 搜索失败，回退内建实现: {}", r.error());
  }
  return search_builtin(root, pattern, opts, limit);
}

}  // namespace velmaro::fileviewer
