// GStreamer's headers come before Qt's: GLib names a member "signals".
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "platform/rtc/Media.h"

#include "TestMedia.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <cmath>

namespace TestMedia {

namespace {

// Rounds to the nearest integer and clamps into 0..255, so results of the colour formulas that
// fall outside the byte range saturate instead of wrapping when cast.
uchar clampByte(double value)
{
    return static_cast<uchar>(qBound(0.0, std::round(value), 255.0));
}

// One frame as planar 4:2:0 YUV (BT.601, video range).
QByteArray toYuv420(const QImage& rgb)
{
    // Width and height must both be even. Chroma is written only at even rows and columns, so with
    // an odd size the last U and V bytes of the uninitialised arrays would never be set.
    // WriteVideo rounds its size down for this.
    const int w = rgb.width();
    const int h = rgb.height();
    QByteArray y(w * h, Qt::Uninitialized);
    QByteArray u((w / 2) * (h / 2), Qt::Uninitialized);
    QByteArray v((w / 2) * (h / 2), Qt::Uninitialized);
    // Luma comes from every pixel, while each U and V sample is taken from the top-left pixel of
    // its 2×2 block rather than an average. For 160×120 that is 19200 luma bytes and 4800 bytes
    // each of U and V, 28800 in all.
    for (int row = 0; row < h; ++row) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(row));
        for (int col = 0; col < w; ++col) {
            const double r = qRed(line[col]), g = qGreen(line[col]), b = qBlue(line[col]);
            y[row * w + col] = static_cast<char>(clampByte(16 + 0.257 * r + 0.504 * g + 0.098 * b));
            if (row % 2 == 0 && col % 2 == 0) {
                const int at = (row / 2) * (w / 2) + col / 2;
                u[at] = static_cast<char>(clampByte(128 - 0.148 * r - 0.291 * g + 0.439 * b));
                v[at] = static_cast<char>(clampByte(128 + 0.439 * r - 0.368 * g - 0.071 * b));
            }
        }
    }
    // The planes follow one another, Y then U then V, forming the bytes that follow each FRAME
    // line.
    return y + u + v;
}

} // namespace

// Whole seconds are padded to two digits, then the tenth of a second is rounded down. Frame 37 at
// 10 fps gives "03.7", and frame 45 at 30 fps gives "01.5" (45/30 = 1, 15·10/30 = 5). fps must not
// be zero.
QString FrameLabel(int frame, int fps)
{
    return QStringLiteral("%1.%2").arg(frame / fps, 2, 10, QLatin1Char('0')).arg((frame % fps) * 10 / fps);
}

bool WriteVideo(const QString& path, int seconds, int fps, const QSize& size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Clearing the low bit rounds each side down to even, so 161×121 becomes 160×120, which
    // toYuv420 requires.
    const QSize even(size.width() & ~1, size.height() & ~1);
    file.write(QStringLiteral("YUV4MPEG2 W%1 H%2 F%3:1 Ip A1:1 C420jpeg\n")
                   .arg(even.width())
                   .arg(even.height())
                   .arg(fps)
                   .toLatin1());
    // One RGB32 image is repainted for every frame. The digits are a third of the height, 40 px at
    // 120.
    QImage frame(even, QImage::Format_RGB32);
    QFont font;
    font.setPixelSize(even.height() / 3);
    font.setBold(true);
    const int frames = seconds * fps;
    for (int i = 0; i < frames; ++i) {
        // The hue steps 47 degrees each whole second and wraps at 360, so second 8 gives 376 % 360
        // = 16.
        frame.fill(QColor::fromHsv((i / fps) * 47 % 360, 160, 200));
        QPainter painter(&frame);
        // The white bar is a tenth of the width wide and an eighth of the height tall, at the
        // bottom. It starts at i·width/frames, so it crosses the picture once over the whole
        // video.
        painter.fillRect(i * even.width() / qMax(1, frames), even.height() - even.height() / 8, even.width() / 10,
            even.height() / 8, Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(frame.rect(), Qt::AlignCenter, FrameLabel(i, fps));
        // The painter must end before the image is converted, so all of its drawing is in the
        // pixels read.
        painter.end();
        file.write("FRAME\n");
        file.write(toYuv420(frame));
    }
    // Write failures along the way are caught only here, through the file's error state after the
    // final flush.
    return file.flush() && file.error() == QFile::NoError;
}

bool WriteSound(const QString& path, int seconds, int rate)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A negative length counts as zero, which gives a header with an empty data chunk. Two seconds
    // at 8000 Hz are 16000 samples, or 32000 data bytes.
    const quint32 samples = static_cast<quint32>(qMax(0, seconds) * rate);
    const quint32 dataBytes = samples * 2;
    QByteArray header;
    auto put32 = [&header](quint32 value) {
        const quint32 le = qToLittleEndian(value);
        header.append(reinterpret_cast<const char*>(&le), 4);
    };
    auto put16 = [&header](quint16 value) {
        const quint16 le = qToLittleEndian(value);
        header.append(reinterpret_cast<const char*>(&le), 2);
    };
    // This is the 44-byte RIFF/WAVE header. The RIFF size counts everything after its own field:
    // "WAVE" (4), the fmt chunk (8+16) and the data chunk's header (8). That makes 36 + dataBytes,
    // which is 32036 for two seconds at 8000 Hz.
    header.append("RIFF");
    put32(36 + dataBytes);
    header.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(static_cast<quint32>(rate));
    // The byte rate is rate·2 and the block is 2 bytes, since one 16-bit channel takes 2 bytes per
    // sample. The last field is the sample width in bits.
    put32(static_cast<quint32>(rate) * 2);
    put16(2);
    put16(16);
    header.append("data");
    put32(dataBytes);
    file.write(header);
    QByteArray data(static_cast<int>(dataBytes), Qt::Uninitialized);
    for (quint32 i = 0; i < samples; ++i) {
        // The amplitude is 8000 of 32767, about a quarter of full scale, so clipping never occurs.
        const auto sample = static_cast<qint16>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate));
        qToLittleEndian(sample, data.data() + i * 2);
    }
    file.write(data);
    return file.flush() && file.error() == QFile::NoError;
}

