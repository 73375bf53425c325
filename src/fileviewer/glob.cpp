/*
 * Compiles glob patterns into small automata and runs them over paths. Parser turns a pattern's
 * code points into a tree of tokens, Emitter flattens that tree into the numbered steps of a Glob,
 * and glob_matches walks those steps with a set of live states, so it reads each character once
 * and does not backtrack. Patterns and paths go through the same decoding, which is why "\" and
 * "/" are equal on both sides. Searches enter through build_glob_filter, which splits and compiles
 * both lists, and then ask glob_filter_allows about each path.
 */
#include "fileviewer/glob.h"

#include <fmt/format.h>

#include "common/text.h"
#include "fileviewer/utf8_sink.h"

namespace velmaro::fileviewer {
namespace {

using Op = Glob::Op;

// Code points of valid UTF-8 (lossy_utf8 output); "\" reads as "/".
std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many continuation bytes follow: 0xE4 lies below 0xF0, so two do, and
    // 0x3F >> 2 keeps its low four bits.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp == U'\\' ? U'/' : cp);
    i += 1 + extra;
  }
  return out;
}

std::string utf8_of(char32_t cp) {
  std::string out;
  Utf8Sink(out).put(cp);
  return out;
}

// The parsed pattern: a sequence of tokens; alternatives hold sequences of their own.
struct Token {
  enum Kind {
    Literal,
    AnyChar,      // ?
    Star,         // *, also "**" that is not a whole component
    AnyFolders,   // "**/" at the start: nothing, or anything ending in "/"
    Below,        // "/**" at the end: "/" then anything
    Between,      // "/**/" inside: "/", or "/" anything "/"
    Class,        // [...]
    Alternatives  // {a,b}
  } kind;
  char32_t ch = 0;
  std::vector<Glob::Range> ranges;
  bool negated = false;
  // One sequence per alternative. The parser refuses nested groups, so the tree is at most one
  // level deep.
  std::vector<std::vector<Token>> branches;
};

// Reads its pattern once from front to back; i_ is not reset, so each pattern needs a parser of
// its own.
class Parser {
 public:
  explicit Parser(std::u32string p) : p_(std::move(p)) {}

  Expected<std::vector<Token>> parse() {
    std::vector<Token> top;
    // Where new tokens go: the top level, or the newest branch of the open group.
    std::vector<Token>* seq = &top;
    Token* alt = nullptr;  // the open alternative group, if any
    while (i_ < p_.size()) {
      char32_t c = p_[i_++];
      if (c == U'{') {
        if (alt) return failure("nested alternate groups are not allowed");
        top.push_back(Token{Token::Alternatives});
        // This pointer holds while the group is open, because until the "}" new tokens go into a
        // branch and top does not grow.
        alt = &top.back();
        alt->branches.emplace_back();
        seq = &alt->branches.back();
      } else if (c == U'}' && alt) {
        alt = nullptr;
        seq = &top;
      } else if (c == U'}') {
        return failure("unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)");
      } else if (c == U',' && alt) {
        // Adding a branch may move the earlier ones, so seq has to be taken again. "{a,}" leaves
        // the second branch empty, and that branch matches the empty text.
        alt->branches.emplace_back();
        seq = &alt->branches.back();
      } else if (c == U'*') {
        star(*seq, top.empty() && !alt, alt != nullptr);
      } else if (c == U'?') {
        seq->push_back(Token{Token::AnyChar});
      } else if (c == U'[') {
        auto cls = parse_class();
        if (!cls) return failure(cls.error());
        seq->push_back(std::move(*cls));
      } else {
        // A "," or "]" outside a group or class also ends up here and stands for itself.
        Token t{Token::Literal};
        t.ch = c;
        seq->push_back(std::move(t));
      }
    }
    if (alt) return failure("unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)");
    return top;
  }

 private:
  // After one "*". "**" counts as folders only as a whole path component; elsewhere it is "*".
  void star(std::vector<Token>& seq, bool at_pattern_start, bool in_alternatives) {
    if (i_ >= p_.size() || p_[i_] != U'*') {
      seq.push_back(Token{Token::Star});
      return;
    }
    ++i_;
    std::optional<char32_t> next;
    if (i_ < p_.size()) next = p_[i_];
    bool branch_end = in_alternatives && next && (*next == U',' || *next == U'}');
    bool component_end = !next || *next == U'/' || branch_end;
    // Looks only at the token just before in the same sequence, so the "/" must still be there as
    // a literal.
    bool after_slash = !seq.empty() && seq.back().kind == Token::Literal && seq.back().ch == U'/';
    bool branch_start = in_alternatives && seq.empty();
    if (!component_end || !(at_pattern_start || branch_start || after_slash)) {
      seq.push_back(Token{Token::Star});
      return;
    }
    if (at_pattern_start || branch_start) {
      if (next && *next == U'/') {
        ++i_;
        seq.push_back(Token{Token::AnyFolders});
      } else {
        seq.push_back(Token{Token::Star});  // "**" alone matches everything
      }
      return;
    }
    seq.pop_back();  // the "/" before belongs to the token
    if (next && *next == U'/') {
      ++i_;
      seq.push_back(Token{Token::Between});
    } else {
      seq.push_back(Token{Token::Below});
    }
  }

