#pragma once

// What the peer connections reach inside webrtcbin and its rtpbin where
// GStreamer offers no public road: how webrtcbin is built, and leftovers
// of rtpbin and webrtcbin to clean up after. Checked against GStreamer
// 1.22.0; tests/platform/tst_WebrtcbinInternals.cpp fails when what this
// relies on changes.
#include "MediaRef.h"

#include <QtGlobal>

namespace rtcnet {

// The rtpbin webrtcbin keeps its RTP sessions in (its child "rtpbin"), or
// null.
rtcmedia::Ref<GstElement> Rtpbin(GstElement* webrtc);
// The pad every packet the connection receives passes, RTP and RTCP alike:
// the source of the queue inside webrtcbin's receiving transport
// (TransportReceiveBin), whose thread pushes both into rtpbin; or null.
rtcmedia::Ref<GstPad> ReceivingPad(GstElement* webrtc);
// What rtpbin's "clear-ssrc" leaves of the stream of ssrc in session 0:
// its output pads ("recv_rtp_src_0_<ssrc>_<pt>") and the element behind
// each (the FEC decoder), which would refuse the output of the next
// stream of that ssrc for its name and stop everything the connection
// receives. Removed; called while no packet enters rtpbin.
void RemoveClearedPads(GstElement* rtpbin, quint32 ssrc);
// Sets to NULL what a stopped pipeline still holds above it. webrtcbin
// syncs a transport's state with its own from its operation thread: a sync
// that read the state while the pipeline went down sets the transport to
// READY after webrtcbin had stopped its children, and an element disposed
// in READY keeps its pads. Called once the pipeline is at NULL, when that
// thread has ended and nothing changes states any more.
void StopLeftovers(GstElement* pipeline);

} // namespace rtcnet
