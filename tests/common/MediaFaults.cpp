/*
 * Lets tests break live media pipelines. A part watcher records each publisher, subscriber and
 * received branch element as it is made, keyed by uid and, for branches, by whether they decode
 * sound. The Fail methods look up the newest still-living element of a kind, find a named child,
 * and make it post an error, either at once or from its streaming thread at its next buffer.
 * Elements are held by weak references, so recording keeps nothing alive, and the watcher reaches
 * the record through a weak pointer.
 */
#include "MediaFaults.h"

#include "PartWatchers.h"
#include "platform/rtc/MediaRef.h"

#include <QList>
#include <QMutex>
#include <algorithm>
#include <list>

using rtcmedia::Part;
using rtcmedia::Ref;

struct MediaFaults::Parts {
    struct Made {
        Part part;
        qint64 key;
        // Weak, so a finished pipeline can still be freed; ~Parts clears it.
        GWeakRef element;
        bool sound = false; // a received branch's
    };
    mutable QMutex lock;
    std::list<Made> made;

    ~Parts()
    {
        for (Made& part : made)
            g_weak_ref_clear(&part.element);
    }

    // The part made last of that kind and key (and sound), referenced.
    Ref<GstElement> Last(Part part, qint64 key, bool sound = false) const
    {
        QMutexLocker locker(&lock);
        // Searches newest first and skips entries whose element is already freed, so a rebuilt
        // pipeline wins over an old one.
        for (auto at = made.rbegin(); at != made.rend(); ++at) {
            if (at->part != part || at->key != key || at->sound != sound)
                continue;
            Ref<GstElement> element(static_cast<GstElement*>(g_weak_ref_get(const_cast<GWeakRef*>(&at->element))));
            if (element)
                return element;
        }
        return nullptr;
    }
};

namespace {

// element posts an error. Given out, it does so as a failing element of a
// stream does, from its streaming thread: at its next buffer there, and
// what it pushes there fails from then on.
void Fail(GstElement* element, GstPad* out)
{
    // The GError is copied into the message, so it is freed here after posting.
    const auto post = [](GstElement* element) {
        GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "a failure forced by the test");
        gst_element_post_message(element, gst_message_new_error(GST_OBJECT(element), error, "MediaFaults"));
        g_error_free(error);
    };
    // With no pad the error is posted at once, from the calling thread.
    if (!out)
        return post(element);
    struct Failing {
        decltype(post) tell;
        bool told = false;
    };
    // The probe stays installed, so every later buffer on the pad is dropped and its push fails
    // with GST_FLOW_ERROR; only the first buffer posts the error.
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
            auto* failing = static_cast<Failing*>(data);
            if (!failing->told) {
                failing->told = true;
                const Ref<GstElement> element(gst_pad_get_parent_element(pad));
                if (element)
                    failing->tell(element.get());
            }
            // A handled probe must dispose of the buffer itself, so it is unreffed and the probe's
            // data cleared.
            gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
            GST_PAD_PROBE_INFO_DATA(info) = nullptr;
            GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
            return GST_PAD_PROBE_HANDLED;
        },
        new Failing { post }, [](gpointer data) { delete static_cast<Failing*>(data); });
}

// The element named name inside the publisher's pipeline of localUid, and
// the element the source inside it is.
bool FailSource(const MediaFaults::Parts& parts, unsigned localUid, const char* name)
{
    // Null when no publisher pipeline of localUid is alive, in which case the bin lookup is
    // skipped and false is returned.
    const Ref<GstElement> pipeline = parts.Last(Part::Publisher, localUid);
    const Ref<GstElement> bin(pipeline ? gst_bin_get_by_name(GST_BIN(pipeline.get()), name) : nullptr);
    if (!bin)
        return false;
    Ref<GstElement> source(gst_bin_get_by_name(GST_BIN(bin.get()), "source"));
    // A bin with no child named source is itself treated as the source.
    if (!source)
        source.reset(GST_ELEMENT(gst_object_ref(bin.get())));
    // If the element has no src pad, out is null and Fail posts the error at once.
    const Ref<GstPad> out(gst_element_get_static_pad(source.get(), "src"));
    Fail(source.get(), out.get());
    return true;
}

} // namespace

MediaFaults::MediaFaults()
    : m_parts(std::make_shared<Parts>())
{
    std::weak_ptr<Parts> parts = m_parts;
    m_watcher = PartWatchers::Add([parts](Part part, qint64 key, GstElement* element) {
        // The callback keeps only a weak pointer, so once Parts is gone it records nothing.
        const auto watched = parts.lock();
        if (!watched || (part != Part::Publisher && part != Part::Subscriber && part != Part::ReceivedBranch))
            return;
        QMutexLocker lock(&watched->lock);
        watched->made.emplace_back();
        Parts::Made& made = watched->made.back();
        made.part = part;
        made.key = key;
        // sound is worked out only for received branches; the other kinds keep false, which Last's
        // default argument matches.
        made.sound = part == Part::ReceivedBranch && PartWatchers::DecodesSound(element);
        g_weak_ref_init(&made.element, element);
    });
}

MediaFaults::~MediaFaults()
{
    PartWatchers::Remove(m_watcher);
}

bool MediaFaults::FailDecoder(unsigned uid, bool sound)
{
    // Gives false when there is no living branch of that uid and kind, or when the branch has no
    // child named decoder.
    const Ref<GstElement> branch = m_parts->Last(Part::ReceivedBranch, uid, sound);
    const Ref<GstElement> decoder(branch ? gst_bin_get_by_name(GST_BIN(branch.get()), "decoder") : nullptr);
    if (!decoder)
        return false;
    const Ref<GstPad> out(gst_element_get_static_pad(decoder.get(), "src"));
    Fail(decoder.get(), out.get());
    return true;
}

bool MediaFaults::FailConnection(Part part, unsigned localUid)
{
    const Ref<GstElement> pipeline = m_parts->Last(part, localUid);
    const Ref<GstElement> webrtc(pipeline ? gst_bin_get_by_name(GST_BIN(pipeline.get()), "webrtc") : nullptr);
    if (!webrtc)
        return false;
    // The webrtc element is failed directly, with no pad probe.
    Fail(webrtc.get(), nullptr);
    return true;
}

bool MediaFaults::FailCamera(unsigned localUid)
{
    return FailSource(*m_parts, localUid, "camera");
}

bool MediaFaults::FailMicrophone(unsigned localUid)
{
    return FailSource(*m_parts, localUid, "microphone");
}

int MediaFaults::Branches(unsigned uid, bool sound) const
{
    QMutexLocker lock(&m_parts->lock);
    // Counts every matching branch recorded since construction, including ones whose element has
    // since been freed, because entries are never removed.
    return int(std::count_if(m_parts->made.begin(), m_parts->made.end(), [uid, sound](const Parts::Made& made) {
        return made.part == Part::ReceivedBranch && made.key == qint64(uid) && made.sound == sound;
    }));
}
