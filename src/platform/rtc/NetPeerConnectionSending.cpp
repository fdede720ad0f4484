// The sending side of a peer connection (the publisher): the camera and
// microphone sources, each rebuilt alone when it fails, and their encoders,
// with the key frames they make, what they send again, the pacing and the
// send rate.
#include "NetPeerConnectionInner.h"

#include <QRandomGenerator>

#include <gst/video/video.h>

namespace rtcnet {

namespace {

// The least time between key frames made on request.
constexpr gint64 kLeastKeyGapMs = 300;

// The payload types the encoders' packets go with; packets sent again
// carry webrtcbin's own.
constexpr int kVideoPayload = 96;
constexpr int kSoundPayload = 111;

// Packets sent again beyond the budget are dropped.
GstPadProbeReturn OnResent(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const int payload = PayloadType(buffer);
    if (payload < 0 || payload == kVideoPayload || payload == kSoundPayload)
        return GST_PAD_PROBE_OK;
    ResendBudget& budget = **static_cast<std::shared_ptr<ResendBudget>*>(data);
    const qint64 now = qint64(g_get_monotonic_time()) * 1000;
    const qint64 size = qint64(gst_buffer_get_size(buffer));
    std::lock_guard<std::mutex> lock(budget.lock);
    if (now - budget.windowNs >= ResendBudget::kWindowNs) {
        budget.windowNs = now;
        budget.bytes = 0;
    }
    const qint64 allowed = qint64(budget.bps.load()) / 8 * ResendBudget::kWindowNs / 1000000000;
    if (budget.bytes + size > allowed)
        return GST_PAD_PROBE_DROP;
    budget.bytes += size;
    return GST_PAD_PROBE_OK;
}

// What every RTP packet sent passes on its way to the transport, packets
// sent again among them: webrtcbin places it after its RTP session.
GstElement* OnAuxSender(GstElement*, GObject*, gpointer data)
{
    const InnerPtr inner = FromWeak(data);
    GstElement* passing = inner ? gst_element_factory_make("identity", nullptr) : nullptr;
    if (!passing)
        return nullptr;
    g_object_set(passing, "silent", TRUE, "signal-handoffs", FALSE, nullptr);
    const Ref<GstPad> out(gst_element_get_static_pad(passing, "src"));
    gst_pad_add_probe(out.get(), GST_PAD_PROBE_TYPE_BUFFER, OnResent, new std::shared_ptr<ResendBudget>(inner->resend),
        [](gpointer budget) { delete static_cast<std::shared_ptr<ResendBudget>*>(budget); });
    return passing;
}

// Whether a buffer of 16-bit samples is digital silence.
bool IsSilence(GstBuffer* buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    bool silent = true;
    for (gsize i = 0; i < map.size && silent; ++i)
        silent = map.data[i] == 0;
    gst_buffer_unmap(buffer, &map);
    return silent;
}

// Sound on its way to the encoder (pad: the sender's input). Digital
// silence (a muted microphone with nothing mixed in) is neither encoded nor
// sent, as in discontinuous transmission: the others then run no decoder
// for it. The encoder keeps the part of a frame it has not encoded yet;
// held over the silence, it would be completed with the sound after it and
// sent with its old time, the silence's length late, and the listener's
// jitter buffer would take everything after it for late. A new segment at
// the silence's start makes the encoder finish its whole frames and start
// afresh (the part of a frame, under 20 ms, is let go): the first packet
// after the silence carries the time of its own sound.
GstPadProbeReturn OnSound(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    const InnerPtr inner = FromWeak(data);
    if (!inner)
        return GST_PAD_PROBE_DROP;
    if (!IsSilence(GST_PAD_PROBE_INFO_BUFFER(info))) {
        inner->soundHeld = false;
        return GST_PAD_PROBE_OK;
    }
    if (!inner->soundEncoded)
        return GST_PAD_PROBE_OK;
    if (!inner->soundHeld.exchange(true)) {
        // The same segment does not pass again: a copy does.
        if (const Ref<GstEvent> current(gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)); current) {
            GstSegment segment;
            gst_event_copy_segment(current.get(), &segment);
            gst_pad_send_event(pad, gst_event_new_segment(&segment));
        }
    }
    return GST_PAD_PROBE_DROP;
}

// What a sender hands to webrtcbin. The offer is made once every sender has
// encoded its first buffer (whose caps name the codec and the ssrc): made
// sooner, it holds no codec for a sender still starting (a slow microphone,
// say), the server rejects that stream, and webrtcbin refuses the answer.
// Silence and a camera that is off are withheld before the encoders: a
// packet numbered here and then dropped would reach the server as lost.
// The flags are the streaming thread's.
struct Sent {
    std::weak_ptr<PeerConnection::Inner> inner;
    bool video = false;
    bool first = true; // nothing encoded yet
    bool flowing = false; // handed on since the connection came up
};

GstPadProbeReturn OnEncoded(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    auto* sent = static_cast<Sent*>(data);
    const InnerPtr inner = sent->inner.lock();
    if (!inner)
        return GST_PAD_PROBE_DROP;
    if (sent->first) {
        sent->first = false;
        if (--inner->uncapped == 0)
            CreateOffer(inner);
    }
    if (!sent->video)
        inner->soundEncoded = true;
    // What is encoded before the connection is up is stale once it is: a
    // handshake whose packets were lost on the way takes seconds, and its
    // held sound and pictures would leave in one burst, fill a narrow
    // uplink's queue and lose what follows. The pictures start again with
    // a key frame.
    if (!inner->secured) {
        sent->flowing = false;
        return GST_PAD_PROBE_DROP;
    }
    if (!sent->flowing) {
        sent->flowing = true;
        if (sent->video)
            gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, FALSE, 0));
    }
    ++inner->handedOn;
    return GST_PAD_PROBE_OK;
}

