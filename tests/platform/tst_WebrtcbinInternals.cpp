// What the peer connections reach inside webrtcbin and rtpbin where
// GStreamer offers no public road (NetWebrtcbinInternals.h): each case
// fails when the GStreamer installed no longer behaves as the code was
// written for (1.22), so that the code is looked at again.
#include "ServerOffer.h"
#include "TestRegistry.h"
#include "platform/rtc/Media.h"
#include "platform/rtc/MediaRef.h"
#include "platform/rtc/NetWebrtcbinInternals.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

using rtcmedia::Ref;

namespace {

// Emits an action of webrtc that answers through a promise, and waits for
// the reply; the reply's field, if asked for.
GstWebRTCSessionDescription* Ask(GstElement* webrtc, const char* action, gpointer argument, const char* field)
{
    const Ref<GstPromise> promise(gst_promise_new());
    g_signal_emit_by_name(webrtc, action, argument, promise.get());
    if (gst_promise_wait(promise.get()) != GST_PROMISE_RESULT_REPLIED || !field)
        return nullptr;
    GstWebRTCSessionDescription* description = nullptr;
    if (const GstStructure* reply = gst_promise_get_reply(promise.get()))
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    return description;
}

// One RTP packet of ssrc 4242, payload type 111.
GstBuffer* Packet(quint16 seq)
{
    guint8 data[32] = { 0x80, 111 };
    data[2] = guint8(seq >> 8);
    data[3] = guint8(seq);
    const quint32 stamp = seq * 960u;
    data[4] = guint8(stamp >> 24);
    data[5] = guint8(stamp >> 16);
    data[6] = guint8(stamp >> 8);
    data[7] = guint8(stamp);
    data[10] = 0x10;
    data[11] = 0x92; // 4242
    GstBuffer* buffer = gst_buffer_new_memdup(data, sizeof data);
    GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = seq * 20 * GST_MSECOND;
    return buffer;
}

// As the engine makes it: no UPnP, whose helper thread keeps what it
// found for the whole process.
GstElement* MakeWebrtcbin()
{
    GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    GObject* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    g_object_set(agent, "upnp", FALSE, nullptr);
    g_object_unref(agent);
    g_object_unref(ice);
    return webrtc;
}

bool HasPad(GstElement* element, const QByteArray& prefix)
{
    bool found = false;
    for (GList* pad = GST_ELEMENT_PADS(element); pad; pad = pad->next)
        found = found || QByteArray(GST_PAD_NAME(GST_PAD(pad->data))).startsWith(prefix);
    return found;
}

} // namespace

class TestWebrtcbinInternals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { rtcmedia::Init(); }

    // Its RTP sessions are an rtpbin named "rtpbin", whose jitter buffers
    // it announces.
    void webrtcbinKeepsItsSessionsInAnRtpbin()
    {
        const Ref<GstElement> webrtc = rtcmedia::Sink(MakeWebrtcbin());
        QVERIFY(webrtc);
        const Ref<GstElement> rtpbin = rtcnet::Rtpbin(webrtc.get());
        QVERIFY(rtpbin);
        QCOMPARE(QByteArray(GST_OBJECT_NAME(gst_element_get_factory(rtpbin.get()))), QByteArray("rtpbin"));
        QVERIFY(g_signal_lookup("new-jitterbuffer", G_OBJECT_TYPE(rtpbin.get())) != 0);
    }

    // Once it answers an offer, a queue inside its receiving transport
    // hands on every packet received.
    void theReceivingQueueIsInsideTheReceivingTransport()
    {
        const Ref<GstElement> pipeline = rtcmedia::Sink(gst_pipeline_new(nullptr));
        GstElement* webrtc = MakeWebrtcbin();
        gst_bin_add(GST_BIN(pipeline.get()), webrtc);
        QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        QVERIFY(!rtcnet::ReceivingPad(webrtc));
        GstSDPMessage* sdp = nullptr;
        QCOMPARE(gst_sdp_message_new_from_text(ServerSoundOffer().toUtf8().constData(), &sdp), GST_SDP_OK);
        const Ref<GstWebRTCSessionDescription> offer(
            gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp));
        Ask(webrtc, "set-remote-description", offer.get(), nullptr);
        const Ref<GstWebRTCSessionDescription> answer(Ask(webrtc, "create-answer", nullptr, "answer"));
        QVERIFY(answer);
        Ask(webrtc, "set-local-description", answer.get(), nullptr);
        const Ref<GstPad> receiving = rtcnet::ReceivingPad(webrtc);
        QVERIFY(receiving);
        const Ref<GstElement> queue(gst_pad_get_parent_element(receiving.get()));
        QCOMPARE(QByteArray(GST_OBJECT_NAME(gst_element_get_factory(queue.get()))), QByteArray("queue"));
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        rtcnet::StopLeftovers(pipeline.get());
    }

    // rtpbin's "clear-ssrc" ends a stream but leaves its output pad and the
    // FEC decoder behind it; RemoveClearedPads takes both away.
    void clearSsrcLeavesTheStreamsOutputBehind()
    {
        const Ref<GstElement> pipeline = rtcmedia::Sink(gst_pipeline_new(nullptr));
        GstElement* source = gst_element_factory_make("appsrc", nullptr);
        GstElement* rtpbin = gst_element_factory_make("rtpbin", nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        QVERIFY(source && rtpbin && sink);
        const Ref<GstCaps> caps(gst_caps_from_string(
            "application/x-rtp,media=audio,clock-rate=48000,encoding-name=OPUS,payload=111,ssrc=(uint)4242"));
        g_object_set(source, "caps", caps.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, nullptr);
        g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline.get()), source, rtpbin, sink, nullptr);
        // As webrtcbin does: a FEC decoder behind each stream.
        g_signal_connect(rtpbin, "request-fec-decoder",
            G_CALLBACK(+[](GstElement*, guint, gpointer) { return gst_element_factory_make("identity", nullptr); }),
            nullptr);
        g_signal_connect(rtpbin, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer sink) {
            const Ref<GstPad> in(gst_element_get_static_pad(GST_ELEMENT(sink), "sink"));
            if (GST_PAD_IS_SRC(pad) && !gst_pad_is_linked(in.get()))
                gst_pad_link(pad, in.get());
        }),
            sink);
        QVERIFY(gst_element_link_pads(source, "src", rtpbin, "recv_rtp_sink_0"));
        QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        const QByteArray output = "recv_rtp_src_0_4242_";
        QElapsedTimer waited;
        waited.start();
        for (quint16 seq = 1; !HasPad(rtpbin, output) && waited.elapsed() < 5000; ++seq) {
            GstFlowReturn flow = GST_FLOW_OK;
            g_signal_emit_by_name(source, "push-buffer", Ref<GstBuffer>(Packet(seq)).get(), &flow);
            QThread::msleep(20);
        }
        QVERIFY(HasPad(rtpbin, output));
        g_signal_emit_by_name(rtpbin, "clear-ssrc", 0u, 4242u);
        QVERIFY2(HasPad(rtpbin, output), "clear-ssrc takes the stream's output away itself now");
        const int children = int(GST_BIN_NUMCHILDREN(rtpbin));
        rtcnet::RemoveClearedPads(rtpbin, 4242);
        QVERIFY(!HasPad(rtpbin, output));
        QVERIFY(int(GST_BIN_NUMCHILDREN(rtpbin)) < children);
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    }
};

PLOVIX_TEST(TestWebrtcbinInternals)
#include "tst_WebrtcbinInternals.moc"
