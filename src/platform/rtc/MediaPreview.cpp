// The local camera outside a channel, in a pipeline of its own.
#include "MediaInner.h"

#include <QDebug>

namespace rtcmedia {

Preview::~Preview()
{
    Stop();
}

bool Preview::Start(const QString& deviceId, unsigned uid)
{
    Stop();
    Init();
    GstElement* pipeline = OwnThreads(gst_pipeline_new("preview"));
    GstElement* camera = MakeCameraSource(deviceId, uid);
    GstElement* sink = Make("fakesink");
    if (!camera || !sink) {
        for (GstElement* made : { camera, sink, pipeline }) {
            if (made)
                gst_object_unref(made);
        }
        return false;
    }
    g_object_set(sink, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), camera, sink, nullptr);
    gst_element_link(camera, sink);
    WatchPart(Part::Preview, uid, pipeline);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qWarning() << "RTC media: the camera preview does not start";
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return false;
    }
    m_pipeline = pipeline;
    return true;
}

void Preview::Stop()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}

} // namespace rtcmedia
