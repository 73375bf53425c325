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
// False (and `out` partly written) when a character has no one- or two-byte GBK form.
bool encode(std::string_view utf8, std::string& out);

}  // namespace velmaro::fileviewer::gbk