// The requests for a key frame that reach the video encoder through pad
// (its source pad): every receiver that misses a piece asks, each through
// the server, and at most one key frame is made every 300 ms. A request
// that comes sooner is kept for the next picture after that time, not
// dropped: the server asks only once for each new subscriber.
void LimitKeyFrames(GstPad* pad)
{
    struct Made {
        std::atomic<gint64> lastUs { 0 };
        std::atomic<bool> kept { false };
    };
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_UPSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
        [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
            auto* made = static_cast<Made*>(data);
            const gint64 now = g_get_monotonic_time();
            const bool soon = now - made->lastUs.load() < kLeastKeyGapMs * 1000;
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
                // Sent into the encoder, it passes this probe as a request.
                if (!soon && made->kept.exchange(false))
                    gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, FALSE, 0));
                return GST_PAD_PROBE_OK;
            }
            if (!gst_video_event_is_force_key_unit(GST_PAD_PROBE_INFO_EVENT(info)))
                return GST_PAD_PROBE_OK;
            if (soon) {
                made->kept.store(true);
                return GST_PAD_PROBE_DROP;
            }
            made->lastUs.store(now);
            return GST_PAD_PROBE_OK;
        },
        new Made, [](gpointer data) { delete static_cast<Made*>(data); });
}

// Links input (in the pipeline) to a new encoder chain and the chain to a
// send-only transceiver; returns the chain's encoder, or null when the
// connection failed. With nack, packets the server reports lost are sent
// again (a lost piece of a key frame would otherwise freeze the picture
// until the next).
Ref<GstElement> AddSender(const InnerPtr& inner, GstElement* input, const char* chain, bool video, bool nack)
{
    GError* error = nullptr;
    Ref<GstElement> encoder = rtcmedia::Sink(gst_parse_bin_from_description(chain, TRUE, &error));
    const Ref<GError> problem(error);
    if (!encoder) {
        inner->Fail(QStringLiteral("no sender: %1").arg(QString::fromUtf8(problem ? problem->message : "")));
        return nullptr;
    }
    gst_bin_add(GST_BIN(inner->pipeline.get()), encoder.get());
    gst_element_link(input, encoder.get());
    if (!video) {
        inner->soundInput.reset(gst_element_get_static_pad(encoder.get(), "sink"));
        gst_pad_add_probe(inner->soundInput.get(), GST_PAD_PROBE_TYPE_BUFFER, OnSound,
            new std::weak_ptr<PeerConnection::Inner>(inner),
            [](gpointer data) { delete static_cast<std::weak_ptr<PeerConnection::Inner>*>(data); });
    }
    const Ref<GstPad> out(gst_element_get_static_pad(encoder.get(), "src"));
    if (video)
        LimitKeyFrames(out.get());
    const Ref<GstPad> in(gst_element_request_pad_simple(inner->webrtc, "sink_%u"));
    gst_pad_link(out.get(), in.get());
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(in.get(), "transceiver", &transceiver, nullptr);
    if (const Ref<GstWebRTCRTPTransceiver> held(transceiver); held)
        g_object_set(
            held.get(), "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "do-nack", gboolean(nack), nullptr);
    ++inner->uncapped;
    gst_pad_add_probe(out.get(), GST_PAD_PROBE_TYPE_BUFFER, OnEncoded, new Sent { inner, video },
        [](gpointer data) { delete static_cast<Sent*>(data); });
    return Ref<GstElement>(gst_bin_get_by_name(GST_BIN(encoder.get()), "encoder"));
}

// Holds each packet leaving queue (its streaming thread sends them) until
// the pacer lets it go.
void Pace(GstElement* queue, const std::shared_ptr<rtcnet::Pacer>& pacer)
{
    const Ref<GstPad> out(gst_element_get_static_pad(queue, "src"));
    gst_pad_add_probe(
        out.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto& pacer = *static_cast<std::shared_ptr<rtcnet::Pacer>*>(data);
            const qint64 waitNs
                = pacer->Wait(g_get_monotonic_time() * 1000, int(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info))));
            if (waitNs > 0)
                g_usleep(gulong(waitNs / 1000));
            return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<rtcnet::Pacer>(pacer),
        [](gpointer data) { delete static_cast<std::shared_ptr<rtcnet::Pacer>*>(data); });
}

