// Video elements: the camera source with its capture tap and its preview,
// and the remote video sink; both draw into their key's view through an
// output swapped as the view comes, resizes and goes.
#include "MediaInner.h"

#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include "EngineCore.h"
#include "platform/RtcEngine.h"

#include <QDateTime>
#include <QDebug>
#include <QSize>
#include <atomic>
#include <mutex>

namespace rtcmedia {

namespace {

// A bin that draws pictures for one key (the preview or a remote uid):
// everything downstream of displayPad is the output, swapped between a
// window sink and one that drops the pictures as views come and go.
class VideoBin : public LiveBin
{
public:
    GstPad* displayPad = nullptr; // owned by the bin
    std::mutex mutex;
    quintptr window = 0; // the window the output draws into now
    QSize size; // and its size
    std::atomic<bool> firstDone { false };
    std::atomic<qint64> lastRebuildMs { 0 };
    // The last output asked for: an earlier one still waiting for its swap
    // (one waits for a state change of the bin to end) is not made.
    std::atomic<quint64> outputs { 0 };
    // The bin itself (not owned: alive while its probes run), which keeps a
    // remote uid's last picture, replaced and taken under lastLock, so
    // that the picture goes with the bin.
    GstElement* bin = nullptr;
    std::mutex lastLock;
};

GQuark LastPictureQuark()
{
    static const GQuark quark = g_quark_from_static_string("plovix-last-picture");
    return quark;
}

GstCaps* I420Caps()
{
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, kWidth, "height",
        G_TYPE_INT, kHeight, "framerate", GST_TYPE_FRACTION, kFps, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
        nullptr);
}

// The frame of an I420 buffer as the observer takes it; valid while the
// video frame stays mapped.
rtc::VideoFrame ToFrame(const GstVideoFrame& mapped)
{
    rtc::VideoFrame frame;
    frame.width = GST_VIDEO_FRAME_WIDTH(&mapped);
    frame.height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    frame.yStride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
    frame.uStride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 1);
    frame.vStride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 2);
    frame.yBuffer = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    frame.uBuffer = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 1));
    frame.vBuffer = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 2));
    frame.renderTimeMs = QDateTime::currentMSecsSinceEpoch();
    return frame;
}

// Hands an I420 buffer to the frame observer: as a captured frame, or as
// uid's rendered one.
// Hands frame to the observer as key's (the camera's when capture).
void Observe(rtc::IVideoFrameObserver* observer, bool capture, qint64 key, GstBuffer* buffer, GstCaps* caps)
{
    GstVideoInfo videoInfo;
    GstVideoFrame mapped;
    if (!caps || !gst_video_info_from_caps(&videoInfo, caps)
        || !gst_video_frame_map(&mapped, &videoInfo, buffer, GST_MAP_READ))
        return;
    rtc::VideoFrame frame = ToFrame(mapped);
    if (capture)
        observer->onCaptureVideoFrame(frame);
    else
        observer->onRenderVideoFrame(rtc::uid_t(key), frame);
    gst_video_frame_unmap(&mapped);
}

GstPadProbeReturn OnFrame(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* live = static_cast<VideoBin*>(data);
    const bool capture = live->role == Role::Camera;
    QReadLocker calls(&ObserverLock());
    rtc::IVideoFrameObserver* observer = nullptr;
    {
        QMutexLocker lock(&Lock());
        observer = Media().observer;
    }
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!capture && caps && live->bin) {
        std::lock_guard<std::mutex> lock(live->lastLock);
        g_object_set_qdata_full(G_OBJECT(live->bin), LastPictureQuark(), gst_sample_new(buffer, caps, nullptr, nullptr),
            GDestroyNotify(gst_sample_unref));
    }
    if (observer)
        Observe(observer, capture, live->key, buffer, caps);
    if (caps)
        gst_caps_unref(caps);
    return GST_PAD_PROBE_OK;
}

