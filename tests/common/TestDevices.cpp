/*
 * Fakes sound devices and a camera for tests on top of GeneratedDevices. Devices holds the test
 * settings: per-device signals, broken and refusing names, forced formats and speed. Each Stream
 * it opens reads them through m_owner at every call, so changing a setting affects streams already
 * open. Clear and the destructor orphan every live stream, so none reads settings after they are
 * reset or gone. Unplugging acts both on the engine's lists through RtcEngineControl and on the
 * open streams' states.
 */
#include "TestDevices.h"

#include "RtcEngineControl.h"

#include <QCameraViewfinder>
#include <QLabel>
#include <cmath>

namespace TestDevices {

using RtcEngineControl::DeviceKind;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Takes no data.
class RefusingPipe : public GeneratedDevices::Pipe
{
protected:
    // Returning -1 makes every write to this pipe fail.
    qint64 writeData(const char*, qint64) override { return -1; }
};

} // namespace

Signal Tone(double amplitude, double hz)
{
    // Sample n at rate is amplitude·sin(2π·hz·n/rate); at 48000 Hz and 440 Hz, sample 0 is 0 and a
    // cycle spans about 109 samples.
    return [=](qint64 n, int rate) { return amplitude * std::sin(2 * kPi * hz * double(n) / rate); };
}

Signal Silence()
{
    return [](qint64, int) { return 0.0; };
}

Stream::Stream(QAudio::Mode mode, const QString& name, const QAudioFormat& format, Devices* owner)
    : GeneratedDevices::Stream(mode, name, format)
    , m_owner(owner)
{ }

void Stream::Unplug()
{
    m_timer.stop();
    // The error is stored before the state changes, so anything reacting to the stop already sees
    // IOError.
    m_error = QAudio::IOError;
    SetState(QAudio::StoppedState);
}

void Stream::Orphan()
{
    // With no owner, Opens fails, Recorded gives silence, Speed is 1 and nothing played is kept.
    m_owner = nullptr;
    m_timer.stop();
}

bool Stream::Opens() const
{
    // Opens only while the name is listed for this mode and not in broken, so a broken device
    // still shows in the lists.
    return m_owner && !m_owner->broken.contains(name) && m_owner->AudioDevices(mode).contains(name);
}

Signal Stream::Recorded() const
{
    if (!m_owner)
        return Silence();
    const auto found = m_owner->recorded.find(name);
    // A name with its own signal records that signal; any other input records otherInputs.
    return found == m_owner->recorded.end() ? m_owner->otherInputs : found->second;
}

int Stream::Speed() const
{
    return m_owner ? m_owner->playSpeed : 1;
}

void Stream::Played(const QByteArray& chunk)
{
    if (m_owner && m_owner->keepPlayed)
        played.append(chunk);
}

std::unique_ptr<GeneratedDevices::Pipe> Stream::NewPipe() const
{
    if (m_owner && m_owner->refusingWrites.contains(name))
        return std::make_unique<RefusingPipe>();
    return GeneratedDevices::Stream::NewPipe();
}

Camera::Camera(const QString& description, QCameraViewfinder* view)
    : m_description(description)
    , m_view(view)
{ }

Camera::~Camera()
{
    stop();
}

void Camera::start()
{
    // A new label on each start; stop deletes it and the QPointer then reads null, so a stop
    // without a start deletes nothing.
    m_picture = new QLabel(m_description, m_view);
    m_picture->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_picture->setStyleSheet(QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #78aadc,"
                                            "stop:1 #e6c8a0);color:#ffffff;font:12px;padding:6px;"));
    m_picture->resize(m_view->size());
    m_picture->show();
}

void Camera::stop()
{
    delete m_picture;
}

void Camera::Unplug()
{
    stop();
    // Stops before signalling failed, so a listener finds no picture left.
    emit failed();
}

Devices::~Devices()
{
    for (const QPointer<Stream>& stream : streams) {
        if (stream)
            stream->Orphan();
    }
}

void Devices::Clear()
{
    for (const QPointer<Stream>& stream : streams) {
        if (stream)
            stream->Orphan();
    }
    streams.clear();
    // Each listed device is unplugged one by one before that kind's list is set empty.
    for (auto kind : { DeviceKind::Recording, DeviceKind::Playback, DeviceKind::Camera }) {
        for (const RtcEngineControl::Device& device : RtcEngineControl::Devices(kind))
            RtcEngineControl::UnplugDevice(kind, device.id);
        RtcEngineControl::SetDevices(kind, {});
    }
    recorded.clear();
    otherInputs = Silence();
    broken.clear();
    refusingWrites.clear();
    onlyFormat.clear();
    playSpeed = 1;
    keepPlayed = true;
}

Devices* Devices::Install()
{
    auto devices = std::make_unique<Devices>();
    Devices* raw = devices.get();
    // Cleared before it is handed over, so the engine's lists are emptied along with the new set's
    // settings.
    raw->Clear();
    MediaDevices::Set(std::move(devices));
    return raw;
}

Stream* Devices::Last(QAudio::Mode mode, const QString& name) const
{
    // Walks backwards to find the newest; destroyed streams are null QPointers and are skipped.
    for (int i = streams.size() - 1; i >= 0; --i) {
        if (streams[i] && streams[i]->mode == mode && streams[i]->name == name)
            return streams[i];
    }
    return nullptr;
}

void Devices::Unplug(const QString& name)
{
    for (auto kind : { DeviceKind::Recording, DeviceKind::Playback }) {
        for (const RtcEngineControl::Device& device : RtcEngineControl::Devices(kind)) {
            if (device.name == name)
                RtcEngineControl::UnplugDevice(kind, device.id);
        }
    }
    for (const QPointer<Stream>& stream : streams) {
        // Only streams not already stopped are unplugged, so a stopped one keeps its state and
        // error.
        if (stream && stream->name == name && stream->state() != QAudio::StoppedState)
            stream->Unplug();
    }
}

QAudioFormat Devices::NearestFormat(QAudio::Mode, const QString& name, const QAudioFormat& format) const
{
    const auto only = onlyFormat.find(name);
    // A name in onlyFormat always gets that format, whatever is asked; any other name gets the
    // request back unchanged.
    return only == onlyFormat.end() ? format : only->second;
}

std::unique_ptr<AudioStream> Devices::OpenAudio(QAudio::Mode mode, const QString& name, const QAudioFormat& format)
{
    // Only unlisted names fail here; a broken name still opens and is refused later through Opens.
    if (!AudioDevices(mode).contains(name))
        return nullptr;
    auto stream = std::make_unique<Stream>(mode, name, format, this);
    // Dead entries are pruned on each open so the list does not grow with destroyed streams.
    streams.removeAll(nullptr);
    streams << stream.get();
    return stream;
}

std::unique_ptr<CameraStream> Devices::OpenCamera(const QString& id, QCameraViewfinder* view)
{
    const QList<CameraDevice> cameras = Cameras();
    for (const CameraDevice& listed : cameras) {
        if (listed.id == id) {
            auto opened = std::make_unique<Camera>(listed.description, view);
            camera = opened.get();
            return opened;
        }
    }
    // An id not among Cameras() opens nothing, and camera keeps its previous value.
    return nullptr;
}

} // namespace TestDevices
