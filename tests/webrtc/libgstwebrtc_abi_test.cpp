// The declarations of libgstwebrtc_abi.h, libgstsctp_abi.h and libnice_abi.h against the runtime
// libraries: a mismatch fails here, plainly, instead of corrupting a description, a message's
// kind or a statistic in the peer.
#include "webrtc/libgstwebrtc_abi.h"
#include "webrtc/libgstsctp_abi.h"
#include "webrtc/libnice_abi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each check sets a declared constant or struct against what the library itself reports or writes,
// so a difference in enum numbers or field offsets shows up as a failed comparison.
TEST(LibGstWebrtcAbi, MatchesTheRuntimeLibrary) {
  // GStreamer must be initialised before its types and objects are used. Repeating the call is
  // harmless, so each test makes its own and can run alone.
  ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));

  GType sdp_type = gst_webrtc_sdp_type_get_type();
  ASSERT_TRUE(G_TYPE_IS_ENUM(sdp_type));
  EXPECT_STREQ(g_type_name(sdp_type), "GstWebRTCSDPType");
  // The reference keeps the enum class loaded while its values are looked up; the entries found
  // belong to the class, so they are read before the unref below.
  auto* klass = static_cast<GEnumClass*>(g_type_class_ref(sdp_type));
  const std::pair<const char*, int> values[] = {{"offer", kVelmaroSdpOffer},
                                                {"pranswer", kVelmaroSdpPranswer},
                                                {"answer", kVelmaroSdpAnswer},
                                                {"rollback", kVelmaroSdpRollback}};
  for (auto [nick, value] : values) {
    // The lookup goes by nick, not by number, so a constant with the wrong number fails on the
    // value instead of matching another entry.
    GEnumValue* v = g_enum_get_value_by_nick(klass, nick);
    ASSERT_NE(v, nullptr) << nick;
    EXPECT_EQ(v->value, value) << nick;
  }
  g_type_class_unref(klass);

  GType desc_type = gst_webrtc_session_description_get_type();
  ASSERT_TRUE(G_TYPE_IS_BOXED(desc_type));
  EXPECT_STREQ(g_type_name(desc_type), "GstWebRTCSessionDescription");

  // The library's own copy must see the fields where the declaration put them.
  const std::string text = "v=0\r\no=- 1 0 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
  GstSDPMessage* sdp = nullptr;
  gst_sdp_message_new_from_text(text.c_str(), &sdp);
  ASSERT_NE(sdp, nullptr);
  // The new description takes ownership of sdp, which is why the message is never freed on its own
  // here.
  auto* desc = gst_webrtc_session_description_new(kVelmaroSdpAnswer, sdp);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->type, kVelmaroSdpAnswer);
  EXPECT_EQ(desc->sdp, sdp);
  // The boxed copy runs the library's code, which reads type and sdp at its own offsets and
  // duplicates the message.
  auto* copy = static_cast<VelmaroSessionDescription*>(g_boxed_copy(desc_type, desc));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type, kVelmaroSdpAnswer);
  ASSERT_NE(copy->sdp, nullptr);
  // Each description must hold its own message, since both are freed at the end.
  EXPECT_NE(copy->sdp, sdp);
  gchar* again = gst_sdp_message_as_text(copy->sdp);
  EXPECT_EQ(std::string(again), text);
  g_free(again);
  gst_webrtc_session_description_free(copy);
  gst_webrtc_session_description_free(desc);
}

TEST(LibGstSctpAbi, MatchesTheRuntimeLibrary) {
  ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));

  EXPECT_STREQ(g_type_name(gst_sctp_send_meta_api_get_type()), "GstSctpSendMetaAPI");
  EXPECT_STREQ(g_type_name(gst_sctp_receive_meta_api_get_type()), "GstSctpReceiveMetaAPI");
  const GstMetaInfo* send_info = gst_sctp_send_meta_get_info();
  const GstMetaInfo* receive_info = gst_sctp_receive_meta_get_info();
  ASSERT_NE(send_info, nullptr);
  ASSERT_NE(receive_info, nullptr);
  // Equal sizes alone would not reveal two swapped fields; the values read back below cover that.
  EXPECT_EQ(send_info->size, sizeof(VelmaroSctpSendMeta));
  EXPECT_EQ(receive_info->size, sizeof(VelmaroSctpReceiveMeta));

  // The library's own constructors must fill the fields where the declarations read them.
  GstBuffer* buffer = gst_buffer_new();
  // The buffer owns the metas added to it, so the single unref at the end releases both.
  VelmaroSctpSendMeta* send = gst_sctp_buffer_add_send_meta(buffer, 53, FALSE, kVelmaroSctpRtx, 7);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(reinterpret_cast<GstMeta*>(send),
            gst_buffer_get_meta(buffer, gst_sctp_send_meta_api_get_type()));
  EXPECT_EQ(send->ppid, 53u);
  EXPECT_FALSE(send->ordered);
  EXPECT_EQ(send->pr, kVelmaroSctpRtx);
  EXPECT_EQ(send->pr_param, 7u);
  // The two metas have different API types, so they can sit on one buffer and each lookup finds
  // its own.
  VelmaroSctpReceiveMeta* receive = gst_sctp_buffer_add_receive_meta(buffer, 51);
  ASSERT_NE(receive, nullptr);
  EXPECT_EQ(reinterpret_cast<GstMeta*>(receive),
            gst_buffer_get_meta(buffer, gst_sctp_receive_meta_api_get_type()));
  EXPECT_EQ(receive->ppid, 51u);
  gst_buffer_unref(buffer);
}

TEST(LibNiceAbi, MatchesTheRuntimeLibrary) {
  const std::pair<int, const char*> types[] = {{kVelmaroNiceHost, "host"},
                                               {kVelmaroNiceServerReflexive, "srflx"},
                                               {kVelmaroNicePeerReflexive, "prflx"},
                                               {kVelmaroNiceRelayed, "relay"}};
  for (auto [type, name] : types) {
    EXPECT_STREQ(nice_candidate_type_to_string(type), name);
    // The library allocates the candidate, so its own function has to free it.
    VelmaroNiceCandidateHead* c = nice_candidate_new(type);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, type) << name;  // the type is the first field
    nice_candidate_free(c);
  }
}

}  // namespace
