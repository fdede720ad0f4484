/*
 * Implements sound devices that exist only in the program. A Stream runs a 20 ms timer while it is
 * active. On each tick an input turns its Signal into one 16-bit little-endian sample per frame
 * and passes the block to its reader, and an output drains what was written and passes it to
 * Played. start() with a device aims the stream at that device, while start() without one hands
 * out a Pipe, an in-memory byte queue whose reads consume what was appended. Begin() must succeed
 * first, and it succeeds only while the device name is listed.
 */
#include "GeneratedDevices.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <utility>

namespace GeneratedDevices {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kBlockMs = 20;
} // namespace

Signal Speech()
{
    return [](qint64 n, int rate) {
        const double t = double(n) / rate;
        // Syllables four times a second, a pause every third second.
        const double syllables = std::fabs(std::sin(2 * kPi * 2 * t));
        const double talking = std::fmod(t, 3.0) < 2.0 ? 1.0 : 0.0;
        const double voice = std::sin(2 * kPi * 180 * t) + 0.5 * std::sin(2 * kPi * 360 * t);
        // voice stays below 1.5 in magnitude, so the result stays within ±0.45, well inside the -1
        // to 1 range a Signal promises.
        return 0.3 * talking * syllables * voice;
    };
}

Pipe::Pipe()
{
    // Unbuffered keeps QIODevice from caching reads, so bytesAvailable() and readData() both see
    // data directly.
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

qint64 Pipe::readData(char* out, qint64 max)
{
    // Takes at most max bytes from the front of the queue and returns 0 when it is empty.
    const int n = int(qMin<qint64>(max, data.size()));
    std::memcpy(out, data.constData(), size_t(n));
    data.remove(0, n);
    return n;
}

qint64 Pipe::writeData(const char* in, qint64 len)
{
    data.append(in, int(len));
    return len;
}

Stream::Stream(QAudio::Mode mode, const QString& name, const QAudioFormat& format, Signal signal)
    : mode(mode)
    , name(name)
    , m_format(format)
    , m_signal(std::move(signal))
{
    m_timer.setInterval(kBlockMs);
    connect(&m_timer, &QTimer::timeout, this, &Stream::Tick);
}

void Stream::start(QIODevice* device)
{
    // On failure the target is cleared, so Tick() moves nothing.
    m_target = Begin() ? device : nullptr;
}

QIODevice* Stream::start()
{
    if (!Begin())
        return nullptr;
    // Begin() already dropped the previous pipe, so each start() hands out a fresh, empty one.
    m_pipe = NewPipe();
    return m_target = m_pipe.get();
}

void Stream::stop()
{
    m_timer.stop();
    SetState(QAudio::StoppedState);
}

bool Stream::Opens() const
{
    return SystemDevices::AudioNames(mode).contains(name);
}

void Stream::Feed(const QByteArray& block)
{
    if (m_pipe) {
        // Appending to data bypasses write(), so readyRead has to be emitted here.
        m_pipe->data.append(block);
        emit m_pipe->readyRead();
    } else if (m_target) {
        m_target->write(block);
    }
}

void Stream::SetState(QAudio::State state)
{
    // stateChanged fires only on a real change, so repeated stops or starts stay silent.
    if (state != m_state)
        emit stateChanged(m_state = state);
}

bool Stream::Begin()
{
    m_timer.stop();
    m_pipe.reset();
    if (!Opens()) {
        m_error = QAudio::OpenError;
        SetState(QAudio::StoppedState);
        return false;
    }
    m_error = QAudio::NoError;
    SetState(QAudio::ActiveState);
    m_timer.start();
    return true;
}

void Stream::Tick()
{
    if (m_state != QAudio::ActiveState || !m_target)
        return;
    // One block of frames per tick, e.g. 48000 Hz gives 960 frames, which is 1920 bytes on input.
    const int frames = m_format.sampleRate() * kBlockMs / 1000;
    if (mode == QAudio::AudioInput) {
        const Signal signal = Recorded();
        QByteArray block(frames * 2, '\0');
        for (int i = 0; i < frames; ++i, ++m_sample) {
            const double value = signal(m_sample, m_format.sampleRate());
            // Scales to the 16-bit range and clamps, so a signal slightly past ±1 saturates
            // instead of wrapping.
            qToLittleEndian(qint16(qBound(-32768.0, std::round(value * 32767), 32767.0)), block.data() + 2 * i);
        }
        Feed(block);
        return;
    }
    // A pipe output takes everything written since the last tick. A device output reads one block
    // times Speed(), e.g. 960 frames at 4 bytes per frame is 3840 bytes at speed 1.
    const QByteArray chunk = m_pipe ? std::exchange(m_pipe->data, QByteArray())
                                    : m_target->read(qint64(frames) * m_format.bytesPerFrame() * Speed());
    Played(chunk);
    // Goes idle only when a pulled device is exhausted. An empty read before its end just waits
    // for the next tick.
    if (!m_pipe && chunk.isEmpty() && m_target->atEnd())
        SetState(QAudio::IdleState);
}

} // namespace GeneratedDevices
