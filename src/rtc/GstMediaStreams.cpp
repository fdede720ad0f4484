/*
 * Puts GStreamer pipelines behind the AudioStream and CameraStream interfaces, driven by Qt timers
 * that poll them. An audio input runs device, audioconvert, audioresample and appsink, and each
 * tick drains every ready sample into the target device or a Pipe. An output runs the same chain
 * in reverse from an appsrc, and each tick pushes the caller's bytes as timestamped buffers. A
 * camera runs its picture source through videoconvert and videoscale into a 640×480 BGRx appsink,
 * and the newest frame is painted on a label over the viewfinder. Every tick checks the bus first,
 * so an error stops the stream.
 */
#include "GstMediaStreams.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "platform/rtc/EngineCore.h"
#include "platform/rtc/Media.h"
#include "platform/rtc/MediaRef.h"
#include "rtc/GeneratedDevices.h"

#include <QCameraViewfinder>
#include <QDebug>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace GstMediaStreams {

namespace {

using rtcengine::DeviceKind;
using rtcmedia::Adopt;
using rtcmedia::Ref;
using rtcmedia::Sink;

constexpr int kTickMs = 20;
// What an output holds ahead of the device while it pulls from a source.
constexpr int kAheadMs = 200;
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// The raw audio caps of a Qt format; null for one GStreamer has no name
// for.
Ref<GstCaps> AudioCaps(const QAudioFormat& format)
{
    // Byte order only matters for names of samples wider than 8 bits.
    const bool little = format.byteOrder() == QAudioFormat::LittleEndian;
    QString name;
    switch (format.sampleType()) {
    case QAudioFormat::SignedInt:
        // E.g. signed 16-bit little-endian becomes "S16LE", while 8-bit unsigned stays "U8" with
        // no byte order.
        name = QStringLiteral("S%1").arg(format.sampleSize());
        break;
    case QAudioFormat::UnSignedInt:
        name = QStringLiteral("U%1").arg(format.sampleSize());
        break;
    case QAudioFormat::Float:
        name = QStringLiteral("F%1").arg(format.sampleSize());
        break;
    default:
        // An unnamed sample type yields null caps, which Build() treats as a failure to open.
        return nullptr;
    }
    if (format.sampleSize() > 8)
        name += little ? QLatin1String("LE") : QLatin1String("BE");
    return Adopt(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, name.toUtf8().constData(), "rate",
        G_TYPE_INT, format.sampleRate(), "channels", G_TYPE_INT, format.channelCount(), "layout", G_TYPE_STRING,
        "interleaved", nullptr));
}

Ref<GstElement> Make(const char* factory)
{
    Ref<GstElement> element = Sink(gst_element_factory_make(factory, nullptr));
    // A missing factory gives a null element, and every caller checks for it.
    if (!element)
        qWarning() << "media devices: GStreamer has no" << factory;
    return element;
}

// The pipeline's first error or end of stream since the last look.
GstMessageType PollBus(GstElement* pipeline)
{
    const Ref<GstBus> bus = Adopt(gst_element_get_bus(pipeline));
    GstMessageType seen = GST_MESSAGE_UNKNOWN;
    // Pops without waiting and only error or end-of-stream messages, draining everything queued
    // since the last poll.
    while (const Ref<GstMessage> message
        = Adopt(gst_bus_pop_filtered(bus.get(), GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)))) {
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
            GError* parsed = nullptr;
            gst_message_parse_error(message.get(), &parsed, nullptr);
            const Ref<GError> error = Adopt(parsed);
            qWarning() << "media devices: the device failed:" << (error ? error->message : "");
            seen = GST_MESSAGE_ERROR;
        } else if (seen != GST_MESSAGE_ERROR) {
            seen = GST_MESSAGE_EOS;
        }
    }
    return seen;
}

// Stops the pipeline and lets it go.
void Dispose(Ref<GstElement>& pipeline)
{
    // Going to NULL first stops the pipeline's streaming before the last reference is dropped.
    if (pipeline)
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    pipeline.reset();
}

class GstAudioStream : public AudioStream
{
public:
    // The DeviceMaker is called on every Begin(), so each start builds a new device element.
    GstAudioStream(QAudio::Mode mode, DeviceMaker device, const QAudioFormat& format)
        : m_mode(mode)
        , m_device(std::move(device))
        , m_format(format)
    {
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    }
    ~GstAudioStream() override { Close(); }

