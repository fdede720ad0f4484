// The screens read from the X server match what Qt's X platform reports on
// the same display, each case on a virtual X server of its own.
#include "TestRegistry.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// Each data row runs the screen probe in a separate process under xvfb-run, then checks the two
// lines it prints against each other and against an expected prefix.
class TestScreenMeasure : public QObject
{
    Q_OBJECT
private slots:
    void MatchesQt_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("resources");
        QTest::addColumn<QString>("platform"); // and "font N" for QT_FONT_DPI
        QTest::addColumn<QString>("expected"); // the X reading begins so; "" when it need only equal Qt's
        // An empty server string leaves xvfb-run's own screen arguments in place, and an empty
        // expected value means the two lines need only agree.
        QTest::newRow("default") << ""
                                 << ""
                                 << "xcb"
                                 << "";
        QTest::newRow("dpi 144") << "-dpi 144 -screen 0 1920x1200x24"
                                 << ""
                                 << "xcb"
                                 << "143.816 1920 1200 1";
        // With platform empty, QT_QPA_PLATFORM is set to an empty string rather than left unset.
        QTest::newRow("Xft.dpi 120") << ""
                                     << "Xft.dpi:\t120\nXft.antialias:\t1\n"
                                     << ""
                                     << "120 1280 1024 1";
        QTest::newRow("Xft.dpi not whole") << "-dpi 120"
                                           << "Xft.dpi:\t168.5\n"
                                           << "xcb"
                                           << "";
        QTest::newRow("small screen Xft.dpi 192") << "-screen 0 800x600x24"
                                                  << "Xft.dpi:\t192\n"
                                                  << "xcb"
                                                  << "192 800 600 1";
        // Here "xcb font 150" yields QT_QPA_PLATFORM=xcb and QT_FONT_DPI=150, and the expected 150
        // shows the variable winning over the 120 given as a resource.
        QTest::newRow("QT_FONT_DPI over Xft.dpi") << ""
                                                  << "Xft.dpi:\t120\n"
                                                  << "xcb font 150"
                                                  << "150 1280 1024 1";
        // Xvfb's -extension option turns the named extension off, so the screen is read without
        // RandR.
        QTest::newRow("no RandR") << "-extension RANDR -screen 0 1600x900x24"
                                  << ""
                                  << "xcb"
                                  << "";
        // "none" skips the comparison of the two lines, yet still requires the first line to be
        // "none" or to begin with "none ".
        QTest::newRow("another platform") << ""
                                          << ""
                                          << "offscreen"
                                          << "none";
    }
    void MatchesQt()
    {
        QFETCH(QString, server);
        QFETCH(QString, resources);
        QFETCH(QString, platform);
        QFETCH(QString, expected);
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            QSKIP("no xvfb-run");
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // section(' ', 0, 0) keeps only the first word, so "xcb font 150" gives "xcb".
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform.section(' ', 0, 0));
        // The surrounding spaces keep a plain platform name from matching; section(' ', 2) takes
        // everything from the third word on.
        if (platform.contains(QLatin1String(" font ")))
            env.insert(QStringLiteral("QT_FONT_DPI"), platform.section(' ', 2));
        probe.setProcessEnvironment(env);
        // Display numbers of its own: the tests under xvfb-run beside it
        // look from 110 on, and two taking one number at once collide.
        QStringList args { QStringLiteral("-a"), QStringLiteral("-n"), QStringLiteral("300") };
        if (!server.isEmpty())
            args << QStringLiteral("-s") << server;
        args << QStringLiteral(PLOVIX_SCREEN_PROBE);
        // The resource text goes to the probe as a single argument after its path.
        if (!resources.isEmpty())
            args << resources;
        probe.start(xvfbRun, args);
        // A hung probe fails the case after 60 seconds instead of blocking the run.
        QVERIFY(probe.waitForFinished(60000));
        // Only the last 2000 bytes of stderr go into the failure message.
        QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().right(2000).constData());
        // SkipEmptyParts drops the empty piece after the trailing newline, so well-formed output
        // gives exactly two entries.
        const QStringList lines = QString::fromLatin1(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        if (expected != QLatin1String("none"))
            QCOMPARE(lines.at(0), lines.at(1));
        // Adding the space to expected means "192 800 600 1" does not accept a line beginning "192
        // 800 600 10", while anything after the prefix may differ.
        if (!expected.isEmpty())
            QVERIFY2(lines.at(0) == expected || lines.at(0).startsWith(expected + QLatin1Char(' ')),
                qPrintable(lines.at(0)));
    }
};

PLOVIX_TEST(TestScreenMeasure)
#include "tst_ScreenMeasure.moc"
