#include "fileviewer/gbk/gb18030.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "fileviewer/utf8_sink.h"

namespace velmaro::fileviewer::gbk {
namespace {

struct Gb18030Range {
  uint32_t pointer;
  uint32_t code_point;
};

#include "fileviewer/gbk/gb18030_index.inc"

constexpr size_t kTwoBytePointers = std::size(kGb18030TwoByte);
static_assert(kTwoBytePointers == 126 * 190);

bool in(unsigned char b, unsigned char lo, unsigned char hi) {
  return b >= lo && b <= hi;
}

// Code point of a four-byte pointer, or 0 when the pointer maps to nothing.
char32_t four_byte_code_point(uint32_t pointer) {
  if (pointer >= 189000) return pointer <= 1237575 ? 0x10000 + (pointer - 189000) : 0;
  if (pointer > 39419) return 0;
  // The last range that starts at or before the pointer.
  auto it = std::upper_bound(std::begin(kGb18030Ranges), std::end(kGb18030Ranges), pointer,
                             [](uint32_t p, const Gb18030Range& r) { return p < r.pointer; });
  --it;  // the first range starts at pointer 0
  return it->code_point + (pointer - it->pointer);
}

// The first two-byte pointer of each BMP code point, plus one (0 = none). The encoder must pick
// the first pointer: several code points (U+3000, U+20AC…) appear twice in the index.
const std::array<uint16_t, 0x10000>& reverse_index() {
  static const auto* table = [] {
    auto* t = new std::array<uint16_t, 0x10000>();
    for (size_t p = 0; p < kTwoBytePointers; ++p) {
      uint16_t cp = kGb18030TwoByte[p];
      if (cp != 0 && (*t)[cp] == 0) (*t)[cp] = static_cast<uint16_t>(p + 1);
    }
    return t;
  }();
  return *table;
}

}  // namespace

template <class Out>
DecodeStatus decode(std::string_view s, Out& out) {
  DecodeStatus d;
  // Two bytes become at most three: only a stray 0x80 or an error grows past this.
  out.reserve(out.size() + s.size() + s.size() / 2);
  Utf8Sink sink(out);
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  auto error = [&] {
    sink.replacement();
    ++d.errors;
  };
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      size_t run = ascii_prefix(s.substr(i));
      sink.raw(s.substr(i, run));
      i += run;
      continue;
    }
    if (b == 0x80) {
      sink.put(0x20AC);
      ++i;
      continue;
    }
    if (b == 0xFF) {
      error();
      ++i;
      continue;
    }
    // A lead byte. Running out of input anywhere inside the sequence is one error.
    if (i + 1 == n) {
      error();
      d.incomplete_end = true;
      break;
    }
    unsigned char b2 = byte(i + 1);
    if (in(b2, 0x30, 0x39)) {
      if (i + 2 == n) {
        error();
        d.incomplete_end = true;
        break;
      }
      unsigned char b3 = byte(i + 2);
      if (!in(b3, 0x81, 0xFE)) {
        error();
        i += 1;  // the second and third bytes are read again
        continue;
      }
      if (i + 3 == n) {
        error();
        d.incomplete_end = true;
        break;
      }
      unsigned char b4 = byte(i + 3);
      if (!in(b4, 0x30, 0x39)) {
        error();
        i += 1;
        continue;
      }
      uint32_t pointer =
          (b - 0x81) * 12600u + (b2 - 0x30) * 1260u + (b3 - 0x81) * 10u + (b4 - 0x30);
      char32_t cp = four_byte_code_point(pointer);
      if (cp == 0)
        error();
      else
        sink.put(cp);
      i += 4;
      continue;
    }
    char32_t cp = 0;
    if (in(b2, 0x40, 0x7E) || in(b2, 0x80, 0xFE)) {
      size_t pointer = (b - 0x81) * 190u + (b2 - (b2 < 0x7F ? 0x40 : 0x41));
      cp = kGb18030TwoByte[pointer];
    }
    if (cp != 0) {
      sink.put(cp);
      i += 2;
    } else {
      error();
      i += b2 < 0x80 ? 1 : 2;  // an ASCII trail byte is read again on its own
    }
  }
  sink.flush();
  return d;
}

template DecodeStatus decode(std::string_view, std::string&);
template DecodeStatus decode(std::string_view, std::vector<uint8_t>&);

size_t sequence_length(std::string_view bytes, size_t at) {
  auto b = static_cast<unsigned char>(bytes[at]);
  if (b <= 0x80 || at + 1 >= bytes.size()) return 1;
  return in(static_cast<unsigned char>(bytes[at + 1]), 0x30, 0x39) ? 4 : 2;
}

bool encode(std::string_view s, std::string& out) {
  const auto& reverse = reverse_index();
  out.reserve(out.size() + s.size());
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      size_t run = ascii_prefix(s.substr(i));
      out.append(s.substr(i, run));
      i += run;
      continue;
    }
    // Only BMP characters have one- or two-byte forms; the text comes from JSON, so it is UTF-8.
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF && i + 1 < s.size()) {
      cp = ((b & 0x1F) << 6) | (byte(i + 1) & 0x3F);
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && i + 2 < s.size()) {
      cp = ((b & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
      i += 3;
    } else {
      return false;
    }
    if (cp == 0xE5E5) return false;
    if (cp == 0x20AC) {
      out += static_cast<char>(0x80);
      continue;
    }
    uint16_t slot = reverse[cp];
    if (slot == 0) return false;
    unsigned pointer = slot - 1u;
    unsigned trail = pointer % 190;
    out += static_cast<char>(pointer / 190 + 0x81);
    out += static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41));
  }
  return true;
}

}  // namespace velmaro::fileviewer::gbk
