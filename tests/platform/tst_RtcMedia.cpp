// The engine's media elements in local pipelines: no network, no sound card.
#include <gst/gst.h>

#include "MediaEngine.h"
#include "MediaProbes.h"
#include "PartWatchers.h"
#include "PictureCode.h"
#include "TestMedia.h"
#include "TestRegistry.h"
#include "TestSupport.h"
#include "VideoProbes.h"

#include "RtcEngineControl.h"
#include "platform/RtcEngine.h"
#include "platform/rtc/Media.h"
#include "platform/rtc/MediaInner.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <atomic>

namespace {

// What the engine hands the frame observer, as the tests look at it.
struct SeenFrame {
    int width = 0;
    int height = 0;
    // True only when all three plane pointers are set and each stride covers a row: a full width
    // for luma, and at least half of it for each chroma plane, as in I420.
    bool planesOk = false;
    // What PictureCode::Read finds in the frame; the cases check its valid, uid and stampMs.
    PictureCode::Code code;
    // Two pictures with the same sum are taken as the same picture.
    quint64 sum = 0; // of the luma plane: tells pictures apart
    // The luma sum divided by the pixel count, or 0 for an empty frame; black pictures read low
    // (the cases take below 30) and white ones high (above 150).
    int meanY = 0;
};

// Copies out of the frame everything the cases need, so nothing points into the frame once the
// call returns.
SeenFrame Look(const rtc::VideoFrame& frame)
{
    SeenFrame seen;
    seen.width = frame.width;
    seen.height = frame.height;
    seen.planesOk = frame.yBuffer && frame.uBuffer && frame.vBuffer && frame.yStride >= frame.width
        && frame.uStride >= frame.width / 2 && frame.vStride >= frame.width / 2;
    seen.code = PictureCode::Read(frame);
    // Walks row by row through yStride rather than width, so padding past a row's end is never
    // summed; a 640 x 480 frame adds 307200 luma bytes.
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x)
            seen.sum += frame.yBuffer[y * frame.yStride + x];
    }
    // The product is taken in 64 bits, and a zero width or height gives a mean of 0 instead of a
    // division by zero.
    const quint64 pixels = quint64(frame.width) * quint64(frame.height);
    seen.meanY = pixels > 0 ? int(seen.sum / pixels) : 0;
    return seen;
}

// Counts the frames that reach each side of the engine and keeps the last look at them: captured
// frames in one counter, rendered frames per uid. The callbacks are filled in from wherever the
// engine calls them, and the test reads from its own thread, so every read and write goes through
// the one mutex.
class Observer : public rtc::IVideoFrameObserver
{
public:
    bool onCaptureVideoFrame(rtc::VideoFrame& frame) override
    {
        // Look runs before the lock is taken, so summing a whole frame never holds back the test's
        // readers or another caller.
        const SeenFrame seen = Look(frame);
        QMutexLocker lock(&m_mutex);
        ++m_captured;
        m_lastCapture = seen;
        return true;
    }
    bool onRenderVideoFrame(rtc::uid_t uid, rtc::VideoFrame& frame) override
    {
        const SeenFrame seen = Look(frame);
        QMutexLocker lock(&m_mutex);
        // operator[] starts a uid's count at 0 on its first frame.
        ++m_rendered[uid];
        m_lastRender[uid] = seen;
        return true;
    }
    int Captured() const
    {
        QMutexLocker lock(&m_mutex);
        return m_captured;
    }
    SeenFrame LastCapture() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lastCapture;
    }
    int Rendered(unsigned uid) const
    {
        QMutexLocker lock(&m_mutex);
        // value() gives 0 for a uid that was never rendered.
        return m_rendered.value(uid);
    }
    SeenFrame LastRender(unsigned uid) const
    {
        QMutexLocker lock(&m_mutex);
        // A uid never rendered gives a default SeenFrame: zero size, planesOk false and a default
        // code.
        return m_lastRender.value(uid);
    }

private:
    // Mutable so the const readers can lock it too.
    mutable QMutex m_mutex;
    int m_captured = 0;
    SeenFrame m_lastCapture;
    QMap<unsigned, int> m_rendered;
    QMap<unsigned, SeenFrame> m_lastRender;
};

