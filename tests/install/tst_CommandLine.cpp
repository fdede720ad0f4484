// The client's command line as a user tries it, on a machine without a
// display: Qt's -platform reaches the application object, --help and
// --version answer on standard output, and without -platform the client
// says why it cannot start.
#include "ClientUnderX.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    QTemporaryDir m_home;

    QProcessEnvironment NoDisplay() const
    {
        QProcessEnvironment env = ClientUnderX().Environment(m_home.path(), m_service.HttpBase());
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }
    QByteArray Answer(
        const QString& option, int* code = nullptr, const QProcessEnvironment& env = QProcessEnvironment())
    {
        ClientUnderX client;
        const QStringList args = option.isEmpty() ? QStringList() : QStringList { option };
        if (!client.Start(QStringLiteral(PLOVIX_BINARY_DIR "/plovix"), env.isEmpty() ? NoDisplay() : env, args))
            return QByteArray();
        if (!QTest::qWaitFor([&client] { return !client.Running(); }, 10000))
            return QByteArray();
        if (code != nullptr)
            *code = client.ExitCode();
        return client.Output();
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.Start(), qPrintable(m_service.ErrorText())); }

    void VersionAndUsageNeedNoDisplay()
    {
        QCOMPARE(Answer("--version"), QByteArray("plovix " PLOVIX_PACKAGE_VERSION "\n"));
        const QByteArray usage = Answer("-h");
        QVERIFY2(usage.startsWith("Usage: ") && usage.contains("--platform <name>"), usage.constData());
        QVERIFY(usage.contains("--help-all") && !usage.contains("--qwindowtitle"));
        // --help-all names Qt's options beyond the everyday ones.
        const QByteArray all = Answer("--help-all");
        QVERIFY2(all.startsWith(usage.left(usage.indexOf("--platform <name>"))), all.constData());
        for (const char* option : { "--platform <name>", "--qwindowtitle <title>", "--reverse", "--stylesheet" })
            QVERIFY2(all.contains(option), option);
        QVERIFY(m_service.Requests().isEmpty());
    }

    // Qt's X platform without a display to reach ends the process with a
    // core dump: the client says why instead, and ends with 1.
    void WithoutADisplayTheClientSaysWhy_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no DISPLAY, xcb chosen") << "xcb"
                                                << ""
                                                << "DISPLAY is not set";
        QTest::newRow("no DISPLAY, none chosen") << ""
                                                 << ""
                                                 << "DISPLAY is not set";
        QTest::newRow("a display that does not answer") << "xcb"
                                                        << ":4091"
                                                        << "the X display \":4091\" does not answer";
    }
    void WithoutADisplayTheClientSaysWhy()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, reason);
        QProcessEnvironment env = NoDisplay();
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (!platform.isEmpty())
            env.insert("QT_QPA_PLATFORM", platform);
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        int code = -2;
        const QByteArray output = Answer(QString(), &code, env);
        QCOMPARE(code, 1);
        QVERIFY2(output.startsWith("plovix: cannot start: ") && output.count('\n') == 1, output.constData());
        QVERIFY2(output.contains(reason.toUtf8()), output.constData());
        QVERIFY(m_service.Requests().isEmpty());
    }

    void PlatformOptionReachesTheLoginWindow()
    {
        ClientUnderX client;
        QVERIFY(client.Start(QStringLiteral(PLOVIX_BINARY_DIR "/plovix"), NoDisplay(),
            { QStringLiteral("-platform"), QStringLiteral("offscreen") }));
        // The update check is the last step before the login window shows.
        QTRY_VERIFY2_WITH_TIMEOUT(
            client.Output().contains("no need update ."), client.Output().right(3000).constData(), 30000);
        QVERIFY(client.Output().contains("into NewLoginWidget::OnDownloadCfgFinished"));
        QVERIFY(client.Running());
    }
};

PLOVIX_TEST(TestCommandLine)
#include "tst_CommandLine.moc"
