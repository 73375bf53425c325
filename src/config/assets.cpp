/*
 * Turns a request path into a file of the front end and its content type. asset_response passes
 * the path to serve_embedded, which runs serve_asset with a lookup over the embedded index;
 * serve_asset normalises the path, tries the candidates in order and names the type of the one
 * that answered. A failure travels back as an Expected and becomes a 404 only in asset_response.
 */
#include "config/assets.h"

#include <cstring>

#include "common/log.h"
#include "config/embedded.h"

namespace velmaro::config {
namespace {

constexpr const char* kTarget = "quorvel_lib::assets";

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The length test comes first, so a head shorter than the magic is a plain mismatch and memcmp
// stays inside the data.
bool starts(std::span<const uint8_t> head, std::string_view magic, size_t at = 0) {
  return head.size() >= at + magic.size() &&
         std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

// One pass, so decoded text is not decoded again: "%2541" becomes "%41". A "+" is left alone.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The extension wins over the content, and its comparison is case-sensitive: "/A.JS" falls through
// to the leading bytes.
std::string content_type_for(std::string_view path, std::span<const uint8_t> head) {
  struct Ext {
    std::string_view ext, type;
  };
  static constexpr Ext kText[] = {
      {".js", "text/javascript"}, {".mjs", "text/javascript"},   {".css", "text/css"},
      {".html", "text/html"},     {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".txt", "text/plain"},     {".map", "application/json"},  {".wasm", "application/wasm"},
  };
  for (auto& e : kText)
    if (ends_with(path, e.ext)) return std::string(e.type);
  struct Magic {
    std::string_view bytes, type;
    size_t at = 0;
  };
  // Signatures that contain a zero byte carry an explicit length; built from a bare literal, the
  // view would end at the first zero and match too much.
  static const Magic kMagic[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"\xff\xd8\xff", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"WEBP", "image/webp", 8},
      {std::string_view("\0\0\1\0", 4), "image/x-icon"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {std::string_view("\0\1\0\0", 4), "font/ttf"},
      {"OTTO", "font/otf"},
      {"\x80\x01", "application/x-font-type1"},
      {"%!PS-AdobeFont", "application/x-font-type1"},
      {"glTF", "model/gltf-binary"},
      {std::string_view("\0asm", 4), "application/wasm"},
      {"%PDF-", "application/pdf"},
  };
  // An entry with an offset is accepted only inside a RIFF container: "WEBP" at byte 8 needs
  // "RIFF" at byte 0.
  for (auto& m : kMagic)
    if (starts(head, m.bytes, m.at) && (m.at == 0 || starts(head, "RIFF")))
      return std::string(m.type);
  return "application/octet-stream";
}

Expected<ServedAsset> serve_asset(std::string_view request_path, const AssetLookup& lookup) {
  // Cut before decoding, so an encoded "%3F" stays part of the file name and does not start a
  // query.
  std::string_view raw = request_path.substr(0, request_path.find_first_of("?#"));
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);

  // "/about/" tries "/about", "/about.html", "/about/index.html" and "/index.html" in turn. The
  // last one gives a path unknown to the index the start page.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (size_t i = 0; i < std::size(candidates); ++i) {
    std::string key = "/" + candidates[i];
    auto found = lookup(key);
    if (!found) {
      if (i + 1 < std::size(candidates))
        VLOG_DEBUG(kTarget, "asset {} not found; trying {}", key, candidates[i + 1]);
      continue;
    }
    // A file that exists but can't be read ends the search, so its error isn't hidden by a
    // fallback.
    if (!*found) return failure(found->error());
    ServedAsset out;
    out.path = key;
    // Must run before the move below, which takes the bytes it inspects.
    out.content_type = content_type_for(key, **found);
    out.bytes = std::move(**found);
    return out;
  }
  return failure("asset not found: " + path);
}

Expected<ServedAsset> serve_embedded(std::string_view request_path) {
  return serve_asset(request_path,
                     [](std::string_view p) -> std::optional<Expected<std::vector<uint8_t>>> {
                       auto f = find_embedded(p);
                       if (!f) return std::nullopt;
                       return decompress(*f);
                     });
}

framework::SchemeResponse asset_response(const framework::SchemeRequest& request,
                                         const std::string& app_origin) {
  framework::SchemeResponse r;
  auto served = serve_embedded(request.path);
  if (!served) {
    r.status = 404;
    r.content_type = "text/plain";
    r.body = std::make_shared<std::vector<uint8_t>>(served.error().begin(), served.error().end());
    return r;
  }
  r.content_type = served->content_type;
  r.headers.emplace_back("Access-Control-Allow-Origin",
                         request.origin.empty() ? app_origin : request.origin);
  r.body = std::make_shared<std::vector<uint8_t>>(std::move(served->bytes));
  return r;
}

}  // namespace velmaro::config
