// The receiving side of a peer connection: the branch behind each stream
// received, set up at its first packet and dropped when its owner changes
// or its sound goes quiet, with the jitter buffer rtpbin keeps for it.
#include "Media.h"
#include "NetPeerConnectionInner.h"

#include <gst/video/video.h>

namespace rtcnet {

void StreamOwners::Set(const QMap<int, unsigned>& owners)
{
    QMutexLocker lock(&m_mutex);
    m_owners = owners;
}

unsigned StreamOwners::Owner(int mline) const
{
    QMutexLocker lock(&m_mutex);
    return m_owners.value(mline);
}

void StreamOwners::SetMlines(const QMap<quint32, int>& mlineOfSsrc)
{
    QMutexLocker lock(&m_mutex);
    m_mlines = mlineOfSsrc;
}

int StreamOwners::DescribedMline(quint32 ssrc) const
{
    QMutexLocker lock(&m_mutex);
    return m_mlines.value(ssrc, -1);
}

void StreamOwners::SetVideoWanted(unsigned uid, bool wanted)
{
    QMutexLocker lock(&m_mutex);
    if (wanted)
        m_wanted.insert(uid);
    else
        m_wanted.remove(uid);
}

bool StreamOwners::VideoWanted(unsigned uid) const
{
    QMutexLocker lock(&m_mutex);
    return m_wanted.contains(uid);
}

void StreamOwners::SetSoundMuted(unsigned uid, bool muted)
{
    QMutexLocker lock(&m_mutex);
    if (muted)
        m_soundMuted.insert(uid);
    else
        m_soundMuted.remove(uid);
}

bool StreamOwners::SoundMuted(unsigned uid) const
{
    QMutexLocker lock(&m_mutex);
    return m_soundMuted.contains(uid);
}

namespace {

// The least time between a receiver's requests for a key frame: 500 ms,
// doubled for each request that brought no key frame, up to 2 s.
constexpr gint64 kAskKeyAgainMs = 500;
constexpr gint64 kAskKeyLatestMs = 2000;
// A receiver asks with every picture it drops; a pause this long in its
// asking means pictures came again.
constexpr gint64 kStillAskingMs = 300;
// Received sound that brought no packet for this long has its decoding
// (and jitter buffer) dropped until its next packet: sooner once its
// sender described it muted, later while it may be a speaker's pause
// (nothing is sent of silence).
constexpr gint64 kMutedQuietMs = 1000;
constexpr gint64 kQuietMs = 10000;

// Tells the hooks of uid's first decoded picture and its size.
void WatchFirstPicture(PeerConnection::Inner* inner, GstElement* branch, unsigned uid)
{
    GstElement* decoder = gst_bin_get_by_name(GST_BIN(branch), "decoder");
    GstPad* out = gst_element_get_static_pad(decoder, "src");
    struct Watch {
        std::shared_ptr<MediaHooks> hooks;
        unsigned uid;
    };
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo*, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            GstCaps* caps = gst_pad_get_current_caps(pad);
            GstVideoInfo info;
            if (caps && gst_video_info_from_caps(&info, caps))
                watch->hooks->RemoteVideoDecoded(watch->uid, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
            if (caps)
                gst_caps_unref(caps);
            return GST_PAD_PROBE_REMOVE;
        },
        new Watch { inner->hooks, uid }, [](gpointer data) { delete static_cast<Watch*>(data); });
    gst_object_unref(out);
    gst_object_unref(decoder);
}

// A receiver's requests for a key frame, going upstream through pad. The
// depayloader asks with every picture it drops until a key frame comes; a
// request is let through, then again after 500 ms, 1 s and then every 2 s
// while the asking goes on: each one costs a key frame on the sender's
// link, and on a link too narrow for them more requests only fill it
// further. It goes out as a picture loss report: the media server passes
// those on to the sender, but not the full intra requests the depayloader
// makes.
void LimitKeyRequests(GstPad* pad)
{
    struct Asking {
        gint64 lastUs = 0; // the last request let through
        gint64 askedUs = 0; // the last request made
        gint64 againUs = kAskKeyAgainMs * 1000;
    };
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (!gst_video_event_is_force_key_unit(event))
                return GST_PAD_PROBE_OK;
            // Only the depayloader's streaming thread sends these.
            auto* asking = static_cast<Asking*>(data);
            const gint64 now = g_get_monotonic_time();
            const bool waiting = asking->lastUs != 0 && now - asking->askedUs < kStillAskingMs * 1000;
            asking->askedUs = now;
            if (!waiting) {
                asking->againUs = kAskKeyAgainMs * 1000;
            } else if (now - asking->lastUs < asking->againUs) {
                return GST_PAD_PROBE_DROP;
            } else {
                asking->againUs = std::min(asking->againUs * 2, kAskKeyLatestMs * 1000);
            }
            asking->lastUs = now;
            GstClockTime when = GST_CLOCK_TIME_NONE;
            gboolean allHeaders = FALSE;
            guint count = 0;
            if (gst_video_event_parse_upstream_force_key_unit(event, &when, &allHeaders, &count) && allHeaders) {
                GST_PAD_PROBE_INFO_DATA(info) = gst_video_event_new_upstream_force_key_unit(when, FALSE, count);
                gst_event_unref(event);
            }
            return GST_PAD_PROBE_OK;
        },
        new Asking, [](gpointer data) { delete static_cast<Asking*>(data); });
}

