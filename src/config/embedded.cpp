/*
 * Finds a front-end file in the generated index and unpacks it from the linked blob.
 */
#include "config/embedded.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

extern "C" const uint8_t velmaro_assets_blob[];

namespace velmaro::config {
namespace {

// Copies no data: the result points into the blob and the index, which last as long as the
// program.
EmbeddedFile to_file(const EmbeddedEntry& e) {
  return {e.path, {velmaro_assets_blob + e.offset, e.compressed}, e.size};
}

}  // namespace

size_t embedded_count() {
  return generated::kEntryCount;
}

EmbeddedFile embedded_at(size_t i) {
  return to_file(generated::kEntries[i]);
}

std::optional<EmbeddedFile> find_embedded(std::string_view path) {
  const EmbeddedEntry* begin = generated::kEntries;
  const EmbeddedEntry* end = begin + generated::kEntryCount;
  // Relies on the index being sorted bytewise, and yields the first entry not below the path,
  // hence the equality test after it.
  auto it = std::lower_bound(begin, end, path, [](const EmbeddedEntry& e, std::string_view p) {
    return std::string_view(e.path) < p;
  });
  if (it == end || std::string_view(it->path) != path) return std::nullopt;
  return to_file(*it);
}

Expected<std::vector<uint8_t>> decompress(const EmbeddedFile& file) {
  std::vector<uint8_t> out(file.size);
  size_t size = out.size();
  auto r =
      BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &size, out.data());
  // size goes in as the capacity and comes back as the bytes produced, so output shorter than the
  // index says is also an error.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || size != file.size)
    return failure("embedded file " + std::string(file.path) + " is damaged");
  return out;
}

}  // namespace velmaro::config
