// The receiving side of a peer connection: the branch behind each stream
// received, set up at its first packet, rebuilt alone when it fails, and
// dropped when its owner changes or its sound goes quiet, with the jitter
// buffer rtpbin keeps for it.
#include "NetPeerConnectionInner.h"
#include "NetWebrtcbinInternals.h"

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

using Received = PeerConnection::Inner::Received;

QString KindOf(const Received& received)
{
    return QStringLiteral("the %1 of %2").arg(received.sound ? "sound" : "video").arg(received.uid);
}

// Tells the hooks of uid's first decoded picture and its size.
void WatchFirstPicture(const std::shared_ptr<MediaHooks>& hooks, GstElement* branch, unsigned uid)
{
    const Ref<GstElement> decoder(gst_bin_get_by_name(GST_BIN(branch), "decoder"));
    const Ref<GstPad> out(decoder ? gst_element_get_static_pad(decoder.get(), "src") : nullptr);
    if (!hooks || !out)
        return;
    struct Watch {
        std::shared_ptr<MediaHooks> hooks;
        unsigned uid;
    };
    gst_pad_add_probe(
        out.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo*, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            const Ref<GstCaps> caps(gst_pad_get_current_caps(pad));
            GstVideoInfo info;
            if (caps && gst_video_info_from_caps(&info, caps.get()))
                watch->hooks->RemoteVideoDecoded(watch->uid, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
            return GST_PAD_PROBE_REMOVE;
        },
        new Watch { hooks, uid }, [](gpointer data) { delete static_cast<Watch*>(data); });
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

// What a branch's failure does to the stream it came from: nothing. A
// flow error that left the branch would pause the jitter buffer feeding
// it, and reach rtpbin's demuxer and the receiving queue that every stream
// shares. It is dropped at the branch's input instead, and the branch is
// rebuilt.
bool Contained(GstObject* branch, GstFlowReturn flow)
{
    if (flow == GST_FLOW_OK || flow == GST_FLOW_FLUSHING || flow > GST_FLOW_OK)
        return false;
    if (const std::shared_ptr<PartTag> tag = PartOf(branch))
        ReportPartFailure(tag, QStringLiteral("%1 (%2)").arg(GST_OBJECT_NAME(branch), gst_flow_get_name(flow)));
    return true;
}

GstFlowReturn OnBranchChain(GstPad* pad, GstObject* branch, GstBuffer* buffer)
{
    const GstFlowReturn flow = gst_proxy_pad_chain_default(pad, branch, buffer);
    return Contained(branch, flow) ? GST_FLOW_OK : flow;
}

GstFlowReturn OnBranchChainList(GstPad* pad, GstObject* branch, GstBufferList* list)
{
    const GstFlowReturn flow = gst_proxy_pad_chain_list_default(pad, branch, list);
    return Contained(branch, flow) ? GST_FLOW_OK : flow;
}

// A received stream's branch and its sink, made for one build of it.
struct Branch {
    Ref<GstElement> bin;
    Ref<GstElement> sink;
};

Ref<GstElement> ParseBranch(const char* description, const QByteArray& encoding)
{
    GError* error = nullptr;
    Ref<GstElement> bin = rtcmedia::Sink(gst_parse_bin_from_description(description, TRUE, &error));
    const Ref<GError> problem(error);
    if (!bin)
        qWarning().noquote() << "RTC engine: no receiver for" << encoding << (problem ? problem->message : "");
    return bin;
}

// The branch behind a received stream, in the pipeline but not yet linked:
// decoded into its user's sink, or, for pictures nobody wants (and what
// belongs to nobody, or fails on and on), dropped at once.
Branch MakeBranch(
    const InnerPtr& inner, const QByteArray& encoding, unsigned uid, bool decode, const std::shared_ptr<PartTag>& tag)
{
    constexpr const char* kDrop = "fakesink sync=false async=false enable-last-sample=false";
    const char* description = kDrop;
    Branch made;
    if (encoding == "VP8" && uid && decode) {
        description = "queue ! rtpvp8depay request-keyframe=true wait-for-keyframe=true ! vp8dec name=decoder";
        made.sink = rtcmedia::MakeRemoteVideoSink(uid);
    } else if (encoding == "OPUS" && uid && decode) {
        // Lost packets are rebuilt from the next one's error correction, or
        // concealed.
        description = "queue ! rtpopusdepay ! opusdec name=decoder plc=true use-inband-fec=true ! audioconvert ! "
                      "audioresample";
        made.sink = rtcmedia::MakeRemoteAudioSink(uid);
    }
    made.bin = ParseBranch(description, encoding);
    if (!made.bin && made.sink) {
        made.sink.reset();
        made.bin = ParseBranch(kDrop, encoding);
    }
    if (!made.bin) {
        inner->Fail(QStringLiteral("no receiver for %1").arg(QString::fromLatin1(encoding)));
        return {};
    }
    rtcmedia::WatchPart(rtcmedia::Part::ReceivedBranch, uid, made.bin.get());
    TagPart(made.bin.get(), tag);
    const Ref<GstPad> in(gst_element_get_static_pad(made.bin.get(), "sink"));
    gst_pad_set_chain_function(in.get(), OnBranchChain);
    gst_pad_set_chain_list_function(in.get(), OnBranchChainList);
    gst_bin_add(GST_BIN(inner->pipeline.get()), made.bin.get());
    // A key frame asked for takes the way to the sender and back and its
    // own time on a narrow link; only then is asking again useful.
    if (encoding == "VP8" && made.sink)
        LimitKeyRequests(in.get());
    if (made.sink) {
        TagPart(made.sink.get(), tag);
        gst_bin_add(GST_BIN(inner->pipeline.get()), made.sink.get());
        gst_element_link(made.bin.get(), made.sink.get());
        if (encoding == "VP8")
            WatchFirstPicture(inner->hooks, made.bin.get(), uid);
    }
    return made;
}

// Stops element and takes it out of its bin.
void Remove(GstElement* element)
{
    const Ref<GstObject> parent(gst_object_get_parent(GST_OBJECT(element)));
    gst_element_set_locked_state(element, TRUE);
    gst_element_set_state(element, GST_STATE_NULL);
    if (parent)
        gst_bin_remove(GST_BIN(parent.get()), element);
}

// Starts a branch made by MakeBranch and links pad to it.
bool LinkBranch(GstPad* pad, const Branch& branch)
{
    if (branch.sink)
        gst_element_sync_state_with_parent(branch.sink.get());
    gst_element_sync_state_with_parent(branch.bin.get());
    const Ref<GstPad> in(gst_element_get_static_pad(branch.bin.get(), "sink"));
    return gst_pad_link(pad, in.get()) == GST_PAD_LINK_OK;
}

// Stops and removes the branch linked behind pad, and its sink.
void DropBranch(GstPad* pad)
{
    const Ref<GstPad> peer(gst_pad_get_peer(pad));
    if (!peer)
        return;
    const Ref<GstElement> branch(gst_pad_get_parent_element(peer.get()));
    gst_pad_unlink(pad, peer.get());
    if (!branch)
        return;
    const Ref<GstPad> out(gst_element_get_static_pad(branch.get(), "src"));
    const Ref<GstPad> next(out ? gst_pad_get_peer(out.get()) : nullptr);
    const Ref<GstElement> sink(next ? gst_pad_get_parent_element(next.get()) : nullptr);
    Remove(branch.get());
    if (sink)
        Remove(sink.get());
}

// Puts branch behind pad in place of the branch there, if any: at once
// when nothing passes the pad, else right after the packet it passes.
void SwapBranch(GstPad* pad, Branch branch)
{
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad* pad, GstPadProbeInfo*, gpointer data) {
            const Branch& branch = *static_cast<Branch*>(data);
            DropBranch(pad);
            if (!LinkBranch(pad, branch)) {
                if (const std::shared_ptr<PartTag> tag = PartOf(GST_OBJECT(branch.bin.get())))
                    ReportPartFailure(tag, QStringLiteral("the stream does not link to its branch"));
            }
            return GST_PAD_PROBE_REMOVE;
        },
        new Branch(std::move(branch)), [](gpointer data) { delete static_cast<Branch*>(data); });
}

