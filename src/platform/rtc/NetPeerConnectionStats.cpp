// A peer connection's statistics: webrtcbin's figures, counted into what
// the room measures the link by.
#include "NetPeerConnectionInner.h"

namespace rtcnet {

namespace {

// A statistics figure of any numeric type (the types differ between
// GStreamer versions), or fallback.
double Figure(const GstStructure* stats, const char* field, double fallback = 0)
{
    const GValue* value = gst_structure_get_value(stats, field);
    if (!value || !g_value_type_transformable(G_VALUE_TYPE(value), G_TYPE_DOUBLE))
        return fallback;
    GValue number = G_VALUE_INIT;
    g_value_init(&number, G_TYPE_DOUBLE);
    const double result = g_value_transform(value, &number) ? g_value_get_double(&number) : fallback;
    g_value_unset(&number);
    return result;
}

gboolean CountStats(GQuark, const GValue* value, gpointer data)
{
    auto* counts = static_cast<LinkCounts*>(data);
    if (!GST_VALUE_HOLDS_STRUCTURE(value))
        return TRUE;
    const GstStructure* stats = gst_value_get_structure(value);
    GstWebRTCStatsType type {};
    if (!gst_structure_get(stats, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
        return TRUE;
    // The kind and codec of bundled streams can be wrong here: streams are
    // told apart by their ssrc only.
    switch (type) {
    case GST_WEBRTC_STATS_INBOUND_RTP: {
        StreamCounts stream;
        stream.ssrc = quint32(Figure(stats, "ssrc"));
        stream.packets = qint64(Figure(stats, "packets-received"));
        // The stream's own loss, as its RTCP reports count it (expected
        // less received): webrtcbin's "packets-lost" is one jitter
        // buffer's of the bundle, the same figure for every stream.
        if (GstStructure* source = nullptr;
            gst_structure_get(stats, "gst-rtpsource-stats", GST_TYPE_STRUCTURE, &source, nullptr)) {
            const Ref<GstStructure> owned(source);
            stream.lost = qMax<qint64>(0, qint64(Figure(source, "packets-lost")));
        }
        stream.bytes = qint64(Figure(stats, "bytes-received"));
        stream.jitterMs = qMax(0.0, Figure(stats, "jitter") * 1000);
        counts->received << stream;
        break;
    }
    case GST_WEBRTC_STATS_OUTBOUND_RTP:
        counts->sentPackets += qint64(Figure(stats, "packets-sent"));
        counts->sentBytes += qint64(Figure(stats, "bytes-sent"));
        break;
    case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP:
        counts->reported = true;
        counts->reportedLost += qMax<qint64>(0, qint64(Figure(stats, "packets-lost")));
        counts->fractionLost = qMax(counts->fractionLost, qBound(0.0, Figure(stats, "fraction-lost"), 1.0));
        counts->rttMs = qMax(counts->rttMs, Figure(stats, "round-trip-time", -1) * 1000);
        counts->sentJitterMs = qMax(counts->sentJitterMs, Figure(stats, "jitter") * 1000);
        // The highest sequence number reported moves on with every new
        // report: the server still hears us.
        if (GstStructure* source = nullptr;
            gst_structure_get(stats, "gst-rtpsource-stats", GST_TYPE_STRUCTURE, &source, nullptr)) {
            const Ref<GstStructure> owned(source);
            counts->reportedSeq += qint64(Figure(source, "rb-exthighestseq"));
        }
        break;
    case GST_WEBRTC_STATS_REMOTE_OUTBOUND_RTP:
        // The report's time is in seconds (NTP).
        if (gst_structure_has_field(stats, "packets-sent"))
            counts->serverSent.insert(quint32(Figure(stats, "ssrc")),
                { qint64(Figure(stats, "packets-sent")), Figure(stats, "remote-timestamp") * 1000 });
        break;
    default:
        break;
    }
    return TRUE;
}

} // namespace

void PeerConnection::MeasureLink(std::function<void(const LinkCounts&)> done)
{
    if (!m_inner->webrtc)
        return;
    struct Call {
        std::weak_ptr<Inner> inner;
        std::function<void(const LinkCounts&)> done;
    };
    // Answered on webrtcbin's thread; only the counts cross to the owner.
    GstPromise* promise = gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            // Freed at the one change, as for the negotiation's promises.
            const std::unique_ptr<Call> call(static_cast<Call*>(data));
            auto inner = call->inner.lock();
            // The promise's first reference, given up at its one change.
            const Ref<GstPromise> held(promise);
            if (inner)
                inner->Settled(promise);
            const GstStructure* reply
                = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
            if (inner && reply) {
                LinkCounts counts;
                gst_structure_foreach(reply, CountStats, &counts);
                for (StreamCounts& stream : counts.received) {
                    const QPair<qint64, double> sent = counts.serverSent.value(stream.ssrc, { -1, 0 });
                    stream.serverSent = sent.first;
                    stream.serverSentAtMs = sent.second;
                }
                counts.handedOn = inner->handedOn;
                inner->relay->Post([done = call->done, counts] { done(counts); });
            }
        },
        new Call { m_inner, std::move(done) }, nullptr);
    m_inner->Await(promise);
    g_signal_emit_by_name(m_inner->webrtc, "get-stats", nullptr, promise);
}

} // namespace rtcnet
