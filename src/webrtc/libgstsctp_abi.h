// The buffer metas through which webrtcbin and its SCTP elements tell each other a message's
// payload protocol and reliability. They belong to GStreamer's small SCTP helper library, whose
// headers ship only in a development package that pulls in far more than this program needs,
// so its few entry points are declared here against the runtime library, as its 1.22 series
// defines them; the tests check the declarations against the library itself.
#pragma once

#include <gst/gst.h>

extern "C" {

// GstSctpSendMetaPartiallyReliability
enum VelmaroSctpReliability : int {
  kVelmaroSctpReliable = 0,
  kVelmaroSctpTtl = 1,  // the value is a lifetime in milliseconds
  kVelmaroSctpBuf = 2,
  kVelmaroSctpRtx = 3,  // the value is a number of retransmissions
};

// GstSctpSendMeta: put by webrtcbin on every buffer it hands the encoder.
struct VelmaroSctpSendMeta {
  GstMeta meta;
  guint32 ppid;
  gboolean ordered;
  int pr;  // VelmaroSctpReliability
  guint32 pr_param;
};

// GstSctpReceiveMeta: put by the decoder on every message it hands webrtcbin.
struct VelmaroSctpReceiveMeta {
  GstMeta meta;
  guint32 ppid;
};

GType gst_sctp_send_meta_api_get_type(void);
const GstMetaInfo* gst_sctp_send_meta_get_info(void);
VelmaroSctpSendMeta* gst_sctp_buffer_add_send_meta(GstBuffer* buffer, guint32 ppid,
                                                   gboolean ordered, int pr, guint32 pr_param);
GType gst_sctp_receive_meta_api_get_type(void);
const GstMetaInfo* gst_sctp_receive_meta_get_info(void);
VelmaroSctpReceiveMeta* gst_sctp_buffer_add_receive_meta(GstBuffer* buffer, guint32 ppid);
}