// Builds the branch of the stream at mline as it is now (its owner,
// whether it is decoded) and swaps it in. Made outside receivedLock (the
// part watcher sees it); a build handed out later wins.
void Build(const InnerPtr& inner, int mline)
{
    auto tag = std::make_shared<PartTag>();
    tag->mline = mline;
    tag->inner = inner;
    QByteArray encoding;
    unsigned uid = 0;
    bool decode = false;
    Ref<GstPad> pad;
    {
        QMutexLocker lock(&inner->receivedLock);
        const auto stream = inner->received.find(mline);
        if (stream == inner->received.end())
            return;
        tag->build = stream->second.build = ++inner->builds;
        encoding = stream->second.encoding;
        uid = stream->second.uid;
        decode = stream->second.decoding;
        pad = rtcmedia::Share(stream->second.pad.get());
    }
    Branch branch = MakeBranch(inner, encoding, uid, decode, tag);
    if (!branch.bin)
        return;
    QMutexLocker lock(&inner->receivedLock);
    const auto stream = inner->received.find(mline);
    if (stream != inner->received.end() && stream->second.pad == pad && stream->second.build == tag->build)
        return SwapBranch(pad.get(), std::move(branch));
    lock.unlock();
    for (GstElement* element : { branch.bin.get(), branch.sink.get() }) {
        if (element)
            Remove(element);
    }
}

