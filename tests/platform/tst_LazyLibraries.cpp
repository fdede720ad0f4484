#include "TestRegistry.h"

#include "../app/MainWindowFixture.h"

#include <QAudioFormat>
#include <QFile>
#include <QOpenGLContext>
#include <QtTest>
#include <gst/gst.h>
#include <mpv/client.h>
// Qt's "signals" would rename a field of GLib's D-Bus interface, which
// libnice's header brings in.
#pragma push_macro("signals")
#undef signals
#include <nice/agent.h>
#pragma pop_macro("signals")

namespace {
bool Mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}
} // namespace

// The media libraries (Qt Multimedia's too) wait for their first call; the
// login window and the course home page make none, and the stand-ins hand calls and GStreamer's variables through.
class TestLazyLibraries : public QObject
{
    Q_OBJECT

private slots:
    void TestLoginWindowMapsNoMediaLibraryAndOpensThemOnFirstCall()
    {
        MainWindow* window = MainWindowFixture::Build();
        window->GetLoginWidget()->ShowLogin();
        QCoreApplication::processEvents();
        for (bool courseHome : { false, true }) {
            if (courseHome) {
                emit window->UpdateLoginProgress(2);
                QCoreApplication::processEvents();
            }
            for (const char* library : { "libmpv.so", "libavformat.so", "libavfilter.so", "libgstreamer-1.0.so",
                     "libQt5Multimedia.so", "libpulse.so", "libgobject-2.0.so", "libnice.so" })
                QVERIFY2(!Mapped(library), library);
            // Reserved as the client does, but no OpenGL context is made yet.
            const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
            QVERIFY(shared == nullptr || !shared->isValid());
            // Nor the class room's panels.
            QVERIFY(!window->HasRoomScreens());
        }

        QAudioFormat format;
        format.setSampleRate(48000);
        QCOMPARE(format.sampleRate(), 48000);
        QVERIFY(Mapped("libQt5Multimedia.so"));

        QCOMPARE(mpv_client_api_version() >> 16, 2UL);
        QVERIFY(Mapped("libmpv.so"));

        QVERIFY(gst_init_check(nullptr, nullptr, nullptr));
        QVERIFY(Mapped("libgstreamer-1.0.so"));
        QCOMPARE(GST_TYPE_FRACTION, gst_fraction_get_type());
        // Variadic calls keep their arguments, floating point ones too.
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, 320, "framerate", GST_TYPE_FRACTION, 30,
            1, "scale", G_TYPE_DOUBLE, 1.5, nullptr);
        gchar* text = gst_caps_to_string(caps);
        QCOMPARE(
            QByteArray(text), QByteArray("video/x-raw, width=(int)320, framerate=(fraction)30/1, scale=(double)1.5"));
        g_free(text);
        const GValue* rate = gst_structure_get_value(gst_caps_get_structure(caps, 0), "framerate");
        QVERIFY(GST_VALUE_HOLDS_FRACTION(rate));
        gst_caps_unref(caps);
        // libnice, which webrtcbin's ICE agent is, goes with them.
        QCOMPARE(QByteArray(nice_component_state_to_string(NICE_COMPONENT_STATE_READY)), QByteArray("ready"));
        QVERIFY(Mapped("libnice.so"));
        delete window;
    }
};

PLOVIX_TEST(TestLazyLibraries)
#include "tst_LazyLibraries.moc"
