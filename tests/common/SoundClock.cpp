/*
 * Measures, for one remote uid, how much the longest gap between arriving sound packets exceeds
 * the gap their RTP timestamps state. The constructor registers a part watcher that puts a buffer
 * probe on the sink pad of each received branch of that uid that decodes sound. OnPacket takes the
 * timestamp from each buffer and feeds Count::Add, and TakePauseSlipMs reads and resets the result
 * under the same mutex. The watcher holds Count only weakly, while each probe holds its own strong
 * reference, freed along with the probe.
 */
#include "SoundClock.h"

#include "PartWatchers.h"
#include "platform/rtc/MediaRef.h"

#include <QMutex>

struct SoundClock::Count {
    QMutex lock;
    bool any = false; // a packet came
    gint64 lastUs = 0; // when the latest came, monotonic
    quint32 lastRtp = 0;
    qint64 longestUs = -1; // the longest pause since the start
    qint64 slipUs = 0; // across it

    void Add(gint64 nowUs, quint32 rtp)
    {
        QMutexLocker locker(&lock);
        if (any) {
            const qint64 pauseUs = nowUs - lastUs;
            // The sound's clock runs at 48 kHz; a difference of the 32-bit
            // timestamps also spans their wrap.
            const qint64 saidUs = qint64(qint32(rtp - lastRtp)) * 1000 / 48;
            if (pauseUs > longestUs) {
                longestUs = pauseUs;
                slipUs = pauseUs - saidUs;
            }
        }
        any = true;
        lastUs = nowUs;
        lastRtp = rtp;
    }
};

namespace {

GstPadProbeReturn OnPacket(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    guint8 header[8] = {};
    if (gst_buffer_extract(GST_PAD_PROBE_INFO_BUFFER(info), 0, header, sizeof header) == sizeof header) {
        // Bytes 4 to 7 of the RTP header hold its big-endian timestamp; buffers shorter than 8
        // bytes are skipped.
        const quint32 rtp = quint32(header[4]) << 24 | quint32(header[5]) << 16 | quint32(header[6]) << 8 | header[7];
        (*static_cast<std::shared_ptr<SoundClock::Count>*>(data))->Add(g_get_monotonic_time(), rtp);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

SoundClock::SoundClock(unsigned uid)
    : m_count(std::make_shared<Count>())
{
    std::weak_ptr<Count> count = m_count;
    m_watcher = PartWatchers::Add([uid, count](rtcmedia::Part part, qint64 key, GstElement* element) {
        // Once the SoundClock is gone the weak pointer yields null, and no probe is added.
        const auto counted = count.lock();
        if (!counted || part != rtcmedia::Part::ReceivedBranch || key != qint64(uid)
            || !PartWatchers::DecodesSound(element))
            return;
        const rtcmedia::Ref<GstPad> in(gst_element_get_static_pad(element, "sink"));
        if (in)
            gst_pad_add_probe(in.get(), GST_PAD_PROBE_TYPE_BUFFER, OnPacket, new std::shared_ptr<Count>(counted),
                [](gpointer data) { delete static_cast<std::shared_ptr<Count>*>(data); });
    });
}

SoundClock::~SoundClock()
{
    PartWatchers::Remove(m_watcher);
}

std::optional<qint64> SoundClock::TakePauseSlipMs()
{
    QMutexLocker lock(&m_count->lock);
    std::optional<qint64> slipMs;
    if (m_count->longestUs >= 0)
        slipMs = m_count->slipUs / 1000;
    // Resetting longestUs to -1 lets the next pause of any length win; any stays set, so the first
    // pause after a call is measured from the last packet before it.
    m_count->longestUs = -1;
    return slipMs;
}
