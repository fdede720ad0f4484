// The engine's process-wide settings and what a program may hand it in
// place of its own parts.
#include "EngineCore.h"
#include "platform/rtc/EngineLog.h"
#include "platform/rtc/Media.h"

#include <QDateTime>

namespace rtcengine {

QMutex& Lock()
{
    static QMutex mutex;
    return mutex;
}

Settings& State()
{
    static Settings settings;
    return settings;
}

void Note(const QString& line)
{
    QString logFile;
    CallObserver observer;
    {
        QMutexLocker lock(&Lock());
        logFile = State().logFile;
        observer = State().observer;
    }
    if (observer)
        observer(line);
    if (!logFile.isEmpty())
        rtcengine::Append(logFile,
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toUtf8()
                + rtcengine::Hidden(line).toUtf8() + '\n');
}

void UseDeviceSource(std::shared_ptr<DeviceSource> source)
{
    {
        QMutexLocker lock(&Lock());
        State().devices = std::move(source);
    }
    AnswerMedia();
}

void UseChannelMaker(ChannelMaker maker)
{
    QMutexLocker lock(&Lock());
    State().channels = std::move(maker);
}

void UseCallObserver(CallObserver observer)
{
    QMutexLocker lock(&Lock());
    State().observer = std::move(observer);
}

void UseEngineWrapper(EngineWrapper wrapper)
{
    QMutexLocker lock(&Lock());
    State().wrapper = std::move(wrapper);
}

void UseDemoEchoPath(const DemoEchoPath& path)
{
    rtcmedia::SetDemoEchoPath(path.speakerLatencyMs, path.driftPpm);
}

} // namespace rtcengine