// The branch behind a received stream, in the pipeline but not yet linked:
// decoded into its user's sink, or, for pictures nobody wants (and what
// belongs to nobody), dropped at once.
GstElement* MakeBranch(PeerConnection::Inner* inner, const QByteArray& encoding, unsigned uid, bool decode)
{
    const char* description = "fakesink sync=false async=false enable-last-sample=false";
    GstElement* sink = nullptr;
    if (encoding == "VP8" && uid && decode) {
        description = "queue ! rtpvp8depay request-keyframe=true wait-for-keyframe=true ! vp8dec name=decoder";
        sink = rtcmedia::MakeRemoteVideoSink(uid);
    } else if (encoding == "OPUS" && uid) {
        // Lost packets are rebuilt from the next one's error correction, or
        // concealed.
        description = "queue ! rtpopusdepay ! opusdec plc=true use-inband-fec=true ! audioconvert ! audioresample";
        sink = rtcmedia::MakeRemoteAudioSink(uid);
    }
    GError* error = nullptr;
    GstElement* branch = gst_parse_bin_from_description(description, TRUE, &error);
    if (!branch) {
        inner->Fail(
            QStringLiteral("no receiver for %1: %2").arg(QString::fromLatin1(encoding), error ? error->message : ""));
        g_clear_error(&error);
        if (sink)
            gst_object_unref(sink);
        return nullptr;
    }
    gst_bin_add(GST_BIN(inner->pipeline), branch);
    if (encoding == "VP8" && sink) {
        // A key frame asked for takes the way to the sender and back and
        // its own time on a narrow link; only then is asking again useful.
        GstPad* in = gst_element_get_static_pad(branch, "sink");
        LimitKeyRequests(in);
        gst_object_unref(in);
    }
    if (sink) {
        gst_bin_add(GST_BIN(inner->pipeline), sink);
        gst_element_link(branch, sink);
        if (encoding == "VP8")
            WatchFirstPicture(inner, branch, uid);
    }
    return branch;
}

