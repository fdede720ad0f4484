// Video elements: the camera source with its capture tap and its preview,
// and the remote video sink; both draw into their key's view through an
// output swapped as the view comes, resizes and goes.
#include "MediaInner.h"
#include "MediaRef.h"

#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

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
class VideoBin : public LiveBin, public std::enable_shared_from_this<VideoBin>
{
public:
    // The display queue's src pad, borrowed from the bin: a reference here
    // would keep the pad alive, and through its probes this, for good.
    GstPad* displayPad = nullptr;
    std::mutex mutex;
    quintptr window = 0; // the window the output draws into now
    QSize size; // and its size
    std::atomic<bool> firstDone { false };
    std::atomic<qint64> lastRebuildMs { 0 };
    // The last output asked for: an earlier one still waiting for its swap
    // (one waits for a state change of the bin to end) is not made.
    std::atomic<quint64> outputs { 0 };
    // A remote uid's last picture is kept on the bin (LastPictureQuark), so
    // that it goes with the bin; replaced and taken under lastLock.
    std::mutex lastLock;
};

// Adds a probe to pad whose data is a share of live, let go with the probe.
void AddProbe(GstPad* pad, GstPadProbeType type, GstPadProbeCallback callback, const std::shared_ptr<VideoBin>& live)
{
    gst_pad_add_probe(pad, type, callback, new std::shared_ptr<VideoBin>(live),
        [](gpointer data) { delete static_cast<std::shared_ptr<VideoBin>*>(data); });
}

VideoBin& LiveOf(gpointer probeData)
{
    return **static_cast<std::shared_ptr<VideoBin>*>(probeData);
}

// The bin that the element of pad lies in.
Ref<GstElement> BinOf(GstPad* pad)
{
    const Ref<GstElement> element = Adopt(gst_pad_get_parent_element(pad));
    return Adopt(element ? GST_ELEMENT(gst_object_get_parent(GST_OBJECT(element.get()))) : nullptr);
}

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
// key's rendered one.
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
    VideoBin& live = LiveOf(data);
    const bool capture = live.role == Role::Camera;
    QReadLocker calls(&ObserverLock());
    rtc::IVideoFrameObserver* observer = nullptr;
    {
        QMutexLocker lock(&Lock());
        observer = Media().observer;
    }
    const Ref<GstCaps> caps = Adopt(gst_pad_get_current_caps(pad));
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!capture && caps) {
        if (const Ref<GstElement> bin = BinOf(pad)) {
            std::lock_guard<std::mutex> lock(live.lastLock);
            g_object_set_qdata_full(G_OBJECT(bin.get()), LastPictureQuark(),
                gst_sample_new(buffer, caps.get(), nullptr, nullptr), GDestroyNotify(gst_sample_unref));
        }
    }
    if (observer)
        Observe(observer, capture, live.key, buffer, caps.get());
    return GST_PAD_PROBE_OK;
}

// The first frame that reaches a bound view of a remote uid.
GstPadProbeReturn OnDisplayed(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    VideoBin& live = LiveOf(data);
    if (live.key == kLocalKey || live.firstDone)
        return GST_PAD_PROBE_OK;
    std::function<void(unsigned, int, int)> handler;
    {
        QMutexLocker lock(&Lock());
        if (!Media().views.value(live.key).bound)
            return GST_PAD_PROBE_OK;
        handler = Media().firstFrame;
    }
    if (live.firstDone.exchange(true))
        return GST_PAD_PROBE_OK;
    int width = 0;
    int height = 0;
    if (const Ref<GstCaps> caps = Adopt(gst_pad_get_current_caps(pad))) {
        const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
    }
    if (handler)
        handler(unsigned(live.key), width, height);
    return GST_PAD_PROBE_OK;
}