// Takes a received stream's branch away: nothing more of its pad reaches
// the branch, which goes once nothing passes; the pad's reference is
// released. Returns the stream's ssrc, whose jitter buffer (and its
// thread) is then let go (ForgetSsrcs), outside receivedLock.
quint32 Retire(Received& received)
{
    const Ref<GstPad> pad = std::move(received.pad);
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr, nullptr);
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad* pad, GstPadProbeInfo*, gpointer) {
            DropBranch(pad);
            return GST_PAD_PROBE_REMOVE;
        },
        nullptr, nullptr);
    return received.ssrc;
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

// Watches what the RTP session hands rtpbin's demuxer by ssrc: a packet of
// a forgotten ssrc makes it known again, a report routed to one is dropped.
void WatchForgotten(const InnerPtr& inner, GstElement* session)
{
    using Forgotten = PeerConnection::Inner::Forgotten;
    const auto watch = [session](const char* pad, GstPadProbeType type, GstPadProbeCallback callback,
                           const std::shared_ptr<Forgotten>& forgotten) {
        const Ref<GstPad> out(gst_element_get_static_pad(session, pad));
        if (!out)
            return;
        gst_pad_add_probe(out.get(), type, callback, new std::shared_ptr<Forgotten>(forgotten),
            [](gpointer data) { delete static_cast<std::shared_ptr<Forgotten>*>(data); });
    };
    watch(
        "recv_rtp_src", GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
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
        "sync_src", GST_PAD_PROBE_TYPE_BUFFER,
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

// Ends the jitter buffers of streams retired: each holds a streaming
// thread while it lives, also when nothing comes. Packets that come again
// make a new one, and a new pad. rtpbin's demuxer ends a stream with no
// regard for the packets it is passing meanwhile: this is done while none
// enters (at once, or in the receiving thread after the packet it passes
// on). Owner's thread, not under receivedLock, which streaming threads
// take.
void ForgetSsrcs(const InnerPtr& inner, const QList<quint32>& ssrcs)
{
    if (ssrcs.isEmpty())
        return;
    Ref<GstElement> rtpbin = Rtpbin(inner->webrtc);
    if (!rtpbin)
        return;
    if (!inner->receiving) {
        inner->receiving = ReceivingPad(inner->webrtc);
        // One session carries every stream: they are bundled.
        GstElement* session = nullptr;
        g_signal_emit_by_name(rtpbin.get(), "get-session", 0u, &session);
        const Ref<GstElement> held(session);
        if (inner->receiving && session)
            WatchForgotten(inner, session);
    }
    if (!inner->receiving)
        return;
    {
        QMutexLocker lock(&inner->forgotten->lock);
        for (quint32 ssrc : ssrcs)
            inner->forgotten->ssrcs.insert(ssrc);
        inner->forgotten->any = true;
    }
    struct Forget {
        Ref<GstElement> rtpbin;
        QList<quint32> ssrcs;
        std::shared_ptr<PeerConnection::Inner::Clearing> clearing;
    };
    gst_pad_add_probe(
        inner->receiving.get(), GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            auto* forget = static_cast<Forget*>(data);
            QMutexLocker lock(&forget->clearing->lock);
            if (forget->clearing->closing)
                return GST_PAD_PROBE_REMOVE;
            for (quint32 ssrc : qAsConst(forget->ssrcs)) {
                g_signal_emit_by_name(forget->rtpbin.get(), "clear-ssrc", 0u, guint(ssrc));
                RemoveClearedPads(forget->rtpbin.get(), ssrc);
            }
            return GST_PAD_PROBE_REMOVE;
        },
        new Forget { std::move(rtpbin), ssrcs, inner->clearing },
        [](gpointer data) { delete static_cast<Forget*>(data); });
}

// The m-line of a pad webrtcbin gives received packets, -1 if unknown.
int MlineOf(GstPad* pad)
{
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    const Ref<GstWebRTCRTPTransceiver> held(transceiver);
    if (!transceiver)
        return -1;
    guint mline = 0;
    g_object_get(transceiver, "mlineindex", &mline, nullptr);
    return int(mline);
}

// A received stream: decoded and handed to its sink.
void OnRemotePad(GstElement*, GstPad* pad, gpointer data)
{
    const InnerPtr inner = FromWeak(data);
    if (!inner || GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    Ref<GstCaps> caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
    const QByteArray encoding = QByteArray(gst_structure_get_string(s, "encoding-name")).toUpper();
    guint ssrc = 0;
    gst_structure_get_uint(s, "ssrc", &ssrc);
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
        // The m-line's earlier stream has ended; its jitter buffer is let
        // go by the owner, not here, where rtpbin is adding this one.
        Received& received = inner->received[mline];
        if (received.pad)
            inner->ended << Retire(received);
        received = {};
        received.pad = rtcmedia::Share(pad);
        received.encoding = encoding;
        received.uid = uid;
        received.sound = encoding == "OPUS";
        received.decoding = !video || (inner->owners && inner->owners->VideoWanted(uid));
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
    Build(inner, mline);
}

// The first packet through a jitter buffer tells whether it is the sound's.
GstPadProbeReturn OnFirstReceived(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    const int payload = PayloadType(GST_PAD_PROBE_INFO_BUFFER(info));
    if (payload < 0)
        return GST_PAD_PROBE_OK;
    const InnerPtr inner = FromWeak(data);
    const Ref<GstElement> buffer(gst_pad_get_parent_element(pad));
    if (!inner || !buffer)
        return GST_PAD_PROBE_REMOVE;
    bool sound = false;
    {
        QMutexLocker lock(&inner->receivedLock);
        sound = inner->soundPayloads.contains(payload);
        if (sound)
            inner->soundBuffers.emplace_back(buffer.get());
    }
    // Sound packets are small and their losses are concealed: the sound
    // waits less for a late one than the pictures, which wait for packets
    // sent again, and only as long as its link needs (AdaptSoundDelay).
    if (sound)
        g_object_set(buffer.get(), "latency", guint(rtcnet::SoundDelay::kLeastMs), nullptr);
    return GST_PAD_PROBE_REMOVE;
}

void OnJitterBuffer(GstElement*, GstElement* buffer, guint, guint, gpointer data)
{
    const InnerPtr inner = FromWeak(data);
    const Ref<GstPad> in(gst_element_get_static_pad(buffer, "sink"));
    if (inner && in)
        gst_pad_add_probe(in.get(), GST_PAD_PROBE_TYPE_BUFFER, OnFirstReceived,
            new std::weak_ptr<PeerConnection::Inner>(inner),
            [](gpointer weak) { delete static_cast<std::weak_ptr<PeerConnection::Inner>*>(weak); });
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
            if (!drop(stream->first, stream->second)) {
                ++stream;
                continue;
            }
            retired.insert(stream->second.uid);
            ssrcs << Retire(stream->second);
            stream = received.erase(stream);
        }
    }
    ForgetSsrcs(shared_from_this(), ssrcs);
    return retired;
}

