// A connection closed while webrtcbin still works on its description or
// its statistics: whatever was asked of webrtcbin is let go with it. The
// sanitizers' build checks that nothing of it is left behind. And a
// connection whose webrtcbin fails reports it.
#include "MediaFaults.h"
#include "ServerOffer.h"
#include "TestRegistry.h"
#include "platform/rtc/NetPeerConnection.h"

#include <QObject>
#include <QTest>
#include <QThread>
#include <memory>

class TestPeerConnectionClose : public QObject
{
    Q_OBJECT

    struct Receiver {
        QObject owner;
        std::shared_ptr<rtcnet::Relay> relay = std::make_shared<rtcnet::Relay>(&owner);
        QString answer;
        QString failure;
        std::unique_ptr<rtcnet::PeerConnection> connection;

        bool Start()
        {
            rtcnet::PeerConnection::Events events;
            events.description = [this](const QString& type, const QString&) { answer = type; };
            events.failed = [this](const QString& message) { failure = message; };
            events.candidate = [](int, const QString&) {};
            events.iceState = [](int) {};
            connection = std::make_unique<rtcnet::PeerConnection>(
                rtcnet::PeerConnection::Role::Subscriber, relay, std::move(events));
            if (!connection->StartSubscriber(nullptr, std::make_shared<rtcnet::StreamOwners>()))
                return false;
            connection->SetRemoteDescription(QStringLiteral("offer"), ServerSoundOffer());
            return true;
        }
        ~Receiver() { relay->Close(); }
    };

private slots:
    void anAnsweredOfferIsHandedOn()
    {
        Receiver receiver;
        QVERIFY(receiver.Start());
        QTRY_COMPARE_WITH_TIMEOUT(receiver.answer, QStringLiteral("answer"), 10000);
        QVERIFY2(receiver.failure.isEmpty(), qPrintable(receiver.failure));
    }

    // Closed at every stage of the answer: before the offer is set, while
    // the answer is made, while it is set, with statistics asked for on the
    // way.
    void aConnectionClosedMidwayLeavesNothingBehind()
    {
        int handedOn = 0;
        for (int stage = 0; stage < 40; ++stage) {
            Receiver receiver;
            QVERIFY(receiver.Start());
            for (int i = 0; i < 3; ++i)
                receiver.connection->MeasureLink([](const rtcnet::LinkCounts&) {});
            QThread::usleep(stage * stage * 60); // up to 90 ms
            receiver.connection.reset();
            QCoreApplication::processEvents();
            handedOn += receiver.answer.isEmpty() ? 0 : 1;
            QVERIFY2(receiver.failure.isEmpty(), qPrintable(receiver.failure));
        }
        qInfo("%d of 40 connections had handed on their answer when they closed", handedOn);
    }

    // webrtcbin itself failing is the connection's failure as a whole.
    void anErrorOfWebrtcbinFailsTheConnection()
    {
        MediaFaults faults;
        Receiver receiver;
        QVERIFY(receiver.Start());
        QVERIFY(faults.FailConnection(rtcmedia::Part::Subscriber, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.failure.isEmpty(), 5000);
        QVERIFY2(
            receiver.failure.contains(QLatin1String("a failure forced by the test")), qPrintable(receiver.failure));
    }
};

PLOVIX_TEST(TestPeerConnectionClose)
#include "tst_PeerConnectionClose.moc"