// The first frame that reaches a bound view of a remote uid.
GstPadProbeReturn OnDisplayed(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    auto* live = static_cast<VideoBin*>(data);
    if (live->key == kLocalKey || live->firstDone)
        return GST_PAD_PROBE_OK;
    std::function<void(unsigned, int, int)> handler;
    {
        QMutexLocker lock(&Lock());
        if (!Media().views.value(live->key).bound)
            return GST_PAD_PROBE_OK;
        handler = Media().firstFrame;
    }
    if (live->firstDone.exchange(true))
        return GST_PAD_PROBE_OK;
    int width = 0;
    int height = 0;
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        GstStructure* s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
        gst_caps_unref(caps);
    }
    if (handler)
        handler(unsigned(live->key), width, height);
    return GST_PAD_PROBE_OK;
}

// Drops what was made for a bin that cannot be built.
void Discard(std::initializer_list<GstElement*> made)
{
    for (GstElement* element : made) {
        if (element)
            gst_object_unref(element);
    }
}

GstElement* NoOutput()
{
    GstElement* sink = Make("fakesink", "output");
    g_object_set(sink, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    MarkDisplay(sink);
    return sink;
}

// Crops to the window's shape (the view is filled, what overflows is cut),
// scales to its size (ximagesink does not scale) and draws into it.
GstElement* WindowOutput(const ViewTarget& target)
{
    GstElement* crop = Make("aspectratiocrop", "crop");
    GstElement* scale = Make("videoscale");
    GstElement* fit = Make("capsfilter", "fit");
    GstElement* convert = Make("videoconvert");
    GstElement* sink = Make("ximagesink", "window");
    if (!crop || !scale || !fit || !convert || !sink) {
        Discard({ crop, scale, fit, convert, sink });
        return NoOutput();
    }
    GstElement* bin = gst_bin_new("output");
    g_object_set(crop, "aspect-ratio", target.width, target.height, nullptr);
    SetCaps(fit,
        gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, target.width, "height", G_TYPE_INT, target.height,
            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
    // The window is Qt's: ximagesink must not take its input events.
    g_object_set(sink, "async", FALSE, "sync", FALSE, "handle-events", FALSE, "force-aspect-ratio", FALSE, nullptr);
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), guintptr(target.window));
    gst_bin_add_many(GST_BIN(bin), crop, scale, fit, convert, sink, nullptr);
    gst_element_link_many(crop, scale, fit, convert, sink, nullptr);
    Ghost(bin, crop, "sink");
    MarkDisplay(bin);
    return bin;
}

// Brings the output of one bin in line with its key's view; rebuild makes a
// fresh output even for the same view.
void Follow(GstElement* bin, VideoBin& live, bool rebuild = false)
{
    ViewTarget target;
    {
        QMutexLocker lock(&Lock());
        target = Media().views.value(live.key);
    }
    const quintptr window = target.bound ? target.window : 0;
    const QSize size(target.width, target.height);
    std::lock_guard<std::mutex> guard(live.mutex);
    // Another size gets an output of its own: changing the crop and the
    // scaled size of a running one races the pictures on their way, and a
    // crop left at the old shape fails the caps (and stops the camera).
    if (!rebuild && window == live.window && (!window || size == live.size))
        return;
    live.window = window;
    live.size = size;
    const quint64 output = ++live.outputs;
    // The bin keeps live as long as the swap can run.
    SwapDownstream(bin, live.displayPad, [&live, output, window, target]() -> GstElement* {
        if (live.outputs != output)
            return nullptr;
        return window ? WindowOutput(target) : NoOutput();
    });
}

