// A connection that gathered on the school's relay gives its allocation
// back as it closes, without waiting for the relay: closed while the
// network to the relay is dead, it returns at once, and the allocation is
// still given back once the relay answers, through the event loop of the
// thread that closed it (as the engine's transport thread does). The relay
// is the local service's coturn; the network dies by a firewall rule of the
// test's own namespace.
#include "RemotePeer.h"
#include "ServerOffer.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "platform/rtc/NetIceServers.h"
#include "platform/rtc/NetPeerConnection.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

// The most a close may take: none of it waits on the network.
constexpr qint64 kCloseMs = 100;

// The relay endpoints the coturn of this test's network namespace holds:
// one UDP socket for each allocation.
int RelayEndpoints()
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), { QStringLiteral("-uanp") });
    if (!ss.waitForFinished(5000) || ss.exitCode() != 0)
        return -1;
    return QString::fromUtf8(ss.readAllStandardOutput()).count(QStringLiteral("\"turnserver\""));
}

bool Nft(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("nft"), arguments) == 0;
}

// The relay's port dead both ways, or alive again.
bool RelayReached(bool reached)
{
    if (!reached)
        return Nft({ "add", "table", "inet", "plxdead" })
            && Nft({ "add", "chain", "inet", "plxdead", "out", "{ type filter hook output priority 0 ; }" })
            && Nft({ "add", "rule", "inet", "plxdead", "out", "tcp", "dport", "3478", "drop" })
            && Nft({ "add", "rule", "inet", "plxdead", "out", "tcp", "sport", "3478", "drop" });
    return Nft({ "delete", "table", "inet", "plxdead" });
}

} // namespace

class TestPeerConnectionRelays : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;

    // A receiving connection in a thread of its own with an event loop, as
    // the engine's transport thread holds them.
    struct Receiver {
        QThread thread;
        QObject owner;
        std::shared_ptr<rtcnet::Relay> relay = std::make_shared<rtcnet::Relay>(&owner);
        std::unique_ptr<rtcnet::PeerConnection> connection;
        QMutex lock;
        QStringList candidates;

        Receiver()
        {
            thread.setObjectName(QStringLiteral("relays test"));
            owner.moveToThread(&thread);
            thread.start();
        }
        ~Receiver()
        {
            Run([this] {
                connection.reset();
                relay->Close();
            });
            thread.quit();
            thread.wait();
        }
        template <typename F> void Run(F f) { QMetaObject::invokeMethod(&owner, f, Qt::BlockingQueuedConnection); }
        bool Start(const QStringList& relays)
        {
            bool started = false;
            Run([&] {
                rtcnet::PeerConnection::Events events;
                events.description = [](const QString&, const QString&) {};
                events.candidate = [this](int, const QString& candidate) {
                    QMutexLocker locker(&lock);
                    candidates << candidate;
                };
                events.iceState = [](int) {};
                events.failed = [](const QString& message) { qWarning() << "failed:" << message; };
                connection = std::make_unique<rtcnet::PeerConnection>(
                    rtcnet::PeerConnection::Role::Subscriber, relay, std::move(events));
                connection->UseRelays(relays);
                started = connection->StartSubscriber(nullptr, std::make_shared<rtcnet::StreamOwners>());
                if (started)
                    connection->SetRemoteDescription(QStringLiteral("offer"), ServerSoundOffer());
            });
            return started;
        }
        // Gathering is over (an empty candidate ends it) and took a relay.
        bool Relayed()
        {
            QMutexLocker locker(&lock);
            return candidates.contains(QString()) && candidates.filter(QStringLiteral("typ relay")).size() > 0;
        }
        // How long the connection took to close, in its thread.
        qint64 Close()
        {
            qint64 ms = -1;
            Run([&] {
                QElapsedTimer closing;
                closing.start();
                connection.reset();
                ms = closing.elapsed();
            });
            return ms;
        }
    };

    // The school's relay over TCP, as the key road names it.
    QStringList TurnUris() const
    {
        QStringList uris;
        const QJsonArray relays
            = RemotePeer::FetchKeyRoad(m_service, QStringLiteral("R100"), 57).value("relays").toArray();
        for (const rtcnet::IceRelay& relay : rtcnet::ParseRelays(relays)) {
            if (!relay.tls)
                uris << rtcnet::TurnUri(relay, relay.host, relay.port);
        }
        return uris;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PLOVIX_OWN_NETNS"))
            QSKIP("needs a network namespace of its own: run through tools/netns.sh --fresh");
        QVERIFY2(m_service.Start(false, { QStringLiteral("--media-server"), QStringLiteral("--relay") }),
            qPrintable(m_service.ErrorText()));
        QVERIFY2(RelayEndpoints() >= 0, "ss cannot list the sockets");
        // Qt's loop in a thread runs the thread's GLib context, through
        // which libnice answers.
        QVERIFY(QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"));
    }

    void cleanup() { RelayReached(true); }

    void aConnectionClosedWhileTheRelayIsOutOfReachReturnsAtOnce()
    {
        Receiver receiver;
        const QStringList relays = TurnUris();
        QVERIFY(!relays.isEmpty());
        QVERIFY(receiver.Start(relays));
        QTRY_VERIFY_WITH_TIMEOUT(receiver.Relayed(), 10000);
        const int allocated = RelayEndpoints();
        QVERIFY(allocated > 0);

        QVERIFY(RelayReached(false));
        const qint64 closeMs = receiver.Close();
        qInfo() << "closed in" << closeMs << "ms";
        QVERIFY2(closeMs < kCloseMs, qPrintable(QString::number(closeMs)));
        // Nothing reached the relay meanwhile; it answers again while the
        // agent still tries it.
        QTest::qWait(300);
        QCOMPARE(RelayEndpoints(), allocated);
        QVERIFY(RelayReached(true));
        QTRY_COMPARE_WITH_TIMEOUT(RelayEndpoints(), 0, 5000);
    }
};

PLOVIX_TEST(TestPeerConnectionRelays)
#include "tst_PeerConnectionRelays.moc"
