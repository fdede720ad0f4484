// A peer connection's pipeline: webrtcbin set up for the school's relays,
// its signals and bus, where a failure is told apart as one part's (rebuilt
// alone) or the connection's; and its closing.
#include "NetPeerConnectionInner.h"
#include "NetWebrtcbinInternals.h"

namespace rtcnet {

void Relay::Post(std::function<void()> f)
{
    QMutexLocker lock(&m_mutex);
    if (m_target)
        QMetaObject::invokeMethod(m_target, std::move(f), Qt::QueuedConnection);
}

void Relay::Close()
{
    QMutexLocker lock(&m_mutex);
    m_target = nullptr;
}

bool Failures::Count()
{
    const qint64 now = g_get_monotonic_time() / 1000;
    inRow = inRow > 0 && now - lastAtMs <= kInRowMs ? inRow + 1 : 1;
    lastAtMs = now;
    givenUp = givenUp || inRow >= kGiveUpAfter;
    return givenUp;
}

void PeerConnection::Inner::Await(GstPromise* promise)
{
    QMutexLocker lock(&promisesLock);
    pending.push_back(Ref<GstPromise>(gst_promise_ref(promise)));
}

void PeerConnection::Inner::Settled(GstPromise* promise)
{
    Ref<GstPromise> settled;
    QMutexLocker lock(&promisesLock);
    const auto at = std::find_if(
        pending.begin(), pending.end(), [promise](const Ref<GstPromise>& held) { return held.get() == promise; });
    if (at != pending.end()) {
        settled = std::move(*at);
        pending.erase(at);
    }
}

void PeerConnection::Inner::ExpirePending()
{
    std::vector<Ref<GstPromise>> left;
    {
        QMutexLocker lock(&promisesLock);
        left.swap(pending);
    }
    for (const Ref<GstPromise>& promise : left)
        gst_promise_expire(promise.get());
}

void PeerConnection::Inner::Fail(const QString& message)
{
    // Closing, webrtcbin refuses what was still asked of it: nothing
    // failed.
    {
        QMutexLocker lock(&clearing->lock);
        if (clearing->closing)
            return;
    }
    qWarning().noquote() << "RTC peer connection:" << message;
    relay->Post([events = events, message] {
        if (events.failed)
            events.failed(message);
    });
}

void PeerConnection::Inner::PostDescription(GstWebRTCSessionDescription* description)
{
    const Ref<gchar> text(gst_sdp_message_as_text(description->sdp));
    const QString sdp = QString::fromUtf8(text.get());
    const QString type = QString::fromUtf8(gst_webrtc_sdp_type_to_string(description->type));
    relay->Post([events = events, type, sdp] { events.description(type, sdp); });
}

using WeakInner = std::weak_ptr<PeerConnection::Inner>;

namespace {

void OnIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data)
{
    const InnerPtr inner = FromWeak(data);
    if (!inner)
        return;
    const QString text = QString::fromUtf8(candidate);
    const int index = int(mline);
    inner->relay->Post([events = inner->events, index, text] { events.candidate(index, text); });
}

void OnGatheringState(GstElement* webrtc, GParamSpec*, gpointer data)
{
    const InnerPtr inner = FromWeak(data);
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (inner && state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        inner->relay->Post([events = inner->events] { events.candidate(-1, QString()); });
}

void OnConnectionState(GstElement* webrtc, GParamSpec*, gpointer data)
{
    const InnerPtr inner = FromWeak(data);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (inner)
        inner->secured = state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
}

void OnIceConnectionState(GstElement* webrtc, GParamSpec*, gpointer data)
{
    const InnerPtr inner = FromWeak(data);
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    if (!inner)
        return;
    inner->relay->Post([events = inner->events, state] {
        if (events.iceState)
            events.iceState(int(state));
    });
}

GQuark PartQuark()
{
    static const GQuark quark = g_quark_from_static_string("plovix-peer-connection-part");
    return quark;
}

} // namespace

std::shared_ptr<PartTag> PartOf(GstObject* object)
{
    // Parts are swapped on streaming threads: each parent is taken with
    // its reference.
    Ref<GstObject> at(object ? GST_OBJECT(gst_object_ref(object)) : nullptr);
    while (at) {
        if (auto* tag = static_cast<std::shared_ptr<PartTag>*>(g_object_get_qdata(G_OBJECT(at.get()), PartQuark())))
            return *tag;
        at.reset(gst_object_get_parent(at.get()));
    }
    return nullptr;
}

namespace {

// An error on the bus: an output drawing into a view fails alone (and is
// built anew by its bin), a part is rebuilt alone, anything else (webrtcbin,
// the transport, an encoder) is the connection's.
void OnError(PeerConnection::Inner& inner, GstMessage* message)
{
    Ref<GError> error;
    Ref<gchar> debug;
    {
        GError* e = nullptr;
        gchar* d = nullptr;
        gst_message_parse_error(message, &e, &d);
        error.reset(e);
        debug.reset(d);
    }
    const QString what = QString::fromUtf8(error ? error->message : "");
    if (rtcmedia::IsDisplayElement(message->src)) {
        qWarning() << "RTC media: a video output failed:" << GST_OBJECT_NAME(message->src) << what;
        return;
    }
    if (const std::shared_ptr<PartTag> part = PartOf(message->src))
        return ReportPartFailure(part, QStringLiteral("%1: %2").arg(GST_OBJECT_NAME(message->src), what));
    inner.Fail(
        QStringLiteral("%1: %2 (%3)")
            .arg(QString::fromUtf8(GST_OBJECT_NAME(message->src)), what, QString::fromUtf8(debug ? debug.get() : "")));
}

GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    rtcmedia::OwnStreamingThread(message);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        if (const InnerPtr inner = FromWeak(data))
            OnError(*inner, message);
    }
    // A dropped message is the handler's to free; it holds its source, and
    // so the pipeline, alive.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void FreeWeak(gpointer data, GClosure* = nullptr)
{
    delete static_cast<WeakInner*>(data);
}

// No UPnP: the agent would announce itself to the whole network.
void SetUpAgent(GstElement* webrtc, bool relays)
{
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    const Ref<GObject> iceRef(ice);
    GObject* agent = nullptr;
    if (ice)
        g_object_get(ice, "agent", &agent, nullptr);
    const Ref<GObject> agentRef(agent);
    if (!agent)
        return;
    // A connection that offers waits, before it takes a working pair,
    // until every pair ranked above it has answered or given up. Where a
    // firewall drops UDP, the direct pair ranks above the relay's and gave
    // up only after 2 s (checks at 0, 0.5, 1.5 s); two tries give up after
    // 0.75 s. Pairs through a relay over TCP keep their own single 2 s
    // wait. Without a relay behind it the direct pair is the only road:
    // behind a home router nothing but our own checks opens it (the
    // server's cannot reach us first), so on a lossy uplink it keeps its
    // third try.
    // A connection none of whose pairs works fails 2 s after its last
    // check rather than 5 s, so that the engine connects again sooner.
    g_object_set(agent, "upnp", FALSE, "stun-max-retransmissions", relays ? 2u : 3u, "idle-timeout", 2000u, nullptr);
}

} // namespace

