// The relays a school's key road names, as the engine takes them: the
// credentials escaped into webrtcbin's address form, anything else dropped.
#include "TestRegistry.h"
#include "platform/rtc/NetIceServers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QJsonArray List(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

QString Uri(const rtcnet::IceRelay& relay)
{
    return rtcnet::TurnUri(relay, relay.host, relay.port);
}

} // namespace

class TestIceServers : public QObject
{
    Q_OBJECT

private slots:
    void aRelayOverTcpCarriesItsEscapedCredentials()
    {
        const auto relays
            = rtcnet::ParseRelays(List(R"([{"urls": ["turn:10.47.2.2:3478?transport=tcp", "turn:relay.example:80"],
                      "username": "1796930913:58", "credential": "a/b+c="}])"));
        QCOMPARE(relays.size(), 2);
        QCOMPARE(Uri(relays[0]), QStringLiteral("turn://1796930913%3A58:a%2Fb%2Bc%3D@10.47.2.2:3478?transport=tcp"));
        QCOMPARE(Uri(relays[1]), QStringLiteral("turn://1796930913%3A58:a%2Fb%2Bc%3D@relay.example:80?transport=tcp"));
    }

    void whatIsNoRelayIsDropped()
    {
        const auto relays = rtcnet::ParseRelays(List(R"([
            {"urls": ["turn:a:1?transport=tcp"]},
            {"urls": ["turn:a:1?transport=tcp"], "username": 5, "credential": "c"},
            {"urls": ["stun:a:1", "turn:", "turn:user@a:1", "turn:a:1/x", "turn:a:1?transport=sctp", 7,
                      "turns:a?transport=tcp", "turn:b:2?transport=udp"],
             "username": "u", "credential": "c"},
            "turn:c:3", {"urls": "turn:d:4", "username": "u", "credential": "c"}])"));
        QCOMPARE(relays.size(), 3);
        // Over TLS: TCP, by default on 443.
        QVERIFY(relays[0].tls);
        QCOMPARE(Uri(relays[0]), QStringLiteral("turn://u:c@a:443?transport=tcp"));
        QVERIFY(!relays[1].tls);
        QCOMPARE(Uri(relays[1]), QStringLiteral("turn://u:c@b:2?transport=udp"));
        QCOMPARE(Uri(relays[2]), QStringLiteral("turn://u:c@d:4?transport=tcp"));
    }

    void aLongListIsCut()
    {
        QJsonArray urls;
        for (int i = 0; i < 50; ++i)
            urls.append(QStringLiteral("turn:h%1:3478").arg(i));
        const QJsonObject server { { "urls", urls }, { "username", "u" }, { "credential", "c" } };
        QCOMPARE(rtcnet::ParseRelays(QJsonArray { server, server }).size(), 8);
        const QJsonObject huge { { "urls", "turn:h:1" }, { "username", QString(5000, QLatin1Char('u')) },
            { "credential", "c" } };
        QVERIFY(rtcnet::ParseRelays(QJsonArray { huge }).isEmpty());
    }
};

PLOVIX_TEST(TestIceServers)
#include "tst_IceServers.moc"
