// How a window's request for the app origin is answered from the embedded front end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "framework/app_config.h"

namespace velmaro::config {

struct ServedAsset {
  std::string path;  // the stored path that answered ("/index.html" for a fallback)
  std::string content_type;
  std::vector<uint8_t> bytes;
};

// Finds a stored file by its exact path and decompresses it; nullopt when there is none.
using AssetLookup = std::function<std::optional<Expected<std::vector<uint8_t>>>(std::string_view)>;

// The request rules: query and fragment cut, one trailing "/" removed, percent-decoding, the
// ".html", "/index.html" and "index.html" fallbacks. Fails with "asset not found: <path>".
Expected<ServedAsset> serve_asset(std::string_view request_path, const AssetLookup& lookup);
// The same over the embedded table.
Expected<ServedAsset> serve_embedded(std::string_view request_path);

// "%41" → "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s);
// By extension for the text kinds, else from the leading bytes.
std::string content_type_for(std::string_view path, std::span<const uint8_t> head);

// The scheme handler of the app origin: the file with its type and the requesting window's
// origin in Access-Control-Allow-Origin; 404 with the reason when nothing answers.
framework::SchemeResponse asset_response(const framework::SchemeRequest& request,
                                         const std::string& app_origin);

}  // namespace velmaro::config
