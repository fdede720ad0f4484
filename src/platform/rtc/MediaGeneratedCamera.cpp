// The generated camera's picture: a moving bar, the uid and the time in
// text, and the rows of blocks coding the uid and the capture time
// (MediaCameraCode.h) so that a receiver can read both back.
#include "MediaCameraCode.h"
#include "MediaInner.h"
#include "MediaRef.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>

namespace rtcmedia {

namespace {

// Per-probe state: the uid to paint and a frame counter that drives the moving bar. The probe owns
// it, and its destroy callback deletes it when the probe goes.
struct Generator {
    unsigned uid = 0;
    qint64 frames = 0;
};

void PaintCode(QPainter& painter, int row, quint32 bits)
{
    // Integer division, so any remainder of kWidth stays unpainted at the right edge. The bits are
    // read from the most significant of the kCameraCodeBlocks low bits, which puts the top bit in
    // the leftmost block.
    const int block = kWidth / kCameraCodeBlocks;
    for (int i = 0; i < kCameraCodeBlocks; ++i) {
        const bool on = (bits >> (kCameraCodeBlocks - 1 - i)) & 1u;
        painter.fillRect(i * block, kCameraCodeRows[row], block, kCameraCodeRowHeight, on ? Qt::white : Qt::black);
    }
}

void PaintPicture(QImage& image, unsigned uid, quint32 stampMs, qint64 frame)
{
    // Gives each uid its own background hue; for example, uid 2 gives 94 degrees.
    const int hue = int((uid * 47u) % 360u);
    image.fill(QColor::fromHsv(hue, 90, 110));
    QPainter painter(&image);
    for (int i = 0; i < 7; ++i)
        painter.fillRect(i * kWidth / 7, 0, kWidth / 7 + 1, kHeight / 4, QColor::fromHsv(i * 51, 160, 210));
    // A bar sweeping across once every two seconds: the picture moves.
    const int x = int((frame % (2 * kFps)) * (kWidth + 80) / (2 * kFps)) - 80;
    // At 640 pixels wide and 30 fps, the sweep spans 60 frames, and x = frame * 12 - 80. Frame 0
    // starts fully off the left edge, and frame 59 reaches x = 628.
    painter.fillRect(x, kHeight / 4, 80, kHeight / 2, QColor(255, 255, 255, 110));
    StampText(painter, QRect(0, kHeight / 4, kWidth, kHeight / 4), QString::number(uid), true);
    StampText(painter, QRect(0, kHeight / 2, kWidth, kHeight / 4),
        QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")), false);
    // The third row XORs uid, stamp and kCameraCodeCheck, so a reader can check the first two rows
    // against each other.
    PaintCode(painter, 0, uid);
    PaintCode(painter, 1, stampMs);
    PaintCode(painter, 2, uid ^ stampMs ^ kCameraCodeCheck);
}

GstPadProbeReturn OnGenerate(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* generator = static_cast<Generator*>(data);
    // Making the buffer writable may hand back a copy. Storing that copy back into info is what
    // makes the pad push the painted buffer rather than the original.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    // If mapping fails, the frame passes on unpainted.
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return GST_PAD_PROBE_OK;
    // BGRx in memory is Qt's RGB32 on this little-endian machine.
    QImage image(map.data, kWidth, kHeight, kWidth * 4, QImage::Format_RGB32);
    // Only the low 32 bits of the millisecond clock fit the code row, so the stamp wraps.
    PaintPicture(image, generator->uid, quint32(QDateTime::currentMSecsSinceEpoch()), generator->frames++);
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

} // namespace

Ref<GstElement> GeneratedCamera(unsigned uid)
{
    const Ref<GstElement> source = Make("videotestsrc");
    const Ref<GstElement> caps = Make("capsfilter");
    if (!source || !caps)
        return nullptr;
    // The black pattern is painted over anyway. is-live makes the source pace its frames by the
    // clock.
    g_object_set(source.get(), "is-live", TRUE, "pattern", 2 /* black */, nullptr);
    SetCaps(caps.get(),
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, kWidth, "height",
            G_TYPE_INT, kHeight, "framerate", GST_TYPE_FRACTION, kFps, 1, nullptr));
    Ref<GstElement> bin = Sink(gst_bin_new(nullptr));
    gst_bin_add_many(GST_BIN(bin.get()), source.get(), caps.get(), nullptr);
    gst_element_link(source.get(), caps.get());
    // The probe sits after the capsfilter, so every buffer it sees is BGRx at the fixed size,
    // which matches the QImage layout.
    const Ref<GstPad> pad = Adopt(gst_element_get_static_pad(caps.get(), "src"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, OnGenerate, new Generator { uid, 0 },
        [](gpointer data) { delete static_cast<Generator*>(data); });
    Ghost(bin.get(), caps.get(), "src");
    return bin;
}

} // namespace rtcmedia
