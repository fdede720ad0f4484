// The media state the engine sets and the live bins follow, and the helpers
// that switch parts of a running bin.
#include "MediaInner.h"

#include <QDebug>
#include <algorithm>
#include <mutex>
#include <thread>

namespace rtcmedia {

QMutex& Lock()
{
    static QMutex mutex;
    return mutex;
}

State& Media()
{
    static State state;
    return state;
}

QReadWriteLock& ObserverLock()
{
    static QReadWriteLock lock;
    return lock;
}

Ref<GstElement> Make(const char* factory, const char* name)
{
    Ref<GstElement> element = Sink(gst_element_factory_make(factory, name));
    if (!element)
        qWarning() << "RTC media: the GStreamer element" << factory << "is missing";
    return element;
}

void SetCaps(GstElement* capsfilter, GstCaps* caps)
{
    g_object_set(capsfilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

GstCaps* PcmCaps(int channels)
{
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
        kSampleRate, "layout", G_TYPE_STRING, "interleaved", nullptr);
    if (channels > 0)
        gst_caps_set_simple(caps, "channels", G_TYPE_INT, channels, nullptr);
    return caps;
}

namespace {

struct Entry {
    GWeakRef bin;
    std::shared_ptr<LiveBin> live;
    explicit Entry(GstElement* element, std::shared_ptr<LiveBin> data)
        : live(std::move(data))
    {
        g_weak_ref_init(&bin, element);
    }
    ~Entry() { g_weak_ref_clear(&bin); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
};

QMutex s_registryLock;
std::vector<std::shared_ptr<Entry>> s_registry;

} // namespace

void Ghost(GstElement* bin, GstElement* element, const char* name)
{
    const Ref<GstPad> pad = Adopt(gst_element_get_static_pad(element, name));
    gst_element_add_pad(bin, gst_ghost_pad_new(name, pad.get())); // which sinks the new pad
}

void MarkDisplay(GstElement* element)
{
    g_object_set_data(G_OBJECT(element), "rtcmedia-display", GINT_TO_POINTER(1));
}

void Register(GstElement* bin, std::shared_ptr<LiveBin> live)
{
    g_object_set_data_full(G_OBJECT(bin), "rtcmedia-live", new std::shared_ptr<LiveBin>(live),
        [](gpointer data) { delete static_cast<std::shared_ptr<LiveBin>*>(data); });
    QMutexLocker lock(&s_registryLock);
    // Bins gone since the last registration are forgotten here.
    s_registry.erase(
        std::remove_if(s_registry.begin(), s_registry.end(),
            [](const std::shared_ptr<Entry>& entry) { return !Adopt(GST_ELEMENT(g_weak_ref_get(&entry->bin))); }),
        s_registry.end());
    s_registry.push_back(std::make_shared<Entry>(bin, std::move(live)));
}

void ForEach(Role role, const std::function<void(GstElement*, LiveBin&)>& f)
{
    std::vector<std::shared_ptr<Entry>> entries;
    {
        QMutexLocker lock(&s_registryLock);
        entries = s_registry;
    }
    for (const std::shared_ptr<Entry>& entry : entries) {
        if (entry->live->role != role)
            continue;
        if (const Ref<GstElement> bin = Adopt(GST_ELEMENT(g_weak_ref_get(&entry->bin))))
            f(bin.get(), *entry->live);
    }
}

namespace {

// A swap waiting for its pad to be idle; the bin is watched, not held:
// the probe lives on a pad inside it.
struct Swap {
    GWeakRef bin;
    std::function<Ref<GstElement>()> make;
    Swap(GstElement* element, std::function<Ref<GstElement>()> maker)
        : make(std::move(maker))
    {
        g_weak_ref_init(&bin, element);
    }
    ~Swap() { g_weak_ref_clear(&bin); }
    Swap(const Swap&) = delete;
    Swap& operator=(const Swap&) = delete;
};

// Puts fresh (or null: nothing) downstream of pad in bin, in place of what
// is there; the caller holds bin's state lock.
void Replace(GstElement* bin, GstPad* pad, const Ref<GstElement>& fresh)
{
    if (!fresh)
        return;
    if (const Ref<GstPad> peer = Adopt(gst_pad_get_peer(pad))) {
        const Ref<GstElement> old = Adopt(gst_pad_get_parent_element(peer.get()));
        gst_pad_unlink(pad, peer.get());
        if (old) {
            gst_element_set_state(old.get(), GST_STATE_NULL);
            gst_bin_remove(GST_BIN(bin), old.get());
        }
    }
    gst_bin_add(GST_BIN(bin), fresh.get());
    const Ref<GstPad> sink = Adopt(gst_element_get_static_pad(fresh.get(), "sink"));
    if (gst_pad_link(pad, sink.get()) != GST_PAD_LINK_OK)
        qWarning() << "RTC media: cannot link the new element" << GST_OBJECT_NAME(fresh.get());
    gst_element_sync_state_with_parent(fresh.get());
}

struct Later {
    Ref<GstPad> pad;
    std::function<Ref<GstElement>()> make;
};

// Tries the swap again once the state change of bin under way has ended,
// from a thread of GStreamer's that waits for it.
void SwapLater(GstElement* bin, GstPad* pad, std::function<Ref<GstElement>()> make)
{
    gst_element_call_async(
        bin,
        [](GstElement* element, gpointer data) {
            auto* later = static_cast<Later*>(data);
            GST_STATE_LOCK(element);
            GST_STATE_UNLOCK(element);
            SwapDownstream(element, later->pad.get(), std::move(later->make));
        },
        new Later { Share(pad), std::move(make) }, [](gpointer data) { delete static_cast<Later*>(data); });
}

GstPadProbeReturn OnIdle(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    auto* swap = static_cast<Swap*>(data);
    const Ref<GstElement> bin = Adopt(GST_ELEMENT(g_weak_ref_get(&swap->bin)));
    if (!bin)
        return GST_PAD_PROBE_REMOVE;
    // A state change of the bin running beside the swap would miss the new
    // element, or bring the old one back up once it was stopped: disposed
    // out of the NULL state, an element keeps its pads and what they hold.
    // The change is not waited for here, where the streaming thread may be
    // the one it waits for.
    if (!GST_STATE_TRYLOCK(bin.get())) {
        SwapLater(bin.get(), pad, std::move(swap->make));
        return GST_PAD_PROBE_REMOVE;
    }
    Replace(bin.get(), pad, swap->make());
    GST_STATE_UNLOCK(bin.get());
    return GST_PAD_PROBE_REMOVE;
}

} // namespace

void SwapDownstream(GstElement* bin, GstPad* pad, std::function<Ref<GstElement>()> make)
{
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_IDLE, OnIdle, new Swap(bin, std::move(make)),
        [](gpointer data) { delete static_cast<Swap*>(data); });
}

void SwapSource(GstElement* bin, GstElement* fresh)
{
    const Ref<GstElement> entry = Adopt(gst_bin_get_by_name(GST_BIN(bin), "entry"));
    if (!fresh || !entry)
        return;
    if (const Ref<GstElement> old = Adopt(gst_bin_get_by_name(GST_BIN(bin), "source"))) {
        gst_element_set_state(old.get(), GST_STATE_NULL);
        gst_element_unlink(old.get(), entry.get());
        gst_bin_remove(GST_BIN(bin), old.get());
    }
    gst_object_set_name(GST_OBJECT(fresh), "source");
    gst_bin_add(GST_BIN(bin), fresh);
    if (!gst_element_link(fresh, entry.get()))
        qWarning() << "RTC media: cannot link the new source";
    gst_element_sync_state_with_parent(fresh);
}

int Peak(GstBuffer* buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return 0;
    int peak = 0;
    const auto* samples = reinterpret_cast<const gint16*>(map.data);
    const gsize count = map.size / 2;
    for (gsize i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    gst_buffer_unmap(buffer, &map);
    return std::min(255, peak * 255 / 32767);
}

double Factor(int volume)
{
    return std::clamp(volume, 0, 255) / 255.0;
}

void Init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        // GLib's pool threads left idle by a lesson (its connections'
        // tasks, the relays' closing) end after a second rather than
        // GLib's 15 s, so leaving a room gives its threads back at once.
        g_thread_pool_set_max_idle_time(1000);
    });
}