InnerPtr FromWeak(gpointer data)
{
    return static_cast<WeakInner*>(data)->lock();
}

void ConnectWeakly(const InnerPtr& inner, gpointer instance, const char* signal, GCallback callback)
{
    const gulong id
        = g_signal_connect_data(instance, signal, callback, new WeakInner(inner), FreeWeak, GConnectFlags(0));
    inner->handlers.emplace_back(G_OBJECT(instance), id);
}

void TagPart(GstElement* bin, const std::shared_ptr<PartTag>& tag)
{
    g_object_set_qdata_full(G_OBJECT(bin), PartQuark(), new std::shared_ptr<PartTag>(tag),
        [](gpointer data) { delete static_cast<std::shared_ptr<PartTag>*>(data); });
}

void ReportPartFailure(const std::shared_ptr<PartTag>& tag, const QString& why)
{
    if (tag->failed.exchange(true))
        return;
    const InnerPtr inner = tag->inner.lock();
    if (!inner)
        return;
    {
        QMutexLocker lock(&inner->clearing->lock);
        if (inner->clearing->closing)
            return;
    }
    qWarning().noquote() << "RTC engine: a part of the"
                         << (inner->role == PeerConnection::Role::Publisher ? "sending" : "receiving")
                         << "connection failed and is built anew:" << why;
    inner->relay->Post([tag] {
        const InnerPtr inner = tag->inner.lock();
        if (!inner)
            return;
        if (tag->kind == PartTag::Kind::Branch)
            RebuildBranch(inner, *tag);
        else
            RebuildSource(inner, *tag);
    });
}

