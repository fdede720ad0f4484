// How far the class video's sound is heard from its pictures when it plays
// through the class mix (no sound server): a video that flashes white at
// each second, with a beep at each second, played by a core set up as the
// player sets it up; the flashes' drawing times beside the beeps' times as
// the mix plays them (the generated speaker, which plays to nobody in time).
#include "BenchSupport.h"

#include "platform/rtc/MediaInner.h"
#include "player/av/AudioOutput.h"
#include "player/av/MpvCore.h"

#include <mpv/render.h>

#include <QApplication>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <time.h>
#include <vector>

namespace {

constexpr int kSeconds = 8;
constexpr int kFps = 30;
constexpr int kRate = 48000;

// Nanoseconds of the monotonic clock, GStreamer's system clock.
qint64 Now()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool WriteFiles(const QString& video, const QString& sound)
{
    QFile pictures(video);
    if (!pictures.open(QIODevice::WriteOnly))
        return false;
    pictures.write("YUV4MPEG2 W160 H120 F30:1 Ip A1:1 C420jpeg\n");
    for (int frame = 0; frame < kSeconds * kFps; ++frame) {
        pictures.write("FRAME\n");
        pictures.write(QByteArray(160 * 120, char(frame % kFps == 0 ? 235 : 16)));
        pictures.write(QByteArray(160 * 60, char(128)));
    }
    QFile beeps(sound);
    if (!beeps.open(QIODevice::WriteOnly))
        return false;
    QByteArray samples(kSeconds * kRate * 4, '\0');
    for (int i = 0; i < kSeconds * kRate; ++i) {
        const qint16 value = i % kRate < kRate / 50 ? qint16(12000 * std::sin(2 * M_PI * 1000 * i / kRate)) : 0;
        qToLittleEndian(value, samples.data() + 4 * i);
        qToLittleEndian(value, samples.data() + 4 * i + 2);
    }
    QByteArray header("RIFF");
    const auto put = [&header](quint32 value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            header.append(char(value >> (8 * b)));
    };
    put(36 + samples.size(), 4);
    header.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(kRate, 4);
    put(kRate * 4, 4);
    put(4, 2);
    put(16, 2);
    header.append("data");
    put(samples.size(), 4);
    return beeps.write(header) == header.size() && beeps.write(samples) == samples.size();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString video = folder.filePath(QStringLiteral("flash.y4m"));
    const QString sound = folder.filePath(QStringLiteral("beeps.wav"));
    if (!WriteFiles(video, sound))
        return 1;
    rtcmedia::Init();
    rtcmedia::PlayedReader played;
    // As in a lesson, where the participants' sound keeps the mix running
    // (its device's latency known) before the video starts; or not.
    const bool lesson = app.arguments().contains(QStringLiteral("--lesson"));
    const std::shared_ptr<rtcmedia::Speaker> speaker = lesson ? rtcmedia::HoldSpeaker() : nullptr;
    if (lesson)
        bench::Pump(1000);
    plxav::MpvCore core;
    core.setOption("vo", QStringLiteral("libmpv"));
    core.initialize();
    plxav::AudioOutput output(&core, nullptr);
    output.applyOutput();
    if (!output.playsIntoClassMix()) {
        std::printf("a sound server answers: the video's sound does not go through the class mix\n");
        return 1;
    }
    mpv_render_param params[] = { { MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW) },
        { MPV_RENDER_PARAM_INVALID, nullptr } };
    mpv_render_context* context = nullptr;
    if (mpv_render_context_create(&context, core.handle(), params) < 0)
        return 1;
    core.observe("time-pos", MPV_FORMAT_DOUBLE);
    core.setProperty("audio-files", sound);
    core.command({ QStringLiteral("loadfile"), video });
    int size[2] = { 160, 120 };
    size_t stride = 160 * 4;
    std::vector<unsigned char> pixels(stride * 120);
    std::vector<qint64> flashes;
    std::vector<double> offsets;
    size_t read = 0;
    bool white = false;
    const qint64 start = Now();
    while (Now() - start < qint64(kSeconds + 1) * 1000000000) {
        QThread::msleep(1);
        // As the player does when playing starts.
        for (const mpv_event* event = mpv_wait_event(core.handle(), 0); event->event_id != MPV_EVENT_NONE;
             event = mpv_wait_event(core.handle(), 0)) {
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART || event->event_id == MPV_EVENT_PROPERTY_CHANGE)
                output.onPlaying();
        }
        // Each beep's start as the mix played it, near its flash, read
        // while the mix keeps it.
        if (read < flashes.size() && Now() > flashes[read] + 800000000) {
            std::vector<qint16> heard(kRate);
            const qint64 from = flashes[read++] - 400000000;
            played.Read(GstClockTime(from), 1.0, heard.data(), heard.size());
            const auto loud = std::find_if(heard.begin(), heard.end(), [](qint16 s) { return std::abs(s) > 3000; });
            if (loud != heard.end())
                offsets.push_back(
                    double(from + qint64(loud - heard.begin()) * 1000000000 / kRate - flashes[read - 1]) / 1e6);
        }
        if (!(mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME))
            continue;
        mpv_render_param frame[] = { { MPV_RENDER_PARAM_SW_SIZE, size },
            { MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0") }, { MPV_RENDER_PARAM_SW_STRIDE, &stride },
            { MPV_RENDER_PARAM_SW_POINTER, pixels.data() }, { MPV_RENDER_PARAM_INVALID, nullptr } };
        mpv_render_context_render(context, frame);
        const bool shown = pixels[stride * 60 + 320] > 128;
        if (shown && !white)
            flashes.push_back(Now());
        white = shown;
    }
    mpv_render_context_free(context);
    std::printf("flashes drawn: %zu, beeps heard near them: %zu\n", flashes.size(), offsets.size());
    for (double offset : offsets)
        std::printf("sound after picture: %+.1f ms\n", offset);
    if (!offsets.empty()) {
        std::sort(offsets.begin(), offsets.end());
        std::printf("median %+.1f ms (core's audio delay %+.0f ms)\n", offsets[offsets.size() / 2],
            core.doubleProperty("audio-delay") * 1000);
    }
    return 0;
}