  Expected<Token> parse_class() {
    Token t{Token::Class};
    if (i_ < p_.size() && (p_[i_] == U'!' || p_[i_] == U'^')) {
      t.negated = true;
      ++i_;
    }
    // A "]" in first place is a member, not the end: "[]a]" holds "]" and "a".
    bool first = true;
    for (;;) {
      if (i_ >= p_.size()) return failure("unclosed character class; missing ']'");
      char32_t c = p_[i_++];
      if (c == U']' && !first) return t;
      first = false;
      // A "-" makes a range only with a character other than "]" after it, so "[a-]" holds "a" and
      // "-". The length test comes first to keep both reads inside the pattern.
      if (i_ + 1 < p_.size() && p_[i_] == U'-' && p_[i_ + 1] != U']') {
        char32_t hi = p_[i_ + 1];
        i_ += 2;
        if (hi < c)
          return failure(fmt::format("invalid range; '{}' > '{}'", utf8_of(c), utf8_of(hi)));
        t.ranges.push_back({c, hi});
      } else {
        t.ranges.push_back({c, c});
      }
    }
  }

  std::u32string p_;
  size_t i_ = 0;
};

// Appends steps to the Glob. Steps that read a character continue at the following index; only
// Split and Jump name their targets, as indices, which stay right when the vector grows.
class Emitter {
 public:
  explicit Emitter(Glob& g) : g_(g) {}

  void sequence(const std::vector<Token>& seq) {
    for (const auto& t : seq) token(t);
  }

 private:
  int here() const { return static_cast<int>(g_.steps.size()); }
  int add(Glob::Step s) {
    g_.steps.push_back(std::move(s));
    return here() - 1;
  }
  void literal(char32_t c) {
    Glob::Step s{Op::Char};
    s.ch = c;
    add(std::move(s));
  }
  // Any run of characters.
  void any_run() {
    int split = add(Glob::Step{Op::Split});
    add(Glob::Step{Op::Any});
    Glob::Step back{Op::Jump};
    back.next = split;
    add(std::move(back));
    // With the Split at 5, Any is 6 and the Jump back to 5 is 7, so the Split leads to 6 for one
    // more character or to 8 to leave the loop.
    g_.steps[split].next = split + 1;
    g_.steps[split].alt = here();
  }
  // Nothing, or any run ending in "/".
  void optional_folders() {
    int split = add(Glob::Step{Op::Split});
    g_.steps[split].next = here();
    any_run();
    literal(U'/');
    // The way around lands after the "/", so skipping the folders skips their separator too.
    g_.steps[split].alt = here();
  }

  void token(const Token& t) {
    switch (t.kind) {
      case Token::Literal:
        literal(t.ch);
        break;
      case Token::AnyChar:
        add(Glob::Step{Op::Any});
        break;
      case Token::Star:
        any_run();
        break;
      case Token::AnyFolders:
        optional_folders();
        break;
      case Token::Below:
        literal(U'/');
        any_run();
        break;
      case Token::Between:
        literal(U'/');
        optional_folders();
        break;
      case Token::Class: {
        Glob::Step s{Op::Class};
        s.ranges = t.ranges;
        s.negated = t.negated;
        add(std::move(s));
        break;
      }
      case Token::Alternatives: {
        // Each branch but the last starts with a Split whose alt is the next branch. "{a,b}" from
        // step 0 gives Split to 1 or 3, "a", Jump to 5, "b", Jump to 5.
        std::vector<int> ends;
        for (size_t b = 0; b < t.branches.size(); ++b) {
          int split = -1;
          if (b + 1 < t.branches.size()) {
            split = add(Glob::Step{Op::Split});
            g_.steps[split].next = here();
          }
          sequence(t.branches[b]);
          ends.push_back(add(Glob::Step{Op::Jump}));
          if (split >= 0) g_.steps[split].alt = here();
        }
        // The common end is known only after the last branch, so the jumps get their targets here.
        for (int e : ends) g_.steps[e].next = here();
        break;
      }
    }
  }

  Glob& g_;
};

