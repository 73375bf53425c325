/*
 * Decodes a raw Deflate or Deflate64 stream, pulling input through one callback and pushing output
 * through another. Inflater reads block after block; Huffman turns bits from Bits into symbols,
 * and codes() turns those into literals and copies of earlier output. One buffer, out_, serves as
 * both pending output and history, so bytes must stay there after they are written. Errors end the
 * run: bad data sets a text, while a short or failed input is remembered in Bits and named in
 * finish().
 */
#include "engine/deflate64.h"

#include <array>
#include <cstring>
#include <vector>

namespace velmaro::engine {
namespace {

constexpr int kMaxBits = 15;
constexpr int kFastBits = 10;
constexpr size_t kHistory = 65536;              // the largest distance Deflate64 can reach back
// After make_room slides the buffer, at most 65536 bytes of history remain, and the longest match
// is 3 + 65535 = 65538 bytes, so one slide is enough for any request.
constexpr size_t kOutBuffer = size_t{1} << 20;  // history plus room for the longest match

// LSB-first bit reader over the pulled input. Past the end it feeds zero bits and counts them,
// so a decoder that uses one of them reports a truncated stream.
class Bits {
 public:
  explicit Bits(const InflateReader& read) : read_(read), buf_(65536) {}

  bool failed() const { return read_error_ || overrun_; }
  bool read_error() const { return read_error_; }

  // Stops above 56 bits because another byte would no longer fit in the 64-bit buffer. Padding
  // needs no write, since the bits above count_ are already zero.
  void refill() {
    while (count_ <= 56) {
      if (pos_ == len_ && !fill()) {
        padded_ += 8;
        count_ += 8;
        continue;
      }
      bits_ |= uint64_t{buf_[pos_++]} << count_;
      count_ += 8;
    }
  }
  uint32_t peek(int n) {
    if (count_ < n) refill();
    return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
  }
  // Padding sits behind the real bits, so it is touched once count_ falls below padded_. With 3
  // real bits and 56 of padding, dropping 3 leaves 56 and is fine; a fourth leaves 55 and sets the
  // overrun. Peeking past the end is therefore no error.
  void drop(int n) {
    bits_ >>= n;
    count_ -= n;
    if (count_ < padded_) overrun_ = true;
  }
  uint32_t get(int n) {
    if (n == 0) return 0;
    uint32_t v = peek(n);
    drop(n);
    return v;
  }
  // Drops the bits up to the next byte boundary.
  void align() { drop(count_ % 8); }
  // Copies `n` whole bytes (after align) to `out`.
  bool copy_bytes(uint8_t* out, size_t n) {
    // Whole bytes already loaded into the bit buffer come first in the stream, so they are drained
    // before copying directly from buf_. Padding is excluded from the count.
    while (n > 0 && count_ - padded_ >= 8) {
      *out++ = static_cast<uint8_t>(get(8));
      --n;
    }
    if (overrun_) return false;
    while (n > 0) {
      if (pos_ == len_ && !fill()) {
        overrun_ = true;
        return false;
      }
      size_t take = std::min(n, len_ - pos_);
      std::memcpy(out, buf_.data() + pos_, take);
      pos_ += take;
      out += take;
      n -= take;
    }
    return true;
  }

 private:
  // Called only when buf_ is used up. The end and a read error are both final: the reader isn't
  // asked again.
  bool fill() {
    if (eof_) return false;
    long got = read_(buf_.data(), buf_.size());
    if (got <= 0) {
      if (got < 0) read_error_ = true;
      eof_ = true;
      return false;
    }
    pos_ = 0;
    len_ = static_cast<size_t>(got);
    return true;
  }

  const InflateReader& read_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0, len_ = 0;
  uint64_t bits_ = 0;
  // count_ includes the padding bits, so count_ - padded_ is the number of real ones.
  int count_ = 0, padded_ = 0;
  bool eof_ = false, read_error_ = false, overrun_ = false;
};

// A canonical Huffman code: a table for codes up to kFastBits long, and the counts and sorted
// symbols for the longer ones.
struct Huffman {
  std::array<uint16_t, 1 << kFastBits> fast{};  // symbol << 4 | length; 0 = use the slow path
  std::array<uint16_t, kMaxBits + 1> count{};
  std::vector<uint16_t> symbol;

