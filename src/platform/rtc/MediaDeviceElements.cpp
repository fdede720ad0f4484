// The machine's devices as GStreamer's device monitor sees them, and the
// elements that open a device of the engine's list.
#include "MediaInner.h"
#include "MediaRef.h"

#include <QAudioDeviceInfo>
#include <QCameraInfo>
#include <QDebug>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace rtcmedia {

namespace {

const char* ClassOf(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::Recording:
        return "Audio/Source";
    case DeviceKind::Playback:
        return "Audio/Sink";
    case DeviceKind::Camera:
        break;
    }
    return "Video/Source";
}

// The local socket a PulseAudio (or PipeWire's PulseAudio) server listens
// on; empty when the server named is reached over the network.
QString SoundServerSocket()
{
    const QString named = qEnvironmentVariable("PULSE_SERVER");
    if (!named.isEmpty()) {
        if (named.startsWith(QLatin1String("unix:")))
            return named.mid(5);
        return named.startsWith(QLatin1Char('/')) ? named : QString();
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QStringLiteral("/run/user/%1").arg(getuid()));
    return runtime + QStringLiteral("/pulse/native");
}

} // namespace

bool SoundServerAnswers()
{
    const QString path = SoundServerSocket();
    if (path.isEmpty())
        return true;
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address {};
    if (name.size() >= int(sizeof(address.sun_path)))
        return true;
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return true;
    const bool answers = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(probe);
    return answers;
}

namespace {

// Cameras: started once and kept running, so that its list follows cameras
// plugged in and out.
GstDeviceMonitor* CameraMonitor()
{
    // The process's, never let go: it runs until the process ends.
    static GstDeviceMonitor* const monitor = [] {
        Init();
        GstDeviceMonitor* made = gst_device_monitor_new();
        gst_device_monitor_add_filter(made, "Video/Source", nullptr);
        if (!gst_device_monitor_start(made))
            qInfo() << "RTC media: the device monitor does not start; cameras are probed at each listing";
        return made;
    }();
    return monitor;
}

// Sound devices: every provider the registry offers for automatic choice,
// asked directly rather than through a device monitor, so that two are left
// out of this process's own lists only (the registry's ranks, which Qt
// Multimedia and the media player go by, stay as they are): PulseAudio's
// while no sound server answers (each try to connect leaves its main loop's
// pipes and shared memory open, descriptors lost at each listing and each
// lesson; ALSA serves instead), and one another provider hides (ALSA's
// behind PulseAudio's). Started once, and kept running where they can
// follow their devices.
QList<GstDeviceProvider*> SoundProviders()
{
    // The process's, never let go: those that can follow their devices run
    // until the process ends.
    static const QList<GstDeviceProvider*> providers = [] {
        Init();
        const bool server = SoundServerAnswers();
        if (!server)
            qInfo() << "RTC media: no PulseAudio server answers; sound devices are reached through ALSA";
        std::vector<Ref<GstDeviceProvider>> chosen;
        QStringList hidden;
        GList* factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL);
        for (GList* item = factories; item; item = item->next) {
            auto* factory = GST_DEVICE_PROVIDER_FACTORY(item->data);
            const QString name = QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)));
            if (!gst_device_provider_factory_has_classes(factory, "Audio")
                || (!server && name == QLatin1String("pulsedeviceprovider")))
                continue;
            if (Ref<GstDeviceProvider> provider = Adopt(gst_device_provider_factory_get(factory))) {
                g_auto(GStrv) hides = gst_device_provider_get_hidden_providers(provider.get());
                for (gchar** at = hides; at && *at; ++at)
                    hidden << QString::fromUtf8(*at);
                chosen.push_back(std::move(provider));
            }
        }
        gst_plugin_feature_list_free(factories);
        QList<GstDeviceProvider*> kept;
        for (Ref<GstDeviceProvider>& provider : chosen) {
            GstDeviceProviderFactory* factory = gst_device_provider_get_factory(provider.get());
            if (hidden.contains(QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)))))
                continue;
            if (gst_device_provider_can_monitor(provider.get()) && !gst_device_provider_start(provider.get()))
                qInfo() << "RTC media: a sound device provider does not start; it is asked at each listing";
            kept << provider.release();
        }
        return kept;
    }();
    return providers;
}

QString TakeString(gchar* text)
{
    const Ref<gchar> owned(text);
    return QString::fromUtf8(text ? text : "");
}

