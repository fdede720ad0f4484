// The client's command line as a user tries it, on a machine without a
// display: Qt's -platform reaches the application object, --help and
// --version answer on standard output.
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
    QByteArray Answer(const QString& option)
    {
        ClientUnderX client;
        if (!client.Start(QStringLiteral(PLOVIX_BINARY_DIR "/plovix"), NoDisplay(), { option }))
            return QByteArray();
        return QTest::qWaitFor([&client] { return !client.Running(); }, 10000) ? client.Output() : QByteArray();
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.Start(), qPrintable(m_service.ErrorText())); }

    void VersionAndUsageNeedNoDisplay()
    {
        QCOMPARE(Answer("--version"), QByteArray("plovix " PLOVIX_PACKAGE_VERSION "\n"));
        const QByteArray usage = Answer("-h");
        QVERIFY2(usage.startsWith("Usage: ") && usage.contains("--platform <name>"), usage.constData());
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