namespace {

struct Watching {
    std::mutex lock;
    // Shared, so that a watcher replaced meanwhile finishes its call.
    std::shared_ptr<const PartWatcher> watcher;
};

Watching& TheWatching()
{
    static Watching watching;
    return watching;
}

} // namespace

void UsePartWatcher(PartWatcher watcher)
{
    Watching& watching = TheWatching();
    std::lock_guard<std::mutex> lock(watching.lock);
    watching.watcher = watcher ? std::make_shared<const PartWatcher>(std::move(watcher)) : nullptr;
}

void WatchPart(Part part, qint64 key, GstElement* element)
{
    std::shared_ptr<const PartWatcher> watcher;
    {
        Watching& watching = TheWatching();
        std::lock_guard<std::mutex> lock(watching.lock);
        watcher = watching.watcher;
    }
    if (watcher && element)
        (*watcher)(part, key, element);
}

bool IsDisplayElement(GstObject* object)
{
    // Outputs are swapped on streaming threads: each parent is taken with
    // its reference.
    for (Ref<GstObject> at = Share(object); at; at = Adopt(gst_object_get_parent(at.get()))) {
        if (g_object_get_data(G_OBJECT(at.get()), "rtcmedia-display"))
            return true;
    }
    return false;
}

void Prepare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::thread([] {
            Init();
            // Making a DTLS decoder makes the certificate; the others load
            // their plugins.
            for (const char* factory : { "dtlsdec", "webrtcbin", "vp8enc", "vp8dec", "opusenc", "opusdec" }) {
                Sink(gst_element_factory_make(factory, nullptr));
            }
        }).detach();
    });
}