// A source's end (its one picture given, or the source failed: a source
// that stops on an error sends one) is not the stream's: past the encoder,
// webrtcbin's RTP session would say goodbye for every stream it sends.
void KeepEnd(GstPad* out)
{
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer) {
            return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS ? GST_PAD_PROBE_DROP
                                                                                   : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
}

std::shared_ptr<PartTag> NewSourceTag(const InnerPtr& inner, PartTag::Kind kind)
{
    const std::shared_ptr<PartTag>& before = kind == PartTag::Kind::Camera ? inner->cameraTag : inner->microphoneTag;
    auto tag = std::make_shared<PartTag>();
    tag->kind = kind;
    tag->build = before ? before->build + 1 : 1;
    tag->inner = inner;
    return tag;
}

// Puts a camera or microphone source into the pipeline, named for it and
// tagged as its part, and links it into into (a pad of the pipeline's); the
// pipeline's element.
GstElement* AddSource(const InnerPtr& inner, Ref<GstElement> source, PartTag::Kind kind, GstPad* into)
{
    const bool camera = kind == PartTag::Kind::Camera;
    gst_object_set_name(GST_OBJECT(source.get()), camera ? "camera" : "microphone");
    std::shared_ptr<PartTag> tag = NewSourceTag(inner, kind);
    TagPart(source.get(), tag);
    (camera ? inner->cameraTag : inner->microphoneTag) = std::move(tag);
    GstElement* added = source.get();
    // The pipeline takes a reference of its own.
    gst_bin_add(GST_BIN(inner->pipeline.get()), added);
    const Ref<GstPad> out(gst_element_get_static_pad(added, "src"));
    KeepEnd(out.get());
    if (into)
        gst_pad_link(out.get(), into);
    return added;
}

// Stops a source and takes it out of the pipeline.
void RemoveSource(GstElement* pipeline, GstElement* source, GstPad* into)
{
    const Ref<GstPad> out(gst_element_get_static_pad(source, "src"));
    if (out && into)
        gst_pad_unlink(out.get(), into);
    gst_element_set_locked_state(source, TRUE);
    gst_element_set_state(source, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline), source);
}

