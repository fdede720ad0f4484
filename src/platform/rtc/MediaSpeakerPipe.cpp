// Sound another library writes into a pipe, played into the class mix in
// its pace (the class video's, as libmpv writes it).
#include "MediaSpeaker.h"

#include "app/ProcessWide.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <QDebug>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace rtcmedia {

namespace {

constexpr int kChannels = kSpeakerChannels;
constexpr size_t kFrameBytes = kChannels * sizeof(gint16);
// The writer hands its sound over in chunks, as its own loop comes round
// (libmpv: at each picture, some 30 ms apart, now and then twice that):
// each is played this long after the one that opened a run came, so that
// the next ones come before their turn.
constexpr GstClockTime kLead = 100 * GST_MSECOND;
// The most held for playing, over the writer's largest burst (libmpv's
// first 65536 samples, at a start or a seek).
constexpr GstClockTime kMostHeld = 3 * GST_SECOND;
// The mix is let go after this long without sound (the writer stopped).
constexpr int kIdleMs = 2000;
// A small pipe, so that little waits in it: one page.
constexpr int kPipeBytes = 4096;

GstFlowReturn OnPaced(GstAppSink* sink, gpointer data)
{
    Ref<GstSample> sample = Adopt(gst_app_sink_pull_sample(sink));
    if (GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr)
        static_cast<SpeakerInput*>(data)->Play(gst_buffer_ref(buffer));
    return GST_FLOW_OK;
}

GstBusSyncReply OnPacingMessage(GstBus*, GstMessage* message, gpointer)
{
    OwnStreamingThread(message);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* parsed = nullptr;
        gst_message_parse_error(message, &parsed, nullptr);
        Ref<GError> error = Adopt(parsed);
        qWarning() << "RTC media: the piped sound fails:" << (error ? error->message : "");
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

struct SpeakerPipe::Inner {
    ~Inner()
    {
        for (int fd : { readEnd, writeEnd, stop }) {
            if (fd >= 0)
                close(fd);
        }
    }

    // The reading thread's loop: what comes is played; the mix is let go
    // while nothing comes.
    void Read();
    void Play(const char* bytes, size_t count);
    // Builds the pipeline that plays the sound in its pace into the mix:
    // a live source timed by this object, and a sink keeping the clock.
    bool Build();
    void TearDown();

    // Held while this lives, so that its latency is known before the
    // writer's first sound (the writer's pictures wait as long).
    std::shared_ptr<Speaker> speaker;
    int readEnd = -1;
    int writeEnd = -1; // kept open: the writer may close and open its end again
    int stop = -1; // an eventfd: the reading thread ends
    std::thread reader;
    std::mutex mutex; // guards what follows; the reading thread and the owner's
    Ref<GstElement> pipeline;
    GstElement* source = nullptr; // borrowed from the pipeline
    GstClockTime next = GST_CLOCK_TIME_NONE; // the pipeline's running time for the next sample
    bool held = false;
    bool jumped = false;
};

std::unique_ptr<SpeakerPipe> SpeakerPipe::Open()
{
    Init();
    auto inner = std::make_shared<Inner>();
    int ends[2] = { -1, -1 };
    if (pipe2(ends, O_CLOEXEC) != 0) {
        qWarning() << "RTC media: no pipe for a sound into the speaker:" << strerror(errno);
        return nullptr;
    }
    inner->readEnd = ends[0];
    inner->writeEnd = ends[1];
    inner->stop = eventfd(0, EFD_CLOEXEC);
    if (inner->stop < 0)
        return nullptr;
    fcntl(inner->readEnd, F_SETPIPE_SZ, kPipeBytes);
    inner->speaker = HoldSpeaker();
    std::unique_ptr<SpeakerPipe> pipe(new SpeakerPipe);
    pipe->m_inner = inner;
    inner->reader = std::thread([inner] { inner->Read(); });
    return pipe;
}

SpeakerPipe::~SpeakerPipe()
{
    const uint64_t one = 1;
    if (write(m_inner->stop, &one, sizeof one) != sizeof one)
        qWarning() << "RTC media: the piped sound's reader is not told to stop";
    m_inner->reader.join();
    std::lock_guard<std::mutex> lock(m_inner->mutex);
    m_inner->TearDown();
}

QString SpeakerPipe::Path() const
{
    return QStringLiteral("/dev/fd/%1").arg(m_inner->writeEnd);
}

qint64 SpeakerPipe::DelayMs() const
{
    // Until the mix knows its device's latency: its own, and a device's
    // buffer of a block or two.
    GstClockTime heard = kSpeakerMargin * 2 + kSpeakerBlock * 3;
    const std::shared_ptr<Speaker>& speaker = m_inner->speaker;
    if (speaker && speaker->Started(speaker->Now()))
        heard = speaker->HeardAfterHanded();
    return qint64((kLead + heard) / GST_MSECOND);
}

void SpeakerPipe::Hold(bool held)
{
    std::lock_guard<std::mutex> lock(m_inner->mutex);
    m_inner->held = held;
    // Running time stands still while paused: what waits keeps its place.
    if (m_inner->pipeline)
        gst_element_set_state(m_inner->pipeline.get(), held ? GST_STATE_PAUSED : GST_STATE_PLAYING);
}

void SpeakerPipe::Jumped()
{
    std::lock_guard<std::mutex> lock(m_inner->mutex);
    m_inner->jumped = true;
}

void SpeakerPipe::Inner::Read()
{
    std::vector<char> buffer(64 * 1024);
    size_t carried = 0; // the start of a frame split between two reads
    for (;;) {
        pollfd waits[2] = { { readEnd, POLLIN, 0 }, { stop, POLLIN, 0 } };
        bool playing = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            playing = pipeline != nullptr;
        }
        const int ready = poll(waits, 2, playing ? kIdleMs : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || waits[1].revents)
            return;
        if (ready == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!held)
                TearDown();
            continue;
        }
        const ssize_t count = read(readEnd, buffer.data() + carried, buffer.size() - carried);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            qWarning() << "RTC media: the piped sound cannot be read:" << strerror(errno);
            return;
        }
        const size_t have = carried + size_t(count);
        const size_t whole = have / kFrameBytes * kFrameBytes;
        Play(buffer.data(), whole);
        carried = have - whole;
        std::copy(buffer.begin() + whole, buffer.begin() + have, buffer.begin());
    }
}