// A pipeline of the given elements, linked in order and playing while the
// object lives.
class Pipeline
{
public:
    // Adds each element to the bin and links it to the one before. A failed link only logs a
    // warning, so a case finds out through Started or through frames and levels that never come.
    explicit Pipeline(std::initializer_list<GstElement*> elements)
        : m_pipeline(rtcmedia::OwnThreads(gst_pipeline_new(nullptr)))
    {
        GstElement* previous = nullptr;
        for (GstElement* element : elements) {
            gst_bin_add(GST_BIN(m_pipeline), element);
            if (previous && !gst_element_link(previous, element))
                qWarning() << "cannot link" << GST_OBJECT_NAME(previous) << GST_OBJECT_NAME(element);
            previous = element;
        }
        // Only an outright failure counts against starting; an asynchronous change, as a live
        // source gives, still counts as started.
        m_started = gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }
    ~Pipeline()
    {
        // Back to NULL before the last reference goes, so the streaming stops before the elements
        // are freed.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    bool Started() const { return m_started; }

private:
    GstElement* m_pipeline;
    bool m_started = false;
};

// Builds a bin from a gst-launch description; TRUE ghosts its unlinked pads, so the bin links like
// a single element. A parse error is only logged, and whatever the parser gave is handed back.
GstElement* Parsed(const char* description)
{
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (error) {
        qWarning() << error->message;
        g_error_free(error);
    }
    return bin;
}

// sync=false lets buffers through as they come instead of holding each one to the clock.
GstElement* FakeSink()
{
    return Parsed("fakesink sync=false");
}

// The caps the pad has negotiated, as GStreamer prints them, or an empty string while nothing is
// negotiated yet; pad must name a static pad of the element.
QString CapsOf(GstElement* element, const char* pad)
{
    GstPad* p = gst_element_get_static_pad(element, pad);
    GstCaps* caps = gst_pad_get_current_caps(p);
    gst_object_unref(p);
    if (!caps)
        return QString();
    // The string belongs to GLib and is freed once it is copied.
    gchar* text = gst_caps_to_string(caps);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    gst_caps_unref(caps);
    return result;
}

// The highest level heard over ms, the levels read before it dropped.
int LevelOver(int ms, bool local, unsigned uid = 0)
{
    // This first call is made only to read the levels away, so that the second one covers just the
    // wait; LevelOver(200, true) gives the loudest local level of those 200 ms.
    rtcmedia::Levels();
    QTest::qWait(ms);
    const rtcmedia::AudioLevels levels = rtcmedia::Levels();
    // A uid with no remote level reads 0.
    return local ? levels.local : levels.remote.value(uid);
}

// A part as a watcher sees it: what, its key, its elements of those names
// (or "no NAME"), and whether it runs.
QString PartLine(const QString& what, qint64 key, GstElement* part, const QStringList& names)
{
    // Starts as, say, "camera 12"; each name then adds " source" or " no source".
    QString line = QStringLiteral("%1 %2").arg(what).arg(key);
    for (const QString& name : names) {
        // The lookup goes into nested bins too, and it gives a reference, which is dropped at
        // once.
        GstElement* found = gst_bin_get_by_name(GST_BIN(part), qPrintable(name));
        line += (found ? QStringLiteral(" ") : QStringLiteral(" no ")) + name;
        if (found)
            gst_object_unref(found);
    }
    // Any state above NULL counts as running; the watchers see parts as they are made, so the
    // expected lines have no "running".
    if (GST_STATE(part) != GST_STATE_NULL)
        line += QStringLiteral(" running");
    return line;
}

// The threads of this process.
int Threads()
{
    // One entry under /proc/self/task for each thread, so this count works on Linux only.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The generated devices the cases use, plugged in as a test does.
void PlugGeneratedDevices()
{
    // Plugged again before every case, since some cases reset the device lists.
    RtcEngineControl::PlugDevice(RtcEngineControl::DeviceKind::Camera, { "Demo camera", "camera:demo" });
    RtcEngineControl::PlugDevice(RtcEngineControl::DeviceKind::Recording, { "Demo microphone", "in:Demo microphone" });
}

} // namespace

// Sources and sinks under the offscreen platform: frames reach the
// observer, levels follow volumes and mutes, devices switch while running.
class TestRtcMedia : public QObject
{
    Q_OBJECT

