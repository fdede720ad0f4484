/*
 * Controls the player's sound output through an mpv-style core: volume as a cubic gain, the
 * back-end list passed as "ao", and channel layouts. Where no back-end is chosen and no sound
 * server answers, applyOutput() sends raw PCM through a SpeakerPipe into the class mix instead. It
 * then installs a labelled layout filter and a negative audio-delay from the pipe's latency. The
 * player keeps that delay current with onPlaying(), passes jumps and holds to the pipe, and feeds
 * core reports back through onCoreReport(), which keeps volume, open state and channels in step.
 */
#include "AudioOutput.h"

#include "MpvCore.h"
#include "platform/rtc/Media.h"

#include <QMutex>
#include <QMutexLocker>
#include <cmath>
#include <utility>

namespace plxav {

namespace {
// Guards s_defaultBackends, which is static and shared by every AudioOutput, so
// setDefaultBackends() and outputOption() copy the list under it.
QMutex s_defaultsLock;
QStringList s_defaultBackends;

// The core's name of a back-end.
QString outputName(const QString& backend)
{
    // Trimmed and lowercased, so " ALSA " and "alsa" give one name; only "pulseaudio" is renamed.
    const QString name = backend.trimmed().toLower();
    if (name == QLatin1String("pulseaudio"))
        return QStringLiteral("pulse");
    return name;
}

// The label of the class mix's filter in the core's list.
const char kLayoutLabel[] = "@plovix-layout";
} // namespace

AudioOutput::AudioOutput(MpvCore* core, QObject* parent)
    : QObject(parent)
    , m_core(core)
{ }

AudioOutput::~AudioOutput() = default;

// The core's volume scale is cubic: its volume v gives the gain (v/100)^3.
qreal AudioOutput::volume() const
{
    // Inverse of setVolume(): the stored core volume 50 gives 0.5³ = 0.125.
    return std::pow(m_volume / 100.0, 3.0);
}

bool AudioOutput::setVolume(qreal gain)
{
    // Negative gains count as 0; the cube root maps gain 8.0 to 200, and 400 caps the gain at 64.
    const double volume = qMin(400.0, 100.0 * std::cbrt(qMax<qreal>(0.0, gain)));
    if (m_core->setPropertyAsync("volume", volume) < 0)
        return false;
    // Kept only once the core accepts the request; onCoreReport() later overwrites it with the
    // volume the core reports.
    m_volume = volume;
    return true;
}

bool AudioOutput::isOpen() const
{
    // Filled from the core's "current-ao" report, which is empty while no device is open.
    return !m_currentOutput.isEmpty();
}

bool AudioOutput::close()
{
    // The core reopens its device itself when told to (open()).
    return true;
}

bool AudioOutput::open()
{
    // The mix always takes two channels, so the layout is made by a filter rather than by
    // "audio-channels".
    if (playsIntoClassMix()) {
        if (m_layoutFiltered)
            m_core->commandAsync({ QStringLiteral("af"), QStringLiteral("remove"), QLatin1String(kLayoutLabel) });
        const QString filter = layoutFilter();
        m_layoutFiltered = !filter.isEmpty();
        // Layout AsInput gives no filter and goes straight to the reload.
        return (filter.isEmpty() || m_core->commandAsync({ QStringLiteral("af"), QStringLiteral("add"), filter }) >= 0)
            && m_core->commandAsync({ QStringLiteral("ao-reload") }) >= 0;
    }
    static const char* const names[] = { "fl", "fr", "mono", "stereo", "auto-safe" };
    // Out-of-range layout values are clamped into the table, so the index stays within its five
    // entries.
    const QString channels = QString::fromLatin1(names[qBound(0, static_cast<int>(m_layout), 4)]);
    return m_core->setPropertyAsync("audio-channels", channels) >= 0
        && m_core->commandAsync({ QStringLiteral("ao-reload") }) >= 0;
}

QString AudioOutput::layoutFilter() const
{
    // Every channel onto one side: as two first, whatever the file has.
    static const char* const filters[] = {
        "lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=0.5*c0+0.5*c1|c1=0*c0]",
        "lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=0*c0|c1=0.5*c0+0.5*c1]",
        "format=channels=mono",
        "format=channels=stereo",
    };
    const int layout = static_cast<int>(m_layout);
    // ChannelLayoutAsInput (4) needs no filter; the empty result tells callers to add none.
    if (layout < 0 || layout > 3)
        return QString();
    // The "@label:" prefix lets "af remove" find this filter again without touching others.
    return QLatin1String(kLayoutLabel) + QLatin1Char(':') + QLatin1String(filters[layout]);
}

void AudioOutput::applyOutput()
{
    const QString option = outputOption();
    // The class mix is used only when no back-end list is in force and no sound server answers.
    const bool intoMix = option.isEmpty() && !rtcmedia::SoundServerAnswers();
    if (intoMix && !m_pipe)
        m_pipe = rtcmedia::SpeakerPipe::Open();
    const bool wasInMix = m_inClassMix;
    // If the pipe cannot be opened, this stays false and the code falls back to the normal "ao"
    // path.
    m_inClassMix = intoMix && m_pipe;
    if (!m_inClassMix) {
        m_core->setProperty("ao", option);
        // On leaving the mix, the filter, rate, delay and channels it forced are put back to the
        // core's defaults.
        if (wasInMix) {
            if (std::exchange(m_layoutFiltered, false))
                m_core->command({ QStringLiteral("af"), QStringLiteral("remove"), QLatin1String(kLayoutLabel) });
            m_core->setProperty("audio-samplerate", 0);
            m_core->setProperty("audio-delay", 0.0);
            m_core->setProperty("audio-channels", QStringLiteral("auto-safe"));
        }
        return;
    }
    // Raw PCM of the mix's format into the pipe, which is read as it comes.
    m_core->setProperty("ao", QStringLiteral("pcm"));
    m_core->setProperty("ao-pcm-file", m_pipe->Path());
    // No WAV header, so the mix reads bare samples from the first byte.
    m_core->setProperty("ao-pcm-waveheader", false);
    m_core->setProperty("audio-format", QStringLiteral("s16"));
    m_core->setProperty("audio-samplerate", 48000);
    m_core->setProperty("audio-channels", QStringLiteral("stereo"));
    if (m_layoutFiltered)
        m_core->command({ QStringLiteral("af"), QStringLiteral("remove"), QLatin1String(kLayoutLabel) });
    const QString filter = layoutFilter();
    m_layoutFiltered
        = !filter.isEmpty() && m_core->command({ QStringLiteral("af"), QStringLiteral("add"), filter }) >= 0;
    // The core times the pictures by what it has written: they are held
    // back by the time the mix takes to play it.
    m_delay = -static_cast<double>(m_pipe->DelayMs()) / 1000.0;
    m_core->setProperty("audio-delay", m_delay);
}

void AudioOutput::onPlaying()
{
    if (!playsIntoClassMix())
        return;
    const double delay = -static_cast<double>(m_pipe->DelayMs()) / 1000.0;
    // Changes under 5 ms are ignored, so 120 ms to 123 ms sends nothing and the core is not
    // flooded with updates.
    if (std::abs(delay - m_delay) < 0.005)
        return;
    m_delay = delay;
    m_core->setPropertyAsync("audio-delay", delay);
}

void AudioOutput::onJumped()
{
    if (playsIntoClassMix())
        m_pipe->Jumped();
}

void AudioOutput::onHeld(bool held)
{
    if (playsIntoClassMix())
        m_pipe->Hold(held);
}

void AudioOutput::onCoreReport(const QLatin1String& name, const mpv_event_property& property)
{
    // A text the core no longer has (the device closed) comes without data.
    const bool present = property.format != MPV_FORMAT_NONE && property.data != nullptr;
    // Text is decoded only for string reports; an absent "current-ao" becomes empty, which makes
    // isOpen() false.
    const QString text = present && property.format == MPV_FORMAT_STRING
        ? QString::fromUtf8(*static_cast<char**>(property.data))
        : QString();
    // Volume is taken only with data present, so a report without data keeps the last value.
    if (name == QLatin1String("volume") && present)
        m_volume = *static_cast<double*>(property.data);
    else if (name == QLatin1String("current-ao"))
        m_currentOutput = text;
    else if (name == QLatin1String("audio-out-params/channels"))
        m_outputChannels = text;
}

void AudioOutput::setBackends(const QStringList& backends)
{
    m_backends = backends;
}

void AudioOutput::setDefaultBackends(const QStringList& backends)
{
    QMutexLocker lock(&s_defaultsLock);
    s_defaultBackends = backends;
}

QString AudioOutput::outputOption() const
{
    QStringList list = m_backends;
    // A player's own list replaces the shared defaults entirely rather than adding to them.
    if (list.isEmpty()) {
        QMutexLocker lock(&s_defaultsLock);
        list = s_defaultBackends;
    }
    QStringList names;
    for (const QString& backend : qAsConst(list)) {
        const QString name = outputName(backend);
        // Empty names and repeats are dropped: {"PulseAudio", "ALSA", "pulse"} gives "pulse,alsa".
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names.join(QLatin1Char(','));
}

} // namespace plxav
