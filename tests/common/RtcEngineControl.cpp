/*
 * Keeps the tests' process-wide settings for the platform's engine in one mutex-guarded Control
 * and hands the engine hooks that read them: a call observer that writes the journal, an engine
 * wrapper that fails chosen calls, a device source that mixes set and plugged devices with the
 * system's, and a maker of local channels. Install registers these once; each setter calls it,
 * takes the mutex and changes Control. Settings running channels follow reach them through
 * RestartChannels in each channel's own thread. The state queries read the engine
 * EngineCore::Live() returns, some of them under the engine's Lock().
 */
#include "RtcEngineControl.h"
#include "MediaProbes.h"
#include "VideoProbes.h"

#include "FailingEngine.h"

#include "platform/rtc/EngineCore.h"
#include "platform/rtc/EngineMixer.h"
#include "platform/rtc/EngineRecorder.h"
#include "platform/rtc/Media.h"

#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <mutex>

using namespace rtcengine;

namespace {

class LocalChannel;

// Guarded by mutex.
struct Control {
    QMutex mutex;
    bool factoryFails = false;
    // Keyed by the call's first word; an entry is used once and then erased.
    QMap<QString, int> failNext;
    QMap<QString, int> failEvery; // by the start of the journal line
    QStringList journal;
    int joinDelayMs = 100;
    int txQuality = 0;
    int rxQuality = 0;
    int qualityIntervalMs = 0;
    // Indexed by int(DeviceKind); an empty optional means the system's list.
    std::optional<QList<Device>> devices[3];
    QList<Device> plugged[3];
    // Each LocalChannel alive now; it adds itself in its constructor and leaves in its destructor.
    QSet<LocalChannel*> channels;
};

Control& C()
{
    static Control control;
    return control;
}

// Under C().mutex.
void Journal(const QString& line)
{
    C().journal << line;
    // A long test keeps only the tail.
    if (C().journal.size() > 20000)
        C().journal.erase(C().journal.begin(), C().journal.begin() + 10000);
}

void Observe(const QString& line)
{
    QMutexLocker lock(&C().mutex);
    Journal(line);
}

// The result of a call the tests make fail, which the engine never hears
// of: the journal has it in the wrapper's words.
std::optional<int> Fails(const QString& call)
{
    QMutexLocker lock(&C().mutex);
    std::optional<int> code;
    // failEvery wins over failNext; among prefixes the first in QMap's sorted order that matches
    // gives the code.
    for (auto every = C().failEvery.cbegin(); every != C().failEvery.cend() && !code; ++every) {
        if (call.startsWith(every.key()))
            code = every.value();
    }
    // The first word of the wording is the method: "joinChannel key=K channel=R ..." looks up
    // "joinChannel".
    const auto failure = C().failNext.find(call.section(QLatin1Char(' '), 0, 0));
    if (!code && failure != C().failNext.end()) {
        code = failure.value();
        C().failNext.erase(failure);
    }
    if (code)
        Journal(call);
    return code;
}

rtc::IRtcEngine* WrapEngine(const std::function<rtc::IRtcEngine*()>& make)
{
    {
        QMutexLocker lock(&C().mutex);
        // While set, make is never called, so no engine is built.
        if (C().factoryFails)
            return nullptr;
    }
    // make runs outside the lock.
    return FailingEngine::Wrap(make(), Fails);
}

bool Has(const QList<Device>& devices, const QString& id)
{
    return std::any_of(devices.cbegin(), devices.cend(), [&id](const Device& d) { return d.id == id; });
}

bool RemoveId(QList<Device>& devices, const QString& id)
{
    // Every device with that id goes; true when at least one did.
    const auto end = std::remove_if(devices.begin(), devices.end(), [&id](const Device& d) { return d.id == id; });
    const bool removed = end != devices.end();
    devices.erase(end, devices.end());
    return removed;
}

// The system's devices, or the lists a test set, and the ones it plugged
// in.
class TestDevices : public DeviceSource
{
public:
    QList<Device> List(DeviceKind kind) override
    {
        std::optional<QList<Device>> set;
        QList<Device> plugged;
        {
            QMutexLocker lock(&C().mutex);
            set = C().devices[int(kind)];
            plugged = C().plugged[int(kind)];
        }
        // The copies were taken under the lock; the system source is asked without it. A plugged
        // device whose id is already listed is left out.
        QList<Device> devices = set ? *set : SystemDeviceSource()->List(kind);
        for (const Device& device : plugged) {
            if (!Has(devices, device.id))
                devices << device;
        }
        return devices;
    }
    QString DefaultId(DeviceKind kind, const QList<Device>& devices) override
    {
        bool set = false;
        {
            QMutexLocker lock(&C().mutex);
            set = C().devices[int(kind)].has_value();
        }
        if (set)
            return devices.isEmpty() ? QString() : devices.first().id;
        return SystemDeviceSource()->DefaultId(kind, devices);
    }
    bool IsGenerated(DeviceKind kind, const QString& id) override
    {
        {
            QMutexLocker lock(&C().mutex);
            const auto& set = C().devices[int(kind)];
            // An empty id is never called generated; an id set or plugged here always is, whatever
            // the system says.
            if (!id.isEmpty() && (Has(C().plugged[int(kind)], id) || (set && Has(*set, id))))
                return true;
        }
        return SystemDeviceSource()->IsGenerated(kind, id);
    }
};

// A channel joined without a media server: it carries nothing, tells the
// join after the join delay and the link figures a test set.
class LocalChannel : public Channel
{
public:
    LocalChannel(const rtcnet::JoinParams& params, std::shared_ptr<rtcnet::RoomHooks> hooks)
        : m_name(params.room.toUtf8())
        , m_uid(params.uid)
        , m_hooks(std::move(hooks))
    {
        QMutexLocker lock(&C().mutex);
        C().channels.insert(this);
    }
    ~LocalChannel() override
    {
        QMutexLocker lock(&C().mutex);
        C().channels.remove(this);
    }
    void Start() override
    {
        int delay = 0;
        {
            QMutexLocker lock(&C().mutex);
            delay = C().joinDelayMs;
        }
        // The timer runs in the channel's thread; the delay also goes out as the join's elapsed
        // time. Name and uid are copied so the posted callback holds no pointer to the channel.
        QTimer::singleShot(delay, this, [this, delay] {
            const QByteArray name = m_name;
            const unsigned uid = m_uid;
            m_hooks->Post(QStringLiteral("callback onJoinChannelSuccess uid=%1").arg(uid),
                [name, uid, delay](
                    rtc::IRtcEngineEventHandler* h) { h->onJoinChannelSuccess(name.constData(), uid, delay); });
        });
        // Parented to the channel, so it goes with it; each tick reports uid 0 with the figures
        // set now.
        m_ticker = new QTimer(this);
        connect(m_ticker, &QTimer::timeout, this, [this] {
            const rtcnet::LinkReport report = Report();
            m_hooks->Post(
                QString(), [report](rtc::IRtcEngineEventHandler* h) { h->onNetworkQuality(0, report.tx, report.rx); });
        });
        Restart();
    }
    // Follows the interval set; in the channel's thread, once started.
    void Restart()
    {
        // Before Start there is no ticker, so a restart does nothing; Start applies the interval
        // itself.
        if (!m_ticker)
            return;
        int interval = 0;
        {
            QMutexLocker lock(&C().mutex);
            interval = C().qualityIntervalMs;
        }
        if (interval > 0)
            m_ticker->start(interval);
        else
            m_ticker->stop();
    }
    rtcnet::LinkReport Report() const override
    {
        rtcnet::LinkReport report;
        QMutexLocker lock(&C().mutex);
        report.tx = C().txQuality;
        report.rx = C().rxQuality;
        return report;
    }

private:
    QByteArray m_name;
    unsigned m_uid;
    std::shared_ptr<rtcnet::RoomHooks> m_hooks;
    QTimer* m_ticker = nullptr;
};

Channel* MakeLocalChannel(const rtcnet::JoinParams& params, std::shared_ptr<rtcnet::RoomHooks> hooks)
{
    return new LocalChannel(params, std::move(hooks));
}

void RestartChannels()
{
    // The lock is held while posting, and a channel leaves the set under the same lock before it
    // goes, so each pointer posted to is still alive.
    QMutexLocker lock(&C().mutex);
    // A channel goes away only in its own thread, after leaving the set.
    for (LocalChannel* channel : qAsConst(C().channels))
        QMetaObject::invokeMethod(channel, [channel] { channel->Restart(); });
}

} // namespace

