// GStreamer's headers come before Qt's: GLib names a member "signals".
#include <gst/gst.h>

#include "LogCapture.h"
#include "TestMedia.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "RtcEngineControl.h"
#include "platform/RtcEngine.h"
#include "platform/SystemDevices.h"
#include "rtc/AgoraVideoFrameObserver.h"
#include "rtc/AudioInManager.h"
#include "rtc/AudioOutManager.h"
#include "rtc/CAgoraObject.h"
#include "rtc/CameraManager.h"

#include <QAudioDeviceInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <cmath>

using RtcEngineControl::Device;
using RtcEngineControl::DeviceKind;
namespace control = RtcEngineControl;

namespace {

// Records where and how the engine calls back.
class RecordingHandler : public rtc::IRtcEngineEventHandler
{
public:
    // Every override goes through Enter, so each callback is timed, recorded with its thread and
    // checked for overlap.
    void onJoinChannelSuccess(const char* channel, rtc::uid_t uid, int) override
    {
        Enter(QStringLiteral("join %1 %2").arg(channel).arg(uid));
    }
    void onLeaveChannel(const rtc::RtcStats&) override { Enter(QStringLiteral("leave")); }
    void onConnectionLost() override { Enter(QStringLiteral("lost")); }
    void onNetworkQuality(rtc::uid_t uid, int tx, int rx) override
    {
        Enter(QStringLiteral("quality %1 %2 %3").arg(uid).arg(tx).arg(rx));
    }
    // m_inside counts callbacks currently inside; a nonzero value on entry means two run at once,
    // counted in m_overlaps. The 2 ms sleep widens each callback so that concurrent ones would
    // overlap.
    void Enter(const QString& event)
    {
        if (m_inside.fetch_add(1) != 0)
            m_overlaps.fetch_add(1);
        QThread::msleep(2);
        {
            QMutexLocker lock(&m_mutex);
            m_events << event;
            m_threads.insert(QThread::currentThread()->objectName());
        }
        m_inside.fetch_sub(1);
    }
    QStringList Events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    // prefix is a regular expression anchored at the start, so callers can pass patterns such as
    // "quality 0 [0-5] ".
    int Count(const QString& prefix) const { return Events().filter(QRegularExpression("^" + prefix)).size(); }
    QSet<QString> Threads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }
    // Public so the test can read it once the engine is released.
    std::atomic<int> m_overlaps { 0 };

private:
    // m_mutex guards the event list and the thread set; the counters are atomic and take no lock.
    std::atomic<int> m_inside { 0 };
    mutable QMutex m_mutex;
    QStringList m_events;
    QSet<QString> m_threads;
};

// A WAV file of 16-bit mono silence lasting ms.
void WriteWav(const QString& path, int ms)
{
    // 8000 Hz, 16-bit mono: 8 samples per ms, 2 bytes each, so 3000 ms gives 48000 data bytes, and
    // ms = 0 gives a header with an empty data chunk.
    const int rate = 8000;
    const quint32 bytes = quint32(rate / 1000 * ms * 2);
    QByteArray data("RIFF");
    auto le = [&data](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            data.append(char((v >> (8 * i)) & 0xFF));
    };
    // The RIFF size is the file length minus 8: the 36 remaining header bytes plus the data.
    le(36 + bytes, 4);
    data.append("WAVEfmt ");
    // fmt chunk: size 16, PCM, 1 channel, the rate, 16000 bytes a second, 2-byte blocks, 16 bits.
    le(16, 4), le(1, 2), le(1, 2), le(rate, 4), le(rate * 2, 4), le(2, 2), le(16, 2);
    data.append("data");
    le(bytes, 4);
    data.append(QByteArray(int(bytes), '\0'));
    QVERIFY(TestSupport::WriteFile(path, data));
}