void RebuildBranch(const InnerPtr& inner, const PartTag& tag)
{
    {
        QMutexLocker lock(&inner->receivedLock);
        const auto stream = inner->received.find(tag.mline);
        if (stream == inner->received.end() || stream->second.build != tag.build)
            return;
        Received& received = stream->second;
        if (received.failures.Count() && received.decoding) {
            received.decoding = false;
            qWarning().noquote() << "RTC engine:" << KindOf(received) << "failed" << Failures::kGiveUpAfter
                                 << "times in a row and is dropped undecoded";
        } else {
            qInfo().noquote() << "RTC engine:" << KindOf(received) << "failed and is received anew";
        }
    }
    Build(inner, tag.mline);
}

bool PeerConnection::StartSubscriber(
    std::shared_ptr<MediaHooks> hooks, std::shared_ptr<StreamOwners> owners, unsigned localUid)
{
    m_inner->hooks = std::move(hooks);
    m_inner->owners = std::move(owners);
    GstElement* webrtc = NewPipeline(m_inner, rtcmedia::Part::Subscriber, localUid);
    if (!webrtc)
        return false;
    // Room for a packet the sender sends again on the server's request: a
    // lost piece of a picture would freeze it until the next key frame. On
    // a narrow uplink the packet sent again waits in the same queue as the
    // rest, a few hundred milliseconds. The sound waits less (SoundDelay).
    g_object_set(webrtc, "latency", 400u, nullptr);
    // A packet the jitter buffer gives up on is announced downstream, so
    // that the sound's decoder rebuilds or conceals it rather than leave a
    // hole.
    if (const Ref<GstElement> rtpbin = Rtpbin(webrtc); rtpbin) {
        g_object_set(rtpbin.get(), "do-lost", TRUE, nullptr);
        ConnectWeakly(m_inner, rtpbin.get(), "new-jitterbuffer", G_CALLBACK(OnJitterBuffer));
    }
    ConnectWeakly(m_inner, webrtc, "pad-added", G_CALLBACK(OnRemotePad));
    return gst_element_set_state(m_inner->pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void PeerConnection::AdaptSoundDelay()
{
    QMutexLocker lock(&m_inner->receivedLock);
    for (auto sound = m_inner->soundBuffers.begin(); sound != m_inner->soundBuffers.end();) {
        const Ref<GstElement> buffer(static_cast<GstElement*>(g_weak_ref_get(&sound->buffer)));
        if (!buffer) {
            sound = m_inner->soundBuffers.erase(sound);
            continue;
        }
        GstStructure* stats = nullptr;
        g_object_get(buffer.get(), "stats", &stats, nullptr);
        const Ref<GstStructure> held(stats);
        guint64 late = 0;
        if (stats && gst_structure_get_uint64(stats, "num-late", &late) && sound->delay.OnMeasurement(late)) {
            qInfo() << "RTC engine: received sound now waits" << sound->delay.WaitMs() << "ms for late packets";
            g_object_set(buffer.get(), "latency", guint(sound->delay.WaitMs()), nullptr);
        }
        ++sound;
    }
}

void PeerConnection::SetVideoWanted(unsigned uid, bool wanted)
{
    if (!m_inner->pipeline || m_inner->role != Role::Subscriber)
        return;
    QList<int> swapped;
    {
        QMutexLocker lock(&m_inner->receivedLock);
        for (auto& [mline, received] : m_inner->received) {
            if (received.sound || received.uid != uid || received.decoding == wanted || received.failures.givenUp)
                continue;
            received.decoding = wanted;
            swapped << mline;
        }
    }
    for (int mline : qAsConst(swapped))
        Build(m_inner, mline);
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
