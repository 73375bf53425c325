/*
 * Converts file bytes to UTF-8 text and back, and guesses from a file's first bytes whether it is
 * binary. The UTF-8 and UTF-16 decoders refuse no input: malformed parts become U+FFFD and are
 * counted. decode_text tries a UTF-8 byte-order mark, then plain UTF-8, then the sniffing
 * fallback, and returns a label beside the text. encode_text picks the output form by that label,
 * so it has to travel with the text from load to save.
 */
#include "fileviewer/encoding.h"

#include <cstdint>

#include "fileviewer/gbk/gb18030.h"
#include "fileviewer/utf8_sink.h"

namespace velmaro::fileviewer {
namespace {

// Copies valid stretches in one piece: `i` runs ahead over good bytes, and the stretch from
// `start` is appended only at an error or the end.
template <class Out>
DecodeStatus decode_utf8(std::string_view s, Out& out) {
  DecodeStatus d;
  out.reserve(out.size() + s.size());
  size_t i = 0, start = 0;  // s[start, i) is valid and not yet copied
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      i += ascii_prefix(s.substr(i));
      continue;
    }
    size_t bad = 0;
    bool truncated = false;
    size_t len = utf8_sequence(s, i, &bad, &truncated);
    if (len) {
      i += len;
      continue;
    }
    append_utf8(out, s.substr(start, i - start));
    append_utf8(out, "\xEF\xBF\xBD");
    ++d.errors;
    // Assigned on every error, so the last one decides.
    d.incomplete_end = truncated;
    i += bad;
    start = i;
  }
  append_utf8(out, s.substr(start));
  return d;
}

template <class Out>
DecodeStatus decode_utf16(std::string_view s, bool big_endian, Out& out) {
  DecodeStatus d;
  // A two-byte unit needs at most three UTF-8 bytes, hence 1.5 times the input: 100 bytes are 50
  // units and at most 150 bytes.
  out.reserve(out.size() + s.size() + s.size() / 2);
  Utf8Sink sink(out);
  auto error = [&] {
    sink.replacement();
    ++d.errors;
  };
  auto unit = [&](size_t k) -> uint16_t {
    auto a = static_cast<unsigned char>(s[k]), b = static_cast<unsigned char>(s[k + 1]);
    return big_endian ? static_cast<uint16_t>(a << 8 | b) : static_cast<uint16_t>(b << 8 | a);
  };
  size_t i = 0;
  uint16_t lead = 0;  // a pending lead surrogate
  while (i + 2 <= s.size()) {
    uint16_t u = unit(i);
    i += 2;
    if (lead) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        sink.put(0x10000 + ((lead - 0xD800) << 10) + (u - 0xDC00));
        lead = 0;
        continue;
      }
      lead = 0;
      error();  // the unit itself is read again below
    }
    if (u >= 0xD800 && u <= 0xDBFF)
      lead = u;
    else if (u >= 0xDC00 && u <= 0xDFFF)
      error();
    else
      sink.put(u);
  }
  // Both can hold at once, a lead surrogate followed by a single odd byte; that still counts as
  // one error.
  if (lead || i < s.size()) {  // one error for whatever the end divided
    error();
    d.incomplete_end = true;
  }
  sink.flush();
  return d;
}