// Starts a branch made by MakeBranch and links pad to it.
bool LinkBranch(GstPad* pad, GstElement* branch)
{
    GstPad* out = gst_element_get_static_pad(branch, "src");
    if (GstPad* next = out ? gst_pad_get_peer(out) : nullptr) {
        GstElement* sink = gst_pad_get_parent_element(next);
        if (sink) {
            gst_element_sync_state_with_parent(sink);
            gst_object_unref(sink);
        }
        gst_object_unref(next);
    }
    if (out)
        gst_object_unref(out);
    gst_element_sync_state_with_parent(branch);
    GstPad* in = gst_element_get_static_pad(branch, "sink");
    const bool linked = gst_pad_link(pad, in) == GST_PAD_LINK_OK;
    gst_object_unref(in);
    return linked;
}

// Stops and removes the branch linked behind pad, and its sink.
void DropBranch(GstElement* pipeline, GstPad* pad)
{
    GstPad* peer = gst_pad_get_peer(pad);
    if (!peer)
        return;
    GstElement* branch = gst_pad_get_parent_element(peer);
    gst_pad_unlink(pad, peer);
    gst_object_unref(peer);
    if (!branch)
        return;
    GstElement* sink = nullptr;
    if (GstPad* out = gst_element_get_static_pad(branch, "src")) {
        if (GstPad* next = gst_pad_get_peer(out)) {
            sink = gst_pad_get_parent_element(next);
            gst_object_unref(next);
        }
        gst_object_unref(out);
    }
    for (GstElement* element : { branch, sink }) {
        if (!element)
            continue;
        gst_element_set_locked_state(element, TRUE);
        gst_element_set_state(element, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline), element);
        gst_object_unref(element);
    }
}

// Takes a received stream's branch away: nothing more of its pad reaches
// the branch, which goes once nothing passes; the pad's reference is
// released. Returns the stream's ssrc, whose jitter buffer (and its
// thread) is then let go (ForgetSsrcs), outside receivedLock.
quint32 Retire(GstElement* pipeline, const PeerConnection::Inner::Received& received)
{
    gst_pad_add_probe(
        received.pad, GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr, nullptr);
    gst_pad_add_probe(
        received.pad, GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad* pad, GstPadProbeInfo*, gpointer data) {
            DropBranch(static_cast<GstElement*>(data), pad);
            return GST_PAD_PROBE_REMOVE;
        },
        pipeline, nullptr);
    gst_object_unref(received.pad);
    return received.ssrc;
}

// Lets rtpbin end the stream of ssrc, and what it leaves behind: it keeps
// the stream's output pad (and the FEC decoder behind it), and would refuse
// the output of the next stream of that ssrc for its name, which stops
// everything the connection receives.
void ClearSsrc(GstElement* rtpbin, quint32 ssrc)
{
    // One session carries every stream: they are bundled.
    g_signal_emit_by_name(rtpbin, "clear-ssrc", 0u, guint(ssrc));
    const QByteArray prefix = "recv_rtp_src_0_" + QByteArray::number(ssrc) + "_";
    QList<GstPad*> left;
    GstIterator* pads = gst_element_iterate_src_pads(rtpbin);
    GValue value = G_VALUE_INIT;
    while (gst_iterator_next(pads, &value) == GST_ITERATOR_OK) {
        auto* pad = GST_PAD(g_value_get_object(&value));
        if (QByteArray(GST_PAD_NAME(pad)).startsWith(prefix))
            left << GST_PAD(gst_object_ref(pad));
        g_value_reset(&value);
    }
    g_value_unset(&value);
    gst_iterator_free(pads);
    for (GstPad* pad : qAsConst(left)) {
        GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(pad));
        GstElement* behind = target ? gst_pad_get_parent_element(target) : nullptr;
        gst_pad_set_active(pad, FALSE);
        gst_element_remove_pad(rtpbin, pad);
        gst_object_unref(pad);
        if (behind && GST_OBJECT_PARENT(behind) == GST_OBJECT(rtpbin)) {
            gst_element_set_locked_state(behind, TRUE);
            gst_element_set_state(behind, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(rtpbin), behind);
        }
        if (behind)
            gst_object_unref(behind);
        if (target)
            gst_object_unref(target);
    }
}

