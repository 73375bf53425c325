// The few session-description lines the peer reads or writes itself, on the SDP text: the data
// channels' maximum message size and the ICE credentials. Descriptions come from the remote, so
// nothing here trusts their shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro::webrtc {

// The a=max-message-size of the first data-channel section ("m=application"), if any.
std::optional<uint64_t> sdp_max_message_size(std::string_view sdp);
// The description with a=max-message-size:`size` in every data-channel section that has none.
std::string sdp_with_max_message_size(std::string_view sdp, uint64_t size);
// The first a=ice-ufrag value, if any.
std::optional<std::string> sdp_ice_ufrag(std::string_view sdp);
// The description with every a=ice-ufrag and a=ice-pwd value replaced.
std::string sdp_with_ice_credentials(std::string_view sdp, std::string_view ufrag,
                                     std::string_view pwd);

}  // namespace velmaro::webrtc
