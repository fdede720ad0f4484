#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QtGlobal>

class RemotePeer;

// How far behind this process hears another participant: the sender (a
// RemotePeer with a steady tone) switches between its tone and a noisy
// voice, and the lag is the time from the switch to when this process's
// speaker plays the first of the new sound (handed to it, as its played
// power tells, MediaProbes::MeterPlayed, and its margin later). Neither sound
// is ever digital silence: the sound flows on as a talking participant's
// does, and the lag is the road's and the pipelines', not a pause's; After
// measures the lag after such a pause.
class SoundLag
{
public:
    SoundLag(RemotePeer& sender, unsigned uid);
    ~SoundLag();
    SoundLag(const SoundLag&) = delete;
    SoundLag& operator=(const SoundLag&) = delete;

    // One switch's lag in ms; -1 when the new sound was not heard within
    // kWaitMs.
    static constexpr int kWaitMs = 5000;
    qint64 Measure();
    // Switches one after the other for windowMs, their lags in order.
    QList<qint64> Over(int windowMs);
    // The sender's microphone gives digital silence for spellMs, of which
    // nothing is sent: muted (which the others are told), or silent as a
    // microphone muted on the device is. The time in ms from the spell's end
    // to when the sender's sound plays here, -1 when it was not heard
    // within kWaitMs.
    enum class Spell { Muted, Silent };
    qint64 After(Spell spell, int spellMs);

private:
    // Waits from since on until the sound the sender now sends plays here:
    // the lag, or -1.
    qint64 Heard(const QElapsedTimer& since) const;

    RemotePeer& m_sender;
    unsigned m_uid;
    bool m_tone = true; // what the sender sends
};