// The ssrc a packet names at offset (RTP: 8; RTCP: 4, the one its first
// report is routed by); 0 for one too short.
quint32 SsrcAt(GstBuffer* packet, gsize offset)
{
    guint8 header[12] = {};
    if (gst_buffer_extract(packet, 0, header, offset + 4) < offset + 4)
        return 0;
    return quint32(header[offset]) << 24 | quint32(header[offset + 1]) << 16 | quint32(header[offset + 2]) << 8
        | header[offset + 3];
}

// Watches what enters rtpbin's demuxer: a packet of a forgotten ssrc
// makes it known again, a report routed to one is dropped.
void WatchForgotten(PeerConnection::Inner* inner, GstElement* demux)
{
    using Forgotten = PeerConnection::Inner::Forgotten;
    const auto watch = [demux](const char* pad, GstPadProbeType type, GstPadProbeCallback callback,
                           const std::shared_ptr<Forgotten>& forgotten) {
        GstPad* in = gst_element_get_static_pad(demux, pad);
        if (!in)
            return;
        gst_pad_add_probe(in, type, callback, new std::shared_ptr<Forgotten>(forgotten),
            [](gpointer data) { delete static_cast<std::shared_ptr<Forgotten>*>(data); });
        gst_object_unref(in);
    };
    watch(
        "sink", GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            Forgotten& forgotten = **static_cast<std::shared_ptr<Forgotten>*>(data);
            if (!forgotten.any)
                return GST_PAD_PROBE_OK;
            QMutexLocker lock(&forgotten.lock);
            const auto remember = [](GstBuffer** packet, guint, gpointer set) -> gboolean {
                static_cast<QSet<quint32>*>(set)->remove(SsrcAt(*packet, 8));
                return TRUE;
            };
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
                GstBuffer* packet = GST_PAD_PROBE_INFO_BUFFER(info);
                remember(&packet, 0, &forgotten.ssrcs);
            } else {
                gst_buffer_list_foreach(GST_PAD_PROBE_INFO_BUFFER_LIST(info), remember, &forgotten.ssrcs);
            }
            forgotten.any = !forgotten.ssrcs.isEmpty();
            return GST_PAD_PROBE_OK;
        },
        inner->forgotten);
    watch(
        "rtcp_sink", GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            Forgotten& forgotten = **static_cast<std::shared_ptr<Forgotten>*>(data);
            if (!forgotten.any)
                return GST_PAD_PROBE_OK;
            const quint32 ssrc = SsrcAt(GST_PAD_PROBE_INFO_BUFFER(info), 4);
            QMutexLocker lock(&forgotten.lock);
            return forgotten.ssrcs.contains(ssrc) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        },
        inner->forgotten);
}

// The pad every packet the connection receives passes, RTP and RTCP alike
// (the source of the receiving queue, whose thread pushes both into
// rtpbin); referenced, or null.
GstPad* ReceivingPad(GstElement* webrtc)
{
    GstPad* found = nullptr;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(webrtc));
    GValue value = G_VALUE_INIT;
    while (!found && gst_iterator_next(elements, &value) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&value));
        GstElementFactory* factory = gst_element_get_factory(element);
        GstObject* parent = GST_OBJECT_PARENT(element);
        if (factory && g_str_equal(GST_OBJECT_NAME(factory), "queue") && parent
            && g_str_equal(G_OBJECT_TYPE_NAME(parent), "TransportReceiveBin"))
            found = gst_element_get_static_pad(element, "src");
        g_value_reset(&value);
    }
    g_value_unset(&value);
    gst_iterator_free(elements);
    return found;
}

// rtpbin's demuxer by ssrc, referenced, or null.
GstElement* SsrcDemuxer(GstElement* rtpbin)
{
    GstElement* found = nullptr;
    GstIterator* elements = gst_bin_iterate_elements(GST_BIN(rtpbin));
    GValue value = G_VALUE_INIT;
    while (!found && gst_iterator_next(elements, &value) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&value));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && g_str_equal(GST_OBJECT_NAME(factory), "rtpssrcdemux"))
            found = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&value);
    }
    g_value_unset(&value);
    gst_iterator_free(elements);
    return found;
}