    QAudioFormat format() const override { return m_format; }
    QAudio::State state() const override { return m_state; }
    QAudio::Error error() const override { return m_error; }
    void start(QIODevice* device) override
    {
        // Record() and Play() prefer m_pipe, so the old pipe must go for the new device to be
        // used.
        m_pipe.reset();
        m_target = Begin() ? device : nullptr;
    }
    QIODevice* start() override
    {
        if (!Begin())
            return nullptr;
        m_pipe = std::make_unique<GeneratedDevices::Pipe>();
        return m_target = m_pipe.get();
    }
    void suspend() override
    {
        // Only an active stream pauses. Any other state is left as it is.
        if (m_pipeline && m_state == QAudio::ActiveState) {
            gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
            SetState(QAudio::SuspendedState);
        }
    }
    void resume() override
    {
        if (m_pipeline && m_state == QAudio::SuspendedState) {
            gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING);
            SetState(QAudio::ActiveState);
        }
    }
    void stop() override
    {
        Close();
        SetState(QAudio::StoppedState);
    }
    // Only an input reports queued bytes. Unsent output bytes in the pipe count as 0.
    int bytesReady() const override { return m_mode == QAudio::AudioInput && m_pipe ? int(m_pipe->data.size()) : 0; }
    void setNotifyInterval(int) override { }

