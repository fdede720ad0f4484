/*
 * Drives room R100's chat through a joined local session and checks what reaches the chat panel
 * and what goes back to the room. The panel's signals are recorded through queued connections or
 * QueuedLog, so each check first waits with QTRY and then pauses briefly before an exact
 * comparison. Inputs come either from the teacher participant sending to the room or from the
 * fixture pushing straight to the client. Log captures show which inputs the data manager received
 * but refused. The slots share one entered room and run in declaration order.
 */
#include "JoinedRoom.h"
#include "LogCapture.h"
#include "QueuedLog.h"
#include "TestRegistry.h"

#include "session/MsgType.h"
#include "ui/chatArea/ChatImageStruct.h"
#include "ui/chatArea/ChatWidget.h"

// The chat of room R100 between the room and the chat panel: its history
// (two texts, then a picture of student 59), the teacher (57) as a
// participant, and the converted chat picture sent to the room.
class TestChatMessages : public QObject
{
    Q_OBJECT

    JoinedRoom m_setup;
    // Taken from the fixture once the room is entered; null until initTestCase has run.
    DataManager* m_data = nullptr;
    Participant* m_teacher = nullptr;
    ChatWidget m_chat;
    // The history's rows in the order the panel receives them.
    QStringList m_historyRows;

    // QVERIFY inside a helper returns only from the helper, so a failed push is recorded but the
    // calling slot carries on. The source defaults to the teacher, 57.
    void Push(int type, const QJsonObject& data, const QString& source = "57")
    {
        QVERIFY(m_setup.Push(type, data, source));
    }

private slots:
    void initTestCase()
    {
        // Registered and connected before Enter: the history arrives during entry, and rows
        // emitted before these connections exist would never reach m_historyRows.
        Nexus::SetChatWidget(&m_chat);
        connect(
            &m_chat, &ChatWidget::ShowChatMsg, this,
            [this](QString name, QString text, int seconds) {
                // One string per text row, name|text|seconds, so the history check compares count,
                // order and content at once.
                m_historyRows << name + "|" + text + "|" + QString::number(seconds);
            },
            Qt::QueuedConnection);
        connect(
            &m_chat, &ChatWidget::ShowChatImageMsg, this,
            [this](QVariant image) {
                // A picture row puts the sender uid and the thumbnail size where a text row has
                // name and text, e.g. 59|120x90|1700000009.
                const chatImageStruct picture = image.value<chatImageStruct>();
                m_historyRows << QString::number(picture.senderUid) + "|" + picture.slideSize + "|"
                        + QString::number(picture.sendTime);
            },
            Qt::QueuedConnection);
        QVERIFY(m_setup.Enter());
        m_data = m_setup.data;
        m_teacher = m_setup.teacher.get();
    }
    void cleanupTestCase() { Nexus::Teardown(); }

    void HistoryShownOnceInItsOrder()
    {
        // The history's timestamps reach the panel in seconds. A repeated or reordered row fails
        // the comparison.
        const QStringList wanted { QString::fromUtf8("王老师|同学们好，今天讲勾股定理|1700000000"),
            QString::fromUtf8("张小明|老师好！|1700000005"), "59|120x90|1700000009" };
        QTRY_COMPARE(m_historyRows, wanted);
        // The same answer again shows nothing more.
        LogCapture log;
        // A second history answer is refused as a whole; the log count proves it arrived and was
        // turned away rather than lost.
        Push(MsgChatHistory,
            { { "chatHistory", QJsonArray { QJsonObject { { "messageType", 385 }, { "content", "again" } } } } });
        QTRY_COMPARE(log.Count("GetHistoryMsg, history already shown"), 1);
        // The panel's signals are queued, so a short wait lets any late row land before the exact
        // comparison.
        QTest::qWait(100);
        QCOMPARE(m_historyRows, wanted);
    }