// Ends the jitter buffers of streams retired: each holds a streaming
// thread while it lives, also when nothing comes. Packets that come again
// make a new one, and a new pad. rtpbin's demuxer ends a stream with no
// regard for the packets it is passing meanwhile: this is done while none
// enters (at once, or in the receiving thread after the packet it passes
// on). Owner's thread, not under receivedLock, which streaming threads
// take.
void ForgetSsrcs(PeerConnection::Inner* inner, const QList<quint32>& ssrcs)
{
    if (ssrcs.isEmpty())
        return;
    GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(inner->webrtc), "rtpbin");
    if (!rtpbin)
        return;
    if (!inner->receiving) {
        inner->receiving = ReceivingPad(inner->webrtc);
        GstElement* demux = SsrcDemuxer(rtpbin);
        if (inner->receiving && demux)
            WatchForgotten(inner, demux);
        if (demux)
            gst_object_unref(demux);
    }
    if (!inner->receiving) {
        gst_object_unref(rtpbin);
        return;
    }
    {
        QMutexLocker lock(&inner->forgotten->lock);
        for (quint32 ssrc : ssrcs)
            inner->forgotten->ssrcs.insert(ssrc);
        inner->forgotten->any = true;
    }
    struct Forget {
        GstElement* rtpbin;
        QList<quint32> ssrcs;
        std::shared_ptr<PeerConnection::Inner::Clearing> clearing;
    };
    gst_pad_add_probe(
        inner->receiving, GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            auto* forget = static_cast<Forget*>(data);
            QMutexLocker lock(&forget->clearing->lock);
            if (forget->clearing->closing)
                return GST_PAD_PROBE_REMOVE;
            for (quint32 ssrc : qAsConst(forget->ssrcs))
                ClearSsrc(forget->rtpbin, ssrc);
            return GST_PAD_PROBE_REMOVE;
        },
        new Forget { rtpbin, ssrcs, inner->clearing },
        [](gpointer data) {
            auto* forget = static_cast<Forget*>(data);
            gst_object_unref(forget->rtpbin);
            delete forget;
        });
}

} // namespace

QSet<unsigned> PeerConnection::Inner::RetireWhere(const std::function<bool(int mline, const Received&)>& drop)
{
    if (!pipeline || role != Role::Subscriber)
        return {};
    QSet<unsigned> retired;
    QList<quint32> ssrcs;
    {
        QMutexLocker lock(&receivedLock);
        ssrcs.swap(ended);
        for (auto stream = received.begin(); stream != received.end();) {
            if (!drop(stream.key(), *stream)) {
                ++stream;
                continue;
            }
            retired.insert(stream->uid);
            ssrcs << Retire(pipeline, *stream);
            stream = received.erase(stream);
        }
    }
    ForgetSsrcs(this, ssrcs);
    return retired;
}

