/*
 * Tests RecordAndPlay, which reads the microphone, smooths and scales each 16-bit sample, and
 * writes it to the speaker. init installs TestDevices and lists two recording and two playback
 * devices in the engine control. Each test then starts a RecordAndPlay, reaches the streams it
 * opened through Input and Output, feeds or faults them, and checks what was written or which
 * Failure was signalled. cleanup unsets the media devices and resets the control.
 */
#include "TestRegistry.h"

#include "RtcEngineControl.h"
#include "TestDevices.h"
#include "platform/SystemDevices.h"
#include "rtc/RecordAndPlay.h"

#include <QSignalSpy>
#include <QtTest>

namespace control = RtcEngineControl;

namespace {
// Reads bytes as little-endian 16-bit samples; an odd last byte is dropped, e.g. 5 bytes give 2
// samples.
QVector<qint16> Samples(const QByteArray& bytes)
{
    QVector<qint16> samples(bytes.size() / 2);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return samples;
}

} // namespace

// Lets QVector<qint16> serve as a QTest data column.
Q_DECLARE_METATYPE(QVector<qint16>)

// The microphone played back: smoothing, gain, blocks and failures, on
// devices that record a generated signal.
class TestRecordAndPlay : public QObject
{
    Q_OBJECT

    TestDevices::Devices* m_devices = nullptr;

    // The last stream the test devices opened on that device, or null when none was opened.
    TestDevices::Stream* Input(const QString& name = "Mic A") const
    {
        return m_devices->Last(QAudio::AudioInput, name);
    }
    TestDevices::Stream* Output(const QString& name = "Speakers") const
    {
        return m_devices->Last(QAudio::AudioOutput, name);
    }

private slots:
    // Failed carries a Failure, which QSignalSpy can store only once the type is registered.
    void initTestCase() { qRegisterMetaType<RecordAndPlay::Failure>(); }
    void init()
    {
        m_devices = TestDevices::Devices::Install();
        control::SetDevices(control::DeviceKind::Recording, { { "Mic A", "in:Mic A" }, { "Mic B", "in:Mic B" } });
        control::SetDevices(
            control::DeviceKind::Playback, { { "Speakers", "out:Speakers" }, { "Headset", "out:Headset" } });
    }
    void cleanup()
    {
        MediaDevices::Set(nullptr);
        control::Reset();
    }

    // Worked example: 300, 0, 900 at gain 50 gives 300 unchanged, then 0.667 × 300 = 200.1 → 200,
    // then 0.667 × 200 + 0.333 × 900 = 433.1 → 433; the gain multiplies by gain / 50, so 50 keeps
    // and 255 gives 5.1.
    void SmoothsThenAppliesTheGain_data()
    {
        QTest::addColumn<QVector<qint16>>("in");
        QTest::addColumn<int>("gain");
        QTest::addColumn<QVector<qint16>>("out");
        // 0.667 x the previous result + 0.333 x the own value, toward 0.
        QTest::newRow("unchanged loudness")
            << QVector<qint16> { 300, 0, 900 } << 50 << QVector<qint16> { 300, 200, 433 };
        QTest::newRow("negative toward zero") << QVector<qint16> { -300, 0 } << 50 << QVector<qint16> { -300, -200 };
        QTest::newRow("gain 0 is silence") << QVector<qint16> { 1000, -1000 } << 0 << QVector<qint16> { 0, 0 };
        QTest::newRow("gain 255 amplifies 5.1 times") << QVector<qint16> { 1000 } << 255 << QVector<qint16> { 5100 };
        // The smoothing uses the previous value before the gain: 10000 becomes 51000 and clamps to
        // 32767, then 0.667 × 10000 − 0.333 × 10000 = 3340, × 5.1 = 17034.
        QTest::newRow("gain 255 saturates, never wraps")
            << QVector<qint16> { 10000, -10000 } << 255 << QVector<qint16> { 32767, 17034 };
        QTest::newRow("saturates below too")
            << QVector<qint16> { -10000, 10000, -32768 } << 255 << QVector<qint16> { -32768, -17034, -32768 };
    }
    void SmoothsThenAppliesTheGain()
    {
        QFETCH(QVector<qint16>, in);
        QFETCH(int, gain);
        QFETCH(QVector<qint16>, out);
        RecordAndPlay::Process(in.data(), in.size(), gain);
        QCOMPARE(in, out);
    }

