// The class's sound through one output, on a playback device of ALSA's
// plugin kind that admits one opener (as a sound card's hw: device does)
// and writes what it plays to a file of the test's home.
#include <gst/gst.h>

#include "MediaEngine.h"
#include "TestMedia.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "RtcEngineControl.h"
#include "platform/SystemDevices.h"
#include "platform/rtc/Media.h"
#include "platform/rtc/MediaRef.h"
#include "player/av/AVPlayer.h"
#include "player/av/AudioOutput.h"
#include "rtc/MediaDevices.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <memory>

namespace {

constexpr char kDevice[] = "out:plovix_hw";
// A participant's sound may have no gap this long while others come and go.
constexpr int kMostHoleMs = 200;
// The most of a participant's sound that plays after it is gone: what its
// input of the mix holds, with the mix's and the device's latencies.
constexpr int kPlaysOutMs = 1500;

// A participant's tone played into the speaker while it lives, in a
// pipeline of its own.
class Speaking
{
public:
    Speaking(unsigned uid, int hz)
        : m_pipeline(rtcmedia::OwnThreads(gst_pipeline_new(nullptr)))
    {
        GstElement* tone = gst_element_factory_make("audiotestsrc", nullptr);
        g_object_set(tone, "is-live", TRUE, "freq", double(hz), "volume", 0.2, nullptr);
        const rtcmedia::Ref<GstElement> sink = rtcmedia::MakeRemoteAudioSink(uid);
        gst_bin_add_many(GST_BIN(m_pipeline), tone, sink.get(), nullptr);
        gst_element_link(tone, sink.get());
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~Speaking()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

private:
    GstElement* m_pipeline;
};

struct DeviceEvents : rtc::IRtcEngineEventHandler {
    QMutex mutex;
    QList<int> states;
    void onAudioDeviceStateChanged(const char*, int type, int state) override
    {
        QMutexLocker lock(&mutex);
        if (type == rtc::AUDIO_PLAYOUT_DEVICE)
            states << state;
    }
    QList<int> States()
    {
        QMutexLocker lock(&mutex);
        return states;
    }
};

QString PlayedPath()
{
    return QDir::home().filePath(QStringLiteral("played.raw"));
}

// What the device played, its left channel; only once nothing plays.
TestMedia::Sound Played()
{
    QFile file(PlayedPath());
    TestMedia::Sound sound;
    sound.rate = 48000;
    if (!file.open(QIODevice::ReadOnly))
        return sound;
    const QByteArray bytes = file.readAll();
    const auto* frames = reinterpret_cast<const qint16*>(bytes.constData());
    for (int i = 0; i + 1 < bytes.size() / 2; i += 2)
        sound.samples << frames[i];
    return sound;
}

// The highest level of uid's sound handed to the speaker over 100 ms.
int HeardLevel(unsigned uid)
{
    rtcmedia::Levels();
    QTest::qWait(100);
    return rtcmedia::Levels().remote.value(uid);
}

// Whether the device played a tone of hz in each 10 ms of its last ms so
// far.
bool HeardLast(int hz, int ms = 20)
{
    const TestMedia::Sound played = Played();
    for (int at = played.samples.size() - ms * 48; at < played.samples.size(); at += 480) {
        if (at < 0 || TestMedia::ToneLevel(played, at, 480, hz) < 0.05)
            return false;
    }
    return true;
}

// The longest the device played no tone of hz, in 10 ms blocks, from
// fromMs of its sound on.
int LongestHoleMs(int hz, qint64 fromMs)
{
    const TestMedia::Sound played = Played();
    int longest = 0;
    int hole = 0;
    for (int at = int(fromMs) * 48; at + 480 <= played.samples.size(); at += 480) {
        hole = TestMedia::ToneLevel(played, at, 480, hz) < 0.05 ? hole + 10 : 0;
        longest = qMax(longest, hole);
    }
    return longest;
}

// Whether the device played no tone of hz over its last ms so far. A
// participant gone may still be heard for a moment: a hole its starved
// pipeline left can come before the last of what it handed the mix.
bool Gone(int hz, int ms = 100)
{
    const TestMedia::Sound played = Played();
    if (played.samples.size() < ms * 48)
        return false;
    return TestMedia::ToneLevel(played, played.samples.size() - ms * 48, ms * 48, hz) < 0.05;
}

// A tone of hz, mono S16LE at rate, that many seconds.
QByteArray Tone(int hz, int rate, int seconds)
{
    QByteArray bytes(rate * seconds * 2, Qt::Uninitialized);
    for (int i = 0; i < rate * seconds; ++i)
        qToLittleEndian(qint16(6000 * std::sin(2 * M_PI * hz * i / rate)), bytes.data() + 2 * i);
    return bytes;
}

// A class video of that many seconds at home: moving pictures, and a tone
// of hz as its sound.
QString WriteClassVideo(int seconds, int hz)
{
    const QString path = QDir::home().filePath(QStringLiteral("class-%1.webm").arg(hz));
    const QString line = QStringLiteral(
        "videotestsrc num-buffers=%1 ! video/x-raw,width=160,height=120,framerate=10/1 ! vp8enc deadline=1 ! mux. "
        "audiotestsrc num-buffers=%2 samplesperbuffer=4800 freq=%3 volume=0.3 ! audio/x-raw,rate=48000,channels=2 "
        "! audioconvert ! vorbisenc ! mux. webmmux name=mux ! filesink location=%4")
                             .arg(seconds * 10)
                             .arg(seconds * 10)
                             .arg(hz)
                             .arg(path);
    return TestMedia::RunToEnd(line, 60) ? path : QString();
}

qint64 PlayedMs()
{
    return QFileInfo(PlayedPath()).size() / 192;
}

// Whether the device is closed: it plays (writes) every block while open.
bool DeviceClosed()
{
    const qint64 before = PlayedMs();
    QTest::qWait(100);
    return PlayedMs() == before;
}

} // namespace

class TestSoundOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString config = QDir::home().filePath(QStringLiteral("asoundrc"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("pcm_type.plovix_one { lib \"%1\" }\n"
                           "pcm.plovix_hw { type plovix_one file \"%2\" hint { show on description \"One\" } }\n")
                .arg(QStringLiteral(PLOVIX_ONE_OPENER_PCM), PlayedPath())
                .toUtf8());
        file.close();
        qputenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + QFile::encodeName(config));
        rtcmedia::Init();
        RtcEngineControl::SetDevices(RtcEngineControl::DeviceKind::Playback, { { "One", kDevice } });
    }
    void init()
    {
        // The mix of the function before closes the device once its last
        // input is gone: until then it writes on, into this function's file.
        QTRY_VERIFY_WITH_TIMEOUT(DeviceClosed(), 10000);
        QFile::remove(PlayedPath());
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Playback, QString::fromLatin1(kDevice));
        rtcmedia::SetPlaybackVolume(255);
    }
    void cleanupTestCase() { RtcEngineControl::Reset(); }

    void threeParticipantsAreHeardAtOnceThroughADeviceOfOneOpener()
    {
        Speaking first(11, 440), second(12, 660), third(13, 990);
        const auto allHeard = [] {
            const TestMedia::Sound played = Played();
            const int last = played.samples.size() - 12000;
            for (int hz : { 440, 660, 990 }) {
                if (TestMedia::ToneLevel(played, last, 12000, hz) < 0.1)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allHeard(), 10000);
    }

    // A participant's output dropped and built again, as the subscriber
    // does when one goes quiet and speaks again: the one heard meanwhile
    // plays on without a gap.
    void aParticipantComingAndGoingLeavesTheOthersWhole()
    {
        qint64 steadyMs = 0;
        {
            Speaking heard(21, 440);
            // Once it plays steadily (a speaker's first second may not).

            QTRY_VERIFY_WITH_TIMEOUT(HeardLast(440, 300), 10000);
            steadyMs = PlayedMs() - 250;
            for (int round = 0; round < 3; ++round) {
                {
                    Speaking coming(22, 990);
                    QTRY_VERIFY_WITH_TIMEOUT(HeardLast(990), 10000);
                }
                const qint64 goneAt = PlayedMs();
                QTRY_VERIFY_WITH_TIMEOUT(PlayedMs() >= goneAt + kPlaysOutMs, 10000);
                QVERIFY(Gone(990));
            }
        }
        const TestMedia::Sound played = Played();
        // Per 10 ms, up to the end (which fades out as the device closes):
        // '.' the one heard, '+' both, '_' not the one heard.
        QString heard;
        int joined = 0;
        for (int at = int(steadyMs) * 48; at + 480 < played.samples.size() - 9600; at += 480) {
            const bool coming = TestMedia::ToneLevel(played, at, 480, 990) > 0.05;
            joined += coming;
            heard += TestMedia::ToneLevel(played, at, 480, 440) < 0.05 ? '_' : coming ? '+' : '.';
        }
        // A rebuilt mix, or one held up by an input that comes or goes,
        // interrupts the one heard; a streaming thread the machine held up
        // leaves a hole of a few blocks, which the mix's margin mostly
        // covers. No hole may reach the class's bound for an interruption.
        const QString interrupted(kMostHoleMs * TestSupport::kSlowdown / 10, QLatin1Char('_'));
        QVERIFY2(!heard.contains(interrupted), qPrintable(heard));
        // Three times, for 20 ms at least each.
        QVERIFY2(joined >= 6, qPrintable(QString::number(joined)));
    }

    // The device test plays its sound while a lesson's mix holds the
    // device: into the mix, heard with the class; and it ends in time.
    void theDeviceTestsSoundIsHeardWithTheClass()
    {
        // The machine's own list, where ALSA names the device.
        RtcEngineControl::UseSystemDevices();
        const auto listed = qScopeGuard([] {
            RtcEngineControl::SetDevices(RtcEngineControl::DeviceKind::Playback, { { "One", kDevice } });
        });
        QVERIFY(SystemDevices::AudioNames(QAudio::AudioOutput).contains("plovix_hw"));
        Speaking lesson(41, 440);
        QTRY_VERIFY_WITH_TIMEOUT(HeardLast(440, 100), 10000);
        const QAudioFormat format = SystemDevices::PcmFormat(16000);
        std::unique_ptr<AudioStream> output = MediaDevices::Get().OpenAudio(QAudio::AudioOutput, "plovix_hw", format);
        QVERIFY(output);
        QBuffer sound;
        sound.setData(Tone(880, 16000, 2));
        QVERIFY(sound.open(QIODevice::ReadOnly));
        output->start(&sound);
        QCOMPARE(output->state(), QAudio::ActiveState);
        QTRY_VERIFY_WITH_TIMEOUT(HeardLast(880, 100) && HeardLast(440, 100), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(output->state(), QAudio::IdleState, 10000);
        QCOMPARE(output->error(), QAudio::NoError);
        // The class goes on alone, whole.
        QTRY_VERIFY_WITH_TIMEOUT(Gone(880), 5000);
        const qint64 endedAt = PlayedMs();
        QTRY_VERIFY_WITH_TIMEOUT(PlayedMs() >= endedAt + 300, 5000);
        QVERIFY(HeardLast(440, 300));
    }

    // The class video plays while a participant talks: no sound server
    // answers, and the video's sound goes into the class mix that holds
    // the device, in its pace, pausing and seeking with the pictures.
    void theClassVideoIsHeardWithTheClass()
    {
        const QString video = WriteClassVideo(8, 660);
        QVERIFY(!video.isEmpty());
        Speaking lesson(51, 990);
        QTRY_VERIFY_WITH_TIMEOUT(HeardLast(990, 100), 10000);
        plxav::AVPlayer player;
        QSignalSpy started(&player, &plxav::AVPlayer::started);
        player.play(video);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 15000);
        QVERIFY(player.audio()->playsIntoClassMix());
        QTRY_VERIFY_WITH_TIMEOUT(HeardLast(660, 300) && HeardLast(990, 300), 10000);
        // Paused, the video is silent; played on, heard again. The class
        // goes on through its pauses, seeks and end: the video's input
        // coming and going interrupts it no longer than the class's bound
        // for an interruption (a streaming thread the machine held up
        // leaves a hole of a few blocks).
        const int mostHoleMs = kMostHoleMs * TestSupport::kSlowdown;
        const qint64 pausedFrom = PlayedMs();
        player.pause(true);
        QTRY_VERIFY_WITH_TIMEOUT(Gone(660), 5000);
        player.pause(false);
        QTRY_VERIFY_WITH_TIMEOUT(HeardLast(660, 300), 10000);
        QVERIFY2(
            LongestHoleMs(990, pausedFrom) < mostHoleMs, qPrintable(QString::number(LongestHoleMs(990, pausedFrom))));
        // Sought back, it plays on from there; at its end it is silent and
        // the class goes on.
        const qint64 soughtFrom = PlayedMs();
        player.seek(6000);
        QTRY_VERIFY_WITH_TIMEOUT(!player.isLoaded(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(Gone(660), 5000);
        const qint64 endedAt = PlayedMs();
        QTRY_VERIFY_WITH_TIMEOUT(PlayedMs() >= endedAt + 300, 5000);
        QVERIFY2(
            LongestHoleMs(990, soughtFrom) < mostHoleMs, qPrintable(QString::number(LongestHoleMs(990, soughtFrom))));
    }

    // Another program plays on the device: the user is told, the lesson's
    // sound goes on (the meters move), and the device chosen again once
    // free plays.
    void aSpeakerThatDoesNotOpenIsToldAndTheSoundGoesOn()
    {
        DeviceEvents events;
        rtc::IRtcEngine* engine = createRtcEngine();
        rtc::RtcEngineContext context;
        context.appId = "media-test";
        context.eventHandler = &events;
        QCOMPARE(engine->initialize(context), 0);
        auto* audio = Query<rtc::IAudioDeviceManager>(engine, rtc::AGORA_IID_AUDIO_DEVICE_MANAGER);
        QCOMPARE(audio->setPlaybackDevice(kDevice), 0);
        GstElement* other = gst_parse_launch("audiotestsrc is-live=true ! alsasink device=plovix_hw", nullptr);
        QVERIFY(gst_element_set_state(other, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        {
            Speaking lesson(31, 550);
            QTRY_COMPARE(events.States(), QList<int> { rtc::MEDIA_DEVICE_STATE_DISABLED });
            QTRY_VERIFY(HeardLevel(31) > 30);
            gst_element_set_state(other, GST_STATE_NULL);
            QCOMPARE(audio->setPlaybackDevice(kDevice), 0);
            QTRY_COMPARE(
                events.States(), (QList<int> { rtc::MEDIA_DEVICE_STATE_DISABLED, rtc::MEDIA_DEVICE_STATE_ACTIVE }));
            QTRY_VERIFY_WITH_TIMEOUT(HeardLast(550, 100), 10000);
        }
        gst_object_unref(other);
        audio->release();
        engine->release(true);
    }
};

PLOVIX_TEST(TestSoundOutput)
#include "tst_SoundOutput.moc"
