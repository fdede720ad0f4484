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

std::optional<int> Note(const QString& line)
{
    QString logFile;
    CallObserver observer;
    {
        QMutexLocker lock(&Lock());
        logFile = State().logFile;
        observer = State().observer;
    }
    const std::optional<int> result = observer ? observer(line) : std::nullopt;
    if (!logFile.isEmpty())
        rtcengine::Append(logFile,
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toUtf8()
                + rtcengine::Hidden(line).toUtf8()
                + (result ? QByteArray(" -> ") + QByteArray::number(*result) : QByteArray()) + '\n');
    return result;
}

void UseDeviceSource(std::shared_ptr<DeviceSource> source)
{
    QMutexLocker lock(&Lock());
    State().devices = std::move(source);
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

void UseDemoEchoPath(const DemoEchoPath& path)
{
    rtcmedia::SetDemoEchoPath(path.speakerLatencyMs, path.driftPpm);
}

} // namespace rtcengine