void ForceKeyFrame(GstElement* encoder)
{
    const Ref<GstPad> pad(gst_element_get_static_pad(encoder, "src"));
    gst_pad_send_event(pad.get(), gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
}

// The video sender: the camera, or one black picture, through a selector.
bool StartVideo(const InnerPtr& inner, QRandomGenerator* random)
{
    // The encoder holds its rate within a second and a key frame to three
    // pictures' worth: on a narrow link a larger burst overfills the
    // router's queue, and a key frame that loses packets there is asked
    // for again and again while the picture stands still. Its packets then
    // wait in a queue of their own for the pacer (NetPacer.h).
    const QByteArray chain = QByteArrayLiteral("queue max-size-buffers=2 leaky=downstream ! "
                                               "videoscale ! videorate drop-only=true ! capsfilter name=shape "
                                               "caps=video/x-raw,width=640,height=480,framerate=30/1 ! "
                                               "vp8enc name=encoder deadline=1 target-bitrate=")
        + QByteArray::number(rtcnet::SendRate::kStartBps)
        + " keyframe-max-dist=60 cpu-used=8 end-usage=cbr "
          "buffer-size=1000 buffer-initial-size=500 buffer-optimal-size=600 "
          "max-intra-bitrate=300 undershoot=95 error-resilient=default ! "
          "rtpvp8pay picture-id-mode=15-bit pt="
        + QByteArray::number(kVideoPayload) + " ssrc=" + QByteArray::number(random->bounded(1u, 0x7fffffffu))
        + " ! capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload="
        + QByteArray::number(kVideoPayload) + "\" ! queue name=pacer";
    GError* error = nullptr;
    // One black picture: with the camera off from the start, it gives
    // the encoder the caps the offer is made of, and is not sent.
    Ref<GstElement> black = rtcmedia::Sink(gst_parse_bin_from_description(
        "videotestsrc is-live=true pattern=black num-buffers=1 ! "
        "capsfilter caps=\"video/x-raw,format=I420,width=640,height=480,framerate=30/1\"",
        TRUE, &error));
    g_clear_error(&error);
    Ref<GstElement> camera = rtcmedia::MakeCameraSource(inner->cameraId, inner->localUid);
    Ref<GstElement> selector = rtcmedia::Sink(gst_element_factory_make("input-selector", nullptr));
    if (!black || !camera || !selector) {
        inner->Fail(QStringLiteral("no camera source"));
        return false;
    }
    const Ref<GstPad> blackOut(gst_element_get_static_pad(black.get(), "src"));
    KeepEnd(blackOut.get());
    g_object_set(selector.get(), "sync-streams", FALSE, nullptr);
    inner->selector = selector.get();
    gst_bin_add(GST_BIN(inner->pipeline.get()), inner->selector);
    inner->encoder = AddSender(inner, inner->selector, chain.constData(), true, true);
    if (!inner->encoder)
        return false;
    if (const Ref<GstObject> bin(gst_element_get_parent(inner->encoder.get())); bin) {
        inner->shape.reset(gst_bin_get_by_name(GST_BIN(bin.get()), "shape"));
        if (const Ref<GstElement> pacer(gst_bin_get_by_name(GST_BIN(bin.get()), "pacer")); pacer)
            Pace(pacer.get(), inner->pacer);
    }
    inner->cameraPad.reset(gst_element_request_pad_simple(inner->selector, "sink_%u"));
    inner->blackPad.reset(gst_element_request_pad_simple(inner->selector, "sink_%u"));
    inner->camera = AddSource(inner, std::move(camera), PartTag::Kind::Camera, inner->cameraPad.get());
    gst_bin_add(GST_BIN(inner->pipeline.get()), black.get());
    gst_pad_link(blackOut.get(), inner->blackPad.get());
    return true;
}

// The sound sender: the microphone, encoded.
bool StartSound(const InnerPtr& inner, QRandomGenerator* random)
{
    // A voice needs no more than 32 kbit/s; the encoder's own 64 would
    // take a sixth of a narrow home uplink from the pictures.
    const QByteArray chain = QByteArrayLiteral("queue ! audioconvert ! audioresample ! opusenc name=encoder "
                                               "bitrate=32000 inband-fec=true ! rtpopuspay pt=")
        + QByteArray::number(kSoundPayload) + " ssrc=" + QByteArray::number(random->bounded(1u, 0x7fffffffu))
        + " ! capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload="
        + QByteArray::number(kSoundPayload) + "\"";
    Ref<GstElement> microphone = rtcmedia::MakeMicrophoneSource(inner->microphoneId, inner->localUid);
    if (!microphone) {
        inner->Fail(QStringLiteral("no sender: no source"));
        return false;
    }
    inner->microphone = AddSource(inner, std::move(microphone), PartTag::Kind::Microphone, nullptr);
    inner->soundEncoder = AddSender(inner, inner->microphone, chain.constData(), false, false);
    return !!inner->soundEncoder;
}

} // namespace

