// The program's own "sctpenc" and "sctpdec": the two elements webrtcbin makes by name for its
// data channels, registered in place of GStreamer's so that a message of any size up to
// kMaxMessageSize reaches the channel whole (GStreamer 1.22's pair hands one over 64 KiB over
// in pieces with nothing marking its end). They offer webrtcbin what it uses of that pair: the
// same pads ("sink_%u" requested per stream, "src_%u" added per stream), properties
// ("sctp-association-id", "local-sctp-port", "remote-sctp-port", "use-sock-stream"), signals
// ("sctp-association-established", "bytes-sent", "reset-stream") and buffer metas.
//
// Beyond that the peer may tap a decoder: the channels' messages then come to it directly, with
// their exact bytes (webrtcbin's string signal stops at a zero byte), and only the channels'
// control messages go to webrtcbin.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <optional>
#include <span>

#include "webrtc/sctp_gather.h"

namespace velmaro::webrtc::sctp {

// Registers the elements under GStreamer's names, once; after gst_init, before the first
// webrtcbin. False when GStreamer would not take them.
bool register_elements();
// True for an element of the program's own pair.
bool is_own_decoder(GstElement* element);

// Whole messages of the decoder's association, but the control messages, go to `tap` (on the
// association's reading thread) instead of webrtcbin. An empty tap gives them back.
using Tap = std::function<void(Received message)>;
void set_tap(GstElement* decoder, Tap tap);

// The association's smoothed round-trip time, once it is up.
std::optional<double> round_trip_ms(GstElement* decoder);

// The bytes of a text message for webrtcbin's data signal: the encoder sends them as text.
// The caller owns the reference.
GBytes* text_bytes(std::span<const uint8_t> text);

}  // namespace velmaro::webrtc::sctp
