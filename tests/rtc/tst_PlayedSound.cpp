// What the speaker played, read back by the clock's time (the demo's echo
// path): whatever the pace the two sides' buffers come at, the sample read
// for a time is the one played then, and nothing played reads as silence.
#include "TestRegistry.h"

#include "platform/rtc/MediaInner.h"

#include <QTest>
#include <gst/gst.h>
#include <vector>

namespace {

using rtcmedia::PlayedReader;

constexpr GstClockTime kStart = 10 * GST_SECOND;
constexpr size_t kChunk = 960; // 20 ms, as the mix's buffers

// The sample played at slot (48000 a second) from kStart: its place, + 1.
qint16 At(size_t slot)
{
    return qint16(slot % 30000 + 1);
}

// The chunk'th 20 ms of a sound whose every sample tells its place.
void Play(size_t chunk)
{
    std::vector<qint16> samples(kChunk);
    for (size_t i = 0; i < kChunk; ++i)
        samples[i] = At(chunk * kChunk + i);
    GstBuffer* buffer = gst_buffer_new_memdup(samples.data(), kChunk * sizeof(qint16));
    rtcmedia::SpeakerPlayed(buffer, 1, kStart + chunk * 20 * GST_MSECOND);
    gst_buffer_unref(buffer);
}

} // namespace

class TestPlayedSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }

    void whatWasPlayedIsReadByTheClock()
    {
        PlayedReader reader;
        // Out of order and in bursts, the 11th chunk never played.
        for (size_t chunk : { 1, 0, 2, 3, 4, 5, 8, 6, 7, 9, 12, 13, 14, 15 })
            Play(chunk);
        std::vector<qint16> heard(480);
        reader.Read(kStart + 105 * GST_MSECOND, 1.0, heard.data(), heard.size());
        for (size_t i = 0; i < heard.size(); i += 97)
            QCOMPARE(heard[i], At(5040 + i));
        // Silence where nothing was played, and after the newest.
        reader.Read(kStart + 210 * GST_MSECOND, 1.0, heard.data(), heard.size());
        QCOMPARE(heard[100], qint16(0));
        reader.Read(kStart + 330 * GST_MSECOND, 1.0, heard.data(), heard.size());
        QCOMPARE(heard[100], qint16(0));
        // A clock running apart reads between the samples.
        reader.Read(kStart + 20 * GST_MSECOND, 1.5, heard.data(), heard.size());
        QVERIFY(heard[1] > At(961) && heard[1] <= At(962));
        QCOMPARE(heard[400], At(960 + 600));
    }
};

PLOVIX_TEST(TestPlayedSound)
#include "tst_PlayedSound.moc"