bool class_has(const Glob::Step& s, char32_t c) {
  bool in = false;
  for (const auto& r : s.ranges)
    if (c >= r.lo && c <= r.hi) in = true;
  // A negated class takes every character outside its ranges, "/" included.
  return in != s.negated;
}

// Adds `pc` and everything reachable from it without reading a character (iteratively: a
// pattern may hold thousands of alternatives).
void add_state(const Glob& g, int pc, std::vector<int>& list, std::vector<uint32_t>& mark,
               uint32_t gen, std::vector<int>& stack) {
  stack.assign(1, pc);
  while (!stack.empty()) {
    int at = stack.back();
    stack.pop_back();
    // A step enters the list at most once per generation, which bounds the work per character by
    // the number of steps.
    if (mark[at] == gen) continue;
    mark[at] = gen;
    const auto& s = g.steps[at];
    if (s.op == Op::Split) {
      stack.push_back(s.alt);
      stack.push_back(s.next);
    } else if (s.op == Op::Jump) {
      stack.push_back(s.next);
    } else {
      list.push_back(at);
    }
  }
}

}  // namespace

Expected<Glob> compile_glob(std::string_view pattern) {
  auto tokens = Parser(code_points(lossy_utf8(pattern))).parse();
  if (!tokens) return failure(tokens.error());
  Glob g;
  Emitter(g).sequence(*tokens);
  // The closing Match gives the last reading step and all forward targets a step to land on. An
  // empty pattern is this step alone and matches only the empty path.
  g.steps.push_back(Glob::Step{Op::Match});
  return g;
}

// The glob needs at least one step, as compile_glob's results have, because the walk starts at
// step 0.
bool glob_matches(const Glob& glob, std::string_view path) {
  std::u32string text = code_points(lossy_utf8(path));
  std::vector<int> current, next, stack;
  std::vector<uint32_t> mark(glob.steps.size(), 0);
  uint32_t gen = 1;
  add_state(glob, 0, current, mark, gen, stack);
  for (char32_t c : text) {
    next.clear();
    // A new generation makes all marks stale at once, without clearing the vector.
    ++gen;
    for (int pc : current) {
      const auto& s = glob.steps[pc];
      bool takes = (s.op == Op::Char && s.ch == c) || s.op == Op::Any ||
                   (s.op == Op::Class && class_has(s, c));
      if (takes) add_state(glob, pc + 1, next, mark, gen, stack);
    }
    current.swap(next);
    if (current.empty()) return false;
  }
  // Match counts only after the last character: pattern "a" on "ab" reaches it after "a", but no
  // state survives "b".
  for (int pc : current)
    if (glob.steps[pc].op == Op::Match) return true;
  return false;
}

std::vector<std::string> split_glob_list(std::string_view list) {
  std::vector<std::string> out;
  for (;;) {
    size_t comma = list.find(',');
    std::string_view piece = trim(list.substr(0, comma));
    if (!piece.empty()) {
      out.emplace_back(piece);
      if (piece.find_first_of("/\\") == std::string_view::npos)
        out.push_back("**/" + std::string(piece));
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

bool glob_set_matches(const GlobSet& set, std::string_view path) {
  for (const auto& g : set.globs)
    if (glob_matches(g, path)) return true;
  return false;
}

namespace {

// Three outcomes: a failure, an absent set for no filter, or a set with at least one glob.
Expected<std::optional<GlobSet>> compile_list(const std::optional<std::string>& list) {
  if (!list) return std::optional<GlobSet>();
  // A list without any pattern (blank, or only commas) filters nothing, as it does for rg.
  std::vector<std::string> patterns = split_glob_list(*list);
  // An empty set would match no path and, as the include set, shut out everything; an absent one
  // lets all through.
  if (patterns.empty()) return std::optional<GlobSet>();
  GlobSet set;
  for (const auto& pattern : patterns) {
    auto g = compile_glob(pattern);
    if (!g) return failure(fmt::format("glob 表达式无效 \"{}\": {}", pattern, g.error()));
    set.globs.push_back(std::move(*g));
  }
  return std::optional<GlobSet>(std::move(set));
}

}  // namespace

Expected<GlobFilter> build_glob_filter(const std::optional<std::string>& include,
                                       const std::optional<std::string>& exclude) {
  auto in = compile_list(include);
  // The include list is compiled first, so its error is the one reported when both lists are bad.
  if (!in) return failure(in.error());
  auto out = compile_list(exclude);
  if (!out) return failure(out.error());
  return GlobFilter{std::move(*in), std::move(*out)};
}

bool glob_filter_allows(const GlobFilter& filter, std::string_view relative_path) {
  if (filter.exclude && glob_set_matches(*filter.exclude, relative_path)) return false;
  return !filter.include || glob_set_matches(*filter.include, relative_path);
}

}  // namespace velmaro::fileviewer