    void TakesOneBlockAtMostAndKeepsHalfSamples()
    {
        RecordAndPlay play;
        play.SetGain(50);
        play.OnRecordPlayStart();
        QVERIFY(Input() && Output());
        Input()->Hold();
        Output()->Hold();
        // 5000 bytes ready: one block of 4096 goes, the rest waits.
        Input()->Feed(QByteArray(5000, '\0'));
        // 5000 − 4096 = 904 bytes stay ready until ReadMore takes them.
        QCOMPARE(Output()->Written().size(), RecordAndPlay::kMaxBlockBytes);
        QCOMPARE(Input()->bytesReady(), 5000 - RecordAndPlay::kMaxBlockBytes);
        play.ReadMore();
        QCOMPARE(Output()->Written().size(), 5000);

        // A sample split between two reads is played whole, once, in order;
        // each block's first sample passes the smoothing unchanged.
        RecordAndPlay split("Mic B", "Headset");
        split.SetGain(50);
        split.OnRecordPlayStart();
        Input("Mic B")->Hold();
        Output("Headset")->Hold();
        // Bytes 00 01 give 256 and the lone 10 waits; with the next 00 it gives 16; 00 20 gives
        // 0x2000. Each feed yields a single sample, so each is its block's first and passes the
        // gain of 50 unchanged.
        Input("Mic B")->Feed(QByteArray::fromHex("000110"));
        QCOMPARE(Output("Headset")->Written().size(), 2);
        Input("Mic B")->Feed(QByteArray::fromHex("00"));
        QCOMPARE(Output("Headset")->Written().size(), 4);
        Input("Mic B")->Feed(QByteArray::fromHex("0020"));
        QCOMPARE(Samples(Output("Headset")->Written()), (QVector<qint16> { 256, 16, 0x2000 }));
    }

    void FailuresAreReported_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("failure");
        // Faults on the devices are set before start; the two unplug rows act after it.
        QTest::newRow("no speaker") << "no speaker" << int(RecordAndPlay::OutputFailed);
        QTest::newRow("speaker will not open") << "broken speaker" << int(RecordAndPlay::OutputFailed);
        QTest::newRow("speaker takes no data") << "refusing speaker" << int(RecordAndPlay::OutputFailed);
        QTest::newRow("speaker unplugged") << "unplug speaker" << int(RecordAndPlay::OutputFailed);
        QTest::newRow("microphone unplugged") << "unplug microphone" << int(RecordAndPlay::InputFailed);
        QTest::newRow("only 8-bit samples") << "8-bit" << int(RecordAndPlay::FormatRefused);
    }
    void FailuresAreReported()
    {
        QFETCH(QString, fault);
        QFETCH(int, failure);
        if (fault == "no speaker")
            control::SetDevices(control::DeviceKind::Playback, {});
        if (fault == "broken speaker")
            m_devices->broken << "Speakers";
        if (fault == "refusing speaker")
            m_devices->refusingWrites << "Speakers";
        if (fault == "8-bit") {
            QAudioFormat eightBit = SystemDevices::PcmFormat(8000);
            eightBit.setSampleSize(8);
            eightBit.setSampleType(QAudioFormat::UnSignedInt);
            m_devices->onlyFormat["Mic A"] = eightBit;
        }
        m_devices->recorded["Mic A"] = TestDevices::Tone(0.5);
        // With no playback device listed, value(0) gives an empty name.
        RecordAndPlay play("Mic A", m_devices->AudioDevices(QAudio::AudioOutput).value(0));
        play.SetGain(50);
        QSignalSpy failed(&play, &RecordAndPlay::Failed);
        play.OnRecordPlayStart();
        if (fault == "unplug speaker")
            Output()->Unplug();
        if (fault == "unplug microphone")
            Input()->Unplug();
        // Exactly one Failed of the row's kind; 100 ms later there is still only one.
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).value<RecordAndPlay::Failure>(), RecordAndPlay::Failure(failure));
        // Everything is stopped; nothing more is reported.
        for (TestDevices::Stream* stream : { Input(), Output() }) {
            if (stream)
                QCOMPARE(stream->state(), QAudio::StoppedState);
        }
        // A refused format leaves no stream opened at all.
        if (fault == "8-bit")
            QVERIFY(!Input() && !Output());
        QTest::qWait(100);
        QCOMPARE(failed.count(), 1);
    }
};

PLOVIX_TEST(TestRecordAndPlay)
#include "tst_RecordAndPlay.moc"
