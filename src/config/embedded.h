// The front end's files, compiled into the program Brotli-compressed, with a sorted index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/expected.h"

namespace velmaro::config {

// One record of the generated index: the file's path under the front end's root ("/index.html")
// and where its compressed bytes sit in the blob.
struct EmbeddedEntry {
  const char* path;
  size_t offset;
  size_t compressed;
  size_t size;
};

namespace generated {
extern const EmbeddedEntry kEntries[];  // sorted by path, bytewise
extern const size_t kEntryCount;
}  // namespace generated

struct EmbeddedFile {
  std::string_view path;
  std::span<const uint8_t> compressed;
  size_t size = 0;  // decompressed
};

size_t embedded_count();
EmbeddedFile embedded_at(size_t i);
// Exact, case-sensitive path lookup: a binary search over the sorted index.
std::optional<EmbeddedFile> find_embedded(std::string_view path);
// A fresh decompressed copy of the file.
Expected<std::vector<uint8_t>> decompress(const EmbeddedFile& file);

}  // namespace velmaro::config
