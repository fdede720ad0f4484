// The accompaniment as the engine drives it: the file's sound is the media
// layer's accompaniment; its length is learnt before it plays, the position
// read from its pipeline.
#include "EngineMixer.h"
#include "EngineSoundLength.h"
#include "platform/RtcEngine.h"
#include "platform/rtc/Media.h"

#include <QFileInfo>
#include <QMutex>

namespace rtcengine {

struct Mixer::Inner {
    mutable QMutex mutex;
    QString path;
    qint64 lengthMs = -1; // known from the start of each file
    int volume = 100;
    std::unique_ptr<rtcmedia::Accompaniment> playing; // null while stopped
};

Mixer::Mixer()
    : m_inner(std::make_unique<Inner>())
{ }

Mixer::~Mixer() = default;

int Mixer::Start(const QString& path, bool loopback, bool replace, int cycle, bool paused)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable() || cycle == 0)
        return rtc::ERR_INVALID_ARGUMENT;
    // A file without sound (not audio at all, or of no length) is refused
    // as the engine refuses a file it cannot open.
    const qint64 length = SoundLengthMs(path);
    if (length <= 0)
        return rtc::ERR_INVALID_ARGUMENT;
    Stop();
    std::unique_ptr<rtcmedia::Accompaniment> playing
        = rtcmedia::Accompaniment::Start(path, loopback, replace, cycle, paused);
    if (!playing)
        return rtc::ERR_INVALID_ARGUMENT;
    QMutexLocker lock(&m_inner->mutex);
    playing->SetVolume(m_inner->volume);
    m_inner->playing = std::move(playing);
    m_inner->path = path;
    m_inner->lengthMs = length;
    return rtc::ERR_OK;
}

int Mixer::Stop()
{
    std::unique_ptr<rtcmedia::Accompaniment> playing;
    {
        QMutexLocker lock(&m_inner->mutex);
        playing = std::move(m_inner->playing);
    }
    return playing ? rtc::ERR_OK : rtc::ERR_NOT_READY;
}

int Mixer::Pause(bool paused)
{
    QMutexLocker lock(&m_inner->mutex);
    if (!m_inner->playing)
        return rtc::ERR_NOT_READY;
    // Over already: nothing left to pause or resume.
    m_inner->playing->Pause(paused);
    return rtc::ERR_OK;
}

int Mixer::SetVolume(int volume)
{
    if (volume < 0 || volume > 100)
        return rtc::ERR_INVALID_ARGUMENT;
    QMutexLocker lock(&m_inner->mutex);
    m_inner->volume = volume;
    if (m_inner->playing)
        m_inner->playing->SetVolume(volume);
    return rtc::ERR_OK;
}

int Mixer::Seek(int ms)
{
    QMutexLocker lock(&m_inner->mutex);
    if (!m_inner->playing)
        return rtc::ERR_NOT_READY;
    if (ms < 0)
        return rtc::ERR_INVALID_ARGUMENT;
    return m_inner->playing->Seek(qMin<qint64>(ms, m_inner->lengthMs)) ? rtc::ERR_OK : rtc::ERR_NOT_READY;
}

int Mixer::Length(int& ms) const
{
    QMutexLocker lock(&m_inner->mutex);
    if (!m_inner->playing || m_inner->lengthMs < 0)
        return rtc::ERR_NOT_READY;
    ms = int(m_inner->lengthMs);
    return rtc::ERR_OK;
}

int Mixer::Played(int& ms) const
{
    QMutexLocker lock(&m_inner->mutex);
    if (!m_inner->playing)
        return rtc::ERR_NOT_READY;
    // Played to the end, it stays there until stopped: that is how the
    // accompaniment bar learns the end.
    const qint64 position = m_inner->playing->Ended() ? m_inner->lengthMs : m_inner->playing->Position();
    ms = int(qBound<qint64>(0, position, m_inner->lengthMs));
    return rtc::ERR_OK;
}

bool Mixer::IsMixing() const
{
    QMutexLocker lock(&m_inner->mutex);
    return m_inner->playing != nullptr;
}

QString Mixer::Path() const
{
    QMutexLocker lock(&m_inner->mutex);
    return m_inner->path;
}

} // namespace rtcengine
