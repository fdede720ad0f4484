// The lesson's voice: the microphone goes through WebRTC's audio
// processing (webrtcdsp: echo canceller, noise suppression, high-pass
// filter, automatic gain) before anything of the class hears it.
//
// The echo canceller's far end is the speaker's echo probe, which sees the
// class's mix right before the device (MediaSpeaker.cpp). The two go
// through pipelines of their own, so the canceller finds the delay itself
// (delay-agnostic).
#include "MediaInner.h"

#include <QDebug>

namespace rtcmedia {

Ref<GstElement> MakeVoiceProcessor()
{
    Ref<GstElement> dsp = Make("webrtcdsp", "processor");
    if (!dsp) {
        qWarning() << "RTC media: no voice processing, the microphone is sent as captured";
        return nullptr;
    }
    // The processor looks its probe up by name as it starts: the speaker
    // that holds it lives as long as the processor, which owns the hold.
    auto* probe = new EchoProbe(TakeEchoProbe());
    if (probe->name.isEmpty())
        qWarning() << "RTC media: no echo probe for the voice processing; the echo is not cancelled";
    else
        g_object_set(dsp.get(), "probe", probe->name.constData(), nullptr);
    g_object_set_data_full(G_OBJECT(dsp.get()), "plovix-echo-probe", probe, [](gpointer data) {
        auto* probe = static_cast<EchoProbe*>(data);
        GiveEchoProbe(*probe);
        delete probe;
    });
    g_object_set(dsp.get(), "echo-cancel", gboolean(!probe->name.isEmpty()), "delay-agnostic", TRUE, "extended-filter",
        TRUE, "echo-suppression-level", 2 /* high */, "noise-suppression", TRUE, "noise-suppression-level",
        3 /* very high */, "high-pass-filter", TRUE, "gain-control", TRUE, "compression-gain-db", 5, nullptr);
    return dsp;
}

} // namespace rtcmedia
