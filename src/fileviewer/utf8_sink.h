// Appends code points to a UTF-8 string through a small stack buffer, so the decoders neither
// grow the string one byte at a time nor zero-fill a worst-case allocation. The text may also go
// into a byte vector: a scheme answer's body is one, and decoding straight into it spares a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace velmaro::fileviewer {

inline void append_utf8(std::string& out, std::string_view s) {
  out.append(s);
}
inline void append_utf8(std::vector<uint8_t>& out, std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  out.insert(out.end(), p, p + s.size());
}

template <class Out>
class Utf8Sink {
 public:
  explicit Utf8Sink(Out& out) : out_(out) {}
  ~Utf8Sink() { flush(); }
  Utf8Sink(const Utf8Sink&) = delete;
  Utf8Sink& operator=(const Utf8Sink&) = delete;

  void put(char32_t cp) {
    if (n_ + 4 > sizeof buf_) flush();
    if (cp < 0x80) {
      buf_[n_++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      buf_[n_++] = static_cast<char>(0xC0 | (cp >> 6));
      buf_[n_++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      buf_[n_++] = static_cast<char>(0xE0 | (cp >> 12));
      buf_[n_++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf_[n_++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      buf_[n_++] = static_cast<char>(0xF0 | (cp >> 18));
      buf_[n_++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buf_[n_++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf_[n_++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  void replacement() { put(0xFFFD); }
  // Bytes that are already UTF-8 (an ASCII run, a valid stretch).
  void raw(std::string_view s) {
    if (s.size() <= sizeof buf_ - n_) {
      s.copy(buf_ + n_, s.size());
      n_ += s.size();
      return;
    }
    flush();
    append_utf8(out_, s);
  }
  void flush() {
    append_utf8(out_, std::string_view(buf_, n_));
    n_ = 0;
  }

 private:
  Out& out_;
  char buf_[16384];
  size_t n_ = 0;
};

}  // namespace velmaro::fileviewer
