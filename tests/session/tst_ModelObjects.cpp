/*
 * Checks the session model objects on their own, without a room. It covers the mapping of role
 * names to numbers, the order of the properties and change signals each class declares, the values
 * of a new member, and how the setters emit. It also covers threads: setters emit only after
 * releasing their lock, a field written on one thread is read whole on another, and members
 * released by a worker stay alive until the queued calls that carry them have run. The two helpers
 * read only a class's own meta entries, so inherited properties and signals stay out of the
 * comparisons.
 */
#include "TestRegistry.h"

#include "session/CourseWareInfo.h"
#include "session/MarkInfo.h"
#include "session/MediaInfo.h"
#include "session/SchoolInfo.h"
#include "session/SchoolListInfo.h"
#include "session/UserInfo.h"
#include "session/UserRole.h"

#include <QDateTime>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

// Starting at propertyOffset skips the base classes' properties, such as QObject's objectName.
QStringList PropertyNames(const QMetaObject& meta)
{
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names << QString::fromLatin1(meta.property(i).name());
    return names;
}

QStringList SignalNames(const QMetaObject& meta)
{
    QStringList names;
    // methodSignature includes the parameter types, e.g. HeadPathChanged(), so a signal that gains
    // a parameter also fails the comparison.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(meta.method(i).methodSignature());
    }
    return names;
}

} // namespace