private:
    bool Begin()
    {
        // Tears down any running pipeline first, so a restart emits Stopped before Active.
        stop();
        m_error = QAudio::NoError;
        // Timestamps restart at zero for the new pipeline.
        m_frames = 0;
        m_ended = false;
        if (!Build()) {
            // Drops whatever part of the pipeline Build() got as far as making.
            Close();
            m_error = QAudio::OpenError;
            SetState(QAudio::StoppedState);
            return false;
        }
        SetState(QAudio::ActiveState);
        m_timer.start();
        return true;
    }

    bool Build()
    {
        const Ref<GstCaps> caps = AudioCaps(m_format);
        if (!caps)
            return false;
        const Ref<GstElement> device = m_device();
        const Ref<GstElement> convert = Make("audioconvert");
        const Ref<GstElement> resample = Make("audioresample");
        Ref<GstElement> end = Make(m_mode == QAudio::AudioInput ? "appsink" : "appsrc");
        if (!device || !convert || !resample || !end)
            return false;
        m_pipeline = Sink(gst_pipeline_new(nullptr));
        GstBin* bin = GST_BIN(m_pipeline.get());
        if (m_mode == QAudio::AudioInput) {
            // The caps force conversion to the stream's format. With sync off, buffers arrive as
            // soon as they are produced, and at most 100 are held, dropping old ones if ticks fall
            // behind.
            g_object_set(end.get(), "caps", caps.get(), "sync", FALSE, "max-buffers", 100, "drop", TRUE, nullptr);
            gst_bin_add_many(bin, device.get(), convert.get(), resample.get(), end.get(), nullptr);
            gst_element_link_many(device.get(), convert.get(), resample.get(), end.get(), nullptr);
        } else {
            // Time format matches Push(), which stamps buffers in nanoseconds.
            g_object_set(end.get(), "caps", caps.get(), "format", GST_FORMAT_TIME, nullptr);
            gst_bin_add_many(bin, end.get(), convert.get(), resample.get(), device.get(), nullptr);
            gst_element_link_many(end.get(), convert.get(), resample.get(), device.get(), nullptr);
        }
        m_end = std::move(end);
        // Only a failed change to PLAYING counts as failing to open. An asynchronous change counts
        // as success.
        return gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }

    void Close()
    {
        m_timer.stop();
        Dispose(m_pipeline);
        m_end.reset();
    }

    void SetState(QAudio::State state)
    {
        if (state != m_state)
            emit stateChanged(m_state = state);
    }

    void Tick()
    {
        if (!m_pipeline)
            return;
        // The bus is checked before any data moves, so an error also stops a suspended stream.
        const GstMessageType seen = PollBus(m_pipeline.get());
        if (seen == GST_MESSAGE_ERROR) {
            Close();
            m_error = QAudio::IOError;
            SetState(QAudio::StoppedState);
            return;
        }
        if (seen == GST_MESSAGE_EOS) {
            // End of stream leaves the pipeline in place until stop() or a new start.
            SetState(QAudio::IdleState);
            return;
        }
        // While suspended, or after a failed start, no bytes move.
        if (m_state != QAudio::ActiveState || !m_target)
            return;
        if (m_mode == QAudio::AudioInput)
            Record();
        else
            Play();
    }

    void Record()
    {
        QByteArray recorded;
        // A zero timeout never blocks, so one tick takes every sample that is already queued.
        while (const Ref<GstSample> sample = Adopt(gst_app_sink_try_pull_sample(GST_APP_SINK(m_end.get()), 0))) {
            GstMapInfo map;
            GstBuffer* buffer = gst_sample_get_buffer(sample.get());
            // A buffer that cannot be mapped is skipped.
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                recorded.append(reinterpret_cast<const char*>(map.data), int(map.size));
                gst_buffer_unmap(buffer, &map);
            }
        }
        if (recorded.isEmpty())
            return;
        // As with a generated input, a pipe reader learns of new bytes only through the explicit
        // readyRead.
        if (m_pipe) {
            m_pipe->data.append(recorded);
            emit m_pipe->readyRead();
        } else {
            m_target->write(recorded);
        }
    }

    void Play()
    {
        const int bytesPerFrame = m_format.bytesPerFrame();
        if (bytesPerFrame <= 0)
            return;
        auto* source = GST_APP_SRC(m_end.get());
        if (m_pipe) {
            // A pipe output sends everything written since the last tick, with no look-ahead
            // limit.
            Push(std::exchange(m_pipe->data, QByteArray()));
            return;
        }
        // E.g. 48000 Hz at 4 bytes per frame: 48000 × 200 / 1000 × 4 = 38400 bytes held ahead.
        const qint64 ahead = qint64(m_format.sampleRate()) * kAheadMs / 1000 * bytesPerFrame;
        // Refills until the appsrc holds the target, reading half of it per chunk in whole frames
        // (19200 bytes in the example above).
        while (!m_ended && qint64(gst_app_src_get_current_level_bytes(source)) < ahead) {
            const QByteArray chunk = m_target->read(ahead / 2 / bytesPerFrame * bytesPerFrame);
            if (chunk.isEmpty()) {
                // An empty read before the end waits for the next tick. At the end, end of stream
                // is signalled once, and m_ended keeps it from repeating.
                if (m_target->atEnd()) {
                    m_ended = true;
                    gst_app_src_end_of_stream(source);
                }
                break;
            }
            Push(chunk);
        }
    }

    void Push(const QByteArray& bytes)
    {
        // Bytes past the last whole frame are not pushed, e.g. 10 bytes at 4 bytes per frame push
        // 2 frames, which is 8 bytes.
        const int frames = bytes.size() / m_format.bytesPerFrame();
        if (frames <= 0)
            return;
        Ref<GstBuffer> buffer
            = Adopt(gst_buffer_new_memdup(bytes.constData(), gsize(frames) * m_format.bytesPerFrame()));
        // Timestamps come from the running frame count, e.g. after 960 frames at 48000 Hz the next
        // buffer starts at 20 ms.
        GST_BUFFER_PTS(buffer.get())
            = gst_util_uint64_scale(quint64(m_frames), GST_SECOND, quint64(m_format.sampleRate()));
        GST_BUFFER_DURATION(buffer.get())
            = gst_util_uint64_scale(quint64(frames), GST_SECOND, quint64(m_format.sampleRate()));
        m_frames += frames;
        gst_app_src_push_buffer(GST_APP_SRC(m_end.get()), buffer.release()); // takes it over
    }

    const QAudio::Mode m_mode;
    const DeviceMaker m_device;
    const QAudioFormat m_format;
    QAudio::State m_state = QAudio::StoppedState;
    QAudio::Error m_error = QAudio::NoError;
    Ref<GstElement> m_pipeline;
    Ref<GstElement> m_end; // the pipeline's appsink or appsrc, while it runs
    QTimer m_timer;
    QPointer<QIODevice> m_target;
    std::unique_ptr<GeneratedDevices::Pipe> m_pipe;
    qint64 m_frames = 0;
    bool m_ended = false;
};

