// The quiet a received stream leaves out, by its running time.
#include "MediaInner.h"

#include <algorithm>

namespace rtcmedia {

namespace {

// Rounding of timestamps.
constexpr GstClockTime kTolerance = GST_MSECOND;
// How far the samples may run ahead of the timestamps.
constexpr GstClockTime kMostAhead = 200 * GST_MSECOND;

} // namespace

SoundGaps::SoundGaps()
{
    gst_segment_init(&m_segment, GST_FORMAT_TIME);
}

size_t SoundGaps::Before(GstBuffer* buffer)
{
    const GstClockTime start = gst_segment_to_running_time(&m_segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (!GST_CLOCK_TIME_IS_VALID(start) || !GST_BUFFER_DURATION_IS_VALID(buffer)) {
        m_next = GST_CLOCK_TIME_NONE;
        return 0;
    }
    // Buffers that overlap (a jitter buffer catching up) still follow one
    // another: the stream's own time runs on by its samples, as long as it
    // keeps close to the timestamps.
    const GstClockTime next = m_next;
    if (!GST_CLOCK_TIME_IS_VALID(next) || start + kMostAhead < next) {
        m_next = start + GST_BUFFER_DURATION(buffer);
        return 0;
    }
    m_next = std::max(next, start) + GST_BUFFER_DURATION(buffer);
    if (start <= next + kTolerance)
        return 0;
    return size_t(gst_util_uint64_scale(start - next, kSampleRate, GST_SECOND));
}

void SoundGaps::Follow(GstEvent* event)
{
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        if (segment->format == GST_FORMAT_TIME)
            gst_segment_copy_into(segment, &m_segment);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        m_next = GST_CLOCK_TIME_NONE;
    }
}

} // namespace rtcmedia
