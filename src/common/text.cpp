/*
 * Trims, validates, repairs, quotes and changes the case of UTF-8 text. utf8_sequence holds the
 * rules for a well-formed sequence: is_valid_utf8 falls back on it, lossy_utf8 and unicode_upper
 * step through text with it, and decode_at relies on the length it returned. Upper-casing goes one
 * code point at a time through the C library, while lower-casing past ASCII hands the whole text
 * to ICU. Both replace malformed bytes with U+FFFD instead of failing.
 */
#include "common/text.h"

#include <clocale>
#include <cstring>
#include <cwctype>

#include <fmt/format.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velmaro {

// Strips just these six ASCII characters, whatever the locale. The result points into the storage
// behind s and must not outlive it.
std::string_view trim(std::string_view s) {
  auto ws = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// Moves both ends inwards one code point at a time while it is white space, such as U+3000. A
// malformed sequence gives a negative c and stops the trimming, so damaged bytes stay in the
// result.
std::string_view unicode_trim(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t begin = 0, end = static_cast<int32_t>(s.size());
  while (begin < end) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(p, next, end, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  while (end > begin) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(p, begin, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return s.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Does not check cp, so callers must pass a real code point, not a surrogate. For example, 0x20AC
// becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Returns the length of the well-formed sequence at i, which must be inside s, or 0. On 0, bad is
// how many bytes to skip as one error, and truncated tells whether the text merely ended too
// early. E2 82 at the end gives bad 2 and truncated true; E2 82 41 also gives bad 2, but truncated
// false, leaving the 41 to be read next.
size_t utf8_sequence(std::string_view s, size_t i, size_t* bad, bool* truncated) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  auto in = [](unsigned char v, unsigned char lo, unsigned char hi) { return v >= lo && v <= hi; };
  auto refuse = [&](size_t length, bool at_end) -> size_t {
    *bad = length;
    if (truncated) *truncated = at_end;
    return 0;
  };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (in(c, 0xC2, 0xDF)) {
    need = 1;
  } else if (in(c, 0xE0, 0xEF)) {
    need = 2;
    // The narrowed second byte rules out overlong forms after E0 and F0, surrogates after ED and
    // values above U+10FFFF after F4.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (in(c, 0xF0, 0xF4)) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return refuse(1, false);
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return refuse(k, true);
    if (!in(b(i + k), k == 1 ? lo : 0x80, k == 1 ? hi : 0xBF)) return refuse(k, false);
  }
  return need + 1;
}

// Editors validate whole files of up to 2 MiB through here, so the common sequences (ASCII runs,
// two-byte and the three-byte CJK range) are checked inline; the rest goes through
// utf8_sequence.
bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  auto cont = [&](size_t k) { return (p[k] & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      i += ascii_prefix(s.substr(i));
      continue;
    }
    // E0 and ED are left out because their second byte has a narrower range than cont tests;
    // utf8_sequence handles them.
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      if (i + 2 >= n || !cont(i + 1) || !cont(i + 2)) return false;
      i += 3;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      if (i + 1 >= n || !cont(i + 1)) return false;
      i += 2;
      continue;
    }
    size_t bad = 0;
    size_t len = utf8_sequence(s, i, &bad);
    if (!len) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0, bad = 0;
  while (i < s.size()) {
    size_t n = utf8_sequence(s, i, &bad);
    if (n) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += bad;
    }
  }
  return out;
}

void append_quoted(std::string& out, std::string_view s, QuoteStyle style) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool message = style == QuoteStyle::Message;
  out += '"';
  size_t run = 0;  // s[run, i) is copied as it is
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // Bytes from 0x80 up are never escaped, so multi-byte sequences pass through unchanged and s
    // is not validated here.
    if (c >= 0x20 && c != '"' && c != '\\' && !(message && c == 0x7F)) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    const char* named = nullptr;
    switch (c) {
      case '"':
        named = "\\\"";
        break;
      case '\\':
        named = "\\\\";
        break;
      case '\n':
        named = "\\n";
        break;
      case '\r':
        named = "\\r";
        break;
      case '\t':
        named = "\\t";
        break;
      case '\b':
        named = message ? nullptr : "\\b";
        break;
      case '\f':
        named = message ? nullptr : "\\f";
        break;
      case '\0':
        named = message ? "\\0" : nullptr;
        break;
      default:
        break;
    }
    if (named) {
      out += named;
    } else if (message) {
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

std::string os_error_text(int errnum) {
  char buf[256];
  // This variant may return a fixed string and leave buf untouched, so the returned pointer is
  // used.
  const char* msg = strerror_r(errnum, buf, sizeof buf);  // GNU variant
  return fmt::format("{} (os error {})", msg, errnum);
}

namespace {

// Needs the n that utf8_sequence returned for this i, as nothing is checked again. C3 9F gives (3
// << 6) | 0x1F = 0xDF.
char32_t decode_at(std::string_view s, size_t i, size_t n) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (n) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Upper-case mappings that expand to more than one character (SpecialCasing.txt, unconditional).
const char* special_upper(char32_t cp) {
  switch (cp) {
    case 0x00DF:
      return "SS";
    case 0xFB00:
      return "FF";
    case 0xFB01:
      return "FI";
    case 0xFB02:
      return "FL";
    case 0xFB03:
      return "FFI";
    case 0xFB04:
      return "FFL";
    case 0xFB05:
    case 0xFB06:
      return "ST";
    case 0x0149:
      // U+02BC followed by N; the hex escape ends there because N is not a hex digit.
      return "\xCA\xBCN";
    case 0x01F0:
      return "J\xCC\x8C";
    default:
      return nullptr;
  }
}

}  // namespace

std::string unicode_upper(std::string_view s) {
  // towupper needs a UTF-8 aware locale for anything past ASCII; C.UTF-8 is always present.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  out.reserve(s.size());
  size_t i = 0, bad = 0;
  while (i < s.size()) {
    size_t n = utf8_sequence(s, i, &bad);
    if (!n) {
      out += "\xEF\xBF\xBD";
      i += bad;
      continue;
    }
    char32_t cp = decode_at(s, i, n);
    i += n;
    if (cp < 0x80) {
      out += (cp >= 'a' && cp <= 'z') ? static_cast<char>(cp - 32) : static_cast<char>(cp);
    } else if (const char* sp = special_upper(cp)) {
      out += sp;
    } else {
      // towupper_l maps one character to one, which is why special_upper is asked first.
      wint_t up = utf8 ? towupper_l(static_cast<wint_t>(cp), utf8) : static_cast<wint_t>(cp);
      append_utf8(out, static_cast<char32_t>(up));
    }
  }
  return out;
}

std::string unicode_lower(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return ascii_lower(s);  // most file names: no need to go through ICU
  std::string valid = lossy_utf8(s);
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return valid;
  std::string out(valid.size() + 16, '\0');
  // Lower-casing can lengthen the text. If the spare 16 bytes are too few, ICU reports the needed
  // length in n and the second pass uses exactly that size. The missing room for a terminator is
  // then only a warning, which U_SUCCESS accepts.
  for (int pass = 0; pass < 2; ++pass) {
    // Reset for each pass, since ICU functions do nothing when handed a failed status.
    status = U_ZERO_ERROR;
    int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()),
                                     valid.data(), static_cast<int32_t>(valid.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n), '\0');
      continue;
    }
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    if (U_FAILURE(status)) out = valid;
    break;
  }
  ucasemap_close(map);
  return out;
}

}  // namespace velmaro