Ref<GstElement> NoOutput()
{
    Ref<GstElement> sink = Make("fakesink", "output");
    g_object_set(sink.get(), "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    MarkDisplay(sink.get());
    return sink;
}

// Crops to the window's shape (the view is filled, what overflows is cut),
// scales to its size (ximagesink does not scale) and draws into it.
Ref<GstElement> WindowOutput(const ViewTarget& target)
{
    const Ref<GstElement> crop = Make("aspectratiocrop", "crop");
    const Ref<GstElement> scale = Make("videoscale");
    const Ref<GstElement> fit = Make("capsfilter", "fit");
    const Ref<GstElement> convert = Make("videoconvert");
    const Ref<GstElement> sink = Make("ximagesink", "window");
    if (!crop || !scale || !fit || !convert || !sink)
        return NoOutput();
    g_object_set(crop.get(), "aspect-ratio", target.width, target.height, nullptr);
    SetCaps(fit.get(),
        gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, target.width, "height", G_TYPE_INT, target.height,
            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
    // The window is Qt's: ximagesink must not take its input events.
    g_object_set(
        sink.get(), "async", FALSE, "sync", FALSE, "handle-events", FALSE, "force-aspect-ratio", FALSE, nullptr);
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink.get()), guintptr(target.window));
    Ref<GstElement> bin = Sink(gst_bin_new("output"));
    gst_bin_add_many(GST_BIN(bin.get()), crop.get(), scale.get(), fit.get(), convert.get(), sink.get(), nullptr);
    gst_element_link_many(crop.get(), scale.get(), fit.get(), convert.get(), sink.get(), nullptr);
    Ghost(bin.get(), crop.get(), "sink");
    MarkDisplay(bin.get());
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
    SwapDownstream(bin, live.displayPad, [self = live.shared_from_this(), output, window, target]() -> Ref<GstElement> {
        if (self->outputs != output)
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
    const Ref<GstPad> peer = Adopt(gst_pad_get_peer(pad));
    if (!peer)
        return GST_PAD_PROBE_DROP;
    // The output takes the buffer.
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    const GstFlowReturn drawn = gst_pad_chain(peer.get(), buffer);
    if (drawn == GST_FLOW_OK || drawn == GST_FLOW_FLUSHING)
        return GST_PAD_PROBE_HANDLED;
    VideoBin& live = LiveOf(data);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 last = live.lastRebuildMs;
    if (now - last < 1000 || !live.lastRebuildMs.compare_exchange_strong(last, now))
        return GST_PAD_PROBE_HANDLED;
    qWarning() << "RTC media: drawing the pictures of" << live.key << "failed:" << gst_flow_get_name(drawn)
               << "- the output is built anew";
    if (const Ref<GstElement> bin = BinOf(pad))
        Follow(bin.get(), live, true);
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
        GstCaps* filter = nullptr; // the query's
        gst_query_parse_caps(query, &filter);
        Ref<GstCaps> any = Adopt(gst_caps_new_empty_simple("video/x-raw"));
        if (filter)
            any = Adopt(gst_caps_intersect_full(filter, any.get(), GST_CAPS_INTERSECT_FIRST));
        gst_query_set_caps_result(query, any.get());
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
    const Ref<GstElement> queue = Make("queue", "display");
    // Drawing never holds up the stream: late pictures are dropped.
    g_object_set(
        queue.get(), "leaky", 2, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    const Ref<GstElement> output = NoOutput();
    gst_bin_add_many(GST_BIN(bin), queue.get(), output.get(), nullptr);
    gst_element_link_many(upstream, queue.get(), output.get(), nullptr);
    const Ref<GstPad> queueSink = Adopt(gst_element_get_static_pad(queue.get(), "sink"));
    gst_pad_add_probe(queueSink.get(), GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, OnDisplayQuery, nullptr, nullptr);
    const Ref<GstPad> display = Adopt(gst_element_get_static_pad(queue.get(), "src"));
    live->displayPad = display.get();
    AddProbe(display.get(), GST_PAD_PROBE_TYPE_BUFFER, OnDisplayed, live);
    AddProbe(display.get(), GST_PAD_PROBE_TYPE_BUFFER, OnDraw, live);
}

// Taps the I420 frames leaving tap for the observer, draws from display
// on, and registers the bin.
void Finish(GstElement* bin, GstElement* tap, GstElement* display, const std::shared_ptr<VideoBin>& live)
{
    const Ref<GstPad> pad = Adopt(gst_element_get_static_pad(tap, "src"));
    AddProbe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, OnFrame, live);
    AddDisplay(bin, display, live);
    Register(bin, live);
    Follow(bin, *live);
}

Ref<GstElement> CameraElement(const QString& id, unsigned uid)
{
    if (Ref<GstElement> pictures = MakeCameraPictures(id, uid))
        return pictures;
    // No camera, one that does not open or is not there: black pictures keep
    // the caps the transport relies on. Only a generated camera shows the
    // generated picture.
    if (!id.isEmpty())
        qInfo() << "RTC media: the camera" << id << "gives no picture";
    Ref<GstElement> black = Make("videotestsrc");
    if (black)
        g_object_set(black.get(), "is-live", TRUE, "pattern", 2, nullptr);
    return black;
}

void OnDecoded(GstElement*, GstPad* pad, gpointer ghost)
{
    // The caps event may not have passed yet: ask.
    const Ref<GstCaps> caps = Adopt(gst_pad_query_caps(pad, nullptr));
    const bool video = caps && !gst_caps_is_empty(caps.get())
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)), "video/x-raw");
    if (!video)
        return;
    // One picture stream: the first decoded one.
    if (Adopt(gst_ghost_pad_get_target(GST_GHOST_PAD(ghost))))
        return;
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
    const Ref<GstElement> element = Adopt(gst_pad_get_parent_element(pad));
    const GstClockTime now = element ? gst_element_get_current_running_time(element.get()) : GST_CLOCK_TIME_NONE;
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
    if (const Ref<GstElement> fresh = CameraElement(id, source.uid))
        SwapSource(bin, fresh.get());
}

