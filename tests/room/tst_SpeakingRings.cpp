// Who speaks, as two clients of room R100 see it through the local service:
// this process is student 58 (its session, speaking through the tool bar's
// meter in free speech), the teacher 57 is a second session of the program
// on a thread of its own. A member's ring turns while its record says the
// microphone is live (action status bit 1, bit 2 when not).
#include "../session/RoomSetup.h"
#include "BoardClient.h"
#include "LogCapture.h"
#include "RoomPanels.h"
#include "TestRegistry.h"

#include "room/MenuBar.h"
#include "room/VoicePanel.h"
#include "session/MsgType.h"
#include "session/UserInfo.h"

#include <QPushButton>

class TestSpeakingRings : public QObject
{
    Q_OBJECT

    RoomSetup m_setup;
    MenuBar m_bar;
    std::unique_ptr<BoardClient> m_teacher;
    // Feeds the microphone's level, as a voice keeps doing.
    QTimer m_voice;
    double m_level = 0;

    // 1 speaking, 2 not, as data's record of uid says.
    static int Microphone(DataManager* data, int uid)
    {
        UserInfo* user = data->GetUserInfoByUid(QString::number(uid));
        return user ? user->GetActionStatus() & 3 : 0;
    }
    // The teacher's client enters now.
    void TeacherEnters()
    {
        m_teacher.reset();
        m_teacher = std::make_unique<BoardClient>(m_setup.profile, 57);
        QUrl socket = m_setup.service.HttpUrl("/ws");
        socket.setScheme("ws");
        QVERIFY(m_teacher->Connect(socket.toString()));
        QTRY_VERIFY(Microphone(m_teacher->Data(), 58) != 0);
    }
    // The student speaks (or keeps quiet) until the room was told so.
    void Speak(double level, int expected)
    {
        m_level = level;
        QTRY_COMPARE_WITH_TIMEOUT(Microphone(m_setup.data, 58), expected, 5000);
    }

private slots:
    void initTestCase()
    {
        UseFakeCapture();
        Nexus::Instance();
        Nexus::SetMenuBar(&m_bar);
        QVERIFY(m_setup.Start("1"));
        m_setup.AddSession("S100", "R100", "100100");
        m_setup.data->OnRoomEntry("S100");
        emit m_setup.data->EnterRoom();
        QVERIFY(QTest::qWaitFor([] { return Nexus::GetDataPrepPhase() == 3; }, 15000));
        m_voice.setInterval(100);
        connect(&m_voice, &QTimer::timeout, this, [this] {
            if (FakeCapture::last)
                FakeCapture::last->Feed(m_level);
        });
        m_voice.start();
        m_bar.GetVoicePanel()->GetFreeButton()->click();
        QCOMPARE(m_bar.GetSpeakMode(), int(MenuBar::SpeakFree));
    }
    void cleanupTestCase()
    {
        m_teacher.reset();
        Nexus::SetMenuBar(nullptr);
        Nexus::Teardown();
    }

    // Whoever enters, or comes back, while another speaks sees that one's
    // ring: the member list says only who may speak.
    void TheNewcomerSeesWhoSpeaks()
    {
        Speak(0.2, 1);
        TeacherEnters();
        QTRY_COMPARE_WITH_TIMEOUT(Microphone(m_teacher->Data(), 58), 1, 3000);

        // The teacher speaks; the student's connection comes back.
        QVERIFY(TestSupport::RunIn(m_teacher->Data(), [this] { emit m_teacher->Data()->LocalMicropStatusNofity(1); }));
        QTRY_COMPARE(Microphone(m_setup.data, 57), 1);
        LogCapture log;
        QCOMPARE(m_setup.room->Drop("58"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(log.Count("exit DataManager::GetUserListV2") >= 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Microphone(m_setup.data, 57), 1, 3000);
        QVERIFY(TestSupport::RunIn(m_teacher->Data(), [this] { emit m_teacher->Data()->LocalMicropStatusNofity(2); }));
    }

    // A mute ends the ring on both sides at once, silence after the last
    // three half-second peaks; an unmute in free speech shows the live
    // microphone again.
    void AMuteOrSilenceStopsTheRing()
    {
        if (!m_teacher)
            TeacherEnters();
        Speak(0, 2);
        Speak(0.2, 1);
        QTRY_COMPARE(Microphone(m_teacher->Data(), 58), 1);
        QElapsedTimer muted;
        muted.start();
        m_bar.GetMicrophoneButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(Microphone(m_teacher->Data(), 58) == 2 && Microphone(m_setup.data, 58) == 2, 2000);
        qInfo() << "ring stopped" << muted.elapsed() << "ms after the mute";
        const QJsonObject last = m_setup.room->Sent("58", MsgMicropStatus).last();
        QCOMPARE(last.value("data").toObject().value("alive"), QJsonValue("false"));

        m_bar.GetMicrophoneButton()->click();
        QVERIFY(m_bar.GetMicrophoneButton()->styleSheet().contains("footer_icon_microphone_using"));
        QTRY_COMPARE_WITH_TIMEOUT(Microphone(m_teacher->Data(), 58), 1, 5000);
        QElapsedTimer quiet;
        quiet.start();
        m_level = 0;
        QTRY_COMPARE_WITH_TIMEOUT(Microphone(m_teacher->Data(), 58), 2, 5000);
        qInfo() << "ring stopped" << quiet.elapsed() << "ms after the voice";
    }
};

PLOVIX_TEST(TestSpeakingRings)
#include "tst_SpeakingRings.moc"
