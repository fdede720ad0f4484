// GStreamer's headers come before Qt's: GLib names a member "signals".
#include "platform/rtc/MediaRef.h"

#include "PartWatchers.h"
#include "VideoProbes.h"

#include <QMap>
#include <QMutex>
#include <mutex>

using rtcmedia::Part;

namespace {

// Guarded by lock.
struct Counts {
    QMutex lock;
    int captured = 0;
    QMap<unsigned, int> rendered;
};

Counts& C()
{
    static Counts counts;
    return counts;
}

GstPadProbeReturn OnCaptured(GstPad*, GstPadProbeInfo*, gpointer)
{
    QMutexLocker lock(&C().lock);
    ++C().captured;
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnRendered(GstPad*, GstPadProbeInfo*, gpointer uid)
{
    QMutexLocker lock(&C().lock);
    ++C().rendered[GPOINTER_TO_UINT(uid)];
    return GST_PAD_PROBE_OK;
}

// Counts the frames leaving the part's tap, the frames the frame observer
// is handed. The probe goes with the pad; its data is the uid itself.
void Count(GstElement* part, GstPadProbeCallback counter, gpointer data)
{
    const rtcmedia::Ref<GstElement> tap = rtcmedia::Adopt(gst_bin_get_by_name(GST_BIN(part), "tap"));
    const rtcmedia::Ref<GstPad> pad = rtcmedia::Adopt(tap ? gst_element_get_static_pad(tap.get(), "src") : nullptr);
    if (!pad) {
        qWarning("VideoProbes: a video part without its tap: frames go uncounted");
        return;
    }
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, counter, data, nullptr);
}

void Watch(Part part, qint64 key, GstElement* element)
{
    if (part == Part::CameraSource)
        Count(element, OnCaptured, nullptr);
    else if (part == Part::RemoteVideoSink)
        Count(element, OnRendered, GUINT_TO_POINTER(unsigned(key)));
}

} // namespace

namespace VideoProbes {

void Install()
{
    static std::once_flag once;
    std::call_once(once, [] { PartWatchers::Add(Watch); });
}

int CapturedFrames()
{
    Install();
    QMutexLocker lock(&C().lock);
    return C().captured;
}

int RenderedFrames(unsigned uid)
{
    Install();
    QMutexLocker lock(&C().lock);
    return C().rendered.value(uid);
}

} // namespace VideoProbes
