// Our ZIP reader: stored, Deflate, Deflate64, bzip2, LZMA, Zstandard and xz members.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "framework/app.h"

namespace velmaro::engine {

struct ZipEntry {
  std::string name;  // as stored
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;
  uint64_t local_header_offset = 0;
};

// The path of an entry below its destination: the name cut at its first NUL, "/" and "\" both
// separators, and only ordinary components kept (drive prefixes, roots, "." and ".." dropped).
std::string safe_entry_path(std::string_view name);

// Unpacks every entry into `destination`, in directory order. Stops at the first error (files
// written so far stay) and once more than `cap` bytes would be written.
Expected<void> extract_zip(const std::string& archive, const std::string& destination,
                           uint64_t cap);

}  // namespace velmaro::engine
