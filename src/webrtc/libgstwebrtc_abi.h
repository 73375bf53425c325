// The few entry points of GStreamer's WebRTC helper library that webrtcbin offers no signal or
// property for. Its headers ship in a development package that pulls in far more than this
// program needs, so they are declared here against the runtime library, as that library's
// 1.22 series defines them; the tests check the declarations against the library itself.
#pragma once

#include <gst/gst.h>
#include <gst/sdp/sdp.h>

extern "C" {

// GstWebRTCSDPType
enum VelmaroSdpType : int {
  kVelmaroSdpOffer = 1,
  kVelmaroSdpPranswer = 2,
  kVelmaroSdpAnswer = 3,
  kVelmaroSdpRollback = 4,
};

// GstWebRTCSessionDescription: a boxed type whose fields are public.
struct VelmaroSessionDescription {
  int type;  // VelmaroSdpType
  GstSDPMessage* sdp;
};

// Takes ownership of `sdp`.
VelmaroSessionDescription* gst_webrtc_session_description_new(int type, GstSDPMessage* sdp);
void gst_webrtc_session_description_free(VelmaroSessionDescription* desc);
GType gst_webrtc_session_description_get_type(void);
GType gst_webrtc_sdp_type_get_type(void);
}