// Hands each picture to the output and keeps what the output answers to
// itself: a window that went away or a size that fails to negotiate must not
// travel back up the tee and stop the camera or the received stream. A
// failed output is built anew, at most once a second.
GstPadProbeReturn OnDraw(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    GstPad* peer = gst_pad_get_peer(pad);
    if (!peer)
        return GST_PAD_PROBE_DROP;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    const GstFlowReturn drawn = gst_pad_chain(peer, buffer);
    gst_object_unref(peer);
    if (drawn == GST_FLOW_OK || drawn == GST_FLOW_FLUSHING)
        return GST_PAD_PROBE_HANDLED;
    auto* live = static_cast<VideoBin*>(data);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 last = live->lastRebuildMs;
    if (now - last < 1000 || !live->lastRebuildMs.compare_exchange_strong(last, now))
        return GST_PAD_PROBE_HANDLED;
    qWarning() << "RTC media: drawing the pictures of" << live->key << "failed:" << gst_flow_get_name(drawn)
               << "- the output is built anew";
    GstElement* queue = gst_pad_get_parent_element(pad);
    GstElement* bin = queue ? GST_ELEMENT(gst_element_get_parent(queue)) : nullptr;
    if (bin) {
        Follow(bin, *live, true);
        gst_object_unref(bin);
    }
    if (queue)
        gst_object_unref(queue);
    return GST_PAD_PROBE_HANDLED;
}

// The drawing branch takes the stream as it comes (its output converts and
// scales on its own): asked upstream, it accepts whatever is offered, so an
// output being swapped never narrows what the camera or the decoder may
// negotiate.
GstPadProbeReturn OnDisplayQuery(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
        GstCaps* filter = nullptr;
        gst_query_parse_caps(query, &filter);
        GstCaps* any = gst_caps_new_empty_simple("video/x-raw");
        if (filter) {
            GstCaps* both = gst_caps_intersect_full(filter, any, GST_CAPS_INTERSECT_FIRST);
            gst_caps_unref(any);
            any = both;
        }
        gst_query_set_caps_result(query, any);
        gst_caps_unref(any);
        return GST_PAD_PROBE_HANDLED;
    }
    case GST_QUERY_ACCEPT_CAPS:
        gst_query_set_accept_caps_result(query, TRUE);
        return GST_PAD_PROBE_HANDLED;
    default:
        return GST_PAD_PROBE_OK;
    }
}

// Adds the drawing branch behind a tee-less chain: from upstream's src pad
// through a leaky queue to the output.
void AddDisplay(GstElement* bin, GstElement* upstream, const std::shared_ptr<VideoBin>& live)
{
    GstElement* queue = Make("queue", "display");
    // Drawing never holds up the stream: late pictures are dropped.
    g_object_set(queue, "leaky", 2, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    GstElement* output = NoOutput();
    gst_bin_add_many(GST_BIN(bin), queue, output, nullptr);
    gst_element_link_many(upstream, queue, output, nullptr);
    GstPad* queueSink = gst_element_get_static_pad(queue, "sink");
    gst_pad_add_probe(queueSink, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, OnDisplayQuery, nullptr, nullptr);
    gst_object_unref(queueSink);
    live->displayPad = gst_element_get_static_pad(queue, "src");
    gst_pad_add_probe(live->displayPad, GST_PAD_PROBE_TYPE_BUFFER, OnDisplayed, live.get(), nullptr);
    gst_pad_add_probe(live->displayPad, GST_PAD_PROBE_TYPE_BUFFER, OnDraw, live.get(), nullptr);
    // The pad lives in the bin; the bin holds the only other reference.
    gst_object_unref(live->displayPad);
}

// Taps the I420 frames leaving tap for the observer, draws from display
// on, and registers the bin.
void Finish(GstElement* bin, GstElement* tap, GstElement* display, const std::shared_ptr<VideoBin>& live)
{
    GstPad* pad = gst_element_get_static_pad(tap, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, OnFrame, live.get(), nullptr);
    gst_object_unref(pad);
    AddDisplay(bin, display, live);
    live->bin = bin;
    Register(bin, live);
    Follow(bin, *live);
}

GstElement* CameraElement(const QString& id, unsigned uid)
{
    if (GstElement* pictures = MakeCameraPictures(id, uid))
        return pictures;
    // No camera, one that does not open or is not there: black pictures keep
    // the caps the transport relies on. Only a generated camera shows the
    // generated picture.
    if (!id.isEmpty())
        qInfo() << "RTC media: the camera" << id << "gives no picture";
    GstElement* black = Make("videotestsrc");
    g_object_set(black, "is-live", TRUE, "pattern", 2, nullptr);
    return black;
}

void OnDecoded(GstElement*, GstPad* pad, gpointer ghost)
{
    // The caps event may not have passed yet: ask.
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    const bool video = caps && !gst_caps_is_empty(caps)
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/x-raw");
    if (caps)
        gst_caps_unref(caps);
    if (!video)
        return;
    // One picture stream: the first decoded one.
    if (GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(ghost))) {
        gst_object_unref(target);
        return;
    }
    gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), pad);
}