// A Sun audio file (another format than WAV) of a 440 Hz tone lasting ms.
void WriteAu(const QString& path, int ms)
{
    const int rate = 8000;
    // 2000 ms gives 16000 samples and 32000 data bytes.
    const int samples = rate / 1000 * ms;
    QByteArray data(".snd");
    auto be = [&data](quint32 v) {
        for (int i = 3; i >= 0; --i)
            data.append(char((v >> (8 * i)) & 0xFF));
    };
    // The header is six big-endian 32-bit words, 24 bytes, which is why the data offset is 24.
    be(24), be(quint32(samples * 2)), be(3), be(rate), be(1); // offset, size, 16-bit PCM, rate, mono
    for (int i = 0; i < samples; ++i) {
        // Amplitude 8000, written high byte first as the big-endian format requires.
        const auto sample = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        data.append(char(quint16(sample) >> 8)).append(char(sample & 0xFF));
    }
    QVERIFY(TestSupport::WriteFile(path, data));
}

} // namespace

class TestRtcEngine : public QObject
{
    Q_OBJECT

private:
    // Holds the files the tests write, removed with the test object.
    QTemporaryDir m_dir;

    // The engine object after asking to join room-9 as 57; the join's result is not checked here.
    CAgoraObject* Joined()
    {
        CAgoraObject* agora = CAgoraObject::GetAgoraObject("app-1");
        agora->JoinChannel("room-9", 57, "K");
        return agora;
    }

private slots:
    void init()
    {
        // Every test starts with two microphones, one speaker, one camera and an empty journal, so
        // its journal checks see only its own calls.
        control::Reset();
        control::SetJoinDelay(10);
        control::SetDevices(DeviceKind::Recording, { Device { "Mic A", "in:Mic A" }, Device { "Mic B", "in:Mic B" } });
        control::SetDevices(DeviceKind::Playback, { Device { "Speaker", "out:Speaker" } });
        control::SetDevices(DeviceKind::Camera, { Device { "Cam", "/dev/video0" } });
        control::ClearJournal();
    }
    void cleanup()
    {
        // Releasing the engine and clearing frame times leaves no engine or frame state to the
        // next test.
        CAgoraObject::ReleaseEngine();
        AgoraVideoFrameObserver::ClearFrameTimes();
    }

