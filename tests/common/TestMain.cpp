// Shared main of the test executables: a temporary home (settings, data and
// log folders) for every run, the offscreen platform, then the chosen class.
// Without a class name every class runs, each in a process of its own, since
// some tests end process-wide state (the hub) for good.
#include "ProcessFaults.h"
#include "RtcEngineControl.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "app/AppPaths.h"
#include "app/SharedFunctions.h"
#include "platform/OpenGLBackend.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <vector>

// QtTest's log is not made for other threads: its line for a message reads
// the name of the running test and data row, which the main thread changes
// (and frees) as it moves on. A worker's message reaches it through the
// main thread's queue instead, in the order the worker logged it; every
// handler a test installs above this one still sees it at once, in the
// worker.
namespace MainThreadLog {
namespace {
std::atomic<QtMessageHandler> s_testLog { nullptr };
QObject* s_mainThread = nullptr;
std::atomic<bool> s_queued { false };

void Forward(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A worker may come here before Install has read QtTest's handler.
    while (!s_testLog.load())
        QThread::yieldCurrentThread();
    if (type == QtFatalMsg || !s_queued.load() || QThread::currentThread() == qApp->thread()) {
        s_testLog.load()(type, context, message);
        return;
    }
    const QByteArray file(context.file), function(context.function), category(context.category);
    const int line = context.line;
    QMetaObject::invokeMethod(
        s_mainThread,
        [=] {
            const auto text = [](const QByteArray& bytes) { return bytes.isNull() ? nullptr : bytes.constData(); };
            const QMessageLogContext copy(text(file), line, text(function), text(category));
            s_testLog.load()(type, copy, message);
        },
        Qt::QueuedConnection);
}
} // namespace

// Between QtTest starting and ending its log.
void Install(QObject* mainThread)
{
    s_mainThread = mainThread;
    s_queued = true;
    s_testLog = qInstallMessageHandler(Forward);
}

// No loop runs after the tests: later messages go through at once, and
// what is still queued is handed on here.
void Drain()
{
    s_queued = false;
    QCoreApplication::sendPostedEvents(s_mainThread, QEvent::MetaCall);
}
} // namespace MainThreadLog

static int RunEachInItsOwnProcess(int argc, char* argv[])
{
    int failures = 0;
    for (const auto& entry : TestRegistry::Classes()) {
        QStringList args { entry.first };
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), args);
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

int main(int argc, char* argv[])
{
    const std::shared_ptr<SecretStore> secrets = HoldSecrets(); // as the client's main
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!TestRegistry::Classes().count(first)) {
        QCoreApplication app(argc, argv);
        return RunEachInItsOwnProcess(argc, argv);
    }

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/plovix-test-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a temporary home\n");
        return 1;
    }
    TestSupport::UseHome(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test looks the public address up on the internet: a closed
    // loopback port unless a test names its own service.
    if (qEnvironmentVariableIsEmpty("PLOVIX_IPINFO_HOST"))
        qputenv("PLOVIX_IPINFO_HOST", "http://127.0.0.1:9");
    // Nor fetch the default course picture from the real picture host.
    if (qEnvironmentVariableIsEmpty("PLOVIX_PICTURE_HOST"))
        qputenv("PLOVIX_PICTURE_HOST", "http://127.0.0.1:9");
    // Most tests run the service without a media server: their rooms join
    // the channel locally, carrying nothing; the engine's devices are the
    // machine's until a test sets its own.
    RtcEngineControl::Install();
    // GStreamer keeps its plugin registry in the home; one shared by every
    // test spares each temporary home a scan of all plugins.
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
        qputenv("GST_REGISTRY", PLOVIX_BINARY_DIR "/gstreamer-registry.bin");

    // Without a session bus libdbus starts one, forking dbus-launch from
    // a test of forty threads: under the sanitizers the child can inherit a
    // lock of the allocator held by another thread and spin before its exec,
    // and the test waits on its pipe for good. An address that is not there
    // fails at once instead.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName(QStringLiteral("unix:path=") + home.path() + QLatin1String("/no-bus")));

    // Nor start the desktop's browser: a test that follows a link sees the
    // address through its own opener.
    Shell::SetUrlOpener([](const QUrl&) { return false; });

    AppPaths::ApplyIdentity();
    // As the client: an OpenGL widget keeps its context in a new window.
    OpenGLBackend::ReserveSharedContext();
    QApplication app(argc, argv);
    TestSupport::InstallFonts();

    std::unique_ptr<QObject> test = TestRegistry::Classes().at(first)();
    std::vector<char*> args { argv[0] };
    args.insert(args.end(), argv + 2, argv + argc);
    QObject mainThread;
    QTest::qInit(test.get(), int(args.size()), args.data());
    MainThreadLog::Install(&mainThread);
    const int failed = QTest::qRun();
    MainThreadLog::Drain();
    QTest::qCleanup();
    test.reset(); // its test participants end here too
    MainThreadLog::Drain(); // a worker may have queued after the first
    OpenGLBackend::ReleaseSharedContext();
    ProcessFaults::CheckLeaksWhileCalm();
    return failed != 0 || ProcessFaults::AnyNoted() ? 1 : 0;
}
