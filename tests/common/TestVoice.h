#pragma once

#include <QtGlobal>
#include <cstddef>
#include <random>

// What a test makes a generated microphone say instead of its own voice:
// a steady tone, silence, or speech-like sounds that the voice processing
// treats as speech (noise bursts; a second voice of tone sweeps; sentences
// of the sweeps over a steady noise). Mono at 48000 Hz, one stream's worth:
// its sounds run on from one call to the next.
class TestVoice
{
public:
    // The values rtc_peer's command "voice N" takes.
    enum class Kind { Tone, Silence, Speech, OtherSpeech, NoisySpeech };

    // The next count samples of kind; a Tone at hz.
    void Say(qint16* samples, size_t count, Kind kind, double hz);

private:
    double Noise();
    double Speech();
    double Sweep();

    quint64 m_sample = 0;
    double m_phase = 0;
    double m_lowPass = 0;
    std::minstd_rand m_random { 46 };
};
