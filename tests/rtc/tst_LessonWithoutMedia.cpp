// A lesson whose media never comes up, over the roads of tools/netroads.sh
// with the router dropping UDP: relays that refuse the student, an
// untrusted relay alone, and no relay at all. The loss is told within 15 s
// of the join and stays told while the engine joins again and again.
#include "RemotePeer.h"
#include "RoadControl.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

class TestLessonWithoutMedia : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;

    QJsonObject Media(const char* what, const QJsonObject& body = {}) const
    {
        return QJsonDocument::fromJson(
            m_service.ControlCall(body.isEmpty() ? "GET" : "POST", QStringLiteral("/_control/media/") + what, body))
            .object();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_CLIENT_NETNS") || qEnvironmentVariableIsEmpty("PLOVIX_MEDIA_ADDR"))
            QSKIP("needs the namespaces of a router and a client: run through tools/netroads.sh");
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        QVERIFY2(m_service.Start(
                     false, { "--media-server", "--relay", "--media-host", qEnvironmentVariable("PLOVIX_MEDIA_ADDR") }),
            qPrintable(m_service.ErrorText()));
        // The joins the media server sees are recorded.
        QVERIFY(Media("restart", { { "record", true } }).contains("url"));
    }
    void cleanupTestCase() { m_service.Stop(); }

    void theLossIsToldInTimeAndStays_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("road"); // what else the router drops
        QTest::newRow("relay credentials refused") << "R100"
                                                   << "expired";
        QTest::newRow("an untrusted relay alone") << "R101"
                                                  << "tcp dport 3478";
        QTest::newRow("no relay") << "R102"
                                  << "";
    }
    void theLossIsToldInTimeAndStays()
    {
        QFETCH(QString, room);
        QFETCH(QString, road);
        const auto open = qScopeGuard([this] {
            roads::InRouter("nft", { "flush chain ip plxnat forward" });
            Media("relay", { { "expired", false } });
        });
        QVERIFY(roads::RouterRule("meta l4proto udp", "udp", "drop"));
        QVERIFY(road != "expired" || Media("relay", { { "expired", true } }).value("expired").toBool());
        if (road.startsWith("tcp"))
            QVERIFY(roads::RouterRule(road, "relay", "drop"));
        qputenv("PLOVIX_EXTRA_CA_FILE", road.startsWith("tcp") ? QByteArray() : m_service.CaPath().toUtf8());
        RemotePeer::Options behind;
        behind.netns = qEnvironmentVariable("PLOVIX_CLIENT_NETNS");
        behind.relays = !road.isEmpty();
        RemotePeer student(m_service, room, 58, behind);
        QVERIFY2(student.Start(), qPrintable(student.ErrorText()));
        // From the join, which the test participant says it made once it
        // is ready (its start, slow in the sanitizers' build, not counted).
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!student.WaitFor("onConnectionLost", {}, 15000).isEmpty());
        qInfo() << "the loss told" << clock.elapsed() << "ms after the join";
        QVERIFY(clock.elapsed() <= 15000);
        // Two joins again later, none was taken for a working lesson.
        const auto joins = [&] {
            int count = 0;
            for (const QJsonValue& join : Media("joins").value("joins").toArray())
                count += join.toObject().value("room") == room && join.toObject().value("id") == "58";
            return count;
        };
        const int before = joins();
        QTRY_VERIFY_WITH_TIMEOUT(joins() >= before + 2, 60000);
        for (const char* up : { "onJoinChannelSuccess", "onRejoinChannelSuccess", "onConnectionInterrupted" })
            QVERIFY2(student.Events(up).isEmpty(), up);
        QCOMPARE(student.Events("onConnectionLost").size(), 1);
        if (!road.isEmpty())
            return;
        // The road opens: only the media coming up joins the lesson.
        roads::InRouter("nft", { "flush chain ip plxnat forward" });
        QVERIFY(!student.WaitFor("onJoinChannelSuccess", 58, 60000).isEmpty());
    }
};

PLOVIX_TEST(TestLessonWithoutMedia)
#include "tst_LessonWithoutMedia.moc"
