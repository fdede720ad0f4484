// The lesson's voice through the echo canceller, the noise suppressor and
// the gain control: two participants through the local service's media
// server, the student's speaker coming back into its microphone through
// the demo's echo path; the same lesson without processing is the
// measure.
#include "ServiceFixture.h"
#include "TestRegistry.h"
#include "VoiceLesson.h"

#include <QTest>
#include <algorithm>
#include <cmath>

class TestVoiceProcessing : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    VoiceFigures m_raw;
    VoiceFigures m_processed;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR"))
            QSKIP("needs the media network namespace: run through tools/netns.sh");
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        QVERIFY2(m_service.Start(false, { QStringLiteral("--media-server") }), qPrintable(m_service.ErrorText()));
        const QString raw = MeasureVoice(m_service, QStringLiteral("R101"), false, &m_raw);
        QVERIFY2(raw.isEmpty(), qPrintable(raw));
        const QString processed
            = MeasureVoice(m_service, QStringLiteral("R102"), true, &m_processed, std::nullopt, Locked());
        QVERIFY2(processed.isEmpty(), qPrintable(processed));
        qInfo("raw: echo %.1f, double talk %.1f, voice %.1f, noise %.1f, speech %.1f dB", m_raw.echo, m_raw.doubleTalk,
            m_raw.voice, m_raw.noise, m_raw.speech);
        qInfo("processed: echo %.1f (locked after %.0f s), double talk %.1f, voice %.1f, noise %.1f, speech %.1f dB",
            m_processed.echo, m_processed.lockedAfterS, m_processed.doubleTalk, m_processed.voice, m_processed.noise,
            m_processed.speech);
    }

    void cleanupTestCase() { m_service.Stop(); }

    // The canceller finds the echo path's delay by itself, within seconds
    // in most lessons and in some only after half a minute of the far
    // voice: the lesson waits until a window of the echo shows 25 dB taken
    // away, for 40 s of the far voice at most, and the echo is measured on
    // a window after it.
    std::optional<double> Locked() const { return m_raw.echo - 25; }

    void theEchoDoesNotComeBack()
    {
        // Without processing the teacher hears the own voice come back
        // loudly; the canceller takes at least 25 dB of it away.
        QVERIFY2(m_raw.echo > -50, qPrintable(QString::number(m_raw.echo)));
        const double taken = m_raw.echo - m_processed.echo;
        QVERIFY2(taken >= 25, qPrintable(QStringLiteral("only %1 dB of the echo taken away").arg(taken)));
    }

    // A device-like echo path: the student's speaker plays 150 ms after it
    // is handed the sound, on a clock of its own that runs apart. The echo
    // comes back as loud as the demo's (the measure without processing).
    // Each time the two clocks drifted a few milliseconds apart (about
    // every 20 s at 200 ppm, when the speaker runs fast) the canceller
    // loses the path and finds it again within seconds, taking less of the
    // echo meanwhile: most of the time the echo is taken away as on one
    // clock, a spell without it ends within seconds, and even counting
    // those spells most of the echo stays away.
    void theEchoOfADeviceOnItsOwnClockDoesNotComeBack_data()
    {
        QTest::addColumn<int>("driftPpm");
        QTest::newRow("faster") << 200;
        QTest::newRow("slower") << -200;
    }
    void theEchoOfADeviceOnItsOwnClockDoesNotComeBack()
    {
        QFETCH(int, driftPpm);
        VoiceFigures processed;
        const QString room = driftPpm > 0 ? QStringLiteral("R103") : QStringLiteral("R104");
        const QString failed = MeasureVoice(
            m_service, room, true, &processed, RemotePeer::Options::EchoPath { 150, driftPpm }, Locked());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QStringList steps;
        for (const double step : processed.echoSteps)
            steps << QString::number(step, 'f', 0);
        qInfo("processed, %+d ppm: echo %.1f dB, locked after %.0f s; by steps: %s", driftPpm, processed.echo,
            processed.lockedAfterS, qPrintable(steps.join(QLatin1Char(' '))));
        QVERIFY(!processed.echoSteps.isEmpty());

        QVector<double> sorted = processed.echoSteps;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.at(sorted.size() / 2);
        QVERIFY2(m_raw.echo - median >= 25,
            qPrintable(QStringLiteral("only %1 dB of the echo taken away most of the time").arg(m_raw.echo - median)));

        int spell = 0;
        int longest = 0;
        for (const double step : processed.echoSteps) {
            spell = m_raw.echo - step < 25 ? spell + 1 : 0;
            longest = std::max(longest, spell);
        }
        const double longestS = longest * VoiceFigures::kEchoStepMs / 1000.0;
        QVERIFY2(longestS <= 8, qPrintable(QStringLiteral("the echo came back for %1 s").arg(longestS)));

        const double taken = m_raw.echo - processed.echo;
        QVERIFY2(taken >= 15, qPrintable(QStringLiteral("only %1 dB of the echo taken away overall").arg(taken)));
    }

    void theStudentIsHeardWhileBothSpeak()
    {
        QVERIFY2(std::abs(m_processed.doubleTalk - m_raw.voice) <= 6,
            qPrintable(QStringLiteral("%1 dB against %2 dB").arg(m_processed.doubleTalk).arg(m_raw.voice)));
    }

    void theNoiseIsSuppressedAndTheWordsKept()
    {
        QVERIFY2(std::abs(m_processed.speech - m_raw.speech) <= 3,
            qPrintable(QStringLiteral("words %1 dB against %2 dB").arg(m_processed.speech).arg(m_raw.speech)));
        QVERIFY2(m_raw.noise - m_processed.noise >= 10,
            qPrintable(QStringLiteral("noise %1 dB against %2 dB").arg(m_processed.noise).arg(m_raw.noise)));
    }
};

PLOVIX_TEST(TestVoiceProcessing)
#include "tst_VoiceProcessing.moc"