void SetFrameObserver(rtc::IVideoFrameObserver* observer)
{
    QWriteLocker calls(&ObserverLock());
    QMutexLocker lock(&Lock());
    Media().observer = observer;
}

void SetFirstFrameHandler(std::function<void(unsigned, int, int)> handler)
{
    QMutexLocker lock(&Lock());
    Media().firstFrame = std::move(handler);
}

void SetDevice(DeviceKind kind, const QString& id)
{
    {
        QMutexLocker lock(&Lock());
        // A speaker chosen again is tried again: it may not have opened.
        if (Media().devices[int(kind)] == id && kind != DeviceKind::Playback)
            return;
        Media().devices[int(kind)] = id;
    }
    ApplyDevice(kind);
}

namespace {

struct Directory {
    std::mutex lock;
    std::shared_ptr<DeviceDirectory> directory;
};

Directory& TheDirectory()
{
    static Directory directory;
    return directory;
}

std::shared_ptr<DeviceDirectory> Engine()
{
    Directory& directory = TheDirectory();
    std::lock_guard<std::mutex> lock(directory.lock);
    return directory.directory;
}

} // namespace

void UseDeviceDirectory(std::shared_ptr<DeviceDirectory> directory)
{
    Directory& current = TheDirectory();
    std::lock_guard<std::mutex> lock(current.lock);
    current.directory = std::move(directory);
}

QString ChosenDevice(DeviceKind kind)
{
    QString set;
    {
        QMutexLocker lock(&Lock());
        set = Media().devices[int(kind)];
    }
    const std::shared_ptr<DeviceDirectory> engine = Engine();
    return engine ? engine->Chosen(kind, set) : set;
}

bool IsGenerated(DeviceKind kind, const QString& id)
{
    const std::shared_ptr<DeviceDirectory> engine = Engine();
    return engine && engine->IsGenerated(kind, id);
}

void TellPlays(const QString& id, bool plays)
{
    if (const std::shared_ptr<DeviceDirectory> engine = Engine())
        engine->TellPlays(id, plays);
}

void SetRecordingVolume(int volume)
{
    {
        QMutexLocker lock(&Lock());
        Media().recordingVolume = std::clamp(volume, 0, 255);
    }
    ApplyAudio();
}

void SetPlaybackVolume(int volume)
{
    {
        QMutexLocker lock(&Lock());
        Media().playbackVolume = std::clamp(volume, 0, 255);
    }
    ApplyAudio();
}

void SetMicrophoneMuted(bool muted)
{
    {
        QMutexLocker lock(&Lock());
        Media().microphoneMuted = muted;
    }
    ApplyAudio();
}

AudioLevels Levels()
{
    QMutexLocker lock(&Lock());
    AudioLevels levels;
    levels.local = std::exchange(Media().localPeak, 0);
    levels.remote = std::exchange(Media().remotePeaks, {});
    return levels;
}

VolumeIndication Indication(const AudioLevels& levels)
{
    // Below this a stream is silence with noise.
    constexpr int kHeard = 4;
    VolumeIndication indication;
    auto count = [&indication](int level) {
        if (level < kHeard)
            return;
        ++indication.speakers;
        indication.total = std::max(indication.total, level);
    };
    count(levels.local);
    for (int level : levels.remote)
        count(level);
    return indication;
}

} // namespace rtcmedia
