// The local camera outside a channel, in a pipeline of its own.
#include "MediaInner.h"
#include "MediaRef.h"

#include <QDebug>

namespace rtcmedia {

// A preview's pipeline, stopped as it goes.
struct Preview::Running {
    // The destructor body runs before this member is released, so the pipeline reaches NULL before
    // its last reference goes.
    Ref<GstElement> pipeline;
    ~Running() { gst_element_set_state(pipeline.get(), GST_STATE_NULL); }
};

Preview::Preview() = default;

Preview::~Preview() = default;

bool Preview::Start(const QString& deviceId, unsigned uid)
{
    // Any running preview is torn down first. On every failure path below, m_running stays empty.
    Stop();
    Init();
    const Ref<GstElement> camera = MakeCameraSource(deviceId, uid);
    const Ref<GstElement> sink = Make("fakesink");
    if (!camera || !sink)
        return false;
    // The pipeline becomes m_running only once PLAYING succeeds. On an early return, Running's
    // destructor stops it and drops it.
    auto running = std::make_unique<Running>();
    running->pipeline = Sink(OwnThreads(gst_pipeline_new("preview")));
    GstElement* pipeline = running->pipeline.get();
    // With sync and async off, the sink drops frames as they come and does not hold up the state
    // change waiting for a preroll.
    g_object_set(sink.get(), "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), camera.get(), sink.get(), nullptr);
    gst_element_link(camera.get(), sink.get());
    WatchPart(Part::Preview, uid, pipeline);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qWarning() << "RTC media: the camera preview does not start";
        return false;
    }
    m_running = std::move(running);
    return true;
}

void Preview::Stop()
{
    m_running.reset();
}

} // namespace rtcmedia