Sound DecodeAac(const QString& path)
{
    // GStreamer allows initialisation to be repeated, so each call can do it without knowing
    // whether it already ran.
    gst_init(nullptr, nullptr);
    Sound sound;
    GError* error = nullptr;
    GstElement* pipeline
        = rtcmedia::OwnThreads(gst_parse_launch("filesrc name=in ! aacparse ! faad ! audioconvert ! audioresample ! "
                                                "audio/x-raw,format=S16LE,channels=1 ! appsink name=out sync=false",
            &error));
    if (!pipeline) {
        g_clear_error(&error);
        return sound;
    }
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    g_object_set(in, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(in);
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int rate = 0;
    // Samples are pulled until the sink yields none within 10 s, which happens at end of stream,
    // on an error or on a stall. Each buffer's size in bytes is halved to get its sample count.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 10 * GST_SECOND)) {
        gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), "rate", &rate);
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* data = reinterpret_cast<const qint16*>(map.data);
            sound.samples.append(QVector<qint16>(data, data + map.size / 2));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // Whether decoding reached its end is decided from the bus. The rate is kept only when an
    // end-of-stream message, not an error, arrives within 5 s and the sink also reached its end.
    // Otherwise rate stays 0, so LengthMs and ToneLevel read 0 even though samples were collected.
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end
        = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS && gst_app_sink_is_eos(GST_APP_SINK(out)))
        sound.rate = rate;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_object_unref(out);
    // The pipeline is brought to the NULL state before its last reference is dropped, so it stops
    // before it is freed.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return sound;
}

// This is the Goertzel recurrence, one pass with the coefficient 2cos(2π·hz/rate). The power
// formed from the last two states is that frequency's squared magnitude over the window.
// 2·√power/count turns it into an amplitude, so a full-scale sine at hz reads about 1.
double ToneLevel(const Sound& sound, int first, int count, double hz)
{
    // count is cut to the samples left after first. A window past the end, an empty window or a
    // sound without a rate gives 0.
    count = qMin(count, sound.samples.size() - first);
    if (first < 0 || count <= 0 || sound.rate <= 0)
        return 0;
    const double coefficient = 2 * std::cos(2 * M_PI * hz / sound.rate);
    double previous = 0, before = 0;
    for (int i = first; i < first + count; ++i) {
        const double current = sound.samples[i] / 32768.0 + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    const double power = previous * previous + before * before - coefficient * previous * before;
    return 2 * std::sqrt(qMax(0.0, power)) / count;
}

// Frames are walked by the length each header states. The walk fails at a header that lacks the
// ADTS sync pattern, and the 13-bit frame length is spread over bytes 3 to 5.
int AdtsFrames(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    int frames = 0;
    int at = 0;
    while (at + 7 <= bytes.size()) {
        if (data[at] != 0xFF || (data[at + 1] & 0xF6) != 0xF0)
            return -1;
        const int length = ((data[at + 3] & 0x03) << 11) | (data[at + 4] << 3) | (data[at + 5] >> 5);
        // A length shorter than the 7-byte header is rejected, since a length of zero would never
        // advance the walk.
        if (length < 7)
            return -1;
        at += length;
        ++frames;
    }
    // Frames of 200 and 180 bytes fill 380 bytes exactly and give 2. The same bytes cut to 379
    // leave at at 380 and give -1, as do trailing bytes too few for a header. Empty bytes give 0.
    return at == bytes.size() ? frames : -1;
}

} // namespace TestMedia

namespace TestMedia {

// A description that does not parse returns false at once. Otherwise the bus is waited on for up
// to timeoutSeconds, and only an end-of-stream message counts as success; an error message or
// running out of time both give false. The pipeline is stopped in every case.
bool RunToEnd(const QString& description, int timeoutSeconds)
{
    GstElement* pipeline = rtcmedia::OwnThreads(gst_parse_launch(description.toUtf8().constData(), nullptr));
    if (!pipeline)
        return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end = gst_bus_timed_pop_filtered(
        bus, GstClockTime(timeoutSeconds) * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended;
}

} // namespace TestMedia