Ref<GstElement> DecodedCamera(GstElement* device)
{
    const Ref<GstElement> prefer = Make("capsfilter");
    const Ref<GstElement> decode = Make("decodebin");
    if (!prefer || !decode)
        return nullptr;
    // Cameras often give large pictures at a low rate by default; the size
    // sent is asked for first, raw or as JPEG.
    SetCaps(prefer.get(),
        gst_caps_from_string("video/x-raw,width=640,height=480; image/jpeg,width=640,height=480; "
                             "video/x-raw; image/jpeg"));
    Ref<GstElement> bin = Sink(gst_bin_new(nullptr));
    gst_bin_add_many(GST_BIN(bin.get()), device, prefer.get(), decode.get(), nullptr);
    gst_element_link_many(device, prefer.get(), decode.get(), nullptr);
    GstPad* ghost = gst_ghost_pad_new_no_target("src", GST_PAD_SRC);
    gst_element_add_pad(bin.get(), ghost); // which sinks it: ghost is borrowed from here on
    // The handler holds the ghost pad; both go with the bin.
    g_signal_connect_data(
        decode.get(), "pad-added", G_CALLBACK(OnDecoded), gst_object_ref(ghost),
        [](gpointer pad, GClosure*) { gst_object_unref(pad); }, GConnectFlags(0));
    return bin;
}

Ref<GstElement> MakeCameraPictures(const QString& deviceId, unsigned uid)
{
    Init();
    bool failed = false;
    if (const Ref<GstElement> real = MakeDeviceElement(DeviceKind::Camera, deviceId, &failed))
        return DecodedCamera(real.get());
    if (failed || !IsGenerated(DeviceKind::Camera, deviceId))
        return nullptr;
    return GeneratedCamera(uid);
}