// The first stream-start passes; those of a source switched in later would
// make the transport's elements begin a new stream.
GstPadProbeReturn OnlyFirstStreamStart(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* seen = static_cast<std::atomic<bool>*>(data);
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_STREAM_START)
        return GST_PAD_PROBE_OK;
    return seen->exchange(true) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// Stamps each picture with the pipeline's running time as it leaves the
// source. A camera opened again, or swapped for another device, starts its
// own count from nought; the encoder would throw away every picture older
// than the last one it took, the key frame asked for at the switch among
// them.
GstPadProbeReturn OnCaptured(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* last = static_cast<std::atomic<GstClockTime>*>(data);
    GstElement* element = gst_pad_get_parent_element(pad);
    const GstClockTime now = element ? gst_element_get_current_running_time(element) : GST_CLOCK_TIME_NONE;
    if (element)
        gst_object_unref(element);
    if (!GST_CLOCK_TIME_IS_VALID(now))
        return GST_PAD_PROBE_OK;
    const GstClockTime previous = *last;
    const GstClockTime stamp = GST_CLOCK_TIME_IS_VALID(previous) && now <= previous ? previous + 1 : now;
    *last = stamp;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GST_BUFFER_PTS(buffer) = stamp;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    return GST_PAD_PROBE_OK;
}

class SourceBin : public VideoBin
{
public:
    unsigned uid = 0;
    std::mutex switching;
    QString device; // guarded by switching
};

} // namespace

void ApplyView(qint64 key)
{
    for (Role role : { Role::Camera, Role::VideoSink }) {
        ForEach(role, [key](GstElement* bin, LiveBin& live) {
            if (live.key == key)
                Follow(bin, static_cast<VideoBin&>(live));
        });
    }
}

void SwitchCamera(GstElement* bin, LiveBin& live, const QString& id)
{
    auto& source = static_cast<SourceBin&>(live);
    std::lock_guard<std::mutex> guard(source.switching);
    if (source.device == id)
        return;
    source.device = id;
    SwapSource(bin, CameraElement(id, source.uid));
}

GstElement* DecodedCamera(GstElement* device)
{
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* prefer = Make("capsfilter");
    GstElement* decode = Make("decodebin");
    if (!prefer || !decode) {
        Discard({ prefer, decode, bin });
        return device;
    }
    // Cameras often give large pictures at a low rate by default; the size
    // sent is asked for first, raw or as JPEG.
    SetCaps(prefer,
        gst_caps_from_string("video/x-raw,width=640,height=480; image/jpeg,width=640,height=480; "
                             "video/x-raw; image/jpeg"));
    gst_bin_add_many(GST_BIN(bin), device, prefer, decode, nullptr);
    gst_element_link_many(device, prefer, decode, nullptr);
    GstPad* ghost = gst_ghost_pad_new_no_target("src", GST_PAD_SRC);
    gst_element_add_pad(bin, ghost);
    g_signal_connect(decode, "pad-added", G_CALLBACK(OnDecoded), ghost);
    return bin;
}

GstElement* MakeCameraPictures(const QString& deviceId, unsigned uid)
{
    Init();
    bool failed = false;
    if (GstElement* real = MakeDeviceElement(DeviceKind::Camera, deviceId, &failed))
        return DecodedCamera(real);
    if (failed || !rtcengine::IsGenerated(DeviceKind::Camera, deviceId))
        return nullptr;
    return GeneratedCamera(uid);
}

