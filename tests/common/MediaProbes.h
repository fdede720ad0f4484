#pragma once

#include "TestVoice.h"

#include <QMap>
#include <QVector>
#include <memory>

// What the tests observe of the engine's sound and force on it, through the
// media parts it makes (PartWatchers): what each output hands the speaker,
// a generated microphone's voice, a microphone without voice processing, a
// peer's sound muted, and the key frames the video encoder is asked for.
// Its probes go on the parts made while it lives; each part keeps them
// while it lives, and they do nothing once this is gone. Any thread.
class MediaProbes
{
public:
    MediaProbes();
    ~MediaProbes();
    MediaProbes(const MediaProbes&) = delete;
    MediaProbes& operator=(const MediaProbes&) = delete;

    // --- What the speaker is handed, after each output's volume and mute
    // Buffers of uid's sound so far.
    int HeardBuffers(unsigned uid) const;
    // While on, the mean square (full scale 1) of every 10 ms that each
    // output handed the speaker, by source (a uid; -2 the accompaniment);
    // the quiet a sender left out counts as silence. Taken by the call.
    void MeterPlayed(bool on);
    QMap<qint64, QVector<float>> TakePlayedPowers();
    // uid's sound silenced before its output's volume (where its level is
    // measured).
    void SetPeerAudioMuted(unsigned uid, bool muted);

    // --- Generated microphones
    // A steady tone of hz in place of the uid's own pitch in syllables; 0
    // gives those back.
    void SetGeneratedTone(double hz);
    // What they say in place of their tone (TestVoice::Kind::Tone: the tone),
    // before the demo's echo path adds what the speaker plays. A missing
    // microphone's silence stays.
    void SetGeneratedVoice(TestVoice::Kind voice);
    // Microphones made from now on go without voice processing (off) or
    // with it.
    void SetVoiceProcessing(bool on);

    // --- Video sender
    // Key frames the publisher's video encoder was asked for so far.
    int KeyFramesAsked() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    int m_watcher = 0;
};