Ref<GstElement> MakeCameraSource(const QString& deviceId, unsigned uid)
{
    Init();
    const Ref<GstElement> source = CameraElement(deviceId, uid);
    const Ref<GstElement> entry = Make("videoconvert", "entry");
    const Ref<GstElement> scale = Make("videoscale");
    const Ref<GstElement> rate = Make("videorate");
    const Ref<GstElement> tap = Make("capsfilter", "tap");
    const Ref<GstElement> tee = Make("tee");
    const Ref<GstElement> out = Make("queue");
    if (!source || !entry || !scale || !rate || !tap || !tee || !out)
        return nullptr;
    gst_object_set_name(GST_OBJECT(source.get()), "source");
    // Pictures begin when the camera gives them, not at the stream's start
    // (which would be filled with copies of the first).
    g_object_set(rate.get(), "skip-to-first", TRUE, nullptr);
    SetCaps(tap.get(), I420Caps());
    Ref<GstElement> bin = Sink(gst_bin_new(nullptr));
    gst_bin_add_many(GST_BIN(bin.get()), source.get(), entry.get(), scale.get(), rate.get(), tap.get(), tee.get(),
        out.get(), nullptr);
    gst_element_link_many(source.get(), entry.get(), scale.get(), rate.get(), tap.get(), tee.get(), out.get(), nullptr);

    auto live = std::make_shared<SourceBin>();
    live->role = Role::Camera;
    live->key = kLocalKey;
    live->uid = uid;
    live->device = deviceId;
    const Ref<GstPad> entryPad = Adopt(gst_element_get_static_pad(entry.get(), "sink"));
    gst_pad_add_probe(entryPad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnlyFirstStreamStart,
        new std::atomic<bool>(false), [](gpointer data) { delete static_cast<std::atomic<bool>*>(data); });
    gst_pad_add_probe(entryPad.get(), GST_PAD_PROBE_TYPE_BUFFER, OnCaptured,
        new std::atomic<GstClockTime>(GST_CLOCK_TIME_NONE),
        [](gpointer data) { delete static_cast<std::atomic<GstClockTime>*>(data); });
    Finish(bin.get(), tap.get(), tee.get(), live);
    Ghost(bin.get(), out.get(), "src");
    WatchPart(Part::CameraSource, uid, bin.get());
    return bin;
}

Ref<GstElement> MakeRemoteVideoSink(unsigned uid)
{
    Init();
    const Ref<GstElement> entry = Make("videoconvert", "entry");
    const Ref<GstElement> tap = Make("capsfilter", "tap");
    if (!entry || !tap)
        return nullptr;
    SetCaps(tap.get(), gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr));
    Ref<GstElement> bin = Sink(gst_bin_new(nullptr));
    gst_bin_add_many(GST_BIN(bin.get()), entry.get(), tap.get(), nullptr);
    gst_element_link(entry.get(), tap.get());

    auto live = std::make_shared<VideoBin>();
    live->role = Role::VideoSink;
    live->key = qint64(uid);
    Finish(bin.get(), tap.get(), tap.get(), live);
    Ghost(bin.get(), entry.get(), "sink");
    WatchPart(Part::RemoteVideoSink, uid, bin.get());
    return bin;
}

void RepeatLastPicture(unsigned uid)
{
    Ref<GstSample> last;
    ForEach(Role::VideoSink, [uid, &last](GstElement* bin, LiveBin& live) {
        auto& video = static_cast<VideoBin&>(live);
        if (video.key != qint64(uid) || last)
            return;
        std::lock_guard<std::mutex> lock(video.lastLock);
        if (auto* kept = static_cast<GstSample*>(g_object_get_qdata(G_OBJECT(bin), LastPictureQuark())))
            last = Adopt(gst_sample_ref(kept));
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
        Observe(observer, false, qint64(uid), gst_sample_get_buffer(last.get()), gst_sample_get_caps(last.get()));
}

} // namespace rtcmedia
