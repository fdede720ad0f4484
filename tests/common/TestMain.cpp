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
// worker. Once QtTest's log ended its handler aborts (Qt 5), yet a message
// may still come here: through a handler that kept this one as the one
// before it (the client's debug log, ended with a test's participants) or
// from the queue. It then goes to the handler QtTest had replaced.
namespace MainThreadLog {
namespace {
std::atomic<QtMessageHandler> s_beforeTests { nullptr };
std::atomic<QtMessageHandler> s_testLog { nullptr };
std::atomic<bool> s_testing { false };
QObject* s_mainThread = nullptr;
std::atomic<bool> s_queued { false };

// Where a message goes now; waits for a handler being read as this one is
// installed.
QtMessageHandler Next()
{
    QtMessageHandler next = nullptr;
    while (!(next = s_testing.load() ? s_testLog.load() : s_beforeTests.load()))
        QThread::yieldCurrentThread();
    return next;
}

void Forward(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg || !s_queued.load() || QThread::currentThread() == qApp->thread()) {
        Next()(type, context, message);
        return;
    }
    const QByteArray file(context.file), function(context.function), category(context.category);
    const int line = context.line;
    QMetaObject::invokeMethod(
        s_mainThread,
        [=] {
            const auto text = [](const QByteArray& bytes) { return bytes.isNull() ? nullptr : bytes.constData(); };
            const QMessageLogContext copy(text(file), line, text(function), text(category));
            Next()(type, copy, message);
        },
        Qt::QueuedConnection);
}
} // namespace

// Before QtTest starts its log: messages go on to the handler there is.
// QtTest takes this one for the handler it replaces, and gives it back.
void Start()
{
    s_beforeTests = qInstallMessageHandler(Forward);
}

// Between QtTest starting and ending its log.
void Install(QObject* mainThread)
{
    s_mainThread = mainThread;
    s_testing = true;
    s_testLog = qInstallMessageHandler(Forward);
    s_queued = true;
}

// No loop runs after the tests: what is still queued is handed to QtTest's
// log here, and later messages go on at once, to the handler before it.
void End()
{
    QCoreApplication::sendPostedEvents(s_mainThread, QEvent::MetaCall);
    s_queued = false;
    s_testing = false;
}

// What a worker queued after End saw it.
void Drain()
{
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
    MainThreadLog::Start();
    QTest::qInit(test.get(), int(args.size()), args.data());
    MainThreadLog::Install(&mainThread);
    const int failed = QTest::qRun();
    MainThreadLog::End();
    QTest::qCleanup();
    test.reset(); // its test participants end here too
    MainThreadLog::Drain();
    OpenGLBackend::ReleaseSharedContext();
    ProcessFaults::CheckLeaksWhileCalm();
    return failed != 0 || ProcessFaults::AnyNoted() ? 1 : 0;
}
