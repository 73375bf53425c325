/*
 * Unpacks a ZIP archive into a folder in two stages: the central directory at the end of the file
 * is parsed into a list of entries, then the entries are written out in that order. For a file
 * entry, a Source pulls the compressed bytes, the decoder chosen by the method number expands
 * them, and a Sink writes the result while checking size, checksum and cap. One running total is
 * shared by the sinks, so the cap applies to the archive as a whole. Decoders leave their fault
 * text in the sink, and the first failure ends the extraction.
 */
#include "engine/zip.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/deflate64.h"
#include "engine/engine_manager.h"
#include "platform/fd.h"
#include "platform/paths.h"

namespace velmaro::engine {
namespace {

// Size of the input and output buffers in the decoders here; an entry of any length passes through
// them piece by piece.
constexpr size_t kChunk = 256 * 1024;

// Built byte by byte because ZIP fields are little-endian and often unaligned: bytes 50 4B give
// 0x4B50 on any host.
uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t le64(const uint8_t* p) {
  return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32;
}

// Reads exactly `n` bytes at `offset`; false on a short read or an error.
bool read_at(int fd, uint64_t offset, void* out, size_t n) {
  // pread may return less than asked, so the loop advances until all bytes are in. End of file
  // counts as failure, as callers need whole records.
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Lists the entries from the central directory without touching their data. Sizes and offsets come
// from here and not from the local headers, which may hold zeros when the archive was written as a
// stream.
Expected<std::vector<ZipEntry>> read_directory(int fd) {
  struct stat sb;
  if (::fstat(fd, &sb) != 0) return failure(os_error_text(errno));
  uint64_t file_size = static_cast<uint64_t>(sb.st_size);
  if (file_size < 22)
    return failure("invalid Zip archive: could not find the central directory end");

  // The end record sits in the last 22 bytes plus a comment of up to 64 KiB.
  uint64_t tail_len = std::min<uint64_t>(file_size, 22 + 65535);
  std::vector<uint8_t> tail(tail_len);
  if (!read_at(fd, file_size - tail_len, tail.data(), tail_len))
    return failure("invalid Zip archive: could not read the central directory end");
  int64_t eocd = -1;
  // Scans backwards from the last place the 22-byte record fits. A 1000-byte archive without a
  // comment matches at once at index 978; a comment of 10 bytes moves the match to 968.
  for (int64_t i = static_cast<int64_t>(tail_len) - 22; i >= 0; --i) {
    if (le32(&tail[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) return failure("invalid Zip archive: could not find the central directory end");
  const uint8_t* e = &tail[eocd];
  // Fixed places in the end record: entry count at 10, directory size at 12, directory offset at
  // 16.
  uint64_t count = le16(e + 10);
  uint64_t cd_size = le32(e + 12);
  uint64_t cd_offset = le32(e + 16);

  uint64_t eocd_pos = file_size - tail_len + static_cast<uint64_t>(eocd);
  // A field filled with ones means that the real value is in the Zip64 record. Its 20-byte locator
  // sits directly before the end record and holds that record's offset at byte 8. Without a
  // locator the plain values stand, since an archive may really have 65535 entries.
  if ((count == 0xffff || cd_size == 0xffffffff || cd_offset == 0xffffffff) && eocd_pos >= 20) {
    uint8_t loc[20];
    if (read_at(fd, eocd_pos - 20, loc, 20) && le32(loc) == 0x07064b50) {
      uint64_t z64 = le64(loc + 8);
      uint8_t rec[56];
      if (!read_at(fd, z64, rec, 56) || le32(rec) != 0x06064b50)
        return failure("invalid Zip archive: bad Zip64 end of central directory");
      count = le64(rec + 32);
      cd_size = le64(rec + 40);
      cd_offset = le64(rec + 48);
    }
  }
  // The offset is tested first so that the subtraction cannot wrap. This also keeps the buffer
  // allocated below no larger than the file itself.
  if (cd_offset > file_size || cd_size > file_size - cd_offset)
    return failure("invalid Zip archive: central directory lies outside the file");

  std::vector<uint8_t> cd(cd_size);
  if (!read_at(fd, cd_offset, cd.data(), cd_size))
    return failure("invalid Zip archive: could not read the central directory");
  std::vector<ZipEntry> entries;
  size_t p = 0;
  // The count comes from the archive and is not trusted for sizing: nothing is reserved from it,
  // and a count that is too high fails at the first header that does not fit.
  for (uint64_t i = 0; i < count; ++i) {
    if (p + 46 > cd.size() || le32(&cd[p]) != 0x02014b50)
      return failure("invalid Zip archive: invalid central directory header");
    const uint8_t* h = &cd[p];
    ZipEntry z;
    z.flags = le16(h + 8);
    z.method = le16(h + 10);
    z.crc32 = le32(h + 16);
    z.compressed_size = le32(h + 20);
    z.size = le32(h + 24);
    // These three variable parts follow the 46 fixed bytes in this order. A name of 8, an extra of
    // 20 and no comment put the next header 74 bytes further on.
    size_t name_len = le16(h + 28), extra_len = le16(h + 30), comment_len = le16(h + 32);
    z.local_header_offset = le32(h + 42);
    if (p + 46 + name_len + extra_len + comment_len > cd.size())
      return failure("invalid Zip archive: invalid central directory header");
    z.name.assign(reinterpret_cast<const char*>(h + 46), name_len);
    // Zip64 extra field: only the values that overflowed are present, in this order.
    const uint8_t* x = h + 46 + name_len;
    for (size_t q = 0; q + 4 <= extra_len;) {
      uint16_t id = le16(x + q), len = le16(x + q + 2);
      // A field that claims more than the extra area holds ends the scan but not the listing; the
      // values read so far are kept.
      if (q + 4 + len > extra_len) break;
      if (id == 0x0001) {
        const uint8_t* f = x + q + 4;
        size_t left = len;
        // Consumes 8 bytes only for a value whose 32-bit field was saturated. If just the offset
        // overflowed, the first two calls leave the position alone and the first 8 bytes go to the
        // offset, so the order of the three calls must not change.
        auto take = [&](uint64_t& v) {
          if (v == 0xffffffff && left >= 8) {
            v = le64(f);
            f += 8;
            left -= 8;
          }
        };
        take(z.size);
        take(z.compressed_size);
        take(z.local_header_offset);
      }
      q += 4 + len;
    }
    entries.push_back(std::move(z));
    p += 46 + name_len + extra_len + comment_len;
  }
  return entries;
}

// The compressed bytes of one entry, pulled in chunks.
class Source {
 public:
  // Borrows the descriptor and reads by explicit offset, so the archive's file position plays no
  // part. The size bounds the reads to this entry's own data.
  Source(int fd, uint64_t offset, uint64_t size) : fd_(fd), offset_(offset), left_(size) {}
  // Returns the bytes read, which may be fewer than asked, 0 once the entry is used up, or -1 with
  // the reason in error(). A file that ends while entry bytes are still due is an error, not an
  // end.
  long read(uint8_t* buf, size_t n) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(n, left_));
    if (want == 0) return 0;
    for (;;) {
      ssize_t got = ::pread(fd_, buf, want, static_cast<off_t>(offset_));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error_ = os_error_text(errno);
        return -1;
      }
      if (got == 0) {
        error_ = "unexpected end of file";
        return -1;
      }
      offset_ += static_cast<uint64_t>(got);
      left_ -= static_cast<uint64_t>(got);
      return got;
    }
  }
  const std::string& error() const { return error_; }

 private:
  int fd_;
  uint64_t offset_, left_;
  std::string error_;
};

// Where decoded bytes go: the output file, with the stated size, the checksum and the overall
// cap enforced as they arrive.
class Sink {
 public:
  // Keeps references to the entry and the running total, so both must outlive the sink. The
  // descriptor stays owned by the caller.
  Sink(int fd, const ZipEntry& entry, uint64_t& total, uint64_t cap)
      : fd_(fd), entry_(entry), total_(total), cap_(cap) {}

  bool write(const uint8_t* data, size_t n) {
    if (n == 0) return true;
    // Both limits are tested before anything is written, so a block that would pass one of them is
    // refused whole. Reaching a limit exactly is allowed: with a stated size of 100 and 90
    // written, 10 more pass and 11 fail.
    if (written_ + n > entry_.size) return fail("entry is larger than its stated size");
    if (total_ + n > cap_) return fail(fmt::format("解压数据超过上限 ({} 字节)", cap_));
    // The checksum takes the whole block once, ahead of the loop, because a partial write would
    // otherwise feed some bytes twice.
    crc_ = crc32_z(crc_, data, n);
    while (n > 0) {
      ssize_t w = ::write(fd_, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(os_error_text(errno));
      data += w;
      n -= static_cast<size_t>(w);
      written_ += static_cast<uint64_t>(w);
      total_ += static_cast<uint64_t>(w);
    }
    return true;
  }
  // Keeps only the first error, so a decoder that reports its own general fault after a failed
  // write does not hide the cause. Returns false so callers can return the call itself.
  bool fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }
  // To be called after the decoder has finished: a short entry or a wrong checksum shows only once
  // all bytes are in.
  bool complete() {
    if (!error_.empty()) return false;
    if (written_ != entry_.size) return fail("entry is smaller than its stated size");
    if (crc_ != entry_.crc32) return fail("invalid checksum");
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  int fd_;
  const ZipEntry& entry_;
  uint64_t& total_;
  uint64_t cap_;
  uint64_t written_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
  std::string error_;
};

// Each decoder reports a stream fault through the sink and returns false.
bool copy_stored(Source& in, Sink& out) {
  std::vector<uint8_t> buf(kChunk);
  for (;;) {
    long got = in.read(buf.data(), buf.size());
    if (got < 0) return out.fail(in.error());
    if (got == 0) return true;
    if (!out.write(buf.data(), static_cast<size_t>(got))) return false;
  }
}

bool decode_deflate(Source& in, Sink& out) {
  z_stream z{};
  // Negative window bits select raw deflate, since ZIP members carry no zlib header or trailer; 15
  // stands for the full 32 KiB window.
  if (inflateInit2(&z, -15) != Z_OK) return out.fail("zlib initialisation failed");
  std::vector<uint8_t> ib(kChunk), ob(kChunk);
  bool ok = true;
  for (;;) {
    if (z.avail_in == 0) {
      long got = in.read(ib.data(), ib.size());
      if (got <= 0) {
        ok = out.fail(got < 0 ? in.error() : "unexpected end of the deflate stream");
        break;
      }
      z.next_in = ib.data();
      z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = ob.data();
    z.avail_out = static_cast<uInt>(ob.size());
    int rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible with the present buffers, so the loop
    // goes on with new ones.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      ok = out.fail(z.msg ? z.msg : "invalid deflate data");
      break;
    }
    if (!out.write(ob.data(), ob.size() - z.avail_out)) {
      ok = false;
      break;
    }
    if (rc == Z_STREAM_END) break;
  }
  inflateEnd(&z);
  return ok;
}

bool decode_deflate64(Source& in, Sink& out) {
  // The decoder pulls and pushes through these callbacks. After a failure the archive's read error
  // comes first, then the decoder's own text; a write error already held by the sink outlasts
  // both.
  InflateResult r =
      inflate_stream([&](uint8_t* b, size_t n) { return in.read(b, n); },
                     [&](const uint8_t* d, size_t n) { return out.write(d, n); }, true);
  if (r.ok) return true;
  if (!in.error().empty()) return out.fail(in.error());
  return out.fail(r.error.empty() ? "invalid deflate64 data" : r.error);
}

bool decode_bzip2(Source& in, Sink& out) {
  bz_stream b{};
  // The two zeros turn off library messages and choose the faster decoding mode over the one that
  // uses less memory.
  if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return out.fail("bzip2 initialisation failed");
  std::vector<char> ib(kChunk), ob(kChunk);
  bool ok = true;
  for (;;) {
    if (b.avail_in == 0) {
      long got = in.read(reinterpret_cast<uint8_t*>(ib.data()), ib.size());
      if (got <= 0) {
        ok = out.fail(got < 0 ? in.error() : "unexpected end of the bzip2 stream");
        break;
      }
      b.next_in = ib.data();
      b.avail_in = static_cast<unsigned>(got);
    }
    b.next_out = ob.data();
    b.avail_out = static_cast<unsigned>(ob.size());
    int rc = BZ2_bzDecompress(&b);
    if (rc != BZ_OK && rc != BZ_STREAM_END) {
      ok = out.fail(fmt::format("invalid bzip2 data ({})", rc));
      break;
    }
    if (!out.write(reinterpret_cast<uint8_t*>(ob.data()), ob.size() - b.avail_out)) {
      ok = false;
      break;
    }
    if (rc == BZ_STREAM_END) break;
  }
  BZ2_bzDecompressEnd(&b);
  return ok;
}

// Drives a liblzma decoder over the rest of the entry; `prefix` is fed first.
bool run_lzma(lzma_stream& s, Source& in, Sink& out, const std::vector<uint8_t>& prefix) {
  std::vector<uint8_t> ib(kChunk), ob(kChunk);
  bool ok = true, done = false, eof = false;
  // Acts as a flag: an empty prefix counts as already used, so the first input comes straight from
  // the entry.
  size_t prefix_used = prefix.empty() ? 1 : 0;
  while (ok && !done) {
    if (s.avail_in == 0 && !eof) {
      if (!prefix_used) {
        s.next_in = prefix.data();
        s.avail_in = prefix.size();
        prefix_used = 1;
      } else {
        long got = in.read(ib.data(), ib.size());
        if (got < 0) return out.fail(in.error());
        if (got == 0) eof = true;
        s.next_in = ib.data();
        s.avail_in = static_cast<size_t>(got);
      }
    }
    s.next_out = ob.data();
    s.avail_out = ob.size();
    // LZMA_FINISH tells the library that no more input will come. The xz decoder needs this, as
    // with concatenated streams it reports the end only after being told so.
    lzma_ret rc = lzma_code(&s, eof ? LZMA_FINISH : LZMA_RUN);
    if (!out.write(ob.data(), ob.size() - s.avail_out)) return false;
    if (rc == LZMA_STREAM_END) {
      done = true;
    } else if (rc != LZMA_OK) {
      ok = out.fail(fmt::format("invalid LZMA data ({})", static_cast<int>(rc)));
    } else if (eof && s.avail_out != 0) {
      ok = out.fail("unexpected end of the LZMA stream");
    }
  }
  return ok;
}

bool decode_lzma(Source& in, Sink& out, const ZipEntry& z) {
  // ZIP's LZMA member: version (2), properties size (2), properties (5), raw stream. liblzma's
  // .lzma reader takes the properties plus the size (unknown when an end marker is present).
  uint8_t head[4];
  if (in.read(head, 4) != 4) return out.fail("truncated LZMA header");
  if (le16(head + 2) != 5) return out.fail("unsupported LZMA properties size");
  // Thirteen bytes make the .lzma header: 5 of properties copied from the entry and 8 for the
  // size.
  std::vector<uint8_t> prefix(13);
  if (in.read(prefix.data(), 5) != 5) return out.fail("truncated LZMA header");
  // Flag bit 1 marks an entry with an end marker; all ones in the size field means unknown.
  // Otherwise the size is written low byte first, so 300 becomes 2C 01 and six zeros.
  uint64_t size = (z.flags & 2) ? UINT64_MAX : z.size;
  for (int i = 0; i < 8; ++i) prefix[5 + i] = static_cast<uint8_t>(size >> (8 * i));
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) return out.fail("LZMA initialisation failed");
  bool ok = run_lzma(s, in, out, prefix);
  lzma_end(&s);
  return ok;
}

bool decode_xz(Source& in, Sink& out) {
  lzma_stream s = LZMA_STREAM_INIT;
  // LZMA_CONCATENATED accepts several xz streams back to back, which the format permits, instead
  // of stopping after the first.
  if (lzma_stream_decoder(&s, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
    return out.fail("xz initialisation failed");
  bool ok = run_lzma(s, in, out, {});
  lzma_end(&s);
  return ok;
}

bool decode_zstd(Source& in, Sink& out) {
  ZSTD_DStream* d = ZSTD_createDStream();
  if (!d) return out.fail("zstd initialisation failed");
  std::vector<uint8_t> ib(kChunk), ob(kChunk);
  bool ok = true;
  size_t last = 0;  // 0 once a frame is complete
  for (;;) {
    long got = in.read(ib.data(), ib.size());
    if (got < 0) {
      ok = out.fail(in.error());
      break;
    }
    if (got == 0) {
      if (last != 0) ok = out.fail("unexpected end of the zstd stream");
      break;
    }
    ZSTD_inBuffer zin{ib.data(), static_cast<size_t>(got), 0};
    // One input chunk can expand to many output buffers, so it is fed until its position reaches
    // its size. Reading on to the end of the entry also lets several frames in a row be decoded.
    while (ok && zin.pos < zin.size) {
      ZSTD_outBuffer zout{ob.data(), ob.size(), 0};
      last = ZSTD_decompressStream(d, &zout, &zin);
      if (ZSTD_isError(last)) {
        ok = out.fail(ZSTD_getErrorName(last));
        break;
      }
      if (!out.write(ob.data(), zout.pos)) ok = false;
    }
    if (!ok) break;
  }
  // Drain what the decoder still holds.
  while (ok && last != 0) {
    ZSTD_inBuffer zin{nullptr, 0, 0};
    ZSTD_outBuffer zout{ob.data(), ob.size(), 0};
    last = ZSTD_decompressStream(d, &zout, &zin);
    if (ZSTD_isError(last)) {
      ok = out.fail(ZSTD_getErrorName(last));
      break;
    }
    if (zout.pos == 0) {
      ok = out.fail("unexpected end of the zstd stream");
      break;
    }
    if (!out.write(ob.data(), zout.pos)) ok = false;
  }
  ZSTD_freeDStream(d);
  return ok;
}

// An empty relative path gives the folder itself, with no slash added. For other paths the folder
// must not be empty, because its last character is read.
std::string join(const std::string& dir, const std::string& rel) {
  if (rel.empty()) return dir;
  return dir.back() == '/' ? dir + rel : dir + "/" + rel;
}

std::string parent_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// Rebuilds an archive name as a relative path: "C:\..\a//b" gives "a/b". Parent steps are dropped
// and not resolved, so "a/../b" becomes "a/b". The name is cut at a NUL byte, and the result is
// empty when no part is left.
std::string safe_entry_path(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  std::string out;
  size_t start = 0;
  bool first = true;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    // A drive prefix ("C:") only counts at the start of the name.
    if (first && part.size() >= 2 && part[1] == ':' &&
        ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z')))
      part.remove_prefix(2);
    first = false;
    // Tested after the drive prefix is removed, so "C:.." is dropped as well.
    if (!part.empty() && part != "." && part != "..") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

// Extracts entries in directory order and stops at the first failure; files already written stay
// in place. If a name occurs twice, the later entry overwrites the earlier, and both count towards
// the cap.
Expected<void> extract_zip(const std::string& archive, const std::string& destination,
                           uint64_t cap) {
  platform::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return failure("打开压缩包失败: " + os_error_text(errno));
  auto entries = read_directory(fd.get());
  if (!entries) return failure("读取ZIP失败: " + entries.error());

  // Declared outside the loop because each sink adds to it; a fresh total per entry would turn the
  // cap into a limit per file.
  uint64_t total = 0;
  for (const ZipEntry& z : *entries) {
    std::string rel = safe_entry_path(z.name);
    std::string out_path = join(destination, rel);
    bool is_dir = !z.name.empty() && (z.name.back() == '/' || z.name.back() == '\\');
    // Directories need no data, so they are created from the name alone, before any check of
    // flags, local header or method.
    if (is_dir) {
      if (int e = platform::create_dirs(out_path, 0755))
        return failure("创建目录失败: " + os_error_text(e));
      continue;
    }
    if (z.flags & 1) return failure("读取ZIP条目失败: encrypted entries are not supported");
    uint8_t local[30];
    if (!read_at(fd.get(), z.local_header_offset, local, 30) || le32(local) != 0x04034b50)
      return failure("读取ZIP条目失败: invalid local file header");
    // The name and extra lengths are read from the local header because its extra field may differ
    // from the central one. At offset 0, a name of 8 and an extra of 28 put the data at 66.
    uint64_t data_at = z.local_header_offset + 30 + le16(local + 26) + le16(local + 28);
    // Methods are checked before the output is opened, so an unsupported one does not create or
    // truncate a file. A new decoder must be added here and in the second switch.
    switch (z.method) {
      case 0:
      case 8:
      case 9:
      case 12:
      case 14:
      case 93:
      case 95:
        break;
      default:
        return failure(fmt::format("读取ZIP条目失败: unsupported compression method {}", z.method));
    }
    if (rel.empty()) continue;  // a name made only of roots and dots names no file

    if (int e = platform::create_dirs(parent_of(out_path), 0755))
      return failure("创建目录失败: " + os_error_text(e));
    // Never follow a link that happens to sit where the file goes.
    platform::UniqueFd out(
        ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!out.valid()) return failure("创建文件失败: " + os_error_text(errno));

    Source src(fd.get(), data_at, z.compressed_size);
    Sink sink(out.get(), z, total, cap);
    bool ok = false;
    switch (z.method) {
      case 0:
        ok = copy_stored(src, sink);
        break;
      case 8:
        ok = decode_deflate(src, sink);
        break;
      case 9:
        ok = decode_deflate64(src, sink);
        break;
      case 12:
        ok = decode_bzip2(src, sink);
        break;
      case 14:
        ok = decode_lzma(src, sink, z);
        break;
      case 93:
        ok = decode_zstd(src, sink);
        break;
      case 95:
        ok = decode_xz(src, sink);
        break;
    }
    // complete() runs only when the decoder succeeded; either way the sink holds the text for the
    // message.
    if (!ok || !sink.complete()) return failure("解压写入失败: " + sink.error());
  }
  VLOG_INFO(kLogTarget, "ZIP 解压完成: {}", destination);
  return {};
}

}  // namespace velmaro::engine
