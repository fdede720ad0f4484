#include "DebugLog.h"

#include "AppPaths.h"
#include "SharedFunctions.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace DebugLog {

namespace {

const char kLogFileName[] = "PlovixDebug.log";

// One mutex holds a whole line (prefix, text, line feed, flush) together, so
// lines from several threads never interleave. QBasicMutex has a trivial
// destructor, so it outlives every static that might still log at exit.
QBasicMutex s_mutex;
QFile* s_file = nullptr;
QString* s_path = nullptr; // of s_file, which is opened by its descriptor
// Where messages went before this log took them; read by any thread.
std::atomic<QtMessageHandler> s_previous { nullptr };
bool s_installed = false;

struct FileRelease {
    ~FileRelease() { Shutdown(); }
} s_release;

const char* FilePrefix(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "INFO: ";
    case QtWarningMsg:
        return "WARN: ";
    case QtCriticalMsg:
    case QtFatalMsg:
        return "ERR: ";
    default:
        return "";
    }
}

// Without the log file: where Qt would send them, secrets hidden.
void ConsoleHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (const QtMessageHandler previous = s_previous.load())
        previous(type, context, HideSecrets(message));
}

void Install(QtMessageHandler handler)
{
    const QtMessageHandler before = qInstallMessageHandler(handler);
    if (!s_installed)
        s_previous = before;
    s_installed = true;
}

} // namespace

QByteArray FormatLine(QtMsgType type, const QTime& time, const QString& message)
{
    const QByteArray text = QStringLiteral("%1  %2").arg(time.toString(QStringLiteral("hh:mm:ss")), message).toUtf8();
    return QByteArray(FilePrefix(type)) + text;
}

void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context)
    const QByteArray line = FormatLine(type, QTime::currentTime(), HideSecrets(message));
    const char* text = line.constData() + qstrlen(FilePrefix(type));

    QMutexLocker lock(&s_mutex);
    switch (type) {
    case QtDebugMsg:
        std::fprintf(stdout, "Debug: %s\n", text);
        break;
    case QtWarningMsg:
        std::fprintf(stdout, "Warning: %s\n", text);
        break;
    case QtCriticalMsg:
        std::fprintf(stderr, "Critical: %s\n", text);
        break;
    case QtFatalMsg:
        std::fprintf(stderr, "Fatal: %s\n", text);
        break;
    default:
        break;
    }
    if (s_file) {
        s_file->write(line);
        s_file->write("\n", 1);
    }
    std::fflush(nullptr);
    if (s_file)
        s_file->flush();
    if (type == QtFatalMsg)
        std::abort();
}

bool Setup()
{
    const QString folder = AppPaths::LogFolder();
    // A fresh machine has no such folder yet; without it no log is possible.
    if (!QDir().mkpath(folder))
        qWarning() << "[ERROR] cannot create log folder:" << folder;
    const QString path = QStringLiteral("%1/%2").arg(folder, QLatin1String(kLogFileName));

    // The owner's only, as the engine's log: it tells every step of a lesson.
    const int fd = OpenOwnerOnly(path, O_TRUNC);
    const int openError = errno;
    if (fd < 0)
        qDebug() << "executable dir is not writable. log to " << path;
    qDebug() << "set log file: " << path;

    auto* file = new QFile(path);
    if (fd < 0 || !file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = fd < 0 ? QString::fromLocal8Bit(std::strerror(openError)) : file->errorString();
        qWarning() << (QStringLiteral("Failed to open log file '") + QLatin1String(kLogFileName) + QStringLiteral("': ")
            + reason);
        if (fd >= 0)
            ::close(fd);
        delete file;
        return false;
    }
    {
        QMutexLocker lock(&s_mutex);
        delete s_file;
        s_file = file;
        delete s_path;
        s_path = new QString(path);
    }
    Install(LogMessageHandler);
    return true;
}

void HideSecretsFromOutput()
{
    Install(ConsoleHandler);
}

QString FilePath()
{
    QMutexLocker lock(&s_mutex);
    return s_file && s_path ? *s_path : QString();
}

void Shutdown()
{
    // Not installed: whatever handler is there belongs to someone else.
    if (s_installed)
        qInstallMessageHandler(s_previous.load());
    s_installed = false;
    QMutexLocker lock(&s_mutex);
    delete s_file;
    s_file = nullptr;
    delete s_path;
    s_path = nullptr;
}

} // namespace DebugLog