    // A lesson's start, checked as an exact sequence of engine calls in the journal.
    void LessonStartCallsTheEngineInOrder()
    {
        LogCapture log;
        CAgoraObject* agora = CAgoraObject::GetAgoraObject("app-1");
        QVERIFY(agora->SetClientRole(1));
        QVERIFY(agora->EnableWebSdkInteroperability(true));
        QVERIFY(agora->setVideoQualityParameters(true));
        QVERIFY(agora->JoinChannel("room-9", 57, "K"));
        QVERIFY(agora->EnableLocalVideo(false));
        QVERIFY(agora->EnableVideo(true));
        QVERIFY(agora->EnableVideo2(true));
        QVERIFY(agora->MuteLocalAudio(true));
        QCOMPARE(agora->GetChannelName(), QString("room-9"));
        const QStringList expected {
            "createRtcEngine",
            "initialize appId=app-1",
            "queryInterface 4",
            "registerVideoFrameObserver",
            "release media",
            "setClientRole 1",
            "setParameters "
            "{\"rtc.video.web_h264_interop_enable\":true,\"che.video.web_h264_interop_enable\":true}",
            "setParameters {\"rtc.video.prefer_frame_rate\":true,\"che.video.prefer_frame_rate\":true}",
            "joinChannel key=K channel=room-9 info={\"owner\":true,\"width\":640,\"height\":480,\"bitrate\":500} "
            "uid=57",
            "setParameters {\"rtc.video.capture\":false,\"che.video.local.capture\":false,"
            "\"che.video.local.render\":false,\"che.video.local.send\":false}",
            "enableVideo",
            "enableAudio",
            "setParameters {\"rtc.audio.mute_me\":true,\"che.audio.mute_me\":true}",
        };
        QStringList calls = control::Journal();
        // Interface queries, parameter releases and callback lines interleave with the calls whose
        // order matters, so they are dropped before comparing.
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                        [](const QString& line) {
                            return line == "queryInterface 3" || line == "release param" || line.startsWith("callback");
                        }),
            calls.end());
        // Only the leading entries are compared, so calls after the last expected one do not fail
        // the check.
        QCOMPARE(calls.mid(0, expected.size()), expected);
        QVERIFY(control::IsLocalAudioMuted());
        // The join answer comes back asynchronously, seen through the event handler's log line.
        QTRY_VERIFY(log.Count("AGEngineEventHandler::onJoinChannelSuccess uid: 57") == 1);
        // A second join is refused and keeps the channel.
        QVERIFY(!agora->JoinChannel("room-10", 57, "K"));
        QCOMPARE(agora->GetLastResult(), int(rtc::ERR_ALREADY_IN_CHANNEL));
        QCOMPARE(agora->GetChannelName(), QString("room-9"));
    }

    void WithoutAWorkingEngineEveryCallFails_data()
    {
        QTest::addColumn<bool>("factoryFails");
        QTest::newRow("no engine") << true;
        QTest::newRow("engine not initialised") << false;
    }
    void WithoutAWorkingEngineEveryCallFails()
    {
        QFETCH(bool, factoryFails);
        // In the first row no engine exists; in the second GetRtcEngine returns one, which the row
        // expects to be uninitialised.
        control::SetFactoryFails(factoryFails);
        CAgoraObject* agora = CAgoraObject::GetAgoraObject(QString());
        QVERIFY(agora);
        QCOMPARE(agora->GetRtcEngine() == nullptr, factoryFails);
        const QList<std::function<bool()>> calls {
            [&] { return agora->MuteLocalAudio(true); },
            [&] { return agora->EnableLocalVideo(true); },
            [&] { return agora->StartAudioRecording(m_dir.path() + "/a.wav", 2); },
            [&] { return agora->SetLogFilePath(QString()); },
            [&] { return agora->LeaveChannel(); },
            [&] { return agora->JoinChannel("room-9", 57, "K"); },
            [&] { return agora->SetClientRole(1); },
        };
        // Each call must fail and leave ERR_NOT_INITIALIZED as the last result.
        for (const auto& call : calls) {
            QVERIFY(!call());
            QCOMPARE(agora->GetLastResult(), int(rtc::ERR_NOT_INITIALIZED));
        }
        // A getter returning a number returns the error code itself; the audio-in manager still
        // exists but is empty, and no video frame observer was registered.
        QCOMPARE(agora->GetAudioMixingDuration(), int(rtc::ERR_NOT_INITIALIZED));
        QVERIFY(!agora->CreateAudioInManager());
        QCOMPARE(agora->GetAudioInManager()->GetDeviceCount(), 0);
        QCOMPARE(agora->GetAudioInManager()->GetCurDevice(), QString());
        QCOMPARE(control::JournalOf("registerVideoFrameObserver").size(), 0);
    }

    void PathsBecomeValidJson_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "plain";
        // Quotes, backslashes and long non-ASCII names must survive the JSON escaping of the path.
        QTest::newRow("quote") << "say \"hi\"";
        QTest::newRow("backslash") << "back\\slash";
        QTest::newRow("chinese, long") << QString("录音文件夹").repeated(15) + "/" + QString("录音文件夹").repeated(15);
    }
    void PathsBecomeValidJson()
    {
        QFETCH(QString, folder);
        const QString dir = m_dir.path() + "/" + folder;
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + "/20260101120000.aac";
        CAgoraObject* agora = Joined();
        QVERIFY(agora->StartAudioRecording(path, 2));
        const QStringList lines = control::JournalOf("setObject che.audio.start_recording ");
        QCOMPARE(lines.size(), 1);
        // The JSON is cut from the journal line and parsed back, so the escaping is judged by a
        // parser rather than by text matching.
        const QByteArray json = lines.first().mid(QString("setObject che.audio.start_recording ").size()).toUtf8();
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QCOMPARE(object.value("filePath").toString(), path);
        QCOMPARE(object.value("quality").toInt(), 2);
        if (folder == "plain")
            QCOMPARE(QString(json), QString("{\"filePath\":\"%1\",\"quality\":2}").arg(path));
        QCOMPARE(control::RecordingPath(), path);
        QVERIFY(agora->StopAudioRecording());
        QVERIFY(QFile::exists(path));
    }

    void DevicesAreListedAndChosenById()
    {
        CAgoraObject* agora = CAgoraObject::GetAgoraObject("app-1");
        QVERIFY(agora->CreateAudioInManager());
        AudioInManager* in = agora->GetAudioInManager();
        QCOMPARE(in->GetDeviceCount(), 2);
        QString name;
        QString id;
        // Index 1 is the second listed device; index 2 lies past the end and fails.
        QVERIFY(in->GetDevice(1, name, id));
        QCOMPARE(name, QString("Mic B"));
        QCOMPARE(id, QString("in:Mic B"));
        QVERIFY(!in->GetDevice(2, name, id));
        QCOMPARE(in->GetCurDevice(), QString("in:Mic A"));
        QVERIFY(!in->SetCurDevice("Mic B")); // a name is not an id
        QVERIFY(in->SetCurDevice("in:Mic B"));
        QCOMPARE(in->GetCurDevice(), QString("in:Mic B"));
        // A switch keeps the volume the user chose, in both directions.
        QVERIFY(!in->SetVolume(256));
        QVERIFY(in->SetVolume(120));
        QCOMPARE(in->GetVolume(), 120);
        QVERIFY(in->SetCurDevice("in:Mic A"));
        QCOMPARE(in->GetVolume(), 120);
        QVERIFY(in->SetVolume(90));
        QVERIFY(in->SetCurDevice("in:Mic B"));
        QCOMPARE(in->GetVolume(), 90);
        // Plugged in and out between two enumerations.
        control::SetDevices(DeviceKind::Recording,
            { Device { "Mic A", "in:Mic A" }, Device { "USB", "in:USB" }, Device { "Mic B", "in:Mic B" } });
        // CreateAudioInManager enumerates again, so the new list of three is seen.
        QVERIFY(agora->CreateAudioInManager());
        QCOMPARE(agora->GetAudioInManager()->GetDeviceCount(), 3);
        control::SetDevices(DeviceKind::Playback, {});
        // With no playback device the manager is still created, lists none and refuses a volume.
        QVERIFY(agora->CreateAudioOutManager());
        QCOMPARE(agora->GetAudioOutManager()->GetDeviceCount(), 0);
        QVERIFY(!agora->GetAudioOutManager()->SetVolume(100));
        QVERIFY(agora->CreateCameraManager());
        // The camera manager picks the only camera, by its id.
        QCOMPARE(agora->GetCameraManager()->GetCurDevice(), QString("/dev/video0"));
        // The system's own lists carry Qt Multimedia's names, ids apart.
        control::UseSystemDevices();
        const QList<Device> system = control::Devices(DeviceKind::Recording);
        QStringList qtNames;
        for (const QAudioDeviceInfo& info : QAudioDeviceInfo::availableDevices(QAudio::AudioInput))
            qtNames << info.deviceName();
        for (const Device& device : system) {
            QVERIFY(qtNames.contains(device.name));
            QVERIFY(device.id != device.name);
        }
    }

    void PluggedDevicesFollowTheListsAndAChosenOneGivesWayWhileAway()
    {
        CAgoraObject* agora = CAgoraObject::GetAgoraObject("app-1");
        control::PlugDevice(DeviceKind::Recording, { "USB", "in:USB" });
        control::PlugDevice(DeviceKind::Recording, { "USB headset", "in:USB" }); // same id: replaced
        QVERIFY(control::UnplugDevice(DeviceKind::Recording, "in:Mic B")); // a set one too
        // AudioNames follows the control's list: Mic B gone and USB renamed.
        QCOMPARE(SystemDevices::AudioNames(QAudio::AudioInput), (QStringList { "Mic A", "USB headset" }));
        QVERIFY(agora->CreateAudioInManager());
        QVERIFY(agora->GetAudioInManager()->SetCurDevice("in:USB"));
        QVERIFY(control::UnplugDevice(DeviceKind::Recording, "in:USB"));
        // A second unplug of the same id fails, the device being gone already.
        QVERIFY(!control::UnplugDevice(DeviceKind::Recording, "in:USB"));
        // While the chosen USB is away the manager falls back to the first microphone; once it is
        // plugged again the choice returns to it.
        QCOMPARE(agora->GetAudioInManager()->GetCurDevice(), QString("in:Mic A"));
        control::PlugDevice(DeviceKind::Recording, { "USB headset", "in:USB" });
        QCOMPARE(agora->GetAudioInManager()->GetCurDevice(), QString("in:USB"));
        control::Reset();
        // Reset removes the plugged devices.
        QVERIFY(!SystemDevices::AudioNames(QAudio::AudioInput).contains("USB headset"));
    }

    void MixingAnswersTruthfully()
    {
        const QString file = m_dir.path() + "/song.wav";
        WriteWav(file, 3000);
        CAgoraObject* agora = CAgoraObject::GetAgoraObject("app-1");
        QVERIFY(!agora->StartAudioMixing(file, false, false, 1)); // not in a channel
        agora->JoinChannel("room-9", 57, "K");
        // A file that does not exist is an invalid argument.
        QVERIFY(!agora->StartAudioMixing(m_dir.path() + "/missing.wav", false, false, 1));
        QCOMPARE(agora->GetLastResult(), int(rtc::ERR_INVALID_ARGUMENT));
        QVERIFY(agora->StartAudioMixing(file, false, false, 1));
        // The 3000 ms WAV reports a duration of exactly 3000.
        QCOMPARE(agora->GetAudioMixingDuration(), 3000);
        QTRY_VERIFY(agora->GetAudioMixingCurrentPosition() > 0);
        QVERIFY(agora->PauseAudioMixing());
        // Paused, the position stays put over 150 ms; SetAudioMixingPosition returns 0 on success
        // and moves it at once.
        const int paused = agora->GetAudioMixingCurrentPosition();
        QTest::qWait(150);
        QCOMPARE(agora->GetAudioMixingCurrentPosition(), paused);
        QCOMPARE(agora->SetAudioMixingPosition(2500), 0);
        QCOMPARE(agora->GetAudioMixingCurrentPosition(), 2500);
        QVERIFY(agora->ResumeAudioMixing());
        // Played once: the position stops at the length.
        QTRY_COMPARE(agora->GetAudioMixingCurrentPosition(), 3000);
        // 101 is refused as a mixing volume, 40 accepted.
        QVERIFY(!agora->SetAudioMixingVolume(101));
        QVERIFY(agora->SetAudioMixingVolume(40));
        QVERIFY(agora->StopAudioMixing());
        // Once stopped there is no duration to report, only ERR_NOT_READY.
        QCOMPARE(agora->GetAudioMixingDuration(), int(rtc::ERR_NOT_READY));
    }

    // cycle plays the file that many times over; below zero until stopped.
    void MixingRepeatsTheFile()
    {
        const QString file = m_dir.path() + "/short.wav";
        WriteWav(file, 400);
        CAgoraObject* agora = Joined();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(agora->StartAudioMixing(file, false, false, 3));
        // Past the middle, back below it on the second play, then held at 400 at the end of the
        // third.
        QTRY_VERIFY(agora->GetAudioMixingCurrentPosition() > 200);
        QTRY_VERIFY(agora->GetAudioMixingCurrentPosition() < 200); // again from the start
        QTRY_COMPARE_WITH_TIMEOUT(agora->GetAudioMixingCurrentPosition(), 400, 3000);
        // Three plays of 400 ms take about 1200 ms; at least 1100 must have passed.
        QVERIFY(clock.elapsed() >= 1100);
        // With cycle -1 the file still loops after 1500 ms, more than three plays, so the position
        // is below its length.
        QVERIFY(agora->StartAudioMixing(file, false, false, -1));
        QTest::qWait(1500);
        QVERIFY(agora->GetAudioMixingCurrentPosition() < 400);
        QVERIFY(agora->StopAudioMixing());
    }

    // The engine learns a file's length before it mixes it, whatever its
    // format, and refuses a file that holds no sound.
    void MixingTakesOnlySound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("length");
        QTest::newRow("wav") << "wav" << 3000;
        QTest::newRow("other audio format") << "au" << 2000;
        QTest::newRow("wav of no length") << "empty wav" << -2;
        QTest::newRow("text named as audio") << "text" << -2;
        QTest::newRow("picture") << "picture" << -2;
        QTest::newRow("video without sound") << "video" << -2;
        QTest::newRow("empty file") << "nothing" << -2;
    }
    void MixingTakesOnlySound()
    {
        QFETCH(QString, kind);
        QFETCH(int, length);
        // Every file is named .mp3 whatever it holds, so only its content can decide.
        const QString file = m_dir.path() + "/" + kind + ".mp3";
        if (kind == "wav")
            WriteWav(file, 3000);
        else if (kind == "au")
            WriteAu(file, 2000);
        else if (kind == "empty wav")
            WriteWav(file, 0);
        else if (kind == "text")
            QVERIFY(TestSupport::WriteFile(file, QByteArray("not a song\n").repeated(200)));
        else if (kind == "picture")
            QVERIFY(TestSupport::WriteFile(file, TestSupport::ReadFile(":/resource/courselist/x1/fail.png")));
        else if (kind == "video")
            QVERIFY(TestMedia::WriteVideo(file, 2));
        else
            QVERIFY(TestSupport::WriteFile(file, QByteArray()));
        CAgoraObject* agora = Joined();
        // Accepted exactly when the row's length is positive; a negative length is the error code
        // GetLastResult must then give, with nothing mixing.
        QCOMPARE(agora->StartAudioMixing(file, false, false, 1), length > 0);
        if (length < 0) {
            QCOMPARE(agora->GetLastResult(), length);
            QVERIFY(!control::IsMixing());
            return;
        }
        // The learned length may be off by up to 50 ms, and the engine must be mixing the given
        // file.
        QVERIFY(qAbs(agora->GetAudioMixingDuration() - length) <= 50);
        QVERIFY(control::IsMixing());
        QCOMPARE(control::MixingPath(), file);
    }

    // The class recording holds the accompaniment as the user hears it,
    // under the speaker's volume, even when it is not sent.
    void TheRecordingHearsTheAccompanimentAtTheSpeakerVolume()
    {
        const QString song = m_dir.path() + "/tone.au";
        WriteAu(song, 3000);
        const QString path = m_dir.path() + "/heard.aac";
        CAgoraObject* agora = Joined();
        QVERIFY(agora->CreateAudioOutManager());
        // Full speaker volume while the tone plays, so it is loud in the recording before being
        // turned to 0.
        QVERIFY(agora->GetAudioOutManager()->SetVolume(255));
        QVERIFY(agora->StartAudioRecording(path, 2));
        QVERIFY(agora->StartAudioMixing(song, true, false, 1));
        // Turned down once a good part of the song has played, however
        // long the accompaniment took to start.
        QTRY_VERIFY_WITH_TIMEOUT(agora->GetAudioMixingCurrentPosition() >= 1200, 20000);
        QVERIFY(agora->GetAudioOutManager()->SetVolume(0));
        // The wait scales with TestSupport::kSlowdown, so slower runs still record a full second
        // after the drop.
        QTest::qWait(1000 * TestSupport::kSlowdown);
        QVERIFY(agora->StopAudioRecording());
        QVERIFY(agora->StopAudioMixing());
        const TestMedia::Sound sound = TestMedia::DecodeAac(path);
        QVERIFY(sound.rate > 0);
        // Level of the 440 Hz tone in the quarter-second window starting at fromMs.
        const auto level = [&sound](int fromMs) {
            return TestMedia::ToneLevel(sound, fromMs * sound.rate / 1000, sound.rate / 4, 440);
        };
        // The recording's last part comes after the volume went down,
        // however late the recording started and the sound reached it;
        // the song is heard somewhere before.
        const int lastMs = int(sound.LengthMs()) - 300;
        // Windows of 250 ms every 125 ms, ending before the last 300 ms, must hold the tone
        // somewhere; the window at lastMs, after the drop, must not.
        double loudest = 0;
        for (int ms = 0; ms + 250 <= lastMs; ms += 125)
            loudest = std::max(loudest, level(ms));
        QVERIFY2(loudest > 0.1, qPrintable(QString::number(loudest)));
        QVERIFY2(level(lastMs) < 0.01, qPrintable(QString::number(level(lastMs))));
    }

    // The demo's accompaniment is real AAC holding a tune, which neither
    // cancels nor blends with the users' steady tones.
    void TheDemoAccompanimentIsAnAacTune()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("demo-accompaniment.aac");
        QProcess writer;
        // The script writes the AAC file and may take up to 300 s; its error output becomes the
        // failure message.
        writer.start(QStringLiteral(PLOVIX_SOURCE_DIR "/tools/demo-accompaniment.sh"), { path });
        QVERIFY(writer.waitForFinished(300000));
        QVERIFY2(writer.exitCode() == 0, writer.readAllStandardError().constData());
        QVERIFY(TestMedia::AdtsFrames(TestSupport::ReadFile(path)) > 0);
        const TestMedia::Sound sound = TestMedia::DecodeAac(path);
        QVERIFY(sound.LengthMs() >= 60000);
        // One note a quarter second: the first note is gone in the second.
        const auto level = [&sound](int quarter, double hz) {
            // quarter picks a quarter-second note; the window is that note's first eighth of a
            // second.
            return TestMedia::ToneLevel(sound, quarter * sound.rate / 4, sound.rate / 8, hz);
        };
        // 220 Hz is over four times stronger in the first note than in the second, and 277.18 Hz
        // the other way round, so the notes change.
        QVERIFY(level(0, 220) > 4 * level(1, 220));
        QVERIFY(level(1, 277.18) > 4 * level(0, 277.18));
        CAgoraObject* agora = Joined();
        // The engine must accept the generated file for mixing.
        QVERIFY(agora->StartAudioMixing(path, true, false, 1));
        QVERIFY(agora->StopAudioMixing());
    }

    void ARecordingWithoutItsEncoderDoesNotStart()
    {
        CAgoraObject* agora = Joined();
        QVERIFY(agora->StartAudioRecording(m_dir.path() + "/warm.aac", 2)); // GStreamer is up
        QVERIFY(agora->StopAudioRecording());
        // The earlier recording has loaded GStreamer, so the registry holds voaacenc to remove.
        GstRegistry* registry = gst_registry_get();
        GstPluginFeature* encoder = gst_registry_lookup_feature(registry, "voaacenc");
        QVERIFY(encoder);
        gst_registry_remove_feature(registry, encoder);
        // The guard restores the encoder and drops the lookup's reference even when a check fails,
        // so later tests can record.
        auto restore = qScopeGuard([&] {
            gst_registry_add_feature(registry, encoder);
            gst_object_unref(encoder);
        });
        const QString path = m_dir.path() + "/none.aac";
        // Without the encoder the start fails and leaves neither a recording nor a file.
        QVERIFY(!agora->StartAudioRecording(path, 2));
        QVERIFY(!control::IsRecording() && !QFile::exists(path));
    }

    void RecordingIsFinishedByStopLeaveAndRelease_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("stop") << "stop";
        QTest::newRow("leave") << "leave";
        QTest::newRow("release") << "release";
    }
    void RecordingIsFinishedByStopLeaveAndRelease()
    {
        QFETCH(QString, end);
        const QString path = m_dir.path() + "/" + end + ".aac";
        CAgoraObject* agora = Joined();
        // What cannot start says so and leaves nothing running and no file.
        QVERIFY(!agora->StartAudioRecording(m_dir.path() + "/no/such/folder/x.aac", 2));
        QVERIFY(!agora->StartAudioRecording(m_dir.path(), 2));
        QVERIFY(!agora->StartAudioRecording(path, 3));
        QVERIFY(!agora->StartAudioRecording(path, -1));
        QVERIFY(!control::IsRecording() && !QFile::exists(path));
        QVERIFY(agora->StartAudioRecording(path, 2));
        // A second start while one runs is refused, and the first keeps running.
        QVERIFY(!agora->StartAudioRecording(m_dir.path() + "/second.aac", 2));
        QVERIFY(control::IsRecording());
        // 400 ms of recording before the row's way of ending it.
        QTest::qWait(400);
        if (end == "stop")
            agora->StopAudioRecording();
        else if (end == "leave")
            agora->LeaveChannel();
        else
            CAgoraObject::ReleaseEngine();
        QVERIFY(!control::IsRecording());
        // Whole AAC frames to the file's end, decoding at quality 2's rate.
        QVERIFY(TestMedia::AdtsFrames(TestSupport::ReadFile(path)) > 0);
        const TestMedia::Sound sound = TestMedia::DecodeAac(path);
        // Quality 2 records at 32000 Hz.
        QCOMPARE(sound.rate, 32000);
        // Silence paced by the clock: as long as the recording ran.
        QVERIFY2(sound.LengthMs() >= 400 && sound.LengthMs() < 3000, qPrintable(QString::number(sound.LengthMs())));
    }

    void CallbacksRunOneAtATimeOnTheEngineThread()
    {
        RecordingHandler handler;
        // The control reports the local link as tx 3, rx 4 at an interval of 20.
        control::SetQuality(3, 4);
        control::SetQualityInterval(20);
        // The engine is built directly, without CAgoraObject, so the handler's view of callbacks
        // is all that is checked.
        rtc::IRtcEngine* engine = createRtcEngine();
        // The handler must outlive the engine even when a check fails.
        auto release = qScopeGuard([&engine] {
            if (engine)
                engine->release(false);
        });
        rtc::RtcEngineContext context;
        context.eventHandler = &handler;
        context.appId = "app-1";
        QCOMPARE(engine->initialize(context), 0);
        QCOMPARE(engine->joinChannel("K", "room-9", "", 57), 0);
        QTRY_COMPARE(handler.Events().value(0), QString("join room-9 57"));
        // An injected report for uid 9 arrives once among the periodic local ones.
        control::InjectNetworkQuality(9, 5, 5);
        QTRY_VERIFY(handler.Count("quality 0 3 4") >= 5);
        QCOMPARE(handler.Count("quality 9 5 5"), 1);
        QCOMPARE(engine->leaveChannel(), 0);
        // WaitForCallbacks lets pending callbacks finish, so leave is the last event.
        QVERIFY(control::WaitForCallbacks());
        QCOMPARE(handler.Events().last(), QString("leave"));
        // Joining again and releasing at once: no callback may arrive after release returns.
        QCOMPARE(engine->joinChannel("K", "room-9", "", 57), 0);
        engine->release(false);
        engine = nullptr;
        const int after = handler.Events().size();
        QTest::qWait(100);
        QCOMPARE(handler.Events().size(), after);
        // Every callback ran on the one thread named "RTC callbacks", never two at a time.
        QCOMPARE(handler.Threads(), QSet<QString> { "RTC callbacks" });
        QCOMPARE(handler.m_overlaps.load(), 0);
    }

    // A school's id that names no media server: the lesson is never joined,
    // its link reads down, and the loss is told after ten seconds.
    void AnIdWithoutAMediaServerIsToldAsALostLesson()
    {
        // Channels are not served locally for this test; the guard turns local channels back on
        // afterwards.
        control::UseLocalChannels(false);
        const auto local = qScopeGuard([] { control::UseLocalChannels(true); });
        RecordingHandler handler;
        rtc::IRtcEngine* engine = createRtcEngine();
        auto release = qScopeGuard([&engine] { engine->release(false); });
        rtc::RtcEngineContext context;
        context.eventHandler = &handler;
        context.appId = "plovix-demo-app";
        QCOMPARE(engine->initialize(context), 0);
        QCOMPARE(engine->joinChannel("K", "room-9", "", 57), 0);
        // The link reports 6, 6 at least three times within 10 s and the loss comes exactly once
        // within 20 s, with no join and never a quality from 0 to 5.
        QTRY_VERIFY_WITH_TIMEOUT(handler.Count("quality 0 6 6") >= 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(handler.Count("lost") == 1, 20000);
        QCOMPARE(handler.Count("join"), 0);
        QCOMPARE(handler.Count("quality 0 [0-5] "), 0);
    }
};

PLOVIX_TEST(TestRtcEngine)
#include "tst_RtcEngine.moc"
