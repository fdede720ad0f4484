#pragma once

// Sound devices that exist only in the program: an input records a
// generated signal in 20 ms blocks, an output takes what it plays. They
// open the demo's generated microphone and speaker (PLOVIX_MEDIA_DEMO=1, on
// machines without sound card) and every other device whose sound the
// engine makes itself; the demo's camera shows the engine's own picture
// (GstMediaStreams). GUI thread.

#include "rtc/MediaDevices.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace GeneratedDevices {

// Sample n of a signal at a rate, -1 to 1.
using Signal = std::function<double(qint64 n, int rate)>;
// Bursts of a voice-like sound with pauses between them.
Signal Speech();

// Reads take what writes put in.
class Pipe : public QIODevice
{
public:
    QByteArray data;

    Pipe();
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return data.size(); }

protected:
    qint64 readData(char* out, qint64 max) override;
    qint64 writeData(const char* in, qint64 len) override;
};

class Stream : public AudioStream
{
public:
    // An input records signal.
    Stream(QAudio::Mode mode, const QString& name, const QAudioFormat& format, Signal signal = Speech());

    QAudioFormat format() const override { return m_format; }
    QAudio::State state() const override { return m_state; }
    QAudio::Error error() const override { return m_error; }
    void start(QIODevice* device) override;
    QIODevice* start() override;
    void suspend() override { SetState(QAudio::SuspendedState); }
    void resume() override { SetState(QAudio::ActiveState); }
    void stop() override;
    int bytesReady() const override { return m_pipe ? int(m_pipe->data.size()) : 0; }
    void setNotifyInterval(int) override { }

    const QAudio::Mode mode;
    const QString name;

protected:
    // Whether the device opens now: while it is listed.
    virtual bool Opens() const;
    // What an input records now.
    virtual Signal Recorded() const { return m_signal; }
    // Output: how many times real time it plays.
    virtual int Speed() const { return 1; }
    // Output: what it played, block after block.
    virtual void Played(const QByteArray&) { }
    // The device start() hands out.
    virtual std::unique_ptr<Pipe> NewPipe() const { return std::make_unique<Pipe>(); }

    // Input: a recorded block arrives.
    void Feed(const QByteArray& block);
    void SetState(QAudio::State state);

    QAudio::Error m_error = QAudio::NoError;
    QTimer m_timer;
    std::unique_ptr<Pipe> m_pipe;

private:
    bool Begin();
    void Tick();

    QAudioFormat m_format;
    Signal m_signal;
    QAudio::State m_state = QAudio::StoppedState;
    QPointer<QIODevice> m_target;
    qint64 m_sample = 0;
};

} // namespace GeneratedDevices
