// The ICE library's entry points that tell which candidate pair carries the link: webrtcbin
// reports no ICE statistics for a connection that has only data channels. The library ships no
// headers here (its development package is not installed), so the few names used are declared
// against its runtime library, as its 0.1 series defines them; the tests check them.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

extern "C" {

// NiceCandidateType
enum VelmaroNiceCandidateType : int {
  kVelmaroNiceHost = 0,
  kVelmaroNiceServerReflexive = 1,
  kVelmaroNicePeerReflexive = 2,
  kVelmaroNiceRelayed = 3,
};

// The head of NiceCandidate: its first field is the type. Only read through a pointer the
// library handed out; never made or copied here.
struct VelmaroNiceCandidateHead {
  int type;  // VelmaroNiceCandidateType
};

// The pair stays owned by the agent.
gboolean nice_agent_get_selected_pair(GObject* agent, guint stream_id, guint component_id,
                                      VelmaroNiceCandidateHead** local,
                                      VelmaroNiceCandidateHead** remote);
// "host", "srflx", "prflx" or "relay".
const char* nice_candidate_type_to_string(int type);
VelmaroNiceCandidateHead* nice_candidate_new(int type);
// The socket the selected pair sends and receives on, or null; the caller owns the reference.
GSocket* nice_agent_get_selected_socket(GObject* agent, guint stream_id, guint component_id);
void nice_candidate_free(VelmaroNiceCandidateHead* candidate);
}