void SpeakerPipe::Inner::Play(const char* bytes, size_t count)
{
    if (count == 0)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // What waits of before a jump is not heard after it.
    if (jumped)
        TearDown();
    jumped = false;
    if (!pipeline && !Build())
        return;
    Ref<GstClock> clock = Adopt(gst_element_get_clock(pipeline.get()));
    if (!clock)
        return;
    const GstClockTime now = gst_clock_get_time(clock.get()) - gst_element_get_base_time(pipeline.get());
    Ref<GstBuffer> buffer = Adopt(gst_buffer_new_memdup(bytes, count));
    const GstClockTime duration = gst_util_uint64_scale(count / kFrameBytes, GST_SECOND, kSampleRate);
    // One that comes after its turn opens a new run; a burst waits for its
    // turns.
    if (!GST_CLOCK_TIME_IS_VALID(next) || next < now) {
        next = now + kLead;
        GST_BUFFER_FLAG_SET(buffer.get(), GST_BUFFER_FLAG_DISCONT);
    }
    GST_BUFFER_PTS(buffer.get()) = next;
    GST_BUFFER_DURATION(buffer.get()) = duration;
    next += duration;
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer.release());
}

bool SpeakerPipe::Inner::Build()
{
    Ref<GstElement> made = Sink(gst_pipeline_new("speaker-pipe"));
    Ref<GstElement> input = Make("appsrc");
    Ref<GstElement> output = Make("appsink");
    if (!input || !output)
        return false;
    Ref<GstClock> clock = Adopt(gst_system_clock_obtain());
    gst_pipeline_use_clock(GST_PIPELINE(made.get()), clock.get());
    Ref<GstCaps> caps = Adopt(PcmCaps(kChannels));
    g_object_set(input.get(), "is-live", TRUE, "format", GST_FORMAT_TIME, "caps", caps.get(), "max-bytes", guint64(0),
        "max-time", guint64(kMostHeld), "leaky-type", 1 /* the newest */, nullptr);
    g_object_set(output.get(), "sync", TRUE, "enable-last-sample", FALSE, nullptr);
    // The input of the mix (and the mix it holds) goes with the sink.
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = OnPaced;
    gst_app_sink_set_callbacks(GST_APP_SINK(output.get()), &callbacks, new SpeakerInput,
        [](gpointer input) { delete static_cast<SpeakerInput*>(input); });
    gst_bin_add(GST_BIN(made.get()), input.get());
    gst_bin_add(GST_BIN(made.get()), output.get());
    gst_element_link(input.get(), output.get());
    Ref<GstBus> bus = Adopt(gst_pipeline_get_bus(GST_PIPELINE(made.get())));
    gst_bus_set_sync_handler(bus.get(), OnPacingMessage, nullptr, nullptr);
    if (gst_element_set_state(made.get(), held ? GST_STATE_PAUSED : GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(made.get(), GST_STATE_NULL);
        return false;
    }
    pipeline = std::move(made);
    source = input.get();
    next = GST_CLOCK_TIME_NONE;
    return true;
}

void SpeakerPipe::Inner::TearDown()
{
    if (!pipeline)
        return;
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    pipeline.reset();
    source = nullptr;
    next = GST_CLOCK_TIME_NONE;
}

} // namespace rtcmedia
