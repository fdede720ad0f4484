// Shared main of the test executables: a temporary home (settings, data and
// log folders) for every run, the offscreen platform, then the chosen class.
// Without a class name every class runs, each in a process of its own, since
// some tests end process-wide state (the hub) for good.
#include "ProcessFaults.h"
#include "RtcEngineControl.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "app/AppPaths.h"
#include "platform/OpenGLBackend.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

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
    QStringList args { QString::fromLocal8Bit(argv[0]) };
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const int failed = QTest::qExec(test.get(), args);
    test.reset(); // its test participants end here too
    OpenGLBackend::ReleaseSharedContext();
    ProcessFaults::CheckLeaksWhileCalm();
    return failed != 0 || ProcessFaults::AnyNoted() ? 1 : 0;
}
