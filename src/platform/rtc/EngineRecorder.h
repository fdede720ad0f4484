#pragma once

#include <QString>
#include <memory>

namespace rtcengine {

// The class recording: the sound the local user hears, as AAC in ADTS
// frames. Any thread; Start fails (and nothing runs) when the file cannot
// be written, the encoder cannot start or another recording runs; Stop
// finishes the file before it returns.
class Recorder
{
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // quality 0, 1, 2: 16000, 22050, 32000 Hz at 32, 48, 64 kbit/s.
    int Start(const QString& path, int quality);
    void Stop();
    bool IsRecording() const;
    QString Path() const;

private:
    struct Inner;
    std::unique_ptr<Inner> m_inner;
};

} // namespace rtcengine
