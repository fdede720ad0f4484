#include "SoundLag.h"

#include "MediaProbes.h"
#include "RemotePeer.h"
#include "platform/rtc/MediaInner.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The mean square of 10 ms of played sound (full scale 1) between the
// noisy voice's (its sweeps near 0.0075, its noise far below) and the
// tone's (near 0.017), as played at the playback volume's default.
constexpr float kToneFloor = 0.012f;
// Blocks in a row of the new sound: one the decoder concealed may fall on
// either side. A block of nothing (no packet came) is neither.
constexpr int kSteadyBlocks = 3;
// Each sound lasts at least this long once it was heard.
constexpr int kHeldMs = 300;

// Runs the events of this thread (the listener in this process posts its
// callbacks here) for about a millisecond.
void Tick()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QThread::usleep(500);
}

QString Voice(bool tone)
{
    return QStringLiteral("voice %1").arg(int(tone ? TestVoice::Kind::Tone : TestVoice::Kind::NoisySpeech));
}

} // namespace

SoundLag::SoundLag(RemotePeer& sender, unsigned uid)
    : m_sender(sender)
    , m_uid(uid)
{
    MediaProbes::MeterPlayed(true);
}

SoundLag::~SoundLag()
{
    MediaProbes::MeterPlayed(false);
    if (!m_tone)
        m_sender.Send(Voice(true));
}

qint64 SoundLag::Measure()
{
    m_tone = !m_tone;
    MediaProbes::TakePlayedPowers();
    QElapsedTimer lag;
    lag.start();
    if (!m_sender.Send(Voice(m_tone)))
        return -1;
    return Heard(lag);
}

qint64 SoundLag::After(Spell spell, int spellMs)
{
    const bool muted = spell == Spell::Muted;
    const QString silent
        = muted ? QStringLiteral("mute-audio 1") : QStringLiteral("voice %1").arg(int(TestVoice::Kind::Silence));
    if (!m_sender.Send(silent))
        return -1;
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < spellMs)
        Tick();
    MediaProbes::TakePlayedPowers();
    QElapsedTimer lag;
    lag.start();
    if (!m_sender.Send(muted ? QStringLiteral("mute-audio 0") : Voice(m_tone)))
        return -1;
    return Heard(lag);
}

qint64 SoundLag::Heard(const QElapsedTimer& since) const
{
    int steady = 0;
    qint64 firstMs = -1; // of the steady blocks
    while (since.elapsed() < kWaitMs) {
        Tick();
        const qint64 now = since.elapsed();
        for (const float power : MediaProbes::TakePlayedPowers().value(m_uid)) {
            if (power == 0 || (power >= kToneFloor) != m_tone) {
                steady = 0;
                continue;
            }
            if (steady++ == 0)
                firstMs = now;
            // The speaker plays what it is handed its margin later.
            if (steady == kSteadyBlocks)
                return firstMs + rtcmedia::kSpeakerMarginMs;
        }
    }
    return -1;
}

QList<qint64> SoundLag::Over(int windowMs)
{
    QList<qint64> lags;
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < windowMs) {
        lags << Measure();
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < kHeldMs)
            Tick();
    }
    return lags;
}
