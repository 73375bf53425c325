// Text encodings of the user's files: UTF-8 with or without a byte-order mark, UTF-16 (chosen by
// its byte-order mark) and GBK as the Encoding Standard defines it. The reader, the save, the
// content search, replace-in-files and the previews all decode and encode through here, so a file
// reads and writes back the same way everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"

namespace velmaro::fileviewer {

// The labels that travel with a file's text between the native side and the page. A binary file
// carries the empty label.
inline constexpr std::string_view kLabelUtf8 = "utf-8";
inline constexpr std::string_view kLabelUtf8Bom = "utf-8-bom";
inline constexpr std::string_view kLabelGbk = "gbk";

// The refusal of a GBK save whose text holds a character GBK cannot represent.
inline constexpr std::string_view kGbkRefusal =
    "内容包含 GBK 无法表示的字符，保存已取消（请改用 UTF-8 编码）";

enum class Encoding { Utf8, Utf16Le, Utf16Be, Gbk };

struct Decoded {
  std::string text;             // UTF-8; every malformed sequence became one U+FFFD
  bool had_errors = false;      // at least one malformed sequence (the end of input included)
  size_t errors = 0;            // how many U+FFFD the decoder produced
  bool incomplete_end = false;  // the input ended inside a sequence (one of the `errors`)
};

// Decodes the bytes as the Encoding Standard's decoder of `encoding` does (no byte-order-mark
// handling: the bytes are all payload).
Decoded decode(std::string_view bytes, Encoding encoding);

// What a decode into the caller's buffer met (the fields of `Decoded` but the text).
struct DecodeStatus {
  size_t errors = 0;
  bool incomplete_end = false;
};
// The same decode, appending the text to `out`: a scheme answer's body is a byte vector, and
// decoding straight into it spares a second copy of the whole text.
DecodeStatus decode_into(std::string_view bytes, Encoding encoding, std::vector<uint8_t>& out);

// The Encoding Standard's "decode" with GBK as the fallback: a leading EF BB BF, FF FE or FE FF
// picks UTF-8, UTF-16LE or UTF-16BE and is skipped; anything else is GBK.
Decoded decode_sniffed(std::string_view bytes);

// How many bytes at the end of `bytes` are the beginning of a UTF-8 character that was cut off
// (0 to 3); 0 when the end is complete or simply malformed.
size_t incomplete_utf8_tail(std::string_view bytes);

// GBK bytes of UTF-8 text (one- and two-byte sequences only, U+20AC as 0x80); failure when a
// character has no GBK form or the text is not UTF-8.
Expected<std::string> encode_gbk(std::string_view utf8);

struct DecodedText {
  std::string text;
  std::string label;  // kLabelUtf8, kLabelUtf8Bom or kLabelGbk
};

// A file's bytes as text plus the label a later save must use. `cut` says the bytes are only the
// beginning of a longer file, so a character divided at the end is dropped rather than replaced.
DecodedText decode_text(std::string_view bytes, bool cut);
// The same, reusing the buffer for the text when the bytes are UTF-8 (the usual case): a 2 MiB
// file then costs one buffer, not two.
DecodedText decode_text(std::string&& bytes, bool cut);

// The bytes to store for `text` under `label` (compared exactly: anything but "utf-8-bom" and
// "gbk" writes plain UTF-8), or kGbkRefusal.
Expected<std::string> encode_text(std::string_view text, std::string_view label);

// Whether a file whose first bytes (at most 8192) are `head` is to be treated as binary.
bool looks_binary(std::string_view head);

}  // namespace velmaro::fileviewer
