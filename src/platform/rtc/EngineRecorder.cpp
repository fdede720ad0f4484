// The class recording: what the local user hears (the microphone, every
// remote participant and the accompaniment), mixed in real time and
// encoded as AAC in ADTS frames into the file the engine is given.
//
// While it records, the media's sources hand their sound to its tap in
// their streaming threads, each filling a queue of its own; a pump thread
// takes what is due every 20 ms by the clock, sums the queues (silence
// where one has nothing), and pushes the mix into an encoding pipeline. A source that stops, lags or joins
// late never holds the file back: the clock alone says how much is written.
#include "platform/rtc/MediaInner.h"
#include "platform/rtc/MediaRef.h"

#include "EngineRecorder.h"
#include "platform/RtcEngine.h"

#include <gst/app/gstappsrc.h>

#include <QDebug>
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace rtcengine {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = rtcmedia::kSampleRate;
constexpr int kPumpMs = 20;
// A source plays once this much of it waits (after its start or after it
// ran dry). It rides over the unevenness of its buffers and over a busy
// machine holding its thread back for a moment; a file has no use for the
// low delay a speaker wants.
constexpr size_t kJitterSamples = kRate * 200 / 1000;
// A source that gets ahead of the clock by more (a faster sound card, or
// the backlog after a long stall) is brought back to the jitter margin.
constexpr size_t kMaxQueuedSamples = kRate;
constexpr int kStopWaitMs = 5000;

// Sample rate and AAC bit rate of each quality the engine accepts.
struct Quality {
    int rate = 0;
    int bitrate = 0;
};
Quality QualityOf(int quality)
{
    switch (quality) {
    case 0:
        return { 16000, 32000 };
    case 1:
        return { 22050, 48000 };
    case 2:
        return { 32000, 64000 };
    default:
        return {};
    }
}

// What the sources hand on while a recording runs: the media's tap on the
// sound the user hears, one queue per source.
struct Hearing : rtcmedia::HeardTap {
    std::mutex mutex;
    rtcmedia::SoundQueues sources { kJitterSamples, kMaxQueuedSamples, kJitterSamples };

    void Add(qint64 key, GstBuffer* buffer, int channels) override
    {
        std::vector<qint16> mono;
        if (!rtcmedia::MixDown(buffer, channels, mono)) {
            qWarning() << "RTC recorder: a buffer of" << channels << "channels from source" << key << "is dropped";
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        sources.Add(key, mono.data(), mono.size());
    }

    void AddQuiet(qint64 key, size_t count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sources.AddQuiet(key, count);
    }

    // The next count samples of the mix.
    std::vector<qint16> Take(size_t count)
    {
        std::vector<int> sum(count, 0);
        {
            std::lock_guard<std::mutex> lock(mutex);
            sources.MixInto(sum.data(), count);
        }
        std::vector<qint16> mix(count);
        for (size_t i = 0; i < count; ++i)
            mix[i] = qint16(std::clamp(sum[i], -32768, 32767));
        return mix;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        sources.Clear();
    }
};

// The encoding pipeline: appsrc ! audioconvert ! audioresample ! caps !
// voaacenc ! ADTS caps ! aacparse ! filesink. Null, with a log line, when
// it cannot be made; *appsrc is its source then.
rtcmedia::Ref<GstElement> NewEncoder(const QString& path, const Quality& quality, rtcmedia::Ref<GstElement>* appsrc)
{
    rtcmedia::Init();
    using rtcmedia::Sink;
    rtcmedia::Ref<GstElement> pipeline = Sink(rtcmedia::OwnThreads(gst_pipeline_new("class-recording")));
    const char* const factories[]
        = { "appsrc", "audioconvert", "audioresample", "capsfilter", "voaacenc", "capsfilter", "aacparse", "filesink" };
    std::vector<rtcmedia::Ref<GstElement>> elements;
    for (const char* factory : factories) {
        elements.push_back(rtcmedia::Make(factory));
        if (!elements.back())
            return nullptr;
    }
    GstElement* source = elements[0].get();
    g_object_set(source, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE, nullptr);
    rtcmedia::SetCaps(source, rtcmedia::PcmCaps(1));
    rtcmedia::SetCaps(elements[3].get(),
        gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, quality.rate, "channels", G_TYPE_INT, 1, nullptr));
    g_object_set(elements[4].get(), "bitrate", quality.bitrate, nullptr);
    rtcmedia::SetCaps(elements[5].get(),
        gst_caps_new_simple(
            "audio/mpeg", "mpegversion", G_TYPE_INT, 4, "stream-format", G_TYPE_STRING, "adts", nullptr));
    // Not prerolled: the pipeline is PLAYING (or failed) when set_state returns.
    g_object_set(elements[7].get(), "location", QFile::encodeName(path).constData(), "async", FALSE, nullptr);
    for (const rtcmedia::Ref<GstElement>& element : elements)
        gst_bin_add(GST_BIN(pipeline.get()), element.get());
    for (size_t i = 0; i + 1 < elements.size(); ++i) {
        if (!gst_element_link(elements[i].get(), elements[i + 1].get())) {
            qWarning() << "RTC recorder: the encoding pipeline does not link at" << i;
            return nullptr;
        }
    }
    *appsrc = std::move(elements[0]);
    return pipeline;
}

QString ErrorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const rtcmedia::Ref<GError> owned = rtcmedia::Adopt(error);
    return owned ? QString::fromUtf8(owned->message) : QString();
}

