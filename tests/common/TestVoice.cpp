#include "TestVoice.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
constexpr int kRamp = kRate / 100; // 10 ms fades at a burst's edges

// Gain of a burst of length on within a cycle, at position t.
double Envelope(quint64 t, quint64 on)
{
    if (t >= on)
        return 0;
    const quint64 edge = std::min(t, on - 1 - t);
    return edge >= quint64(kRamp) ? 1.0 : double(edge) / kRamp;
}

} // namespace

double TestVoice::Noise()
{
    return std::uniform_real_distribution<double>(-1.0, 1.0)(m_random);
}

// Noise bursts: 300 ms of low-passed noise, 200 ms of quiet.
double TestVoice::Speech()
{
    const quint64 cycle = kRate / 2;
    m_lowPass = 0.6 * m_lowPass + 0.4 * Noise();
    return 0.5 * m_lowPass * Envelope(m_sample % cycle, kRate * 3 / 10);
}

// Tone sweeps from 300 to 1200 Hz in 250 ms, 250 ms of quiet between.
double TestVoice::Sweep()
{
    const quint64 cycle = kRate / 2;
    const quint64 on = kRate / 4;
    const quint64 t = m_sample % cycle;
    const double hz = 300.0 + 900.0 * double(std::min(t, on)) / double(on);
    m_phase = std::fmod(m_phase + 2 * kPi * hz / kRate, 2 * kPi);
    return 0.2 * std::sin(m_phase) * Envelope(t, on);
}

void TestVoice::Say(qint16* samples, size_t count, Kind kind, double hz)
{
    for (size_t i = 0; i < count; ++i, ++m_sample) {
        double value = 0;
        switch (kind) {
        case Kind::Tone: // as loud as the generated microphone's own
            m_phase = std::fmod(m_phase + 2 * kPi * hz / kRate, 2 * kPi);
            value = 0.3 * std::sin(m_phase);
            break;
        case Kind::Silence:
            break;
        case Kind::Speech:
            value = Speech();
            break;
        case Kind::OtherSpeech:
            value = Sweep();
            break;
        case Kind::NoisySpeech:
            // Sentences of two words, 1 s of pause between them.
            value = Sweep() * (m_sample % (2 * kRate) < quint64(kRate) ? 1 : 0) + 0.02 * Noise();
            break;
        }
        samples[i] = qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
    }
}
