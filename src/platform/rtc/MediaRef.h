#pragma once

// Owned references to GLib and GStreamer objects. A Ref holds one reference
// and lets it go with the unref that matches its type; a raw pointer is a
// borrow. Floating references are sunk once, where the object is made
// (Sink); Adopt takes over a reference a call returned, Share adds one.
//
//     Ref<GstPad> pad = Adopt(gst_element_get_static_pad(element, "src"));
//     Ref<GstElement> queue = Sink(gst_element_factory_make("queue", nullptr));
//     gst_bin_add(bin, queue.get()); // the bin adds a reference of its own
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <memory>

namespace rtcmedia {

// The unref of each type a Ref may hold; a type not named here does not
// compile, rather than be let go the wrong way.
struct Unref {
    void operator()(GObject* object) const { g_object_unref(object); }
    void operator()(GstObject* object) const { gst_object_unref(object); }
    void operator()(GstElement* element) const { gst_object_unref(element); }
    void operator()(GstBin* bin) const { gst_object_unref(bin); }
    void operator()(GstPipeline* pipeline) const { gst_object_unref(pipeline); }
    void operator()(GstPad* pad) const { gst_object_unref(pad); }
    void operator()(GstBus* bus) const { gst_object_unref(bus); }
    void operator()(GstClock* clock) const { gst_object_unref(clock); }
    void operator()(GstElementFactory* factory) const { gst_object_unref(factory); }
    void operator()(GstDevice* device) const { gst_object_unref(device); }
    void operator()(GstDeviceMonitor* monitor) const { gst_object_unref(monitor); }
    void operator()(GstDeviceProvider* provider) const { gst_object_unref(provider); }
    void operator()(GstTaskPool* pool) const { gst_object_unref(pool); }
    void operator()(GstWebRTCRTPTransceiver* transceiver) const { gst_object_unref(transceiver); }
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
    void operator()(GstBufferList* list) const { gst_buffer_list_unref(list); }
    void operator()(GstEvent* event) const { gst_event_unref(event); }
    void operator()(GstMessage* message) const { gst_message_unref(message); }
    void operator()(GstQuery* query) const { gst_query_unref(query); }
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
    void operator()(GstPromise* promise) const { gst_promise_unref(promise); }
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
    void operator()(GstIterator* iterator) const { gst_iterator_free(iterator); }
    void operator()(GstSDPMessage* sdp) const { gst_sdp_message_free(sdp); }
    void operator()(GstWebRTCSessionDescription* description) const
    {
        gst_webrtc_session_description_free(description);
    }
    void operator()(GError* error) const { g_error_free(error); }
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
    void operator()(GSource* source) const { g_source_unref(source); }
    void operator()(gchar* text) const { g_free(text); }
};

template <typename T> using Ref = std::unique_ptr<T, Unref>;

// Takes over the reference a call handed out (null stays null).
template <typename T> Ref<T> Adopt(T* owned)
{
    return Ref<T>(owned);
}

// A reference of one's own to a GstObject (of any kind) another holds.
template <typename T> Ref<T> Share(T* borrowed)
{
    if (borrowed)
        gst_object_ref(borrowed);
    return Ref<T>(borrowed);
}

// Sinks the floating reference an element, pad or bin is made with.
template <typename T> Ref<T> Sink(T* floating)
{
    if (floating)
        gst_object_ref_sink(floating);
    return Ref<T>(floating);
}

} // namespace rtcmedia