GstElement* MakeCameraSource(const QString& deviceId, unsigned uid)
{
    Init();
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* source = CameraElement(deviceId, uid);
    GstElement* entry = Make("videoconvert", "entry");
    GstElement* scale = Make("videoscale");
    GstElement* rate = Make("videorate");
    GstElement* caps = Make("capsfilter", "tap");
    GstElement* tee = Make("tee");
    GstElement* out = Make("queue");
    if (!source || !entry || !scale || !rate || !caps || !tee || !out) {
        Discard({ source, entry, scale, rate, caps, tee, out, bin });
        return nullptr;
    }
    gst_object_set_name(GST_OBJECT(source), "source");
    // Pictures begin when the camera gives them, not at the stream's start
    // (which would be filled with copies of the first).
    g_object_set(rate, "skip-to-first", TRUE, nullptr);
    SetCaps(caps, I420Caps());
    gst_bin_add_many(GST_BIN(bin), source, entry, scale, rate, caps, tee, out, nullptr);
    gst_element_link_many(source, entry, scale, rate, caps, tee, out, nullptr);

    auto live = std::make_shared<SourceBin>();
    live->role = Role::Camera;
    live->key = kLocalKey;
    live->uid = uid;
    live->device = deviceId;
    auto* seen = new std::atomic<bool>(false);
    GstPad* entryPad = gst_element_get_static_pad(entry, "sink");
    gst_pad_add_probe(entryPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnlyFirstStreamStart, seen,
        [](gpointer data) { delete static_cast<std::atomic<bool>*>(data); });
    gst_pad_add_probe(entryPad, GST_PAD_PROBE_TYPE_BUFFER, OnCaptured,
        new std::atomic<GstClockTime>(GST_CLOCK_TIME_NONE),
        [](gpointer data) { delete static_cast<std::atomic<GstClockTime>*>(data); });
    gst_object_unref(entryPad);
    Finish(bin, caps, tee, live);
    Ghost(bin, out, "src");
    WatchPart(Part::CameraSource, uid, bin);
    return bin;
}

GstElement* MakeRemoteVideoSink(unsigned uid)
{
    Init();
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* entry = Make("videoconvert", "entry");
    GstElement* caps = Make("capsfilter", "tap");
    if (!entry || !caps) {
        Discard({ entry, caps, bin });
        return nullptr;
    }
    SetCaps(caps, gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr));
    gst_bin_add_many(GST_BIN(bin), entry, caps, nullptr);
    gst_element_link(entry, caps);

    auto live = std::make_shared<VideoBin>();
    live->role = Role::VideoSink;
    live->key = qint64(uid);
    Finish(bin, caps, caps, live);
    Ghost(bin, entry, "sink");
    WatchPart(Part::RemoteVideoSink, uid, bin);
    return bin;
}

void RepeatLastPicture(unsigned uid)
{
    GstSample* last = nullptr;
    ForEach(Role::VideoSink, [uid, &last](GstElement* bin, LiveBin& live) {
        auto& video = static_cast<VideoBin&>(live);
        if (video.key != qint64(uid) || last)
            return;
        std::lock_guard<std::mutex> lock(video.lastLock);
        if (auto* kept = static_cast<GstSample*>(g_object_get_qdata(G_OBJECT(bin), LastPictureQuark())))
            last = gst_sample_ref(kept);
    });
    if (!last)
        return;
    QReadLocker calls(&ObserverLock());
    rtc::IVideoFrameObserver* observer = nullptr;
    {
        QMutexLocker lock(&Lock());
        observer = Media().observer;
    }
    if (observer)
        Observe(observer, false, qint64(uid), gst_sample_get_buffer(last), gst_sample_get_caps(last));
    gst_sample_unref(last);
}

} // namespace rtcmedia
