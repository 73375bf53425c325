// Building ZIP archives in the tests: members compressed here with zlib, libbz2, liblzma and
// libzstd (no Debian tool is known to write Zstandard or xz members), and payloads that give
// every coder something to do.
#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace velmaro::engine::testing {

inline constexpr uint64_t kCapForTests = uint64_t{1} << 32;

struct ZipMember {
  std::string name;
  uint16_t method = 0;
  std::string data;        // the decompressed bytes (for the checksum and size)
  std::string compressed;  // as stored in the archive
  uint16_t flags = 0;
  int64_t stated_size = -1;  // overrides the size in the headers (for damaged archives)
  int64_t stated_crc = -1;
};

inline void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v));
  put16(s, static_cast<uint16_t>(v >> 16));
}

inline std::string build_zip(const std::vector<ZipMember>& members) {
  std::string out, central;
  for (const ZipMember& m : members) {
    uint32_t crc =
        m.stated_crc >= 0
            ? static_cast<uint32_t>(m.stated_crc)
            : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                          static_cast<uInt>(m.data.size())));
    uint32_t size = m.stated_size >= 0 ? static_cast<uint32_t>(m.stated_size)
                                       : static_cast<uint32_t>(m.data.size());
    uint32_t offset = static_cast<uint32_t>(out.size());
    auto common = [&](std::string& s) {
      put16(s, 63);  // version needed
      put16(s, m.flags);
      put16(s, m.method);
      put16(s, 0);
      put16(s, 0x21);  // time, date
      put32(s, crc);
      put32(s, static_cast<uint32_t>(m.compressed.size()));
      put32(s, size);
      put16(s, static_cast<uint16_t>(m.name.size()));
      put16(s, 0);  // extra
    };
    put32(out, 0x04034b50);
    common(out);
    out += m.name;
    out += m.compressed;

    put32(central, 0x02014b50);
    put16(central, 0x031e);  // made by: unix
    common(central);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += m.name;
  }
  uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint16_t>(members.size()));
  put16(out, static_cast<uint16_t>(members.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

// Text with long repeats (some farther back than 32 KiB) mixed with noise.
inline std::string payload(size_t size, uint32_t seed) {
  std::string out;
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  std::string block;
  for (int i = 0; i < 40000; ++i) block += static_cast<char>('a' + next() % 26);
  while (out.size() < size) {
    switch (next() % 4) {
      case 0:
        out +=
            "the quick brown fox jumps over the lazy dog " + std::to_string(next() % 1000) + "\n";
        break;
      case 1:
        for (int i = 0; i < 200; ++i) out += static_cast<char>(next());
        break;
      case 2:
        out += block.substr(next() % 1000, 3000 + next() % 30000);
        break;
      default:
        out += std::string(next() % 300, static_cast<char>('A' + next() % 26));
        break;
    }
  }
  out.resize(size);
  return out;
}

inline std::string raw_deflate(const std::string& data, int level = 6,
                               int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string bzip2(const std::string& data) {
  std::string out(data.size() + data.size() / 100 + 1024, '\0');
  unsigned len = static_cast<unsigned>(out.size());
  BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()),
                           static_cast<unsigned>(data.size()), 9, 0, 0);
  out.resize(len);
  return out;
}

inline std::string xz(const std::string& data) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  size_t pos = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                          reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                          reinterpret_cast<uint8_t*>(out.data()), &pos, out.size());
  out.resize(pos);
  return out;
}

// ZIP's LZMA member: SDK version, properties size, properties, then the raw stream with an end
// marker (flag bit 1 set by the caller).
inline std::string zip_lzma(const std::string& data) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&s, &opt) != LZMA_OK) return {};
  std::string alone(data.size() + data.size() / 2 + 4096, '\0');
  s.next_in = reinterpret_cast<const uint8_t*>(data.data());
  s.avail_in = data.size();
  s.next_out = reinterpret_cast<uint8_t*>(alone.data());
  s.avail_out = alone.size();
  while (lzma_code(&s, LZMA_FINISH) == LZMA_OK) {
  }
  alone.resize(s.total_out);
  lzma_end(&s);
  std::string out;
  out += static_cast<char>(9);
  out += static_cast<char>(20);
  put16(out, 5);
  out += alone.substr(0, 5);
  out += alone.substr(13);
  return out;
}

inline std::string zstd(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
  return out;
}

// The compression method of each central directory entry, in order.
inline std::vector<uint16_t> zip_methods(const std::string& zip) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i + 12 <= zip.size(); ++i) {
    if (zip.compare(i, 4, "PK\x01\x02") == 0)
      out.push_back(static_cast<uint16_t>(static_cast<uint8_t>(zip[i + 10]) |
                                          static_cast<uint8_t>(zip[i + 11]) << 8));
  }
  return out;
}

}  // namespace velmaro::engine::testing
