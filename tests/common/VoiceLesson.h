#pragma once

// A lesson of two through the local service's media server that measures
// the voice processing: the teacher in this process speaks with a
// generated voice, the student is an rtc_peer process whose speaker comes
// back into its microphone through the demo's echo path. What the teacher
// hears of the student is metered at the teacher's speaker. Shared by the
// voice test and the voice benchmark.

#include "RemotePeer.h"

#include <QString>
#include <QVector>
#include <optional>

class ServiceFixture;

struct VoiceFigures {
    // Mean power (dB full scale) the teacher hears of the student:
    double echo = 0; // the teacher speaks, the student is silent
    // The echo's window in steps of kEchoStepMs, in dB, in order.
    static constexpr int kEchoStepMs = 500;
    QVector<double> echoSteps;
    double doubleTalk = 0; // both speak
    double voice = 0; // the student alone speaks
    // The student's voice over a steady noise (teacher silent): the quiet
    // between its words, and the words.
    double noise = 0;
    double speech = 0;
    // CPU share of the student's process (1 = one core) while it sends.
    double studentCpu = 0;
    // Seconds of the teacher's voice until the canceller settled, before
    // the echo's own window.
    double lockedAfterS = 0;
};

// Runs one lesson in room, the student's microphone processed or not, its
// echo path the demo's own unless given; empty, or what went wrong. With
// lockedAtDb, the lesson first waits (for half a minute more at most) until
// a window of the echo fell to that level, the canceller locked onto the
// path; the echo's figure is then a fresh window of 5 s, or of 30 s for a
// path on a clock of its own (the canceller loses such a path for a few
// seconds each time the clocks drifted a few milliseconds apart, about
// every 20 s at 200 ppm: the window holds at most two of those spells).
// Takes about half a minute, that wait and a longer window aside.
QString MeasureVoice(const ServiceFixture& service, const QString& room, bool processed, VoiceFigures* figures,
    std::optional<RemotePeer::Options::EchoPath> echoPath = std::nullopt,
    std::optional<double> lockedAtDb = std::nullopt);