  // False for an over-subscribed code. An incomplete code is allowed; its unused codes fail
  // when met.
  bool build(const uint8_t* lengths, int n) {
    count.fill(0);
    fast.fill(0);
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    // Length 0 marks an unused symbol, which must not take up code space.
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      // left is the number of codes still free at this length. Three codes of length 1 give 2 - 3
      // = -1, so the set is refused.
      left = (left << 1) - count[len];
      if (left < 0) return false;
    }
    std::array<uint16_t, kMaxBits + 2> offs{};
    for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + count[len];
    symbol.assign(n, 0);
    // Sorts the symbols by code length and, within a length, by value, the order in which decode()
    // indexes them.
    for (int i = 0; i < n; ++i)
      if (lengths[i]) symbol[offs[lengths[i]]++] = static_cast<uint16_t>(i);
    // Canonical codes, bit-reversed for the LSB-first reader.
    uint32_t code = 0;
    std::array<uint32_t, kMaxBits + 1> next{};
    for (int len = 1; len <= kMaxBits; ++len) {
      // First code of each length. Lengths 2, 1, 3, 3 for symbols 0 to 3 give next[1] = 0, next[2]
      // = 10 and next[3] = 110 in binary.
      next[len] = code;
      code = (code + count[len]) << 1;
    }
    for (int i = 0; i < n; ++i) {
      int len = lengths[i];
      // Longer codes leave their entries at 0, which sends decode() to the slow path.
      if (len == 0 || len > kFastBits) continue;
      uint32_t c = next[len]++;
      uint32_t rev = 0;
      for (int b = 0; b < len; ++b) rev |= ((c >> b) & 1) << (len - 1 - b);
      // Fills each entry whose low bits equal the code, whatever follows it; a 3-bit code takes
      // 128 of the 1024 entries.
      for (uint32_t k = rev; k < (1u << kFastBits); k += 1u << len)
        fast[k] = static_cast<uint16_t>(i << 4 | len);
    }
    return true;
  }

  // The next symbol, or -1 for a code that is not in the table.
  int decode(Bits& in) const {
    uint32_t v = in.peek(kMaxBits);
    uint16_t e = fast[v & ((1u << kFastBits) - 1)];
    if (e) {
      in.drop(e & 15);
      return e >> 4;
    }
    // Walks the lengths, keeping the first code of each and the number of shorter symbols. With
    // the lengths 2, 1, 3, 3 and the bits 111, length 3 has first = 6 and index = 2, so code 7
    // picks symbol[3], which is 3.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= (v >> (len - 1)) & 1;
      int c = count[len];
      if (code - c < first) {
        in.drop(len);
        return symbol[index + (code - first)];
      }
      index += c;
      first = (first + c) << 1;
      code <<= 1;
    }
    return -1;
  }
};

// Indexed by symbol minus 257: symbol 266 has base 13 and one extra bit, so it means 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The last two entries are for Deflate64 only; the farthest distance is 49153 + 16383 = 65536,
// equal to kHistory.
constexpr uint32_t kDistBase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                    17,   25,   33,   49,    65,    97,    129,   193,
                                    257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                    4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

class Inflater {
 public:
  Inflater(const InflateReader& read, const InflateWriter& write, bool deflate64)
      : in_(read), write_(write), d64_(deflate64), out_(kOutBuffer) {}

  InflateResult run() {
    bool last = false;
    while (!last) {
      last = in_.get(1) != 0;
      uint32_t type = in_.get(2);
      bool ok = false;
      if (type == 0)
        ok = stored();
      else if (type == 1)
        ok = fixed() && codes();
      else if (type == 2)
        ok = dynamic() && codes();
      else
        error_ = "invalid block type";
      // Output not yet flushed is dropped on failure, so written counts only what the writer
      // accepted.
      if (!ok || !error_.empty() || stopped_) return finish(false);
      if (in_.failed()) return finish(false);
    }
    return finish(flush());
  }

 private:
  InflateResult finish(bool ok) {
    InflateResult r;
    // A writer that stops the run leaves the error empty, which lets the caller tell it from bad
    // input.
    if (!ok && error_.empty() && !stopped_)
      error_ = in_.read_error() ? "read error" : "unexpected end of stream";
    r.ok = ok && error_.empty() && !stopped_;
    r.error = error_;
    r.written = written_;
    return r;
  }

  bool fail(const char* text) {
    if (error_.empty()) error_ = text;
    return false;
  }

  // Hands the decoded bytes to the writer and keeps the last 64 KiB as history.
  bool flush() {
    if (pos_ > flushed_) {
      if (!write_(out_.data() + flushed_, pos_ - flushed_)) {
        stopped_ = true;
        return false;
      }
      written_ += pos_ - flushed_;
    }
    flushed_ = pos_;
    return true;
  }
  // May move the data and change pos_, so pointers into out_ must be taken after this call.
  bool make_room(size_t n) {
    if (pos_ + n <= out_.size()) return true;
    if (!flush()) return false;
    size_t keep = std::min(pos_, kHistory);
    std::memmove(out_.data(), out_.data() + pos_ - keep, keep);
    pos_ = flushed_ = keep;
    return true;
  }

  bool stored() {
    in_.align();
    uint32_t len = in_.get(16);
    uint32_t nlen = in_.get(16);
    if (in_.failed()) return false;
    // The second field is the complement of the first: length 5 needs 0xfffa.
    if ((len ^ 0xffff) != nlen) return fail("invalid stored block lengths");
    if (!make_room(len)) return false;
    if (!in_.copy_bytes(out_.data() + pos_, len)) return false;
    pos_ += len;
    total_ += len;
    return true;
  }