class TestModelObjects : public QObject
{
    Q_OBJECT

private slots:
    // Matching is exact: case and surrounding blanks are not folded, and any name not matched
    // gives 0.
    void RoleNumbers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        // Four staff names share the number 4.
        for (const char* name : { "TEACHER", "TUTOR", "SUPERVISOR", "SUPPORTER" })
            QTest::newRow(name) << name << 4;
        QTest::newRow("STUDENT") << "STUDENT" << 5;
        QTest::newRow("PUB_STUDENT") << "PUB_STUDENT" << 5;
        QTest::newRow("AUDITOR") << "AUDITOR" << 6;
        QTest::newRow("PUB_GHOST") << "PUB_GHOST" << 6;
        QTest::newRow("LISTENER") << "LISTENER" << 7;
        QTest::newRow("lower case") << "teacher" << 0;
        QTest::newRow("blank around") << " STUDENT" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("unknown") << "ADMIN" << 0;
    }
    void RoleNumbers()
    {
        QFETCH(QString, name);
        QFETCH(int, role);
        QCOMPARE(int(GetRoleByName(name)), role);
    }

    // Properties appear in declaration order, so reordering the declarations fails here even when
    // nothing else changes. Only the six properties listed under signals have a change signal.
    void MemberPropertiesAndSignalsInTheirOrder()
    {
        QCOMPARE(PropertyNames(UserInfo::staticMetaObject),
            QStringList({ "headPath", "headUrl", "userName", "uid", "permission", "permissionAlterable", "actionStatus",
                "userStatus", "role", "networkSupplier", "networkUserIp", "networkServerIp", "deviceSystem",
                "softwareVersion", "softwareBuild", "deviceVersion", "deviceSystemVersion", "agoraRxQos", "agoraTxQos",
                "hardwareSoundCount", "hardwareMicCount" }));
        QCOMPARE(SignalNames(UserInfo::staticMetaObject),
            QStringList({ "HeadPathChanged()", "UserNameChanged()", "UidChanged()", "PermissionChanged()",
                "PermissionAlterableChanged()", "ActionStatusChanged()" }));
        QCOMPARE(PropertyNames(SchoolInfo::staticMetaObject),
            QStringList({ "courseName", "sessionName", "roomName", "roomNo", "roomType", "roomPwd", "teacherId",
                "teacherName", "courseTypeDesc", "className", "snapShotUrl", "headPath", "recordUrl", "startTm",
                "endTm", "courseType", "leaveStatus", "recordStatus" }));
        QCOMPARE(PropertyNames(SchoolListInfo::staticMetaObject),
            QStringList({ "schoolId", "schoolName", "schoolProfile" }));
        QCOMPARE(PropertyNames(MediaInfo::staticMetaObject), QStringList({ "urlPath", "mediaId" }));
        QCOMPARE(PropertyNames(CourseWareInfo::staticMetaObject),
            QStringList({ "downloadPath", "headPath", "urlPath", "presentationId", "whiteboardId" }));
        QVERIFY(SignalNames(SchoolInfo::staticMetaObject).isEmpty());
    }

    void NewMemberStartsAtZero()
    {
        // Constructed with this as argument, yet the member must end up without a parent.
        UserInfo user(this);
        QVERIFY(!user.parent());
        QCOMPARE(user.property("userStatus").toInt(), 0);
        QCOMPARE(user.property("hardwareSoundCount").toInt(), 0);
        QCOMPARE(user.property("hardwareMicCount").toInt(), 0);
        QVERIFY(user.GetUserName().isEmpty());
        QVERIFY(user.GetNetworkLocation().isEmpty());
    }

    void SettersWithASignalAlwaysEmit()
    {
        UserInfo user;
        QSignalSpy permission(&user, &UserInfo::PermissionChanged);
        QSignalSpy head(&user, &UserInfo::HeadPathChanged);
        // The same value twice and then once more through the property system give three
        // emissions, so the setter never compares with the old value.
        user.SetPermission(5);
        user.SetPermission(5);
        QVERIFY(user.setProperty("permission", 5));
        QCOMPARE(permission.size(), 3);
        user.SetHeadPath("a.png");
        QCOMPARE(head.size(), 1);
        // Plain fields are written without a signal.
        QSignalSpy any(&user, &UserInfo::UidChanged);
        // role has no change signal. UidChanged is spied on to show that writing role emits
        // nothing there.
        QVERIFY(user.setProperty("role", 4));
        QCOMPARE(user.GetRole(), 4);
        QCOMPARE(any.size(), 0);
    }

    // A slot reading the object from inside its change signal would
    // deadlock if the setter emitted under the object's lock.
    void SignalsLeaveTheLockFree()
    {
        UserInfo user;
        int seen = -1;
        connect(&user, &UserInfo::ActionStatusChanged, this, [&] {
            seen = user.GetActionStatus();
            // The setter called inside the slot needs the lock as well, so this read and write
            // would block if the emitting setter still held it.
            user.SetRole(user.GetRole() + 1);
        });
        user.SetActionStatus(12);
        QCOMPARE(seen, 12);
        // Role goes from 0 to 1 only if the nested setter ran to its end.
        QCOMPARE(user.GetRole(), 1);
    }

    void MarkBecomesEditedWhenItsTextChanges()
    {
        // A new mark stays New through its first description; only the second one turns it Edited.
        MarkInfo mark;
        QCOMPARE(mark.GetStatus(), int(MarkInfo::New));
        mark.SetDescription("first");
        QCOMPARE(mark.GetStatus(), int(MarkInfo::New));
        mark.SetDescription("second");
        QCOMPARE(mark.GetStatus(), int(MarkInfo::Edited));
        QCOMPARE(mark.GetDescription(), QString("second"));
        // A negative time is clamped to 0.
        mark.SetTime(-30);
        QCOMPARE(mark.GetTime(), 0);
    }

    void TimeOfDayIsTheWallClock()
    {
        TimeOfDay now;
        // Seconds are taken before the call, so a second boundary crossed in between still falls
        // within before and before + 1.
        const qint64 before = QDateTime::currentMSecsSinceEpoch() / 1000;
        QCOMPARE(GetTimeOfDay(&now), 0);
        QVERIFY(now.sec >= before && now.sec <= before + 1);
        QVERIFY(now.usec >= 0 && now.usec < 1000000);
        // Microseconds are a multiple of 1000, so the time has millisecond resolution.
        QCOMPARE(now.usec % 1000, 0);
    }

    // One thread writes while another reads: every read is one whole value.
    void FieldsAreReadWholeAcrossThreads()
    {
        UserInfo user;
        // Two 300-character strings of different letters. A read that mixes them, or holds only
        // part of one, equals neither and counts as torn. Empty is allowed before the first write.
        const QString a(300, QChar('a'));
        const QString b(300, QChar('b'));
        std::atomic<bool> stop { false };
        QThread* writer = QThread::create([&] {
            for (int i = 0; i < 20000 && !stop; ++i) {
                user.SetNetworkSupplier(i % 2 ? a : b);
                user.SetHardwareMicCount(i);
            }
            stop = true;
        });
        writer->start();
        int torn = 0;
        // The main thread keeps reading until the writer sets stop, so the reads overlap the whole
        // run of writes.
        while (!stop) {
            const QString value = user.GetNetworkSupplier();
            if (!value.isEmpty() && value != a && value != b)
                ++torn;
        }
        QVERIFY(writer->wait(10000));
        delete writer;
        QCOMPARE(torn, 0);
        // The last index is 19999, so this value shows that every write finished.
        QCOMPARE(user.GetHardwareMicCount(), 19999);
    }

    // A worker hands members to the GUI thread by queued calls and then
    // gives them up: every call still finds its member, even when deferred
    // deletes are delivered ahead of the rest of the queue, and the members
    // are gone once the queue is done.
    void GivenUpObjectsOutliveTheCallsThatCarryThem()
    {
        QObject receiver;
        std::atomic<int> destroyed { 0 };
        QStringList seen;
        QList<int> destroyedWhenSeen;
        // Three members are made on the worker. Each gets a queued call on the main thread that
        // reads its name and records how many members had been destroyed by then.
        QThread* worker = QThread::create([&] {
            QList<UserInfo*> batch;
            for (const char* name : { "single", "first", "second" }) {
                auto* user = new UserInfo;
                user->SetUserName(QString::fromLatin1(name));
                QObject::connect(user, &QObject::destroyed, [&] { ++destroyed; });
                QMetaObject::invokeMethod(
                    &receiver,
                    [&, user] {
                        seen << user->GetUserName();
                        destroyedWhenSeen << destroyed;
                    },
                    Qt::QueuedConnection);
                batch << user;
            }
            // The first is released alone and the other two as a batch, covering both release
            // paths.
            ModelObject::Release(batch.takeFirst());
            ModelObject::ReleaseBatch(batch);
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        // Deferred deletes are delivered before the queued calls. That is the order in which a
        // member could be freed before its call runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(seen, QStringList({ "single", "first", "second" }));
        // Each call saw no member destroyed, and all three are gone once the queue is done.
        QCOMPARE(destroyedWhenSeen, QList<int>({ 0, 0, 0 }));
        QCOMPARE(destroyed.load(), 3);
    }
};

PLOVIX_TEST(TestModelObjects)
#include "tst_ModelObjects.moc"
