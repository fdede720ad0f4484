#pragma once

// The class mix and its device (MediaSpeaker.cpp), for the inputs that play
// into it (MediaSpeakerInput.cpp, MediaSpeakerPipe.cpp).
#include "MediaInner.h"
#include "MediaRef.h"

#include <atomic>
#include <mutex>

namespace rtcmedia {

constexpr GstClockTime kSpeakerMargin = kSpeakerMarginMs * GST_MSECOND;
// The mix's block, and the inputs' format.
constexpr GstClockTime kSpeakerBlock = 10 * GST_MSECOND;
constexpr int kSpeakerChannels = 2;

// Lives while held (ProcessWide): the next one opens the device only once
// the one before has closed it.
class Speaker : public std::enable_shared_from_this<Speaker>
{
public:
    // Builds and starts the mix on the chosen device; null when it cannot
    // run at all.
    static std::unique_ptr<Speaker> Begin();
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // An input of the mix, linked and playing (one an input gave back, or
    // a new one); null when it cannot be made. Close gives it back.
    Ref<GstElement> Open();
    void Close(Ref<GstElement> source);
    // The mix's running time now.
    GstClockTime Now() const;
    // Whether the device plays at its latency by running time now.
    bool Started(GstClockTime now) const
    {
        const GstClockTime startsAt = m_startsAt;
        return GST_CLOCK_TIME_IS_VALID(startsAt) && now >= startsAt;
    }
    // Bumped by every restart, which starts the mix's time afresh.
    unsigned Epoch() const { return m_epoch; }
    // False while the chosen device does not play (the user was told): the
    // mix plays to nobody.
    bool DevicePlays() const { return !m_failed; }
    // How long after an input hands a sample over it is heard.
    GstClockTime HeardAfterHanded() const { return kSpeakerMargin + m_heardAfter; }

    void UseDevice(const QString& id);
    QByteArray TakeProbe();
    void GiveProbe();

private:
    Speaker() = default;
    bool Start();
    // The device's sink, or one that plays to nobody (told) when the
    // device does not open.
    Ref<GstElement> DeviceSink(const QString& id);
    // Stops the mix, puts a sink for id in, and starts it again.
    void Restart(const QString& id);
    void Told(const QString& id, bool plays);
    void CloseLocked(Ref<GstElement> source);
    // The mix's own silence, a live source: the mix keeps the pace of the
    // clock (never running ahead of it), and its latency is the pipeline's
    // as any live source's is, so that the device plays in time.
    void AddQuiet();
    // The echo canceller's far end: the mix right before the device, held
    // back until the device plays it.
    void AddEchoProbe(GstElement* tee);
    // Learns from the pipeline's latency how long after its running time
    // the mix is heard.
    static GstPadProbeReturn OnLatency(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstBusSyncReply OnMessage(GstBus* bus, GstMessage* message, gpointer data);
    void OnError(GstMessage* message);
    // Has the pipeline's latency found and handed out again, off the
    // streaming threads.
    static void Recalculate(GstElement* pipeline);
    static GstPadProbeReturn OnPlaying(GstPad* pad, GstPadProbeInfo* info, gpointer data);

    Ref<GstElement> m_pipeline;
    // Borrowed from the pipeline, which holds them while it lives:
    GstElement* m_mixer = nullptr;
    GstElement* m_before = nullptr; // the element the device's sink follows
    GstElement* m_sink = nullptr;
    GstElement* m_probeQueue = nullptr; // holds the canceller's far end back; null without a probe
    GstElement* m_probeSink = nullptr;
    // The pads this object's probes are on (their data is this object),
    // removed as it goes.
    Ref<GstPad> m_toDevice;
    gulong m_latencyProbe = 0;
    Ref<GstPad> m_played; // where the mix goes to the device and the probe
    gulong m_playedProbe = 0;
    std::atomic<GstClockTime> m_heardAfter { kSpeakerMargin + kSpeakerBlock };
    // The running time from which the device plays at its latency; none
    // before it is known (the mix's own silence negotiated).
    std::atomic<GstClockTime> m_startsAt { GST_CLOCK_TIME_NONE };
    QByteArray m_probeName; // empty without an echo probe
    std::atomic<unsigned> m_epoch { 1 };
    // Written under m_mutex: the device did not open, and was told so.
    std::atomic<bool> m_failed { false };
    std::mutex m_mutex; // guards what follows, and restarts
    QString m_device;
    bool m_probeTaken = false;
    std::vector<Ref<GstElement>> m_free; // inputs given back
};

} // namespace rtcmedia