GstElement* NewPipeline(const InnerPtr& inner, rtcmedia::Part part, unsigned localUid)
{
    rtcmedia::Init();
    inner->localUid = localUid;
    Ref<GstElement> pipeline
        = rtcmedia::Sink(gst_pipeline_new(part == rtcmedia::Part::Publisher ? "rtc-publisher" : "rtc-subscriber"));
    GstElement* webrtc = gst_element_factory_make("webrtcbin", "webrtc");
    if (!webrtc)
        return nullptr;
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 50u, nullptr);
    SetUpAgent(webrtc, !inner->turnServers.isEmpty());
    // The school's relays, for networks where no direct road works.
    for (const QString& uri : qAsConst(inner->turnServers)) {
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc, "add-turn-server", uri.toUtf8().constData(), &added);
        if (!added)
            qWarning() << "RTC engine: webrtcbin refused a relay";
    }
    gst_bin_add(GST_BIN(pipeline.get()), webrtc);
    inner->pipeline = std::move(pipeline);
    inner->webrtc = webrtc;
    ConnectWeakly(inner, webrtc, "on-ice-candidate", G_CALLBACK(OnIceCandidate));
    ConnectWeakly(inner, webrtc, "notify::ice-gathering-state", G_CALLBACK(OnGatheringState));
    ConnectWeakly(inner, webrtc, "notify::ice-connection-state", G_CALLBACK(OnIceConnectionState));
    ConnectWeakly(inner, webrtc, "notify::connection-state", G_CALLBACK(OnConnectionState));
    const Ref<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(inner->pipeline.get())));
    gst_bus_set_sync_handler(bus.get(), OnBusMessage, new WeakInner(inner), [](gpointer data) { FreeWeak(data); });
    rtcmedia::WatchPart(part, localUid, inner->pipeline.get());
    return webrtc;
}

PeerConnection::PeerConnection(Role role, std::shared_ptr<Relay> relay, Events events)
    : m_inner(std::make_shared<Inner>())
{
    m_inner->role = role;
    m_inner->relay = std::move(relay);
    m_inner->events = std::move(events);
}

void PeerConnection::UseRelays(const QStringList& turnServers)
{
    m_inner->turnServers = turnServers;
}

PeerConnection::~PeerConnection()
{
    Inner& inner = *m_inner;
    if (!inner.pipeline)
        return;
    {
        QMutexLocker lock(&inner.clearing->lock);
        inner.clearing->closing = true;
    }
    // Joins every streaming thread: nothing of this connection runs after.
    gst_element_set_state(inner.pipeline.get(), GST_STATE_NULL);
    StopLeftovers(inner.pipeline.get());
    for (const auto& [instance, id] : inner.handlers)
        g_signal_handler_disconnect(instance, id);
    inner.handlers.clear();
    const Ref<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(inner.pipeline.get())));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    inner.ExpirePending();
    if (!inner.turnServers.isEmpty())
        GiveBackRelays(inner.pipeline.get(), inner.webrtc);
}

} // namespace rtcnet