    Observer m_observer;

private slots:
    void initTestCase()
    {
        // The microphone cases follow a steady tone, which the voice
        // processing takes for noise and fades out.
        MediaProbes::SetVoiceProcessing(false);
        // The media layer is set up once for the whole class, after the probe turns voice
        // processing off.
        rtcmedia::Init();
    }
    void init()
    {
        // A released engine takes its observer away.
        rtcmedia::SetFrameObserver(&m_observer);
        // Each case starts from the same state: both volumes at 200, the microphone on, no device
        // chosen and the generated devices plugged, whatever the case before it changed.
        rtcmedia::SetRecordingVolume(200);
        rtcmedia::SetPlaybackVolume(200);
        rtcmedia::SetMicrophoneMuted(false);
        // An empty id clears the choice, so a source made without a device stays black or silent
        // until a case picks one.
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Camera, QString());
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Recording, QString());
        PlugGeneratedDevices();
    }
    // The observer is a member of this object, so the engine is told to drop it before the object
    // goes.
    void cleanupTestCase() { rtcmedia::SetFrameObserver(nullptr); }

    // The streaming threads live while a pipeline uses them: when the last
    // one goes they end, before the process does (first of the cases, while
    // no other pipeline lives).
    void StreamingThreadsEndWithTheLastPipeline()
    {
        // Whatever the libraries start once is there from the first.
        {
            // Made and destroyed only so that any thread started once on first use already counts
            // in the idle baseline.
            Pipeline first { Parsed("audiotestsrc is-live=true"), FakeSink() };
            QVERIFY(first.Started());
            QTest::qWait(100);
        }
        QTest::qWait(100);
        // The baseline is taken after the first pipeline is gone and its threads have had 100 ms
        // to end.
        const int idle = Threads();
        {
            Pipeline one { Parsed("audiotestsrc is-live=true"), FakeSink() };
            Pipeline other { Parsed("audiotestsrc is-live=true"), FakeSink() };
            QVERIFY(one.Started() && other.Started());
            // Two live sources should add at least one streaming thread each.
            QTRY_VERIFY(Threads() >= idle + 2);
        }
        // QTRY_COMPARE waits, since threads do not end at the very moment their pipeline does.
        QTRY_COMPARE(Threads(), idle);
        // And the next pipeline has threads again.
        Pipeline again { Parsed("audiotestsrc is-live=true num-buffers=20"), FakeSink() };
        // The baseline is checked again while this pipeline's source still runs, before its twenty
        // buffers are out.
        QVERIFY(again.Started());
        QTRY_VERIFY(Threads() > idle);
    }

    void GeneratedCameraCapturesAMovingPictureOfTheUser()
    {
        // 57 is the uid the camera writes into its pictures, and it is read back through the code.
        const rtcmedia::Ref<GstElement> camera = rtcmedia::MakeCameraSource(QStringLiteral("camera:demo"), 57);
        QVERIFY(camera);
        Pipeline pipeline { camera.get(), FakeSink() };
        QVERIFY(pipeline.Started());
        // Only a fakesink is downstream, so these frames reach the observer at the source itself.
        QTRY_VERIFY(m_observer.Captured() >= 3);
        const QString caps = CapsOf(camera.get(), "src");
        QVERIFY2(caps.contains(QLatin1String("format=(string)I420")) && caps.contains(QLatin1String("width=(int)640"))
                && caps.contains(QLatin1String("height=(int)480"))
                && caps.contains(QLatin1String("framerate=(fraction)30/1")),
            qPrintable(caps));
        const SeenFrame first = m_observer.LastCapture();
        QCOMPARE(first.width, 640);
        QCOMPARE(first.height, 480);
        QVERIFY(first.planesOk);
        QVERIFY(first.code.valid);
        QCOMPARE(first.code.uid, 57u);
        QTest::qWait(400);
        const SeenFrame later = m_observer.LastCapture();
        QVERIFY(later.code.valid);
        QCOMPARE(later.code.uid, 57u);
        // After the 400 ms wait the code's stamp must be at least 300 ms later, which leaves room
        // for the frame already in hand.
        QVERIFY(later.code.stampMs - first.code.stampMs >= 300);
        // A different luma sum shows that the picture moved, not just its code.
        QVERIFY(later.sum != first.sum);
        // About 30 frames a second.
        const int before = VideoProbes::CapturedFrames();
        // Counted by the probe over one second; 20 to 40 frames leaves room on either side of 30.
        QTest::qWait(1000);
        const int rate = VideoProbes::CapturedFrames() - before;
        QVERIFY2(rate >= 20 && rate <= 40, qPrintable(QString::number(rate)));
    }

    void CameraSwitchesDeviceWhileRunning()
    {
        const rtcmedia::Ref<GstElement> camera = rtcmedia::MakeCameraSource(QStringLiteral("camera:demo"), 8);
        Pipeline pipeline { camera.get(), FakeSink() };
        QTRY_VERIFY(m_observer.LastCapture().code.valid && m_observer.LastCapture().code.uid == 8);
        // No camera: black pictures, the caps unchanged.
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Camera, QStringLiteral(""));
        // Three choices in a row, ending on no device; only the state after the last one is
        // checked, and its pictures must be black at the same 640 width.
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Camera, QStringLiteral("camera:none"));
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Camera, QString());
        QTRY_VERIFY(!m_observer.LastCapture().code.valid && m_observer.LastCapture().meanY < 30);
        QCOMPARE(m_observer.LastCapture().width, 640);
        // The frame count before switching back, so the next check proves that new frames came and
        // not just that the last one was kept.
        const int frames = m_observer.Captured();
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Camera, QStringLiteral("camera:demo"));
        QTRY_VERIFY(m_observer.LastCapture().code.valid && m_observer.LastCapture().code.uid == 8);
        QVERIFY(m_observer.Captured() > frames);
    }

    // A camera that gives large JPEG pictures still gives 640 x 480 I420.
    void CameraDecodesWhatARealCameraGives()
    {
        // No device, so the camera starts black, and the wait makes sure of that before the swap.
        const rtcmedia::Ref<GstElement> camera = rtcmedia::MakeCameraSource(QString(), 77);
        Pipeline pipeline { camera.get(), FakeSink() };
        QTRY_VERIFY(m_observer.Captured() > 0 && m_observer.LastCapture().meanY < 30);
        // A live 1280 x 720 JPEG stream, wrapped by Sink and then by DecodedCamera before it takes
        // the place of the camera's source.
        const rtcmedia::Ref<GstElement> device
            = rtcmedia::Sink(Parsed("videotestsrc is-live=true pattern=white ! "
                                    "capsfilter caps=video/x-raw,width=1280,height=720,framerate=30/1 ! jpegenc"));
        // 16:9 kept in 640 x 480 leaves 640 x 360 of picture and 120 black rows, a quarter of the
        // frame; three quarters white still lifts the mean well above 150.
        rtcmedia::SwapSource(camera.get(), rtcmedia::DecodedCamera(device.get()).get());
        // White, with black bands above and below: 16:9 kept in 4:3.
        QTRY_VERIFY(m_observer.LastCapture().meanY > 150);
        QCOMPARE(m_observer.LastCapture().width, 640);
        QCOMPARE(m_observer.LastCapture().height, 480);
    }

    void MicrophoneToneFollowsMuteAndVolume()
    {
        const rtcmedia::Ref<GstElement> microphone
            = rtcmedia::MakeMicrophoneSource(QStringLiteral("in:Demo microphone"));
        QVERIFY(microphone);
        Pipeline pipeline { microphone.get(), FakeSink() };
        QVERIFY(pipeline.Started());
        // QTRY_VERIFY repeats the whole measurement, 200 ms a try, until a level above 30 is
        // heard.
        QTRY_VERIFY(LevelOver(200, true) > 30);
        const QString caps = CapsOf(microphone.get(), "src");
        // Mono signed 16-bit little-endian samples at 48 kHz.
        QVERIFY2(caps.contains(QLatin1String("S16LE")) && caps.contains(QLatin1String("rate=(int)48000"))
                && caps.contains(QLatin1String("channels=(int)1")),
            qPrintable(caps));

        rtcmedia::SetMicrophoneMuted(true);
        QTRY_COMPARE(LevelOver(200, true), 0);
        rtcmedia::SetMicrophoneMuted(false);
        QTRY_VERIFY(LevelOver(200, true) > 30);

        // The generated voice speaks in syllables with pauses of up to
        // 300 ms: a window of 800 ms always holds a whole syllable, so the
        // loudness is compared at its peaks, never in a pause.
        const int loud = LevelOver(800, true);
        // The loud level is the baseline the volume checks below are compared with.
        QVERIFY2(loud > 30, qPrintable(QString::number(loud)));
        rtcmedia::SetRecordingVolume(100);
        // Halving the volume from 200 to 100 must bring the peak below two thirds of the loud
        // level and keep it above one third. The retry runs for up to 10 s, since each try takes
        // 800 ms.
        QTRY_VERIFY_WITH_TIMEOUT(LevelOver(800, true) < loud * 2 / 3, 10000);
        QVERIFY(LevelOver(800, true) > loud / 3);
        rtcmedia::SetRecordingVolume(0);
        // At 0 the level must read exactly 0, not just something lower.
        QTRY_COMPARE(LevelOver(200, true), 0);
    }

    // Outside the demo nothing made up is sent: a microphone or camera that
    // is not there gives silence and black pictures.
    void AMissingDeviceSendsNothingGenerated()
    {
        // With the lists reset, even "camera:demo" must give pictures that carry no code.
        RtcEngineControl::Reset();
        const int before = m_observer.Captured();
        Pipeline audio { rtcmedia::MakeMicrophoneSource(QStringLiteral("in:Headset"), 5).get(), FakeSink() };
        Pipeline video { rtcmedia::MakeCameraSource(QStringLiteral("camera:demo"), 5).get(), FakeSink() };
        QVERIFY(audio.Started() && video.Started());
        // More than three new frames show that the camera runs; the last of them must still carry
        // no code.
        QTRY_VERIFY(m_observer.Captured() > before + 3);
        QVERIFY(!m_observer.LastCapture().code.valid);
        // Not one level above 0 over 400 ms.
        QCOMPARE(LevelOver(400, true), 0);
    }

    // A device chosen in one lesson and unplugged since is not sent in the
    // next: the choice gives way to the system default.
    void AChosenDeviceDoesNotOutliveIt()
    {
        using RtcEngineControl::DeviceKind;
        // Reset at both ends, so the lists made up here do not reach the other cases.
        RtcEngineControl::Reset();
        RtcEngineControl::SetDevices(
            DeviceKind::Recording, { { "Built-in", "in:Built-in" }, { "Headset", "in:Headset" } });
        rtcmedia::SetDevice(DeviceKind::Recording, QStringLiteral("in:Headset"));
        QCOMPARE(rtcmedia::ChosenDevice(DeviceKind::Recording), QStringLiteral("in:Headset"));
        QVERIFY(RtcEngineControl::UnplugDevice(DeviceKind::Recording, QStringLiteral("in:Headset")));
        // Once the headset is unplugged, the choice reads as the built-in device, the only one
        // left.
        QCOMPARE(rtcmedia::ChosenDevice(DeviceKind::Recording), QStringLiteral("in:Built-in"));
        RtcEngineControl::Reset();
    }

    // Two users' generated microphones sound apart, in the class and in its
    // recording.
    void GeneratedMicrophonesOfTwoUsersSoundApart()
    {
        // Reads the freq property of each source's tone; the two uids must be more than 10 Hz
        // apart.
        QList<double> pitches;
        for (unsigned uid : { 1001u, 1002u }) {
            const rtcmedia::Ref<GstElement> microphone
                = rtcmedia::MakeMicrophoneSource(QStringLiteral("in:Demo microphone"), uid);
            QVERIFY(microphone);
            // The tone sits somewhere inside the source's bins.
            double hz = 0;
            // The iterator walks nested bins too; every element with a freq property is read, and
            // the last one found wins.
            GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(microphone.get()));
            GValue item = G_VALUE_INIT;
            while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
                auto* element = GST_ELEMENT(g_value_get_object(&item));
                if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "freq"))
                    g_object_get(element, "freq", &hz, nullptr);
                // Each item holds a reference, and reset gives it back before the next one.
                g_value_reset(&item);
            }
            g_value_unset(&item);
            gst_iterator_free(elements);
            pitches << hz;
        }
        QVERIFY2(
            qAbs(pitches[0] - pitches[1]) > 10, qPrintable(QStringLiteral("%1 %2").arg(pitches[0]).arg(pitches[1])));
    }

    void MicrophoneWithoutDeviceIsSilentUntilOneIsChosen()
    {
        // Neither a device nor a uid, so the source must stay silent, and it must follow the
        // choice made later while it plays.
        const rtcmedia::Ref<GstElement> microphone = rtcmedia::MakeMicrophoneSource(QString());
        Pipeline pipeline { microphone.get(), FakeSink() };
        // The wait lets the pipeline reach playing before anything is measured.
        QTest::qWait(200);
        QCOMPARE(LevelOver(300, true), 0);
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Recording, QStringLiteral("in:Demo microphone"));
        QTRY_VERIFY(LevelOver(200, true) > 30);
    }

    void RemoteAudioLevelsFollowPeerMuteAndPlaybackVolume()
    {
        // Two sinks keyed by uid 9 and uid 10, each fed its own test tone at half volume.
        const rtcmedia::Ref<GstElement> nine = rtcmedia::MakeRemoteAudioSink(9);
        const rtcmedia::Ref<GstElement> ten = rtcmedia::MakeRemoteAudioSink(10);
        QVERIFY(nine && ten);
        Pipeline first { Parsed("audiotestsrc is-live=true volume=0.5"), nine.get() };
        Pipeline second { Parsed("audiotestsrc is-live=true volume=0.5 freq=660"), ten.get() };
        QVERIFY(first.Started() && second.Started());
        QTRY_VERIFY(LevelOver(200, false, 9) > 30);
        QTRY_VERIFY(LevelOver(200, false, 10) > 30);

        // Levels read once only to clear them, then 200 ms waited, so that the indication below
        // covers both tones that are playing together.
        rtcmedia::Levels();
        QTest::qWait(200);
        rtcmedia::VolumeIndication both = rtcmedia::Indication(rtcmedia::Levels());
        QCOMPARE(both.speakers, 2);
        QVERIFY(both.total > 30);

        // Muting one peer silences only its own level; the other stays above 30, and the
        // indication counts one speaker.
        MediaProbes::SetPeerAudioMuted(9, true);
        QTRY_COMPARE(LevelOver(200, false, 9), 0);
        QVERIFY(LevelOver(200, false, 10) > 30);
        rtcmedia::Levels();
        QTest::qWait(200);
        QCOMPARE(rtcmedia::Indication(rtcmedia::Levels()).speakers, 1);
        MediaProbes::SetPeerAudioMuted(9, false);
        QTRY_VERIFY(LevelOver(200, false, 9) > 30);

        // Another speaker: the sinks switch and go on playing.
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Playback, QStringLiteral("out:Demo speaker"));
        // Two playback devices in turn, so the sinks switch at least once, whichever device was
        // current.
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Playback, QStringLiteral("out:Other speaker"));
        QTest::qWait(200);
        QTRY_VERIFY(LevelOver(200, false, 9) > 30);

        // The playback volume is shared by all sinks, so at 0 both remote levels read 0.
        rtcmedia::SetPlaybackVolume(0);
        QTRY_COMPARE(LevelOver(200, false, 9), 0);
        QCOMPARE(LevelOver(200, false, 10), 0);
    }

    // A microphone made while the accompaniment plays sends it (what it
    // sends is what a remote sink downstream measures); a new speaker
    // does not end it, its end ends the sending.
    void AccompanimentReachesAMicrophoneMadeLater()
    {
        // The sound file is written for the case in a temporary folder, which goes with dir.
        QTemporaryDir dir;
        const QString song = dir.filePath("song.wav");
        QVERIFY(TestMedia::WriteSound(song, 2));
        auto accompaniment = rtcmedia::Accompaniment::Start(song, false, false, 1);
        QVERIFY(accompaniment);
        // A file that does not exist gives no accompaniment.
        QVERIFY(!rtcmedia::Accompaniment::Start(dir.filePath("missing.wav"), false, false, 1));
        // A microphone without a device, whose only sound is the accompaniment, into a remote sink
        // that measures it as uid 7.
        Pipeline sender { rtcmedia::MakeMicrophoneSource(QString()).get(), rtcmedia::MakeRemoteAudioSink(7).get() };
        QVERIFY(sender.Started());
        QTRY_VERIFY(LevelOver(200, false, 7) > 30);
        rtcmedia::SetDevice(RtcEngineControl::DeviceKind::Playback, QStringLiteral("out:Other speaker"));
        // The position must still move on by more than 200 ms after the speaker change, so the
        // change did not stop it.
        const qint64 before = accompaniment->Position();
        QTRY_VERIFY(accompaniment->Position() > before + 200);
        // Its end must come within 5 s, and then the level must fall to 0.
        QTRY_VERIFY_WITH_TIMEOUT(accompaniment->Ended(), 5000);
        QTRY_COMPARE(LevelOver(200, false, 7), 0);
    }

    // Started paused, nothing of the file is sent (nor does it move) until
    // it is played.
    void AnAccompanimentStartedPausedIsSentOnlyOncePlayed()
    {
        QTemporaryDir dir;
        const QString song = dir.filePath("song.wav");
        QVERIFY(TestMedia::WriteSound(song, 2));
        Pipeline sender { rtcmedia::MakeMicrophoneSource(QString()).get(), rtcmedia::MakeRemoteAudioSink(8).get() };
        QVERIFY(sender.Started());
        // The last argument makes it start paused.
        auto accompaniment = rtcmedia::Accompaniment::Start(song, false, false, 1, true);
        QVERIFY(accompaniment);
        // A whole second measured, so not even a short burst is let through; the position must
        // also stay at 0.
        QCOMPARE(LevelOver(1000, false, 8), 0);
        QCOMPARE(accompaniment->Position(), 0);
        // Pause(false) plays it again and must return true.
        QVERIFY(accompaniment->Pause(false));
        QTRY_VERIFY(LevelOver(200, false, 8) > 30);
    }

    void RemoteVideoReachesTheObserverAndCountsAsDrawnOnceViewed()
    {
        QList<QPair<unsigned, QSize>> firsts;
        QMutex mutex;
        // The handler fills the list, and the test reads it; both happen under the mutex.
        rtcmedia::SetFirstFrameHandler([&](unsigned uid, int width, int height) {
            QMutexLocker lock(&mutex);
            firsts << qMakePair(uid, QSize(width, height));
        });
        const rtcmedia::Ref<GstElement> sink = rtcmedia::MakeRemoteVideoSink(7);
        QVERIFY(sink);
        // RGB caps go in, yet the observer must still get three planes.
        Pipeline pipeline {
            Parsed("videotestsrc is-live=true ! capsfilter caps=video/x-raw,format=RGB,width=320,height=240"),
            sink.get()
        };
        // Frames reach the observer even though uid 7 has no view.
        QTRY_VERIFY(m_observer.Rendered(7) >= 3);
        const SeenFrame frame = m_observer.LastRender(7);
        QCOMPARE(frame.width, 320);
        QCOMPARE(frame.height, 240);
        QVERIFY(frame.planesOk);
        QVERIFY(VideoProbes::RenderedFrames(7) >= 3);
        // Not drawn anywhere yet.
        QTest::qWait(100);
        {
            // Frames have been arriving, but the first-frame handler must not have been called,
            // since uid 7 has no view.
            QMutexLocker lock(&mutex);
            QVERIFY(firsts.isEmpty());
        }
        QWidget view;
        view.resize(160, 120);
        rtcmedia::SetRemoteView(7, &view);
        // The lambda is called in place, so QTRY_VERIFY retries a bool and takes the lock on each
        // try.
        QTRY_VERIFY([&] {
            QMutexLocker lock(&mutex);
            return !firsts.isEmpty();
        }());
        // Another 200 ms to show that the handler is called once, not for every frame.
        QTest::qWait(200);
        QMutexLocker lock(&mutex);
        QCOMPARE(firsts.size(), 1);
        QCOMPARE(firsts.first().first, 7u);
        QCOMPARE(firsts.first().second, QSize(320, 240));
        // The handler captures this case's locals by reference, so it and the view are cleared
        // before they go.
        rtcmedia::SetFirstFrameHandler(nullptr);
        rtcmedia::SetRemoteView(7, nullptr);
    }

    // The video parts are shown to the watchers as they are made, before
    // they run, with the elements a test looks up; a still picture handed
    // again reaches the observer but is no new frame.
    void VideoPartsAreWatchedAndAStillPictureIsNoNewFrame()
    {
        QMutex mutex;
        QStringList seen;
        // Called as each part is made; only camera, remote video sink and preview parts are
        // written down, each as a PartLine.
        const int watcher = PartWatchers::Add([&](rtcmedia::Part part, qint64 key, GstElement* element) {
            QString line;
            if (part == rtcmedia::Part::CameraSource)
                line = PartLine("camera", key, element, { "source", "tap", "display", "output" });
            else if (part == rtcmedia::Part::RemoteVideoSink)
                line = PartLine("sink", key, element, { "tap", "display", "output" });
            else if (part == rtcmedia::Part::Preview)
                line = PartLine("preview", key, element, {});
            else
                return;
            QMutexLocker lock(&mutex);
            seen << line;
        });
        {
            // A preview of uid 12, destroyed at the end of the block.
            rtcmedia::Preview preview;
            QVERIFY(preview.Start(QStringLiteral("camera:demo"), 12));
        }
        const rtcmedia::Ref<GstElement> sink = rtcmedia::MakeRemoteVideoSink(19);
        // Removed before the checks, so no later part can add a line.
        PartWatchers::Remove(watcher);
        {
            QMutexLocker lock(&mutex);
            // The lines come in the order the parts were made, and none of them says running,
            // since each was seen before it ran.
            QCOMPARE(seen,
                QStringList({ "camera 12 source tap display output", "preview 12", "sink 19 tap display output" }));
        }
        Pipeline pipeline { Parsed("videotestsrc is-live=true num-buffers=5 ! capsfilter "
                                   "caps=video/x-raw,format=I420,width=320,height=240"),
            sink.get() };
        // num-buffers=5 gives exactly five frames, and the observer and the probe must both count
        // all five.
        QTRY_COMPARE(m_observer.Rendered(19), 5);
        QTRY_COMPARE(VideoProbes::RenderedFrames(19), 5);
        // Handing the last picture again reaches the observer at once (six, with no retry), while
        // the probe still counts five after 100 ms.
        rtcmedia::RepeatLastPicture(19);
        QCOMPARE(m_observer.Rendered(19), 6);
        QCOMPARE(m_observer.LastRender(19).width, 320);
        QTest::qWait(100);
        QCOMPARE(VideoProbes::RenderedFrames(19), 5);
    }

    // The sound parts are shown to a watcher as they are made, before they
    // run, with the elements the tests look up by name.
    void SoundPartsAreWatchedWithTheirNamedElements()
    {
        QTemporaryDir dir;
        const QString song = dir.filePath("song.wav");
        QVERIFY(TestMedia::WriteSound(song, 1));
        QMutex mutex;
        QStringList seen;
        const int watcher = PartWatchers::Add([&](rtcmedia::Part part, qint64 key, GstElement* element) {
            QString line;
            if (part == rtcmedia::Part::MicrophoneSource)
                line = PartLine("microphone", key, element, { "source", "tone", "voice", "caps", "volume", "mute" });
            else if (part == rtcmedia::Part::RemoteAudioSink)
                line = PartLine("sink", key, element, { "volume", "output" });
            else if (part == rtcmedia::Part::AccompanimentOutput)
                line = PartLine("accompaniment", key, element, { "volume", "output" });
            else
                return;
            QMutexLocker lock(&mutex);
            seen << line;
        });
        // True when the microphone bin holds an element named processor; the reference the lookup
        // gives is dropped at once.
        const auto processor = [](GstElement* microphone) {
            GstElement* found = gst_bin_get_by_name(GST_BIN(microphone), "processor");
            if (found)
                gst_object_unref(found);
            return found != nullptr;
        };
        const rtcmedia::Ref<GstElement> generated
            = rtcmedia::MakeMicrophoneSource(QStringLiteral("in:Demo microphone"), 21);
        const rtcmedia::Ref<GstElement> missing = rtcmedia::MakeMicrophoneSource(QStringLiteral("in:Headset"), 23);
        // The tests take the processor out of the microphones they make
        // here; another keeps it.
        MediaProbes::SetVoiceProcessing(true);
        // Made with voice processing on, then turned off again, since initTestCase turned it off
        // for every case.
        const rtcmedia::Ref<GstElement> processed = rtcmedia::MakeMicrophoneSource(QString(), 24);
        MediaProbes::SetVoiceProcessing(false);
        const rtcmedia::Ref<GstElement> sink = rtcmedia::MakeRemoteAudioSink(22);
        // Started paused, so it is made without playing.
        auto accompaniment = rtcmedia::Accompaniment::Start(song, true, false, 1, true);
        QVERIFY(accompaniment);
        PartWatchers::Remove(watcher);
        QVERIFY(!processor(generated.get()));
        // The processed microphone must hold a processor exactly where the webrtcdsp factory can
        // be found.
        QCOMPARE(processor(processed.get()), bool(rtcmedia::Adopt(gst_element_factory_find("webrtcdsp"))));
        QMutexLocker lock(&mutex);
        // Every microphone shows the same named elements, whether its device is generated, missing
        // or none; the accompaniment's key is 0.
        QCOMPARE(seen,
            QStringList({ "microphone 21 source tone voice caps volume mute",
                "microphone 23 source tone voice caps volume mute", "microphone 24 source tone voice caps volume mute",
                "sink 22 volume output", "accompaniment 0 volume output" }));
    }

    // An engine that takes its observer away (release) gets no call into
    // it afterwards, not even one that was on its way.
    void ObserverTakenAwayIsNotCalledAfterwards()
    {
        // Each capture call stays inside for 150 ms, so taking the observer away is sure to happen
        // while a call is under way.
        struct Slow : rtc::IVideoFrameObserver {
            std::atomic<int> inside { 0 };
            std::atomic<int> calls { 0 };
            bool onCaptureVideoFrame(rtc::VideoFrame&) override
            {
                ++inside;
                ++calls;
                QThread::msleep(150);
                --inside;
                return true;
            }
            bool onRenderVideoFrame(rtc::uid_t, rtc::VideoFrame&) override { return true; }
        } slow;
        rtcmedia::SetFrameObserver(&slow);
        const rtcmedia::Ref<GstElement> camera = rtcmedia::MakeCameraSource(QStringLiteral("camera:demo"), 3);
        Pipeline pipeline { camera.get(), FakeSink() };
        // Waits until a call is inside the observer.
        QTRY_VERIFY(slow.inside > 0);
        // Checked right after, with no retry: taking the observer away must have waited for the
        // call in progress to leave.
        rtcmedia::SetFrameObserver(nullptr);
        QCOMPARE(slow.inside.load(), 0);
        const int calls = slow.calls;
        // 300 ms, the length of two calls, must pass with no new call counted.
        QTest::qWait(300);
        QCOMPARE(slow.calls.load(), calls);
    }

    // The device managers of the engine drive the live streams.
    void EngineDeviceChoiceVolumeAndMuteActOnTheMicrophone()
    {
        RtcEngineControl::Reset();
        // The recording list is emptied and one microphone is plugged, so "in:Mic A" is the only
        // device the engine can choose.
        RtcEngineControl::SetDevices(RtcEngineControl::DeviceKind::Recording, {});
        RtcEngineControl::PlugDevice(RtcEngineControl::DeviceKind::Recording,
            RtcEngineControl::Device { QStringLiteral("Mic A"), QStringLiteral("in:Mic A") });
        rtc::IRtcEngine* engine = InitializedEngine();
        QVERIFY(engine);
        auto* audio = Query<rtc::IAudioDeviceManager>(engine, rtc::AGORA_IID_AUDIO_DEVICE_MANAGER);
        auto* parameters = Query<rtc::IRtcEngineParameter>(engine, rtc::AGORA_IID_RTC_ENGINE_PARAMETER);
        QVERIFY(audio && parameters);

        const rtcmedia::Ref<GstElement> microphone = rtcmedia::MakeMicrophoneSource(QString());
        Pipeline pipeline { microphone.get(), FakeSink() };
        QTest::qWait(200);
        QCOMPARE(LevelOver(200, true), 0);
        // Each engine call must return 0; its effect is then awaited on the live level.
        QCOMPARE(audio->setRecordingDevice("in:Mic A"), 0);
        QTRY_VERIFY(LevelOver(200, true) > 30);
        QCOMPARE(audio->setRecordingDeviceVolume(0), 0);
        QTRY_COMPARE(LevelOver(200, true), 0);
        QCOMPARE(audio->setRecordingDeviceVolume(255), 0);
        QTRY_VERIFY(LevelOver(200, true) > 30);
        // The mute is sent under both keys in one JSON object, and the level must follow.
        QCOMPARE(parameters->setParameters("{\"rtc.audio.mute_me\":true,\"che.audio.mute_me\":true}"), 0);
        QTRY_COMPARE(LevelOver(200, true), 0);
        QCOMPARE(parameters->setParameters("{\"rtc.audio.mute_me\":false,\"che.audio.mute_me\":false}"), 0);
        QTRY_VERIFY(LevelOver(200, true) > 30);
        // The chosen microphone goes away: no microphone is left.
        QVERIFY(RtcEngineControl::UnplugDevice(RtcEngineControl::DeviceKind::Recording, QStringLiteral("in:Mic A")));
        QTRY_COMPARE(LevelOver(200, true), 0);

        // The queried interfaces are released before the engine, and Reset clears what this case
        // plugged.
        parameters->release();
        audio->release();
        engine->release(false);
        RtcEngineControl::Reset();
    }

    void EngineCameraChoiceSwitchesTheLiveCamera()
    {
        RtcEngineControl::Reset();
        RtcEngineControl::SetDevices(RtcEngineControl::DeviceKind::Camera, {});
        RtcEngineControl::PlugDevice(RtcEngineControl::DeviceKind::Camera,
            RtcEngineControl::Device { QStringLiteral("Cam X"), QStringLiteral("cam:x") });
        rtc::IRtcEngine* engine = InitializedEngine();
        QVERIFY(engine);
        auto* video = Query<rtc::IVideoDeviceManager>(engine, rtc::AGORA_IID_VIDEO_DEVICE_MANAGER);
        QVERIFY(video);

        const rtcmedia::Ref<GstElement> camera = rtcmedia::MakeCameraSource(QString(), 31);
        Pipeline pipeline { camera.get(), FakeSink() };
        // With no device chosen the camera starts black; the engine's choice must then bring coded
        // pictures of uid 31.
        QTRY_VERIFY(m_observer.Captured() > 0 && m_observer.LastCapture().meanY < 30);
        QCOMPARE(video->setDevice("cam:x"), 0);
        QTRY_VERIFY(m_observer.LastCapture().code.valid && m_observer.LastCapture().code.uid == 31);

        video->release();
        engine->release(false);
        RtcEngineControl::Reset();
    }
};