bool PeerConnection::StartPublisher(
    const QString& microphone, const QString& camera, bool audio, bool video, bool videoMuted, unsigned uid)
{
    m_inner->cameraId = camera;
    m_inner->microphoneId = microphone;
    GstElement* webrtc = NewPipeline(m_inner, rtcmedia::Part::Publisher, uid);
    if (!webrtc)
        return false;
    ConnectWeakly(m_inner, webrtc, "request-aux-sender", G_CALLBACK(OnAuxSender));
    // Fixed ssrcs, so the offer names them however early it is made.
    QRandomGenerator* random = QRandomGenerator::global();
    if (video) {
        if (!StartVideo(m_inner, random))
            return false;
        SetVideoMuted(videoMuted);
    }
    if (audio && !StartSound(m_inner, random))
        return false;
    return gst_element_set_state(m_inner->pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void RebuildSource(const InnerPtr& inner, const PartTag& tag)
{
    const bool camera = tag.kind == PartTag::Kind::Camera;
    const std::shared_ptr<PartTag>& current = camera ? inner->cameraTag : inner->microphoneTag;
    GstElement*& source = camera ? inner->camera : inner->microphone;
    if (!source || !current || current->build != tag.build || !inner->pipeline)
        return;
    GstPad* into = camera ? inner->cameraPad.get() : inner->soundInput.get();
    RemoveSource(inner->pipeline.get(), source, into);
    source = nullptr;
    const char* what = camera ? "camera" : "microphone";
    const QString& device = camera ? inner->cameraId : inner->microphoneId;
    // The user is told the device stopped, in the owner's thread as every
    // event.
    const auto lost = [&inner, camera, &device] {
        inner->relay->Post([events = inner->events, camera, device] {
            if (events.sourceLost)
                events.sourceLost(camera, device);
        });
    };
    if ((camera ? inner->cameraFailures : inner->microphoneFailures).Count()) {
        qWarning() << "RTC engine: the" << what << "failed" << Failures::kGiveUpAfter
                   << "times in a row and is no longer sent";
        if (camera)
            g_object_set(inner->selector, "active-pad", inner->blackPad.get(), nullptr);
        return lost();
    }
    Ref<GstElement> fresh = camera ? rtcmedia::MakeCameraSource(device, inner->localUid)
                                   : rtcmedia::MakeMicrophoneSource(device, inner->localUid);
    if (!fresh) {
        qWarning() << "RTC engine: the" << what << "failed and does not open again; it is no longer sent";
        return lost();
    }
    source = AddSource(inner, std::move(fresh), tag.kind, into);
    if (camera && inner->videoMuted) {
        gst_element_set_locked_state(source, TRUE);
        return;
    }
    gst_element_sync_state_with_parent(source);
    if (camera)
        ForceKeyFrame(inner->encoder.get());
    qInfo() << "RTC engine: the" << what << "was built anew";
}

void PeerConnection::SetSendRate(int videoBps, int width, int height, int fps, int lossPercent)
{
    // Both encoders take new targets while they run; a new picture size
    // starts the video encoder again.
    if (m_inner->encoder) {
        g_object_set(m_inner->encoder.get(), "target-bitrate", videoBps, nullptr);
        // A picture missing a packet that the repair did not bring in time
        // stands still until the next key frame: on a lossy link one comes
        // every second, on a clean one every two (a key frame costs several
        // pictures' worth).
        const int keyEvery = std::max(fps, 1) * (lossPercent > 0 ? 1 : 2);
        if (keyEvery != m_inner->keyEvery) {
            m_inner->keyEvery = keyEvery;
            g_object_set(m_inner->encoder.get(), "keyframe-max-dist", keyEvery, nullptr);
        }
    }
    m_inner->resend->bps = ResendBudget::For(videoBps);
    m_inner->pacer->SetVideoRate(videoBps);
    const QByteArray shape
        = QStringLiteral("video/x-raw,width=%1,height=%2,framerate=%3/1").arg(width).arg(height).arg(fps).toLatin1();
    if (m_inner->shape && shape != m_inner->shapeCaps) {
        m_inner->shapeCaps = shape;
        const Ref<GstCaps> caps(gst_caps_from_string(shape.constData()));
        g_object_set(m_inner->shape.get(), "caps", caps.get(), nullptr);
    }
    if (m_inner->soundEncoder)
        g_object_set(m_inner->soundEncoder.get(), "packet-loss-percentage", std::clamp(lossPercent, 0, 100), nullptr);
}

void PeerConnection::SetVideoMuted(bool muted)
{
    m_inner->videoMuted = muted;
    if (!m_inner->selector)
        return;
    // A camera given up on stays away: black is sent.
    if (muted || !m_inner->camera) {
        g_object_set(m_inner->selector, "active-pad", m_inner->blackPad.get(), nullptr);
        // Closed, so that the camera is off indeed.
        if (m_inner->camera) {
            gst_element_set_locked_state(m_inner->camera, TRUE);
            gst_element_set_state(m_inner->camera, GST_STATE_NULL);
        }
        return;
    }
    gst_element_set_locked_state(m_inner->camera, FALSE);
    gst_element_sync_state_with_parent(m_inner->camera);
    g_object_set(m_inner->selector, "active-pad", m_inner->cameraPad.get(), nullptr);
    // The first picture of the camera is a key frame.
    ForceKeyFrame(m_inner->encoder.get());
}

} // namespace rtcnet