// The first error the pipeline's bus holds, waiting up to timeout for it
// (or for the end of the stream when eos); null when none came.
rtcmedia::Ref<GstMessage> PopError(GstElement* pipeline, GstClockTime timeout = 0, bool eos = false)
{
    const rtcmedia::Ref<GstBus> bus = rtcmedia::Adopt(gst_element_get_bus(pipeline));
    const auto types = GstMessageType(GST_MESSAGE_ERROR | (eos ? GST_MESSAGE_EOS : 0));
    return rtcmedia::Adopt(gst_bus_timed_pop_filtered(bus.get(), timeout, types));
}

} // namespace

struct Recorder::Inner {
    std::mutex control; // Start and Stop, one at a time
    mutable QMutex mutex; // guards recording and path
    bool recording = false;
    QString path;

    // Under control.
    rtcmedia::Ref<GstElement> pipeline;
    rtcmedia::Ref<GstElement> appsrc;
    std::shared_ptr<Hearing> hearing; // the media's tap while it runs
    std::thread pump;
    std::mutex pumpMutex;
    std::condition_variable wake;
    bool stopping = false; // under pumpMutex
    Clock::time_point started;
    quint64 written = 0; // samples; pump thread, then Stop after the join
    bool broken = false; // likewise
    int encoderRate = 0;

    // Pushes the mix due by the clock, and extra samples after it.
    void Pump(quint64 extra = 0)
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
        const quint64 due = quint64(elapsed) * kRate / 1000000 + extra;
        if (due <= written || broken)
            return;
        // After a stall (a suspended machine) the file takes at most a few
        // seconds of silence, not the whole gap at once.
        const size_t count = size_t(std::min<quint64>(due - written, quint64(kRate) * 5));
        const std::vector<qint16> mix = hearing->Take(count);
        GstBuffer* buffer = gst_buffer_new_memdup(mix.data(), mix.size() * sizeof(qint16));
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(written, GST_SECOND, kRate);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(count, GST_SECOND, kRate);
        written = std::max(written + count, due);
        // The source takes the buffer.
        if (gst_app_src_push_buffer(GST_APP_SRC(appsrc.get()), buffer) != GST_FLOW_OK)
            broken = true;
        if (const rtcmedia::Ref<GstMessage> error = PopError(pipeline.get())) {
            qWarning() << "RTC recorder: writing failed, the file ends here:" << ErrorText(error.get());
            broken = true;
        }
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(pumpMutex);
        while (!stopping) {
            wake.wait_for(lock, std::chrono::milliseconds(kPumpMs));
            lock.unlock();
            Pump();
            lock.lock();
        }
    }

    void Discard()
    {
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        appsrc.reset();
        pipeline.reset();
        rtcmedia::ClearHeardTap(hearing.get());
        hearing.reset();
    }

    int Start(const QString& target, int qualityValue)
    {
        std::lock_guard<std::mutex> guard(control);
        if (pipeline)
            return rtc::ERR_NOT_READY;
        const Quality quality = QualityOf(qualityValue);
        if (quality.rate == 0) {
            qWarning() << "RTC recorder: no such quality:" << qualityValue;
            return rtc::ERR_INVALID_ARGUMENT;
        }
        // One recording per process, as the sound the user hears is one.
        auto tap = std::make_shared<Hearing>();
        if (!rtcmedia::SetHeardTap(tap))
            return rtc::ERR_NOT_READY;
        hearing = tap;
        {
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                qWarning() << "RTC recorder: cannot write" << target << file.errorString();
                Discard();
                return rtc::ERR_INVALID_ARGUMENT;
            }
        }
        pipeline = NewEncoder(target, quality, &appsrc);
        if (!pipeline || gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            if (pipeline) {
                const rtcmedia::Ref<GstMessage> error = PopError(pipeline.get());
                qWarning() << "RTC recorder: the encoding pipeline does not start:"
                           << (error ? ErrorText(error.get()) : QString());
            }
            Discard();
            QFile::remove(target);
            return rtc::ERR_FAILED;
        }
        // What the sources handed on before the file began is not in it.
        hearing->Clear();
        written = 0;
        broken = false;
        encoderRate = quality.rate;
        stopping = false;
        started = Clock::now();
        pump = std::thread([this] { Run(); });
        QMutexLocker lock(&mutex);
        recording = true;
        path = target;
        return rtc::ERR_OK;
    }

    void Stop()
    {
        std::lock_guard<std::mutex> guard(control);
        if (!pipeline)
            return;
        {
            std::lock_guard<std::mutex> lock(pumpMutex);
            stopping = true;
        }
        wake.notify_all();
        pump.join();
        // Up to the moment of the stop, and two frames of the encoder more:
        // it holds back the part of a frame and decoders drop the first.
        Pump(quint64(2) * 1024 * kRate / quint64(encoderRate) + 1);
        // The encoder's last frames reach the file only through the end of
        // the stream; a player reads the whole length only then.
        if (!broken && gst_app_src_end_of_stream(GST_APP_SRC(appsrc.get())) == GST_FLOW_OK) {
            const rtcmedia::Ref<GstMessage> message = PopError(pipeline.get(), kStopWaitMs * GST_MSECOND, true);
            if (!message)
                qWarning() << "RTC recorder: the file was not finished in time";
            else if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
                qWarning() << "RTC recorder: finishing the file failed:" << ErrorText(message.get());
        }
        Discard();
        QMutexLocker lock(&mutex);
        recording = false;
    }
};

Recorder::Recorder()
    : m_inner(std::make_unique<Inner>())
{ }

Recorder::~Recorder()
{
    Stop();
}

int Recorder::Start(const QString& path, int quality)
{
    return m_inner->Start(path, quality);
}

void Recorder::Stop()
{
    m_inner->Stop();
}

bool Recorder::IsRecording() const
{
    QMutexLocker lock(&m_inner->mutex);
    return m_inner->recording;
}

QString Recorder::Path() const
{
    QMutexLocker lock(&m_inner->mutex);
    return m_inner->path;
}

} // namespace rtcengine
