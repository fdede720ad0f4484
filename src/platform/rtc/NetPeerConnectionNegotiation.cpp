// A peer connection's offer and answer, and the candidates that cross to
// the media server: what is asked of webrtcbin through promises, and what
// it answers.
#include "NetPeerConnectionInner.h"

namespace rtcnet {

namespace {

using Answer = void (*)(const InnerPtr&, Ref<GstPromise>);

// A promise whose reply goes to f while the connection lives.
//
// Its call data goes with the promise's one change (a reply, or its expiry
// as the connection closes; a promise changes once), not with the promise:
// GStreamer hands an expired promise's destroy notify no data, so the data
// would never be freed there. The promise handed out is the caller's to
// give to webrtcbin, which takes it; the connection holds one of its own
// until the change.
GstPromise* Promise(const InnerPtr& inner, Answer f)
{
    struct Call {
        std::weak_ptr<PeerConnection::Inner> inner;
        Answer f;
    };
    GstPromise* promise = gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            const std::unique_ptr<Call> call(static_cast<Call*>(data));
            // The reference webrtcbin was handed, let go here.
            Ref<GstPromise> held(promise);
            const InnerPtr inner = call->inner.lock();
            if (inner)
                inner->Settled(promise);
            // Expired: the connection closes.
            if (inner && gst_promise_wait(promise) != GST_PROMISE_RESULT_EXPIRED)
                call->f(inner, std::move(held));
        },
        new Call { inner, f }, nullptr);
    inner->Await(promise);
    return promise;
}

// The error a promise's reply tells, if any.
QString ErrorOf(const GstStructure* reply)
{
    if (!reply || !gst_structure_has_field(reply, "error"))
        return QString();
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    const Ref<GError> owned(error);
    return QString::fromUtf8(error ? error->message : "unknown");
}

// An answer leaves the DTLS handshake to the server's side: the server
// starts it once its own ICE is up, where a hello of ours sent as soon as
// our side is up may be dropped by a server not yet listening, and is sent
// again only a second later.
void AwaitHandshake(GstSDPMessage* sdp)
{
    for (guint m = 0; m < gst_sdp_message_medias_len(sdp); ++m) {
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, m));
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, a);
            if (g_strcmp0(attribute->key, "setup") != 0 || g_strcmp0(attribute->value, "active") != 0)
                continue;
            GstSDPAttribute passive;
            gst_sdp_attribute_set(&passive, "setup", "passive");
            gst_sdp_media_replace_attribute(media, a, &passive);
        }
    }
}

// What webrtcbin answers once it set a description of ours: it refuses
// none it made itself, and a closing one replies into a promise (into none
// it would leak the reply).
void OnLocalSet(const InnerPtr&, Ref<GstPromise>)
{ }

// The offer or answer a create-offer or create-answer promise brought,
// set locally and handed on.
void OnDescriptionCreated(const InnerPtr& inner, Ref<GstPromise> promise)
{
    GstWebRTCSessionDescription* made = nullptr;
    QString problem;
    if (gst_promise_wait(promise.get()) == GST_PROMISE_RESULT_REPLIED) {
        const GstStructure* reply = gst_promise_get_reply(promise.get());
        const char* field = reply && gst_structure_has_field(reply, "offer") ? "offer" : "answer";
        if (reply)
            gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &made, nullptr);
        problem = ErrorOf(reply);
    }
    const Ref<GstWebRTCSessionDescription> description(made);
    if (!description)
        return inner->Fail(QStringLiteral("no local description: %1").arg(problem));
    if (description->type == GST_WEBRTC_SDP_TYPE_ANSWER)
        AwaitHandshake(description->sdp);
    // Set before it is handed on: the server answers an offer at once, and
    // an answer that finds no offer set is refused (the connection then
    // never comes up, and the server hangs it up as failed). A candidate
    // that reaches the server before the description is kept there for it.
    g_signal_emit_by_name(inner->webrtc, "set-local-description", description.get(), Promise(inner, OnLocalSet));
    inner->PostDescription(description.get());
}

// The error a promise was answered with, if any.
QString Answered(GstPromise* promise)
{
    const GstStructure* reply
        = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
    return ErrorOf(reply);
}

void OnRemoteOfferSet(const InnerPtr& inner, Ref<GstPromise> promise)
{
    const QString problem = Answered(promise.get());
    if (!problem.isEmpty())
        return inner->Fail(QStringLiteral("remote offer refused: %1").arg(problem));
    g_signal_emit_by_name(inner->webrtc, "create-answer", nullptr, Promise(inner, OnDescriptionCreated));
}

void OnRemoteAnswerSet(const InnerPtr& inner, Ref<GstPromise> promise)
{
    const QString problem = Answered(promise.get());
    if (!problem.isEmpty())
        inner->Fail(QStringLiteral("remote answer refused: %1").arg(problem));
}

// The payload types an offer gives the sound.
QSet<int> SoundPayloads(const GstSDPMessage* message)
{
    QSet<int> payloads;
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(message, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "audio") != 0)
            continue;
        for (guint j = 0; j < gst_sdp_media_formats_len(media); ++j)
            payloads.insert(QByteArray(gst_sdp_media_get_format(media, j)).toInt());
    }
    return payloads;
}

} // namespace

void CreateOffer(const InnerPtr& inner)
{
    g_signal_emit_by_name(inner->webrtc, "create-offer", nullptr, Promise(inner, OnDescriptionCreated));
}

void PeerConnection::SetRemoteDescription(const QString& type, const QString& sdp)
{
    if (!m_inner->webrtc)
        return;
    GstSDPMessage* parsed = nullptr;
    const QByteArray text = sdp.toUtf8();
    if (gst_sdp_message_new_from_text(text.constData(), &parsed) != GST_SDP_OK) {
        gst_sdp_message_free(parsed);
        m_inner->Fail(QStringLiteral("unreadable remote %1").arg(type));
        return;
    }
    const bool offer = type == QLatin1String("offer");
    // What the server offers to send: which payload types are sound.
    if (m_inner->role == Role::Subscriber) {
        const QSet<int> soundPayloads = SoundPayloads(parsed);
        QMutexLocker lock(&m_inner->receivedLock);
        m_inner->soundPayloads = soundPayloads;
    }
    // The description takes the message.
    const Ref<GstWebRTCSessionDescription> description(
        gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, parsed));
    GstPromise* promise = Promise(m_inner, offer ? OnRemoteOfferSet : OnRemoteAnswerSet);
    g_signal_emit_by_name(m_inner->webrtc, "set-remote-description", description.get(), promise);
}

void PeerConnection::AddRemoteCandidate(int mline, const QString& candidate)
{
    // mDNS names never resolve in the media namespace.
    if (!m_inner->webrtc || mline < 0 || candidate.contains(QLatin1String(".local")))
        return;
    const QByteArray text = candidate.toUtf8();
    g_signal_emit_by_name(m_inner->webrtc, "add-ice-candidate", guint(mline), text.constData());
}

} // namespace rtcnet
