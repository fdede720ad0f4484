#pragma once

// Sound devices and cameras of the tests: inputs record a known signal,
// outputs keep what they played, cameras show a still sign; devices are
// pulled out, broken or made to refuse data while in use. Installed in
// place of the program's own (MediaDevices::Set), with the engine's lists
// set through RtcEngineControl. GUI thread.

#include "rtc/GeneratedDevices.h"

#include <QPointer>
#include <QSet>
#include <map>

class QLabel;

namespace TestDevices {

using GeneratedDevices::Signal;
Signal Tone(double amplitude, double hz = 440);
Signal Silence();

class Devices;

class Stream : public GeneratedDevices::Stream
{
public:
    Stream(QAudio::Mode mode, const QString& name, const QAudioFormat& format, Devices* owner);

    // Blocks no longer come on their own; Feed gives them.
    void Hold() { m_timer.stop(); }
    // Input: a recorded block arrives.
    using GeneratedDevices::Stream::Feed;
    // Output: written into it and not yet played.
    QByteArray Written() const { return m_pipe ? m_pipe->data : QByteArray(); }
    // The device is gone: the stream stops with an error.
    void Unplug();
    // Its devices are gone for good: it stops and no longer starts.
    void Orphan();

    // Output: what it played (kept when the devices keep it).
    QByteArray played;

protected:
    bool Opens() const override;
    Signal Recorded() const override;
    int Speed() const override;
    void Played(const QByteArray& chunk) override;
    std::unique_ptr<GeneratedDevices::Pipe> NewPipe() const override;

private:
    Devices* m_owner;
};

class Camera : public CameraStream
{
public:
    Camera(const QString& description, QCameraViewfinder* view);
    ~Camera() override;
    void start() override;
    void stop() override;
    void Unplug();

private:
    QString m_description;
    QCameraViewfinder* m_view;
    QPointer<QLabel> m_picture;
};

class Devices : public MediaDevices
{
public:
    std::map<QString, Signal> recorded;
    Signal otherInputs = Silence(); // what an input not in recorded records
    QSet<QString> broken; // listed, but do not open
    QSet<QString> refusingWrites;
    std::map<QString, QAudioFormat> onlyFormat;
    int playSpeed = 1; // times real time
    bool keepPlayed = true;
    QList<QPointer<Stream>> streams;
    QPointer<Camera> camera; // the last one opened

    ~Devices() override;
    // Nothing plugged in (the engine's lists emptied too), no setting;
    // streams opened before no longer start.
    void Clear();

    // Installs a new set with nothing plugged in; MediaDevices owns it.
    static Devices* Install();

    // The last stream opened on a device that is still alive.
    Stream* Last(QAudio::Mode mode, const QString& name) const;
    // Pulled out: the device leaves the computer's lists and its streams
    // stop.
    void Unplug(const QString& name);

    QAudioFormat NearestFormat(QAudio::Mode mode, const QString& name, const QAudioFormat& format) const override;
    std::unique_ptr<AudioStream> OpenAudio(QAudio::Mode mode, const QString& name, const QAudioFormat& format) override;
    std::unique_ptr<CameraStream> OpenCamera(const QString& id, QCameraViewfinder* view) override;
};

} // namespace TestDevices