template <class Out>
DecodeStatus decode_to(std::string_view bytes, Encoding encoding, Out& out) {
  switch (encoding) {
    case Encoding::Utf8:
      return decode_utf8(bytes, out);
    case Encoding::Utf16Le:
      return decode_utf16(bytes, false, out);
    case Encoding::Utf16Be:
      return decode_utf16(bytes, true, out);
    case Encoding::Gbk:
      break;
  }
  return gbk::decode(bytes, out);
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kBomUtf16Le = "\xFF\xFE";
constexpr std::string_view kBomUtf16Be = "\xFE\xFF";

// The bytes without a character that the size limit divided at their end.
std::string_view without_cut_tail(std::string_view s) {
  return s.substr(0, s.size() - incomplete_utf8_tail(s));
}

// Continuation bytes (10xxxxxx) are left out, so the three bytes E4 B8 AD count as one character.
size_t count_chars(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

size_t count_replacements(std::string_view utf8) {
  size_t n = 0;
  for (size_t at = utf8.find("\xEF\xBF\xBD"); at != std::string_view::npos;
       at = utf8.find("\xEF\xBF\xBD", at + 3))
    ++n;
  return n;
}

}  // namespace

// Three bytes back are enough, since a divided character of up to four bytes lacks at least one.
// For 61 E4 B8, B8 is a continuation byte and E4 starts a character that needs three, so the
// result is 2. A complete or malformed ending gives 0.
size_t incomplete_utf8_tail(std::string_view s) {
  // The divided character starts at the last byte that is not a continuation byte.
  for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    size_t at = s.size() - back;
    if ((static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) continue;
    size_t bad = 0;
    bool truncated = false;
    if (static_cast<unsigned char>(s[at]) < 0x80 || utf8_sequence(s, at, &bad, &truncated))
      return 0;
    return truncated ? back : 0;
  }
  return 0;
}

Decoded decode(std::string_view bytes, Encoding encoding) {
  Decoded d;
  DecodeStatus st = decode_to(bytes, encoding, d.text);
  d.errors = st.errors;
  d.had_errors = st.errors > 0;
  d.incomplete_end = st.incomplete_end;
  return d;
}

DecodeStatus decode_into(std::string_view bytes, Encoding encoding, std::vector<uint8_t>& out) {
  return decode_to(bytes, encoding, out);
}

Decoded decode_sniffed(std::string_view bytes) {
  if (starts_with(bytes, kBomUtf8)) return decode(bytes.substr(3), Encoding::Utf8);
  if (starts_with(bytes, kBomUtf16Le)) return decode(bytes.substr(2), Encoding::Utf16Le);
  if (starts_with(bytes, kBomUtf16Be)) return decode(bytes.substr(2), Encoding::Utf16Be);
  return decode(bytes, Encoding::Gbk);
}

// Invalid UTF-8 is refused before the encoder sees it; either refusal gives the same message and
// no partial output.
Expected<std::string> encode_gbk(std::string_view utf8) {
  std::string out;
  if (!is_valid_utf8(utf8) || !gbk::encode(utf8, out)) return failure(std::string(kGbkRefusal));
  return out;
}

DecodedText decode_text(std::string_view bytes, bool cut) {
  if (starts_with(bytes, kBomUtf8)) {
    std::string_view payload = bytes.substr(3);
    if (is_valid_utf8(payload)) return {std::string(payload), std::string(kLabelUtf8Bom)};
    if (cut) payload = without_cut_tail(payload);
    return {decode(payload, Encoding::Utf8).text, std::string(kLabelUtf8Bom)};
  }
  if (is_valid_utf8(bytes)) return {std::string(bytes), std::string(kLabelUtf8)};
  if (cut) {
    std::string_view whole = without_cut_tail(bytes);
    if (whole.size() != bytes.size() && is_valid_utf8(whole))
      return {std::string(whole), std::string(kLabelUtf8)};
  }
  // Not UTF-8: every byte read goes to the fallback decoder, which labels the text GBK even when
  // a UTF-16 byte-order mark chose the decoder, so a later save writes GBK.
  return {decode_sniffed(bytes).text, std::string(kLabelGbk)};
}

// Reuses the caller's buffer when the text is valid UTF-8 or becomes so by trimming the tail.
// Everything else, including a marked text with errors, goes to the view overload, which builds a
// new string.
DecodedText decode_text(std::string&& bytes, bool cut) {
  std::string_view view = bytes;
  if (starts_with(view, kBomUtf8) && is_valid_utf8(view.substr(3))) {
    bytes.erase(0, 3);
    return {std::move(bytes), std::string(kLabelUtf8Bom)};
  }
  if (!starts_with(view, kBomUtf8)) {
    if (is_valid_utf8(view)) return {std::move(bytes), std::string(kLabelUtf8)};
    size_t tail = cut ? incomplete_utf8_tail(view) : 0;
    if (tail && is_valid_utf8(view.substr(0, view.size() - tail))) {
      bytes.resize(bytes.size() - tail);
      return {std::move(bytes), std::string(kLabelUtf8)};
    }
  }
  return decode_text(view, cut);
}

// Only the GBK label can fail. A label other than the two tested here returns the text unchanged,
// without a mark.
Expected<std::string> encode_text(std::string_view text, std::string_view label) {
  if (label == kLabelUtf8Bom) {
    std::string out;
    out.reserve(text.size() + 3);
    out.append(kBomUtf8);
    out.append(text);
    return out;
  }
  if (label == kLabelGbk) return encode_gbk(text);
  return std::string(text);
}

// Runs the cheap tests first: a NUL, then the share of control bytes, then a UTF-8 decode. Text
// that fails the last one gets a second chance through the fallback decoder, where one malformed
// sequence before the end makes it binary.
bool looks_binary(std::string_view head) {
  if (head.empty()) return false;
  if (head.find('\0') != std::string_view::npos) return true;

  size_t control = 0;
  for (char ch : head) {
    auto c = static_cast<unsigned char>(ch);
    // Bytes 09 to 0D (tab, line ends, form feed) are ordinary in text and not counted.
    if (c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F) ++control;
  }
  if (static_cast<double>(control) / static_cast<double>(head.size()) > 0.1) return true;

  Decoded as_utf8 = decode(head, Encoding::Utf8);
  size_t chars = std::max<size_t>(count_chars(as_utf8.text), 1);
  // The replacements count as characters themselves: 3 among 10 characters is 0.3 and still passes
  // as text.
  if (static_cast<double>(count_replacements(as_utf8.text)) / static_cast<double>(chars) <= 0.3)
    return false;

  // The head is usually cut out of a longer file, so a character divided at its very end is no
  // sign of binary content: only malformed sequences before the end count.
  Decoded fallback = decode_sniffed(head);
  size_t malformed = fallback.errors - (fallback.incomplete_end ? 1 : 0);
  if (malformed > 0) return true;
  size_t fallback_chars = std::max<size_t>(count_chars(fallback.text), 1);
  // No errors before the end are left at this point, so this counts U+FFFD that came out without
  // one being reported.
  size_t replacements = count_replacements(fallback.text) - (fallback.incomplete_end ? 1 : 0);
  return static_cast<double>(replacements) / static_cast<double>(fallback_chars) > 0.1;
}

}  // namespace velmaro::fileviewer
