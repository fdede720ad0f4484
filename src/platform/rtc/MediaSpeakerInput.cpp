// The ways into the class mix: one input per output, and the sink through
// which the program's own sounds (the device test's) play into it.
#include "MediaSpeaker.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <QDebug>

namespace rtcmedia {

namespace {

constexpr GstClockTime kMargin = kSpeakerMargin;
constexpr int kChannels = kSpeakerChannels;
// How far an input keeping its pace may run ahead of the margin, by the
// unevenness of its own pipeline's pace, before what is beyond is dropped.
constexpr GstClockTime kPaceTolerance = 30 * GST_MSECOND;
// How late an input may come and still play in its place: the mix waits
// the margin for it, less a block for its own work. A stall of its
// pipeline shorter than that (a busy machine's) leaves no hole; setting it
// back onto the margin would.
constexpr GstClockTime kMostLate = kMargin - kSpeakerBlock;

// The speaker sink's input, with whether it told that the device does not
// play; owned by the sink's callbacks.
struct SinkInput {
    SpeakerInput input;
    bool told = false;
};

GstFlowReturn OnSinkSample(GstAppSink* sink, gpointer data)
{
    auto* feed = static_cast<SinkInput*>(data);
    Ref<GstSample> sample = Adopt(gst_app_sink_pull_sample(sink));
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
    if (buffer)
        feed->input.Play(gst_buffer_ref(buffer));
    if (!feed->input.DevicePlays() && !feed->told) {
        feed->told = true;
        Ref<GError> error = Adopt(g_error_new_literal(
            GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_WRITE, "The class's playback device does not play"));
        gst_element_post_message(
            GST_ELEMENT(sink), gst_message_new_error(GST_OBJECT(sink), error.get(), "the class mix plays to nobody"));
    }
    return GST_FLOW_OK;
}

} // namespace

Ref<GstElement> MakeSpeakerSink()
{
    Init();
    // Held until the sink's input holds it too: the mix is not made twice.
    const std::shared_ptr<Speaker> speaker = HoldSpeaker();
    Ref<GstElement> convert = Make("audioconvert");
    Ref<GstElement> resample = Make("audioresample");
    Ref<GstElement> caps = Make("capsfilter");
    Ref<GstElement> output = Make("appsink");
    if (!speaker || !convert || !resample || !caps || !output)
        return nullptr;
    SetCaps(caps.get(), PcmCaps(kChannels));
    g_object_set(output.get(), "sync", TRUE, "enable-last-sample", FALSE, nullptr);
    // The input (and the mix it holds) goes with the sink.
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = OnSinkSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(output.get()), &callbacks, new SinkInput,
        [](gpointer input) { delete static_cast<SinkInput*>(input); });
    Ref<GstElement> bin = Sink(gst_bin_new(nullptr));
    for (const Ref<GstElement>* element : { &convert, &resample, &caps, &output })
        gst_bin_add(GST_BIN(bin.get()), element->get());
    gst_element_link_many(convert.get(), resample.get(), caps.get(), output.get(), nullptr);
    Ghost(bin.get(), convert.get(), "sink");
    return bin;
}

SpeakerInput::SpeakerInput()
    : m_speaker(HoldSpeaker())
{ }

SpeakerInput::~SpeakerInput()
{
    if (m_source)
        m_speaker->Close(std::move(m_source));
}

bool SpeakerInput::DevicePlays() const
{
    return m_speaker && m_speaker->DevicePlays();
}

void SpeakerInput::Play(GstBuffer* buffer)
{
    Ref<GstBuffer> owned = Adopt(buffer);
    if (m_speaker && !m_source)
        m_source = m_speaker->Open();
    const GstClockTime arrived = m_source ? m_speaker->Now() : GST_CLOCK_TIME_NONE;
    if (!GST_CLOCK_TIME_IS_VALID(arrived) || !m_speaker->Started(arrived))
        return;
    if (m_epoch != m_speaker->Epoch()) {
        m_epoch = m_speaker->Epoch();
        m_next = GST_CLOCK_TIME_NONE;
    }
    // Each input plays the margin behind its arrival, one buffer after the
    // other while it keeps its pace; what comes late by less than the mix
    // waits for is still mixed in its place. One that ran dry (or starts)
    // is set onto the margin; of one that comes in a burst what is beyond
    // the margin is dropped.
    const GstClockTime now = arrived + kMargin;
    const GstClockTime duration = gst_util_uint64_scale(
        gst_buffer_get_size(owned.get()) / (kChannels * sizeof(gint16)), GST_SECOND, kSampleRate);
    owned.reset(gst_buffer_make_writable(owned.release()));
    GstBuffer* timed = owned.get();
    if (!GST_CLOCK_TIME_IS_VALID(m_next) || m_next + kMostLate < now) {
        m_next = now;
        GST_BUFFER_FLAG_SET(timed, GST_BUFFER_FLAG_DISCONT);
    } else if (m_next > now + kPaceTolerance) {
        return;
    }
    GST_BUFFER_PTS(timed) = m_next;
    GST_BUFFER_DTS(timed) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(timed) = duration;
    m_next += duration;
    // Refused while the mix restarts.
    gst_app_src_push_buffer(GST_APP_SRC(m_source.get()), owned.release());
}

} // namespace rtcmedia
