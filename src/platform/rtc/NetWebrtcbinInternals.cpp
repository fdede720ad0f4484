// What the peer connections reach inside webrtcbin (NetWebrtcbinInternals.h);
// checked against GStreamer 1.22.0.
#include "NetWebrtcbinInternals.h"

#include <QByteArray>
#include <algorithm>
#include <vector>

namespace rtcnet {

using rtcmedia::Ref;

namespace {

// Calls f with each element of it (borrowed) until f returns true.
template <typename F> void Each(GstIterator* it, F f)
{
    // The iterator is held in a Ref for the whole walk; each caller passes one made for this call
    // only.
    const Ref<GstIterator> elements(it);
    GValue value = G_VALUE_INIT;
    for (bool more = true; more;) {
        switch (gst_iterator_next(elements.get(), &value)) {
        case GST_ITERATOR_OK:
            // g_value_reset drops the value's hold on the element, so f must take its own
            // reference to keep one, as RemoveClearedPads does.
            more = !f(g_value_get_object(&value));
            g_value_reset(&value);
            break;
        // The contents changed during the walk. Resync starts again from the first element, so f
        // can see an element twice.
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(elements.get());
            break;
        // DONE and ERROR both end the walk.
        default:
            more = false;
        }
    }
    g_value_unset(&value);
}

} // namespace

Ref<GstElement> Rtpbin(GstElement* webrtc)
{
    return Ref<GstElement>(gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin"));
}

Ref<GstPad> ReceivingPad(GstElement* webrtc)
{
    Ref<GstPad> found;
    // The walk covers nested bins too. Returning true at the first match stops it, so only the
    // first matching queue is used.
    Each(gst_bin_iterate_recurse(GST_BIN(webrtc)), [&found](gpointer object) {
        auto* element = GST_ELEMENT(object);
        GstElementFactory* factory = gst_element_get_factory(element);
        GstObject* parent = GST_OBJECT_PARENT(element);
        if (factory && g_str_equal(GST_OBJECT_NAME(factory), "queue") && parent
            && g_str_equal(G_OBJECT_TYPE_NAME(parent), "TransportReceiveBin"))
            found.reset(gst_element_get_static_pad(element, "src"));
        return !!found;
    });
    return found;
}

void RemoveClearedPads(GstElement* rtpbin, quint32 ssrc)
{
    // For example, ssrc 1234 gives "recv_rtp_src_0_1234_", which matches "recv_rtp_src_0_1234_96"
    // but not a pad of ssrc 12345; the trailing underscore ends the number.
    const QByteArray prefix = "recv_rtp_src_0_" + QByteArray::number(ssrc) + "_";
    std::vector<Ref<GstPad>> left;
    // Pads are collected first and removed afterwards, so the pad list is not changed during the
    // walk.
    Each(gst_element_iterate_src_pads(rtpbin), [&left, &prefix](gpointer object) {
        auto* pad = GST_PAD(object);
        // A resync can show the same pad again, and this check keeps it from being taken twice.
        const bool seen
            = std::any_of(left.begin(), left.end(), [pad](const Ref<GstPad>& taken) { return taken.get() == pad; });
        if (!seen && QByteArray(GST_PAD_NAME(pad)).startsWith(prefix))
            left.push_back(Ref<GstPad>(GST_PAD(gst_object_ref(pad))));
        return false;
    });
    for (const Ref<GstPad>& pad : left) {
        // The element behind the pad is found through the ghost pad's target before the pad is
        // removed.
        const Ref<GstPad> target(gst_ghost_pad_get_target(GST_GHOST_PAD(pad.get())));
        const Ref<GstElement> behind(target ? gst_pad_get_parent_element(target.get()) : nullptr);
        gst_pad_set_active(pad.get(), FALSE);
        gst_element_remove_pad(rtpbin, pad.get());
        // Only an element that is rtpbin's own child is stopped and removed.
        if (behind && GST_OBJECT_PARENT(behind.get()) == GST_OBJECT(rtpbin)) {
            // Locking the state keeps rtpbin's own state changes from reaching the element while
            // it goes to NULL and leaves.
            gst_element_set_locked_state(behind.get(), TRUE);
            gst_element_set_state(behind.get(), GST_STATE_NULL);
            gst_bin_remove(GST_BIN(rtpbin), behind.get());
        }
    }
}

void StopLeftovers(GstElement* pipeline)
{
    Each(gst_bin_iterate_recurse(GST_BIN(pipeline)), [](gpointer object) {
        auto* element = GST_ELEMENT(object);
        GstState state = GST_STATE_NULL;
        // A zero timeout reads the current state without waiting for a change in progress.
        gst_element_get_state(element, &state, nullptr, 0);
        if (state != GST_STATE_NULL)
            gst_element_set_state(element, GST_STATE_NULL);
        return false;
    });
}

} // namespace rtcnet