namespace RtcEngineControl {

void Install()
{
    static std::once_flag once;
    // call_once keeps calls from many threads, or repeated calls, from registering the hooks
    // twice.
    std::call_once(once, [] {
        UseCallObserver(Observe);
        UseEngineWrapper(WrapEngine);
        UseDeviceSource(std::make_shared<TestDevices>());
        UseChannelMaker(MakeLocalChannel);
        MediaProbes::Install();
        VideoProbes::Install();
    });
}

void SetFactoryFails(bool fails)
{
    Install();
    QMutexLocker lock(&C().mutex);
    C().factoryFails = fails;
}

void FailNext(const QString& method, int code)
{
    Install();
    QMutexLocker lock(&C().mutex);
    // insert replaces an earlier code for the same method: one pending failure per method.
    C().failNext.insert(method, code);
}

void FailEvery(const QString& call, int code)
{
    Install();
    QMutexLocker lock(&C().mutex);
    C().failEvery.insert(call, code);
}

void StopFailing(const QString& call)
{
    Install();
    QMutexLocker lock(&C().mutex);
    C().failEvery.remove(call);
}

void Reset()
{
    Install();
    // Undoes UseLocalChannels(false) and a set echo path; the journal is kept.
    UseChannelMaker(MakeLocalChannel);
    UseDemoEchoPath({});
    {
        QMutexLocker lock(&C().mutex);
        Control& c = C();
        c.factoryFails = false;
        c.failNext.clear();
        c.failEvery.clear();
        c.joinDelayMs = 100;
        c.txQuality = c.rxQuality = 0;
        c.qualityIntervalMs = 0;
        for (int kind = 0; kind < 3; ++kind) {
            c.devices[kind].reset();
            c.plugged[kind].clear();
        }
    }
    // Called after the lock is released because RestartChannels takes the same non-recursive
    // mutex; with the interval back to 0, running channels stop their tickers.
    RestartChannels();
}

QStringList Journal()
{
    Install();
    QMutexLocker lock(&C().mutex);
    return C().journal;
}

QStringList JournalOf(const QString& prefix)
{
    QStringList lines;
    // Journal() copies under the lock; filtering runs on the copy.
    for (const QString& line : Journal()) {
        if (line.startsWith(prefix))
            lines << line;
    }
    return lines;
}

void ClearJournal()
{
    Install();
    QMutexLocker lock(&C().mutex);
    C().journal.clear();
}

void SetDemoEchoPath(int speakerLatencyMs, int driftPpm)
{
    UseDemoEchoPath({ speakerLatencyMs, driftPpm });
}

void UseLocalChannels(bool on)
{
    Install();
    // Off, an empty ChannelMaker leaves the join to the engine's own road.
    UseChannelMaker(on ? ChannelMaker(MakeLocalChannel) : ChannelMaker());
}

void SetJoinDelay(int ms)
{
    Install();
    QMutexLocker lock(&C().mutex);
    // A negative delay becomes 0: the join success is posted at the channel thread's next turn.
    C().joinDelayMs = qMax(0, ms);
}

void SetQuality(int txQuality, int rxQuality)
{
    Install();
    QMutexLocker lock(&C().mutex);
    C().txQuality = txQuality;
    C().rxQuality = rxQuality;
}

void SetQualityInterval(int ms)
{
    Install();
    {
        QMutexLocker lock(&C().mutex);
        C().qualityIntervalMs = qMax(0, ms);
    }
    RestartChannels();
}

void InjectNetworkQuality(unsigned uid, int txQuality, int rxQuality)
{
    // Without a live engine nothing is reported.
    if (auto engine = EngineCore::Live())
        engine->Post([=](rtc::IRtcEngineEventHandler* h) { h->onNetworkQuality(uid, txQuality, rxQuality); });
}

bool WaitForCallbacks(int timeoutMs)
{
    auto engine = EngineCore::Live();
    if (!engine)
        return true;
    auto done = std::make_shared<QSemaphore>();
    // When InCallbacks returns false there is nothing to wait for. The semaphore is shared so the
    // callback can still release it after a timed-out wait returned.
    return !engine->InCallbacks([done] { done->release(); }) || done->tryAcquire(1, timeoutMs);
}

void SetDevices(DeviceKind kind, const QList<Device>& devices)
{
    Install();
    QMutexLocker lock(&C().mutex);
    C().devices[int(kind)] = devices;
}

void UseSystemDevices()
{
    Install();
    QMutexLocker lock(&C().mutex);
    for (auto& list : C().devices)
        list.reset();
}

void PlugDevice(DeviceKind kind, const Device& device)
{
    Install();
    QMutexLocker lock(&C().mutex);
    QList<Device>& plugged = C().plugged[int(kind)];
    // The old entry with that id goes first, so a replaced device moves to the end of the list.
    RemoveId(plugged, device.id);
    plugged << device;
}

bool UnplugDevice(DeviceKind kind, const QString& id)
{
    Install();
    bool removed = false;
    {
        QMutexLocker lock(&C().mutex);
        removed = RemoveId(C().plugged[int(kind)], id);
        if (C().devices[int(kind)])
            removed = RemoveId(*C().devices[int(kind)], id) || removed;
    }
    // The live streams leave the device at once.
    if (auto engine = EngineCore::Live(); removed && engine)
        rtcmedia::SetDevice(kind, engine->CurrentDevice(kind));
    return removed;
}

QList<Device> Devices(DeviceKind kind)
{
    Install();
    return ListDevices(kind);
}

bool IsInChannel()
{
    // The engine's Lock() is held while its fields are read; the recorder and mixer queries below
    // do not take it.
    QMutexLocker lock(&Lock());
    auto engine = EngineCore::Live();
    return engine && engine->inChannel;
}

bool IsLocalAudioMuted()
{
    QMutexLocker lock(&Lock());
    auto engine = EngineCore::Live();
    return engine && engine->localMuted;
}

bool IsLocalPreviewActive()
{
    QMutexLocker lock(&Lock());
    auto engine = EngineCore::Live();
    return engine && engine->previewActive();
}

bool IsRecording()
{
    auto engine = EngineCore::Live();
    return engine && engine->recorder() && engine->recorder()->IsRecording();
}

QString RecordingPath()
{
    auto engine = EngineCore::Live();
    return engine && engine->recorder() ? engine->recorder()->Path() : QString();
}

bool IsMixing()
{
    auto engine = EngineCore::Live();
    return engine && engine->mixer() && engine->mixer()->IsMixing();
}

QString MixingPath()
{
    auto engine = EngineCore::Live();
    return engine && engine->mixer() ? engine->mixer()->Path() : QString();
}

QWidget* BoundView(unsigned uid)
{
    QMutexLocker lock(&Lock());
    auto engine = EngineCore::Live();
    // An uid with no bound view gives null.
    return engine ? engine->boundViews.value(uid) : nullptr;
}

} // namespace RtcEngineControl