  bool fixed() {
    uint8_t lengths[288 + 32];
    int i = 0;
    for (; i < 144; ++i) lengths[i] = 8;
    for (; i < 256; ++i) lengths[i] = 9;
    for (; i < 280; ++i) lengths[i] = 7;
    for (; i < 288; ++i) lengths[i] = 8;
    // Both tables are constant and valid, so the results go unchecked. Symbols 286 and 287, and in
    // plain Deflate distances 30 and 31, get codes here but are refused in codes().
    lit_.build(lengths, 288);
    std::memset(lengths, 5, 32);
    dist_.build(lengths, 32);
    return true;
  }

  bool dynamic() {
    int nlen = static_cast<int>(in_.get(5)) + 257;
    int ndist = static_cast<int>(in_.get(5)) + 1;
    int ncode = static_cast<int>(in_.get(4)) + 4;
    // Also keeps the writes below within lengths, which holds 286 + 32 entries.
    if (nlen > 286 || ndist > (d64_ ? 32 : 30)) return fail("too many length or distance codes");
    uint8_t lengths[286 + 32] = {};
    for (int i = 0; i < ncode; ++i) lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(in_.get(3));
    Huffman clen;
    if (!clen.build(lengths, 19)) return fail("invalid code lengths set");
    std::memset(lengths, 0, sizeof lengths);
    int index = 0;
    // Literal and distance lengths form one sequence, so a repeat may run across the border
    // between them.
    while (index < nlen + ndist) {
      int sym = clen.decode(in_);
      if (sym < 0 || in_.failed()) return fail("invalid code lengths set");
      if (sym < 16) {
        lengths[index++] = static_cast<uint8_t>(sym);
        continue;
      }
      uint8_t value = 0;
      int repeat = 0;
      if (sym == 16) {
        if (index == 0) return fail("invalid bit length repeat");
        value = lengths[index - 1];
        repeat = 3 + static_cast<int>(in_.get(2));
      } else if (sym == 17) {
        repeat = 3 + static_cast<int>(in_.get(3));
      } else {
        repeat = 11 + static_cast<int>(in_.get(7));
      }
      if (index + repeat > nlen + ndist) return fail("invalid bit length repeat");
      while (repeat--) lengths[index++] = value;
    }
    // Without symbol 256 the block could not end.
    if (lengths[256] == 0) return fail("missing end-of-block code");
    if (!lit_.build(lengths, nlen)) return fail("invalid literal/lengths set");
    if (!dist_.build(lengths + nlen, ndist)) return fail("invalid distances set");
    return true;
  }

  bool codes() {
    for (;;) {
      int sym = lit_.decode(in_);
      if (sym < 0) return fail("invalid literal/length code");
      if (in_.failed()) return false;
      if (sym < 256) {
        if (pos_ == out_.size() && !make_room(1)) return false;
        out_[pos_++] = static_cast<uint8_t>(sym);
        ++total_;
        continue;
      }
      if (sym == 256) return true;
      sym -= 257;
      if (sym >= 29) return fail("invalid literal/length code");
      uint32_t len;
      // The same symbol means a fixed 258 in plain Deflate, but 3 to 65538 in Deflate64.
      if (d64_ && sym == 28)
        len = 3 + in_.get(16);
      else
        len = kLengthBase[sym] + in_.get(kLengthExtra[sym]);
      int dsym = dist_.decode(in_);
      if (dsym < 0 || dsym >= (d64_ ? 32 : 30)) return fail("invalid distance code");
      uint32_t dist = kDistBase[dsym] + in_.get(kDistExtra[dsym]);
      if (in_.failed()) return false;
      // Compares with total_, not pos_, which shrinks when the buffer slides. As the slide keeps
      // 64 KiB, a distance that passes always lies inside out_.
      if (dist > total_) return fail("invalid distance too far back");
      if (!make_room(len)) return false;
      uint8_t* dst = out_.data() + pos_;
      const uint8_t* src = dst - dist;
      if (dist >= len) {
        std::memcpy(dst, src, len);
      } else {
        // The ranges overlap, so the copy must go forward byte by byte and read what it has just
        // written: distance 1 with length 5 repeats the last byte five times.
        for (uint32_t k = 0; k < len; ++k) dst[k] = src[k];
      }
      pos_ += len;
      total_ += len;
    }
  }

  Bits in_;
  const InflateWriter& write_;
  bool d64_;
  std::vector<uint8_t> out_;
  size_t pos_ = 0, flushed_ = 0;
  uint64_t total_ = 0, written_ = 0;
  Huffman lit_, dist_;
  std::string error_;
  bool stopped_ = false;
};

}  // namespace

InflateResult inflate_stream(const InflateReader& read, const InflateWriter& write,
                             bool deflate64) {
  // A new Inflater for each call, so no history carries over; it holds references to both
  // callbacks, which must last until run() returns.
  Inflater inflater(read, write, deflate64);
  return inflater.run();
}

}  // namespace velmaro::engine
