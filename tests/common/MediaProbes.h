#pragma once

#include "TestVoice.h"

#include <QMap>
#include <QVector>

// What the tests observe of the engine's sound and force on it, through the
// media parts it makes (PartWatchers), from Install on, process-wide: what
// each output hands the speaker, a generated microphone's voice, a
// microphone without voice processing, a peer's sound muted, and the key
// frames the video encoder is asked for. Any thread.
namespace MediaProbes {

// Watches every part made from now on; the tests' main does it at start
// (RtcEngineControl::Install), and every function here the first time.
void Install();

// --- What the speaker is handed, after each output's volume and mute
// Buffers of uid's sound so far.
int HeardBuffers(unsigned uid);
// While on, the mean square (full scale 1) of every 10 ms that each output
// handed the speaker, by source (a uid; -2 the accompaniment); the quiet a
// sender left out counts as silence. Taken by the call.
void MeterPlayed(bool on);
QMap<qint64, QVector<float>> TakePlayedPowers();
// uid's sound silenced before its output's volume (where its level is
// measured).
void SetPeerAudioMuted(unsigned uid, bool muted);

// --- Generated microphones
// A steady tone of hz in place of the uid's own pitch in syllables; 0 gives
// those back.
void SetGeneratedTone(double hz);
// What they say in place of their tone (TestVoice::Kind::Tone: the tone),
// before the demo's echo path adds what the speaker plays. A missing
// microphone's silence stays.
void SetGeneratedVoice(TestVoice::Kind voice);
// Microphones made from now on go without voice processing (off) or with
// it.
void SetVoiceProcessing(bool on);

// --- Video sender
// Key frames the publishers' video encoders were asked for so far.
int KeyFramesAsked();

} // namespace MediaProbes
