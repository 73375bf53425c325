// The Encoding Standard's gb18030 decoder and gbk encoder over a generated index table
// (gb18030_index.inc, built by generate_index.mjs).
#pragma once

#include <string>
#include <string_view>

#include "fileviewer/encoding.h"

namespace velmaro::fileviewer::gbk {

// Appends the text of `bytes` to `out`, a std::string or a std::vector<uint8_t>.
template <class Out>
DecodeStatus decode(std::string_view bytes, Out& out);
// The length (1, 2 or 4) of the sequence that starts at bytes[at], in bytes the decoder reads
// without an error; each such sequence is one character of the text.
size_t sequence_length(std::string_view bytes, size_t at);
// False (and `out` partly written) when a character has no one- or two-byte GBK form.
bool encode(std::string_view utf8, std::string& out);

}  // namespace velmaro::fileviewer::gbk
