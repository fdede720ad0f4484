#pragma once

#include <QString>
#include <memory>

namespace rtcengine {

// The accompaniment as the engine's parameters drive it: one file at a
// time, played and mixed into the published sound by the media layer. Any
// thread; the results are the engine's.
class Mixer
{
public:
    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    int Start(const QString& path, bool loopback, bool replace, int cycle, bool paused = false);
    int Stop();
    int Pause(bool paused);
    int SetVolume(int volume);
    int Seek(int ms);
    int Length(int& ms) const;
    int Played(int& ms) const;
    bool IsMixing() const;
    QString Path() const;

private:
    struct Inner;
    std::unique_ptr<Inner> m_inner;
};

} // namespace rtcengine