MonitoredDevice Describe(GstDevice* device)
{
    MonitoredDevice described;
    described.name = TakeString(gst_device_get_display_name(device));
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar* internal = nullptr;
        g_object_get(device, "internal-name", &internal, nullptr);
        described.internalName = TakeString(internal);
    }
    if (const Ref<GstStructure> properties = Adopt(gst_device_get_properties(device))) {
        for (const char* key : { "api.v4l2.path", "device.path" }) {
            if (const gchar* path = gst_structure_get_string(properties.get(), key)) {
                described.path = QString::fromUtf8(path);
                break;
            }
        }
    }
    return described;
}

// The monitor's devices of one kind.
std::vector<Ref<GstDevice>> GstDevices(DeviceKind kind)
{
    std::vector<Ref<GstDevice>> devices;
    const auto take = [&devices, kind](GList* list) {
        for (GList* item = list; item; item = item->next) {
            auto* device = GST_DEVICE(item->data);
            if (gst_device_has_classes(device, ClassOf(kind)))
                devices.push_back(Share(device));
        }
        g_list_free_full(list, gst_object_unref);
    };
    if (kind == DeviceKind::Camera) {
        take(gst_device_monitor_get_devices(CameraMonitor()));
        return devices;
    }
    for (GstDeviceProvider* provider : SoundProviders())
        take(gst_device_provider_get_devices(provider));
    return devices;
}

// The name a sound device of the engine's list carries ("in:NAME").
QString AudioName(const QString& id)
{
    const int colon = id.indexOf(QLatin1Char(':'));
    return colon < 0 ? id : id.mid(colon + 1);
}

// A device Qt Multimedia lists that the monitor does not: opened by its
// name through the sound server the monitor found, or ALSA.
Ref<GstElement> ByName(DeviceKind kind, const QString& name, bool pulse)
{
    const char* factory
        = kind == DeviceKind::Recording ? (pulse ? "pulsesrc" : "alsasrc") : (pulse ? "pulsesink" : "alsasink");
    Ref<GstElement> element = Make(factory);
    if (element)
        g_object_set(element.get(), "device", name.toUtf8().constData(), nullptr);
    return element;
}

} // namespace

QList<MonitoredDevice> MonitoredDevices(DeviceKind kind)
{
    QList<MonitoredDevice> described;
    for (const Ref<GstDevice>& device : GstDevices(kind))
        described << Describe(device.get());
    return described;
}

namespace {

Ref<GstElement> FindDeviceElement(DeviceKind kind, const QString& id)
{
    const QString name = kind == DeviceKind::Camera ? id : AudioName(id);
    Ref<GstElement> element;
    bool pulse = false;
    for (const Ref<GstDevice>& device : GstDevices(kind)) {
        const MonitoredDevice described = Describe(device.get());
        pulse = pulse || QLatin1String(G_OBJECT_TYPE_NAME(device.get())).contains(QLatin1String("Pulse"));
        const bool match = kind == DeviceKind::Camera
            ? (described.path == id || (described.path.isEmpty() && described.name == id))
            : (described.internalName == name || described.name == name);
        if (match && !element)
            element = Sink(gst_device_create_element(device.get(), nullptr));
    }
    if (element)
        return element;
    if (kind == DeviceKind::Camera) {
        for (const QCameraInfo& info : QCameraInfo::availableCameras()) {
            if (info.deviceName() == id && id.startsWith(QLatin1String("/dev/"))) {
                element = Make("v4l2src");
                if (element)
                    g_object_set(element.get(), "device", id.toUtf8().constData(), nullptr);
                return element;
            }
        }
        return nullptr;
    }
    const QAudio::Mode mode = kind == DeviceKind::Recording ? QAudio::AudioInput : QAudio::AudioOutput;
    for (const QAudioDeviceInfo& info : QAudioDeviceInfo::availableDevices(mode)) {
        if (info.deviceName() == name)
            return ByName(kind, name, pulse);
    }
    return nullptr;
}

} // namespace

Ref<GstElement> MakeDeviceElement(DeviceKind kind, const QString& id, bool* failed)
{
    if (failed)
        *failed = false;
    if (id.isEmpty())
        return nullptr;
    Ref<GstElement> element = FindDeviceElement(kind, id);
    if (!element)
        return nullptr;
    // A device that is gone, busy or refused would fail the whole call's
    // pipeline: it is tried here, and left out when it does not open.
    const bool opens = gst_element_set_state(element.get(), GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(element.get(), GST_STATE_NULL);
    if (!opens) {
        qWarning() << "RTC media: the device" << id << "does not open";
        if (failed)
            *failed = true;
        return nullptr;
    }
    return element;
}

} // namespace rtcmedia
