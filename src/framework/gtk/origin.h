// The origin of a URL, shared by the program and its web process extension (which links
// nothing of ours).
#pragma once

#include <string>
#include <string_view>

namespace velmaro::framework::gtk {

// "scheme://host[:port]" of a URL, or empty.
inline std::string origin_of(const char* uri) {
  if (!uri) return {};
  std::string_view u(uri);
  size_t scheme_end = u.find("://");
  if (scheme_end == std::string_view::npos) return {};
  size_t host_end = u.find_first_of("/?#", scheme_end + 3);
  return std::string(u.substr(0, host_end));
}

}  // namespace velmaro::framework::gtk