class GstCameraStream : public CameraStream
{
public:
    GstCameraStream(const Ref<GstElement>& pictures, QCameraViewfinder* view)
        : m_view(view)
        , m_pipeline(Sink(gst_pipeline_new(nullptr)))
        , m_sink(Make("appsink"))
    {
        const Ref<GstElement> convert = Make("videoconvert");
        const Ref<GstElement> scale = Make("videoscale");
        const Ref<GstCaps> caps = Adopt(
            gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, kPictureWidth,
                "height", G_TYPE_INT, kPictureHeight, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
        GstBin* bin = GST_BIN(m_pipeline.get());
        // The picture source joins the pipeline even if another part is missing. m_linked then
        // stays false and start() reports failure.
        gst_bin_add(bin, pictures.get());
        if (convert && scale && m_sink) {
            // Holding one buffer and dropping older ones keeps only the newest frame, so a slow
            // tick shows the latest picture.
            g_object_set(m_sink.get(), "caps", caps.get(), "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
            gst_bin_add_many(bin, convert.get(), scale.get(), m_sink.get(), nullptr);
            m_linked = gst_element_link_many(pictures.get(), convert.get(), scale.get(), m_sink.get(), nullptr);
        }
        // Polls for frames every 40 ms.
        m_timer.setInterval(kTickMs * 2);
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    }
    ~GstCameraStream() override
    {
        stop();
        Dispose(m_pipeline);
    }
    void start() override
    {
        // A live label means start() already succeeded.
        if (m_picture)
            return; // already showing
        if (!m_linked || gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            // Queued onto the event loop, so failed is emitted after start() has returned.
            QTimer::singleShot(0, this, &CameraStream::failed);
            return;
        }
        // The label is a child of the viewfinder sized to it, and its black background covers it.
        m_picture = new QLabel(m_view);
        m_picture->setAlignment(Qt::AlignCenter);
        m_picture->setStyleSheet(QStringLiteral("background:#000000;"));
        m_picture->resize(m_view->size());
        m_picture->show();
        m_timer.start();
    }
    void stop() override
    {
        m_timer.stop();
        if (m_pipeline)
            gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        // Deleting the label nulls the QPointer, which lets start() run again and stops Tick()
        // from painting.
        delete m_picture;
    }

private:
    void Tick()
    {
        // Tick() runs only while the timer does, that is between a successful start() and stop().
        if (PollBus(m_pipeline.get()) == GST_MESSAGE_ERROR) {
            stop();
            emit failed();
            return;
        }
        const Ref<GstSample> sample = Adopt(gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink.get()), 0));
        // Nothing is painted without a new frame or once the label is gone.
        if (!sample || !m_picture)
            return;
        GstBuffer* buffer = gst_sample_get_buffer(sample.get());
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // BGRx in memory is Qt's RGB32 on this little-endian machine.
            const QImage image(map.data, kPictureWidth, kPictureHeight, kPictureWidth * 4, QImage::Format_RGB32);
            m_picture->resize(m_view->size());
            m_picture->setPixmap(
                QPixmap::fromImage(image.scaled(m_view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            gst_buffer_unmap(buffer, &map);
        }
    }

    QCameraViewfinder* m_view; // the caller's, which outlives the stream
    Ref<GstElement> m_pipeline;
    Ref<GstElement> m_sink; // also the pipeline's, unless a part is missing
    bool m_linked = false;
    QTimer m_timer;
    QPointer<QLabel> m_picture;
};

} // namespace

std::unique_ptr<AudioStream> OpenAudio(QAudio::Mode mode, const QString& id, const QAudioFormat& format)
{
    const DeviceKind kind = mode == QAudio::AudioInput ? DeviceKind::Recording : DeviceKind::Playback;
    // The id is captured, so each Begin() makes a new element for the same device.
    return OpenAudioOn(
        mode, [kind, id] { return rtcmedia::MakeDeviceElement(kind, id); }, format);
}

std::unique_ptr<AudioStream> OpenAudioOn(QAudio::Mode mode, DeviceMaker device, const QAudioFormat& format)
{
    rtcmedia::Init();
    return std::make_unique<GstAudioStream>(mode, std::move(device), format);
}

bool PlaysThroughClassMix(const QString& id)
{
    return !id.isEmpty() && !rtcmedia::SoundServerAnswers() && id == rtcmedia::ChosenDevice(DeviceKind::Playback)
        && !rtcengine::IsGenerated(DeviceKind::Playback, id);
}

std::unique_ptr<AudioStream> OpenIntoClassMix(const QAudioFormat& format)
{
    // An output stream whose device element comes from MakeSpeakerSink() each time it starts.
    return OpenAudioOn(
        QAudio::AudioOutput, [] { return rtcmedia::MakeSpeakerSink(); }, format);
}

std::unique_ptr<CameraStream> OpenCamera(const QString& id, unsigned uid, QCameraViewfinder* view)
{
    const Ref<GstElement> pictures = rtcmedia::MakeCameraPictures(id, uid);
    // With no picture source there is no stream, and the caller gets null.
    if (!pictures)
        return nullptr;
    return std::make_unique<GstCameraStream>(pictures, view);
}

} // namespace GstMediaStreams