// Drawing into native windows, where the display has them (the test runs
// again under a virtual X server); skipped elsewhere.
class TestRtcMediaWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

    // winId() gives the widget a native window if it has none, and the grab is converted to RGB32
    // so that pixel() reads the same whatever the screen's format.
    static QImage Grab(QWidget* view)
    {
        return view->screen()->grabWindow(view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Green with some margin for colour conversion: green above 180, red and blue below 80.
    static bool IsGreen(QRgb pixel) { return qGreen(pixel) > 180 && qRed(pixel) < 80 && qBlue(pixel) < 80; }
    // Every corner and the centre of the view shows the green picture.
    static bool Filled(QWidget* view)
    {
        const QImage image = Grab(view);
        // A failed grab counts as not filled, so the QTRY checks simply try again.
        if (image.isNull())
            return false;
        // The points sit one pixel inside each edge; a 320 x 180 view is sampled at (1,1),
        // (318,1), (1,178), (318,178) and (159,89).
        const int w = image.width() - 2;
        const int h = image.height() - 2;
        for (const QPoint& p : { QPoint(1, 1), QPoint(w, 1), QPoint(1, h), QPoint(w, h), QPoint(w / 2, h / 2) }) {
            if (!IsGreen(image.pixel(p)))
                return false;
        }
        return true;
    }
    // What the screen shows of the window, native children included.
    void Screenshot(const QString& name)
    {
        QDir().mkpath(TestSupport::ScreenshotFolder());
        Grab(m_window.get()).save(TestSupport::ScreenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // A child view filled blue by its palette, so any spot the video has not reached reads blue
    // and never green.
    QWidget* View(const QRect& geometry)
    {
        auto* view = new QWidget(m_window.get());
        view->setGeometry(geometry);
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, Qt::blue);
        view->setPalette(palette);
        view->show();
        return view;
    }

private slots:
    // Native windows only under xcb; on other platforms the whole class is skipped.
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no native windows on this display");
        rtcmedia::Init();
    }
    void init()
    {
        PlugGeneratedDevices();
        m_window = std::make_unique<QWidget>();
        // 900 x 560 is large enough for the side-by-side views the cases place in it.
        m_window->setGeometry(0, 0, 900, 560);
        m_window->show();
        // Grabs need the window exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void RemoteVideoFillsTheViewAndFollowsItsSizeAndANewCanvas()
    {
        QWidget* view = View(QRect(10, 10, 320, 180));
        // The view is named for uid 5 before the sink for that uid exists.
        rtcmedia::SetRemoteView(5, view);
        const rtcmedia::Ref<GstElement> sink = rtcmedia::MakeRemoteVideoSink(5);
        // A solid green 640 x 480 picture drawn into a 320 x 180 view: every sampled point green
        // means the picture covers the whole view, to its corners.
        Pipeline pipeline { Parsed("videotestsrc is-live=true pattern=solid-color foreground-color=0xff00ff00 ! "
                                   "capsfilter caps=video/x-raw,width=640,height=480"),
            sink.get() };
        QVERIFY(pipeline.Started());
        QTRY_VERIFY_WITH_TIMEOUT(Filled(view), 15000);
        Screenshot(QStringLiteral("rtc-media-remote"));

        // A square view, another shape, which the picture must fill again.
        view->resize(200, 200);
        QTRY_VERIFY_WITH_TIMEOUT(Filled(view), 15000);

        QWidget* other = View(QRect(400, 10, 240, 240));
        // The new view shows blue until the sink is moved to it.
        QVERIFY(!Filled(other));
        rtcmedia::SetRemoteView(5, other);
        QTRY_VERIFY_WITH_TIMEOUT(Filled(other), 15000);

        // The old view went away with its canvas; deleting the new one
        // while pictures arrive harms nothing.
        delete view;
        // Both views are deleted while the sink still plays, and then the uid's view is cleared.
        delete other;
        QTest::qWait(300);
        rtcmedia::SetRemoteView(5, nullptr);
    }

    // The engine draws the local camera into the local canvas only, never
    // into a remote user's.
    void EngineDrawsTheLocalCameraIntoTheLocalCanvasOnly()
    {
        // Both views start blue, the remote one on the left and the local one beside it.
        QWidget* remote = View(QRect(0, 0, 320, 240));
        QWidget* local = View(QRect(400, 0, 320, 240));
        rtc::IRtcEngine* engine = InitializedEngine();
        QVERIFY(engine);
        // Both canvases are set before the preview starts.
        QCOMPARE(engine->setupLocalVideo(rtc::VideoCanvas { local, 1, 4, nullptr }), 0);
        QCOMPARE(engine->setupRemoteVideo(rtc::VideoCanvas { remote, 1, 9, nullptr }), 0);
        rtcmedia::Preview preview;
        QVERIFY(preview.Start(QStringLiteral("camera:demo"), 4));
        auto blue = [](QWidget* view) {
            const QImage image = Grab(view);
            const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
            return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
        };
        // The local view leaving blue shows that the camera is drawn there; after 300 ms more, the
        // remote view must still be blue at its centre.
        QTRY_VERIFY_WITH_TIMEOUT(!blue(local), 15000);
        QTest::qWait(300);
        QVERIFY(blue(remote));
        preview.Stop();
        engine->release(false);
    }

    void LocalPreviewDrawsTheGeneratedCameraReadably()
    {
        QWidget* view = View(QRect(0, 0, 640, 480));
        // 640 x 480 is the camera's own size.
        rtcmedia::SetLocalView(view);
        rtcmedia::Preview preview;
        QVERIFY(preview.Start(QStringLiteral("camera:demo"), 4242));
        // Drawn one to one: the codes read back from the screen.
        auto code = [view] {
            // Only the luma plane is filled, from a grey copy of the grab; PictureCode::Read is
            // given nothing more.
            const QImage grey = Grab(view).convertToFormat(QImage::Format_Grayscale8);
            rtc::VideoFrame frame;
            frame.width = grey.width();
            frame.height = grey.height();
            frame.yStride = grey.bytesPerLine();
            frame.yBuffer = grey.constBits();
            return PictureCode::Read(frame);
        };
        QTRY_VERIFY(code().valid);
        QCOMPARE(code().uid, 4242u);
        const quint32 stamp = code().stampMs;
        // The stamp must move on by more than 200 ms, so the screen shows a live picture and not
        // one that was kept.
        QTRY_VERIFY(code().valid && code().stampMs - stamp > 200);
        Screenshot(QStringLiteral("rtc-media-preview"));
        preview.Stop();
        rtcmedia::SetLocalView(nullptr);
    }
};

PLOVIX_TEST(TestRtcMedia)
PLOVIX_TEST(TestRtcMediaWindow)
#include "tst_RtcMedia.moc"