namespace {

// The m-line of a pad webrtcbin gives received packets, -1 if unknown.
int MlineOf(GstPad* pad)
{
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (!transceiver)
        return -1;
    guint mline = 0;
    g_object_get(transceiver, "mlineindex", &mline, nullptr);
    gst_object_unref(transceiver);
    return int(mline);
}

// A received stream: decoded and handed to its sink.
void OnRemotePad(GstElement*, GstPad* pad, gpointer data)
{
    auto* inner = static_cast<PeerConnection::Inner*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const QByteArray encoding = QByteArray(gst_structure_get_string(s, "encoding-name")).toUpper();
    guint ssrc = 0;
    gst_structure_get_uint(s, "ssrc", &ssrc);
    gst_caps_unref(caps);
    // By the ssrc the offer gave the stream: the pad's transceiver may be
    // another m-line's of the same payload type (a student's sound taken
    // for the teacher's, and each of the two pads retiring the other's
    // branch in turn). Not the pad's name either: webrtcbin numbers its
    // pads as it makes them.
    int mline = inner->owners ? inner->owners->DescribedMline(ssrc) : -1;
    if (mline < 0)
        mline = MlineOf(pad);
    const unsigned uid = inner->owners ? inner->owners->Owner(mline) : 0;
    const bool video = encoding == "VP8" && uid;
    // Decided and kept under the lock: a view set up or gone meanwhile
    // swaps the branch after this.
    {
        QMutexLocker lock(&inner->receivedLock);
        const bool decode = !video || inner->owners->VideoWanted(uid);
        GstElement* branch = MakeBranch(inner, encoding, uid, decode);
        if (!branch)
            return;
        if (!LinkBranch(pad, branch))
            inner->Fail(QStringLiteral("cannot link the stream of m-line %1").arg(mline));
        // The m-line's earlier stream has ended; its jitter buffer is let
        // go by the owner, not here, where rtpbin is adding this one.
        PeerConnection::Inner::Received& received = inner->received[mline];
        if (received.pad)
            inner->ended << Retire(inner->pipeline, received);
        received = {};
        received.pad = GST_PAD(gst_object_ref(pad));
        received.uid = uid;
        received.sound = encoding == "OPUS";
        received.decoding = decode;
        received.ssrc = ssrc;
        if (received.sound) {
            received.heardUs = std::make_shared<std::atomic<gint64>>(g_get_monotonic_time());
            gst_pad_add_probe(
                pad, GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad*, GstPadProbeInfo*, gpointer heard) {
                    (*static_cast<std::shared_ptr<std::atomic<gint64>>*>(heard))->store(g_get_monotonic_time());
                    return GST_PAD_PROBE_OK;
                },
                new std::shared_ptr<std::atomic<gint64>>(received.heardUs),
                [](gpointer heard) { delete static_cast<std::shared_ptr<std::atomic<gint64>>*>(heard); });
        }
    }
}

// The first packet through a jitter buffer tells whether it is the sound's.
GstPadProbeReturn OnFirstReceived(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* inner = static_cast<PeerConnection::Inner*>(data);
    const int payload = PayloadType(GST_PAD_PROBE_INFO_BUFFER(info));
    if (payload < 0)
        return GST_PAD_PROBE_OK;
    GstElement* buffer = gst_pad_get_parent_element(pad);
    if (!buffer)
        return GST_PAD_PROBE_REMOVE;
    bool sound = false;
    {
        QMutexLocker lock(&inner->receivedLock);
        sound = inner->soundPayloads.contains(payload);
        if (sound)
            inner->soundBuffers.emplace_back(buffer);
    }
    // Sound packets are small and their losses are concealed: the sound
    // waits less for a late one than the pictures, which wait for packets
    // sent again, and only as long as its link needs (AdaptSoundDelay).
    if (sound)
        g_object_set(buffer, "latency", guint(rtcnet::SoundDelay::kLeastMs), nullptr);
    gst_object_unref(buffer);
    return GST_PAD_PROBE_REMOVE;
}

// A packet the jitter buffer gives up on is announced downstream, so that
// the sound's decoder rebuilds or conceals it rather than leave a hole.
void OnReceiverElement(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || !g_str_equal(GST_OBJECT_NAME(factory), "rtpjitterbuffer"))
        return;
    g_object_set(element, "do-lost", TRUE, nullptr);
    if (GstPad* in = gst_element_get_static_pad(element, "sink")) {
        gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, OnFirstReceived, data, nullptr);
        gst_object_unref(in);
    }
}

} // namespace