    void LiveMessagesOfOthersOnly()
    {
        // Live texts are recorded from DirectShowChatMsg, which is kept apart from the ShowChatMsg
        // rows of the history.
        QueuedLog texts(&m_chat, &ChatWidget::DirectShowChatMsg);
        QueuedLog pictures(&m_chat, &ChatWidget::ShowChatImageMsg);
        QueuedLog system(&m_chat, &ChatWidget::ShowChatSystemMsg);
        LogCapture log;
        // The local user's own text goes to the room and comes back; the own-message log count
        // below shows it was dropped rather than shown.
        emit m_data->SendChatMsg("mine");
        QVERIFY(m_teacher->Send(MsgChat,
            { { "sourceId", "57" }, { "content", QString::fromUtf8("你好") },
                { "operatorUserName", QString::fromUtf8("王老师") }, { "timestamp", 1700000123456.0 } }));
        // Two pictures that differ only in timestamp. The one shown carries the millisecond stamp,
        // and one incomplete-data log is expected, so the picture stamped 999 is the one refused.
        const QJsonObject picture { { "slideUrl", "http://h/s.png" }, { "slideSize", "8x6" },
            { "normalUrl", "http://h/n.png" }, { "imageId", "I5" } };
        QJsonObject early = picture;
        early.insert("timestamp", 999);
        QJsonObject late = picture;
        late.insert("timestamp", 1700000200000.0);
        QVERIFY(m_teacher->Send(MsgChatImage, { { "operatorUserName", "T" }, { "content", early } }));
        QVERIFY(m_teacher->Send(MsgChatImage, { { "operatorUserName", "T" }, { "content", late } }));
        // A like with messageType 99 reaches the panel as a system message carrying its content.
        Push(MsgChatLike, { { "messageType", 99 }, { "content", QString::fromUtf8("老师好赞啊!") } });
        QTRY_COMPARE(system.size(), 1);
        QTRY_COMPARE(pictures.size(), 1);
        QTRY_COMPARE(log.Count("这是一个自己发送的消息，忽略. fromUid:"), 1);
        QTRY_COMPARE(log.Count("in OnChatImageSend, data is incomplete"), 1);
        QTest::qWait(100);
        // The live timestamp arrives in milliseconds and is shown in whole seconds: 1700000123456
        // becomes 1700000123.
        QCOMPARE(texts.calls,
            (QList<QVariantList> { { QString::fromUtf8("王老师"), QString::fromUtf8("你好"), 1700000123 } }));
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures.calls.first().first().value<chatImageStruct>().sendTime, 1700000200);
        // The payload names no sender, so the uid 57 comes from the participant that sent it.
        QCOMPARE(pictures.calls.first().first().value<chatImageStruct>().senderUid, 57);
        QCOMPARE(system.Firsts<QString>(), QStringList { QString::fromUtf8("老师好赞啊!") });
        // The room sends the own text back too; it was not shown.
        QCOMPARE(m_setup.room->Sent("58", MsgChat).size(), 1);
    }

    void ConvertedPictureIsSentOnce()
    {
        // Pushed twice with the same imageId, then once more with another id and an empty
        // mediumUrl. All three are logged on receipt, but only the first reaches the room and the
        // teacher.
        QJsonObject result { { "imageId", "I7" }, { "slideUrl", "http://h/s7.png" }, { "slideSize", "8x6" },
            { "mediumUrl", "http://h/m7.png" }, { "mediumSize", "80x60" }, { "normalUrl", "http://h/n7.png" },
            { "normalSize", "800x600" }, { "timestamp", 1700000300000.0 } };
        LogCapture log;
        Push(MsgChatImageTransResult, result);
        Push(MsgChatImageTransResult, result);
        result.insert("imageId", "I8");
        result.insert("mediumUrl", "");
        Push(MsgChatImageTransResult, result);
        QTRY_COMPARE(m_teacher->Inbox(MsgChatImage).size(), 1);
        QTRY_COMPARE(log.Count("into DataManager::OnChatImageTransResultRecv"), 3);
        QCOMPARE(m_setup.room->Sent("58", MsgChatImage).size(), 1);
        const QJsonObject data = m_teacher->Inbox(MsgChatImage).first().value("data").toObject();
        QCOMPARE(data.value("sourceId").toString(), QString("58"));
        QCOMPARE(data.value("type").toString(), QString("public"));
        const QJsonObject content = data.value("content").toObject();
        QCOMPARE(content.value("imageId").toString(), QString("I7"));
        QCOMPARE(content.value("timestamp").toDouble(), 1700000300000.0);
        QCOMPARE(content.value("roomId").toString(), QString("R100"));
        // Nine keys: the result's eight plus the roomId added on sending.
        QCOMPARE(content.keys().size(), 9);
    }
};

PLOVIX_TEST(TestChatMessages)
#include "tst_ChatMessages.moc"
