/*
 * Lists sound devices and cameras through SystemDevices and opens them, picking for each device
 * among the class mix, Qt Multimedia, the generated demo devices and GStreamer. Get returns
 * whatever Set installed, or else a function-local SystemMedia. QtAudioStream and QtCameraStream
 * adapt Qt Multimedia's classes to the AudioStream and CameraStream interfaces: they forward each
 * call and relay state changes and failures as signals. The listing members are not virtual, so a
 * replacement installed by Set changes only format matching and opening, and the lists stay the
 * same.
 */
#include "MediaDevices.h"

#include "app/Nexus.h"
#include "rtc/GeneratedDevices.h"
#include "rtc/GstMediaStreams.h"
#include "session/DataManager.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QCamera>
#include <QCameraInfo>
#include <QCameraViewfinder>
#include <QDebug>

namespace {

// QAudioInput and QAudioOutput share their shape but no base class.
template <typename Audio> class QtAudioStream : public AudioStream
{
public:
    // m_audio is a child of this stream, so Qt deletes it together with the stream; the
    // constructor wires it up but does not start it.
    QtAudioStream(const QAudioDeviceInfo& device, const QAudioFormat& format)
        : m_audio(new Audio(device, format, this))
    {
        // By name: Qt Multimedia opens on first use, and its classes'
        // meta objects are not there before (the same for the camera).
        connect(m_audio, SIGNAL(stateChanged(QAudio::State)), this, SIGNAL(stateChanged(QAudio::State)));
    }
    ~QtAudioStream() override
    {
        // Stopping while being destroyed announces nothing.
        m_audio->disconnect(this);
        // This stop runs before QObject's destructor deletes m_audio as a child, so the device is
        // released while the wrapper still exists.
        m_audio->stop();
    }

    QAudioFormat format() const override { return m_audio->format(); }
    QAudio::State state() const override { return m_audio->state(); }
    QAudio::Error error() const override { return m_audio->error(); }
    void start(QIODevice* device) override { m_audio->start(device); }
    QIODevice* start() override { return m_audio->start(); }
    void suspend() override { m_audio->suspend(); }
    void resume() override { m_audio->resume(); }
    void stop() override { m_audio->stop(); }
    int bytesReady() const override
    {
        // QAudioOutput has no bytesReady, so the output branch must never be instantiated; if
        // constexpr discards it inside the template, and an output reports 0.
        if constexpr (std::is_same_v<Audio, QAudioInput>)
            return m_audio->bytesReady();
        else
            return 0;
    }
    void setNotifyInterval(int ms) override { m_audio->setNotifyInterval(ms); }

private:
    Audio* m_audio;
};

// Both a QCamera error and any availability other than Available become the single failed signal,
// so one loss can emit failed from both slots.
class QtCameraStream : public CameraStream
{
    Q_OBJECT

public:
    QtCameraStream(const QCameraInfo& info, QCameraViewfinder* view)
        : m_camera(new QCamera(info, this))
    {
        m_camera->setViewfinder(view);
        connect(m_camera, SIGNAL(error(QCamera::Error)), this, SLOT(OnError(QCamera::Error)));
        connect(m_camera, SIGNAL(availabilityChanged(QMultimedia::AvailabilityStatus)), this,
            SLOT(OnAvailabilityChanged(QMultimedia::AvailabilityStatus)));
    }
    void start() override { m_camera->start(); }
    void stop() override { m_camera->stop(); }

private slots:
    void OnError(QCamera::Error error)
    {
        qDebug() << "the camera failed, error:" << int(error) << m_camera->errorString();
        emit failed();
    }
    void OnAvailabilityChanged(QMultimedia::AvailabilityStatus status)
    {
        if (status != QMultimedia::Available)
            emit failed();
    }

private:
    QCamera* m_camera;
};

// The signed-in user's id converted to the engine's unsigned uid; 0 when there is no session data
// yet.
unsigned LocalUid()
{
    DataManager* data = Nexus::GetDataManager();
    return data ? unsigned(data->GetUserId()) : 0;
}

// Every listed device opened for real: Qt Multimedia's through Qt
// Multimedia, the others through GStreamer. Only the devices the engine
// makes the sound or pictures of (the demo's) are generated here: a
// microphone among them speaks, a camera shows the picture the engine
// sends.
class SystemMedia : public MediaDevices
{
public:
    // A device Qt Multimedia does not know (null info) gets the requested format back unchanged,
    // so any mismatch only shows when the stream opens.
    QAudioFormat NearestFormat(QAudio::Mode mode, const QString& name, const QAudioFormat& format) const override
    {
        const QAudioDeviceInfo device = SystemDevices::QtAudioDevice(mode, name);
        if (device.isNull() || device.isFormatSupported(format))
            return format;
        return device.nearestFormat(format);
    }
    std::unique_ptr<AudioStream> OpenAudio(QAudio::Mode mode, const QString& name, const QAudioFormat& format) override
    {
        // Checking the full list first means that a name no path knows returns null before any
        // device is touched.
        if (!AudioDevices(mode).contains(name))
            return nullptr;
        // The class mix may hold the device (one that admits one opener).
        if (mode == QAudio::AudioOutput
            && GstMediaStreams::PlaysThroughClassMix(SystemDevices::AudioId(QAudio::AudioOutput, name)))
            return GstMediaStreams::OpenIntoClassMix(format);
        // Qt Multimedia is tried before generated devices and GStreamer, so a name it knows, and
        // that the class mix does not take, opens through Qt Multimedia.
        const QAudioDeviceInfo device = SystemDevices::QtAudioDevice(mode, name);
        if (!device.isNull()) {
            if (mode == QAudio::AudioInput)
                return std::make_unique<QtAudioStream<QAudioInput>>(device, format);
            return std::make_unique<QtAudioStream<QAudioOutput>>(device, format);
        }
        if (SystemDevices::IsGeneratedAudio(mode, name))
            return std::make_unique<GeneratedDevices::Stream>(mode, name, format);
        // Whatever is left is addressed by its engine id; per GstMediaStreams, a device that will
        // not open still yields a stream, which stops with OpenError at start instead of returning
        // null here.
        return GstMediaStreams::OpenAudio(mode, SystemDevices::AudioId(mode, name), format);
    }
    std::unique_ptr<CameraStream> OpenCamera(const QString& id, QCameraViewfinder* view) override
    {
        // The id is first tried as a Qt Multimedia camera; a null QCameraInfo sends it to
        // GStreamer, with the local uid for generated cameras.
        const QCameraInfo info(id.toUtf8());
        if (!info.isNull())
            return std::make_unique<QtCameraStream>(info, view);
        return GstMediaStreams::OpenCamera(id, LocalUid(), view);
    }
};

// A function-local static, so the slot exists on first use whatever the static initialisation
// order across files.
std::unique_ptr<MediaDevices>& Installed()
{
    static std::unique_ptr<MediaDevices> devices;
    return devices;
}

} // namespace

QStringList MediaDevices::AudioDevices(QAudio::Mode mode) const
{
    return SystemDevices::AudioNames(mode);
}

QString MediaDevices::DefaultAudioDevice(QAudio::Mode mode) const
{
    return SystemDevices::DefaultAudioName(mode);
}

QList<CameraDevice> MediaDevices::Cameras() const
{
    return SystemDevices::Cameras();
}

MediaDevices& MediaDevices::Get()
{
    static SystemMedia system;
    // The installed replacement wins while there is one; the built-in SystemMedia is made on the
    // first call and lives for the rest of the program.
    return Installed() ? *Installed() : system;
}

void MediaDevices::Set(std::unique_ptr<MediaDevices> devices)
{
    // Passing null empties the slot, so Get falls back to SystemMedia; the previous replacement is
    // destroyed here, so a reference taken from Get before this call must not be used after it.
    Installed() = std::move(devices);
}

#include "MediaDevices.moc"