bool PeerConnection::StartSubscriber(std::shared_ptr<MediaHooks> hooks, std::shared_ptr<StreamOwners> owners)
{
    m_inner->hooks = std::move(hooks);
    m_inner->owners = std::move(owners);
    GstElement* webrtc = NewPipeline(m_inner, "rtc-subscriber");
    if (!webrtc)
        return false;
    // Room for a packet the sender sends again on the server's request: a
    // lost piece of a picture would freeze it until the next key frame. On
    // a narrow uplink the packet sent again waits in the same queue as the
    // rest, a few hundred milliseconds. The sound waits less (SoundDelay).
    g_object_set(webrtc, "latency", 400u, nullptr);
    g_signal_connect(webrtc, "deep-element-added", G_CALLBACK(OnReceiverElement), m_inner.get());
    g_signal_connect(webrtc, "pad-added", G_CALLBACK(OnRemotePad), m_inner.get());
    return gst_element_set_state(m_inner->pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void PeerConnection::AdaptSoundDelay()
{
    QMutexLocker lock(&m_inner->receivedLock);
    for (auto sound = m_inner->soundBuffers.begin(); sound != m_inner->soundBuffers.end();) {
        auto* buffer = static_cast<GstElement*>(g_weak_ref_get(&sound->buffer));
        if (!buffer) {
            sound = m_inner->soundBuffers.erase(sound);
            continue;
        }
        GstStructure* stats = nullptr;
        g_object_get(buffer, "stats", &stats, nullptr);
        guint64 late = 0;
        if (stats && gst_structure_get_uint64(stats, "num-late", &late) && sound->delay.OnMeasurement(late)) {
            qInfo() << "RTC engine: received sound now waits" << sound->delay.WaitMs() << "ms for late packets";
            g_object_set(buffer, "latency", guint(sound->delay.WaitMs()), nullptr);
        }
        if (stats)
            gst_structure_free(stats);
        gst_object_unref(buffer);
        ++sound;
    }
}

void PeerConnection::SetVideoWanted(unsigned uid, bool wanted)
{
    if (!m_inner->pipeline || m_inner->role != Role::Subscriber)
        return;
    struct Swap {
        GstElement* pipeline;
        GstElement* branch;
    };
    QMutexLocker lock(&m_inner->receivedLock);
    for (auto received = m_inner->received.begin(); received != m_inner->received.end(); ++received) {
        if (received->sound || received->uid != uid || received->decoding == wanted)
            continue;
        received->decoding = wanted;
        GstElement* branch = MakeBranch(m_inner.get(), "VP8", uid, wanted);
        if (!branch)
            continue;
        // Swapped once nothing passes the pad (at once when idle).
        gst_pad_add_probe(
            received->pad, GST_PAD_PROBE_TYPE_IDLE,
            [](GstPad* pad, GstPadProbeInfo*, gpointer data) {
                auto* swap = static_cast<Swap*>(data);
                DropBranch(swap->pipeline, pad);
                LinkBranch(pad, swap->branch);
                return GST_PAD_PROBE_REMOVE;
            },
            new Swap { m_inner->pipeline, branch }, [](gpointer data) { delete static_cast<Swap*>(data); });
    }
}

void PeerConnection::DropStaleStreams()
{
    const QSet<unsigned> gone = m_inner->RetireWhere(
        [this](int mline, const Inner::Received& received) { return m_inner->owners->Owner(mline) != received.uid; });
    for (unsigned uid : gone)
        qInfo() << "RTC engine: the streams of" << uid << "are no longer received";
}

void PeerConnection::DropQuietSound()
{
    const gint64 now = g_get_monotonic_time();
    const QSet<unsigned> quiet = m_inner->RetireWhere([this, now](int, const Inner::Received& received) {
        const gint64 limitMs = m_inner->owners->SoundMuted(received.uid) ? kMutedQuietMs : kQuietMs;
        return received.sound && now - received.heardUs->load() >= limitMs * 1000;
    });
    for (unsigned uid : quiet)
        qInfo() << "RTC engine: the sound of" << uid << "has gone quiet and is no longer decoded";
}

} // namespace rtcnet
