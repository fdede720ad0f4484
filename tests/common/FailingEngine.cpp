/*
 * Wraps an engine so tests can make named calls fail. Each wrapper holds the interface it forwards
 * to and its own copy of the Fails function. Before forwarding, it asks that function with a call
 * name, and any code it gives back is returned without reaching the inner interface.
 * Engine::queryInterface replaces the interfaces it hands out with wrappers carrying the same
 * Fails, and the device managers wrap the collections they enumerate, so one function reaches the
 * whole tree. Calling release on a wrapper releases the inner object first and then deletes the
 * wrapper.
 */
#include "FailingEngine.h"

namespace FailingEngine {

namespace {

// Turns a null key into an empty string so a call name can still be built from it. The bytes are
// read as UTF-8.
QString Key(const char* key)
{
    return QString::fromUtf8(key ? key : "");
}

// What every wrapper shares: the interface it forwards to, and the calls'
// failures.
template <typename Interface> class Wrapper : public Interface
{
public:
    // Stores inner without checking it for null; WrapCollection and Wrap only build a wrapper for
    // a non-null one. fails is taken by value and moved in, so each wrapper keeps its own copy.
    Wrapper(Interface* inner, Fails fails)
        : m_inner(inner)
        , m_fails(std::move(fails))
    { }

protected:
    // The result a failed call gives, or nothing when it goes on.
    std::optional<int> Failed(const QString& call) const { return m_fails(call); }
    // The failed call's result, or what call gives.
    template <typename F> int Call(const QString& name, F call) const
    {
        // Any code from fails, zero included, becomes the result and call never runs; only an
        // empty optional lets call through to the inner interface.
        if (auto rc = Failed(name))
            return *rc;
        return call();
    }
    Interface* m_inner;
    // Copied into the wrappers this one hands out, so nested interfaces fail by the same function.
    Fails m_fails;
};

// A wrapper of an interface that release() ends.
template <typename Interface> class Released : public Wrapper<Interface>
{
public:
    Released(Interface* inner, Fails fails)
        : Wrapper<Interface>(inner, std::move(fails))
    { }
    // The wrapper deletes itself, so release must be the last thing done with it.
    void release() override
    {
        this->m_inner->release();
        delete this;
    }
};

class Collection : public Released<rtc::IDeviceCollection>
{
public:
    using Released::Released;
    // Counted straight from the inner collection: no call name is asked about here, so getCount
    // cannot be made to fail.
    int getCount() override { return m_inner->getCount(); }
    int getDevice(int index, char deviceName[rtc::kMaxDeviceIdLength], char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        // Named with a "collection." prefix so a test can fail a collection's getDevice apart from
        // VideoDevices' plain "getDevice".
        if (auto rc = Failed(QStringLiteral("collection.getDevice")))
            return *rc;
        return m_inner->getDevice(index, deviceName, deviceId);
    }
};

// A null collection stays null instead of being wrapped; the wrapper gets its own copy of fails.
rtc::IDeviceCollection* WrapCollection(rtc::IDeviceCollection* inner, const Fails& fails)
{
    return inner ? new Collection(inner, fails) : nullptr;
}

class AudioDevices : public Released<rtc::IAudioDeviceManager>
{
public:
    using Released::Released;
    rtc::IDeviceCollection* enumeratePlaybackDevices() override
    {
        // Enumeration returns a pointer, not an int, so a failure gives a null collection and the
        // code from fails is only tested for presence.
        if (Failed(QStringLiteral("enumeratePlaybackDevices")))
            return nullptr;
        // The returned collection is wrapped too, so its getDevice can be failed as well.
        return WrapCollection(m_inner->enumeratePlaybackDevices(), m_fails);
    }
    rtc::IDeviceCollection* enumerateRecordingDevices() override
    {
        if (Failed(QStringLiteral("enumerateRecordingDevices")))
            return nullptr;
        return WrapCollection(m_inner->enumerateRecordingDevices(), m_fails);
    }
    int setPlaybackDevice(const char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        // Captures by reference, which holds because the lambda runs inside Call before this
        // method returns.
        return Call(QStringLiteral("setPlaybackDevice"), [&] { return m_inner->setPlaybackDevice(deviceId); });
    }
    int getPlaybackDevice(char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        return Call(QStringLiteral("getPlaybackDevice"), [&] { return m_inner->getPlaybackDevice(deviceId); });
    }
    int setPlaybackDeviceVolume(int volume) override
    {
        return Call(
            QStringLiteral("setPlaybackDeviceVolume"), [&] { return m_inner->setPlaybackDeviceVolume(volume); });
    }
    int getPlaybackDeviceVolume(int* volume) override
    {
        return Call(
            QStringLiteral("getPlaybackDeviceVolume"), [&] { return m_inner->getPlaybackDeviceVolume(volume); });
    }
    int setRecordingDevice(const char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        return Call(QStringLiteral("setRecordingDevice"), [&] { return m_inner->setRecordingDevice(deviceId); });
    }
    int getRecordingDevice(char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        return Call(QStringLiteral("getRecordingDevice"), [&] { return m_inner->getRecordingDevice(deviceId); });
    }
    int setRecordingDeviceVolume(int volume) override
    {
        return Call(
            QStringLiteral("setRecordingDeviceVolume"), [&] { return m_inner->setRecordingDeviceVolume(volume); });
    }
    int getRecordingDeviceVolume(int* volume) override
    {
        return Call(
            QStringLiteral("getRecordingDeviceVolume"), [&] { return m_inner->getRecordingDeviceVolume(volume); });
    }
};

class VideoDevices : public Released<rtc::IVideoDeviceManager>
{
public:
    using Released::Released;
    rtc::IDeviceCollection* enumerateVideoDevices() override
    {
        if (Failed(QStringLiteral("enumerateVideoDevices")))
            return nullptr;
        return WrapCollection(m_inner->enumerateVideoDevices(), m_fails);
    }
    int setDevice(const char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        if (auto rc = Failed(QStringLiteral("setDevice")))
            return *rc;
        return m_inner->setDevice(deviceId);
    }
    int getDevice(char deviceId[rtc::kMaxDeviceIdLength]) override
    {
        if (auto rc = Failed(QStringLiteral("getDevice")))
            return *rc;
        return m_inner->getDevice(deviceId);
    }
};

class Parameters : public Released<rtc::IRtcEngineParameter>
{
public:
    using Released::Released;
    int setBool(const char* key, bool value) override
    {
        // The key is part of the call name: setBool with key "a.b" is asked about as "setBool
        // a.b", so one parameter can be failed while others go through.
        return Call("setBool", key, [&] { return m_inner->setBool(key, value); });
    }
    int setInt(const char* key, int value) override
    {
        return Call("setInt", key, [&] { return m_inner->setInt(key, value); });
    }
    int setString(const char* key, const char* value) override
    {
        return Call("setString", key, [&] { return m_inner->setString(key, value); });
    }
    int setObject(const char* key, const char* value) override
    {
        return Call("setObject", key, [&] { return m_inner->setObject(key, value); });
    }
    int getInt(const char* key, int& value) override
    {
        return Call("getInt", key, [&] { return m_inner->getInt(key, value); });
    }
    int setParameters(const char* parameters) override
    {
        // No key to add, so this is asked about as the bare "setParameters", whatever JSON the
        // string holds.
        return Call("setParameters", nullptr, [&] { return m_inner->setParameters(parameters); });
    }
    int convertPath(const char* filePath, rtc::IString** value) override
    {
        return Call("convertPath", nullptr, [&] { return m_inner->convertPath(filePath, value); });
    }

private:
    // Hides the base Call and builds the name before deferring to it. A null key gives the bare
    // method name, while an empty key gives the method name followed by a space, e.g. "setInt ".
    template <typename F> int Call(const char* method, const char* key, F call)
    {
        const QString name = QLatin1String(method);
        return Released::Call(key ? name + QLatin1Char(' ') + Key(key) : name, call);
    }
};

class Media : public Released<rtc::IMediaEngine>
{
public:
    using Released::Released;
    int registerVideoFrameObserver(rtc::IVideoFrameObserver* observer) override
    {
        if (auto rc = Failed(QStringLiteral("registerVideoFrameObserver")))
            return *rc;
        return m_inner->registerVideoFrameObserver(observer);
    }
};

// Not a Released, because the engine's release takes a sync flag, so this class supplies its own
// release.
class Engine : public Wrapper<rtc::IRtcEngine>
{
public:
    using Wrapper::Wrapper;
    void release(bool sync) override
    {
        // Passes sync through, then deletes the wrapper, so the pointer Wrap returned is unusable
        // afterwards.
        m_inner->release(sync);
        delete this;
    }
    int initialize(const rtc::RtcEngineContext& context) override
    {
        return Call(QStringLiteral("initialize"), [&] { return m_inner->initialize(context); });
    }
    int queryInterface(int iid, void** inter) override
    {
        // A failing query leaves *inter untouched and returns the code from fails.
        if (auto rc = Failed(QStringLiteral("queryInterface")))
            return *rc;
        const int rc = m_inner->queryInterface(iid, inter);
        // Only a successful query with a non-null result is wrapped. Otherwise the inner result,
        // and whatever it wrote, is passed back as is.
        if (rc != 0 || !inter || !*inter)
            return rc;
        // The wrapper replaces the inner pointer in *inter; the inner interface is then released
        // through the wrapper's release.
        switch (iid) {
        case rtc::AGORA_IID_AUDIO_DEVICE_MANAGER:
            *inter = new AudioDevices(static_cast<rtc::IAudioDeviceManager*>(*inter), m_fails);
            break;
        case rtc::AGORA_IID_VIDEO_DEVICE_MANAGER:
            *inter = new VideoDevices(static_cast<rtc::IVideoDeviceManager*>(*inter), m_fails);
            break;
        // Cast to the interface type before storing in void*, because the caller reads *inter back
        // as a pointer to that interface.
        case rtc::AGORA_IID_RTC_ENGINE_PARAMETER:
            *inter = static_cast<rtc::IRtcEngineParameter*>(
                new Parameters(static_cast<rtc::IRtcEngineParameter*>(*inter), m_fails));
            break;
        case rtc::AGORA_IID_MEDIA_ENGINE:
            *inter = static_cast<rtc::IMediaEngine*>(new Media(static_cast<rtc::IMediaEngine*>(*inter), m_fails));
            break;
        // Any other interface is handed out unwrapped, so its calls are never asked about.
        default:
            break;
        }
        return rc;
    }
    int joinChannel(const char* channelKey, const char* channelName, const char* info, rtc::uid_t uid) override
    {
        return Call(
            QStringLiteral("joinChannel"), [&] { return m_inner->joinChannel(channelKey, channelName, info, uid); });
    }
    int leaveChannel() override
    {
        return Call(QStringLiteral("leaveChannel"), [&] { return m_inner->leaveChannel(); });
    }
    int renewChannelKey(const char* channelKey) override
    {
        return Call(QStringLiteral("renewChannelKey"), [&] { return m_inner->renewChannelKey(channelKey); });
    }
    int setChannelProfile(int profile) override
    {
        return Call(QStringLiteral("setChannelProfile"), [&] { return m_inner->setChannelProfile(profile); });
    }
    int setClientRole(int role) override
    {
        return Call(QStringLiteral("setClientRole"), [&] { return m_inner->setClientRole(role); });
    }
    int enableVideo() override
    {
        return Call(QStringLiteral("enableVideo"), [&] { return m_inner->enableVideo(); });
    }
    int disableVideo() override
    {
        return Call(QStringLiteral("disableVideo"), [&] { return m_inner->disableVideo(); });
    }
    int startPreview() override
    {
        return Call(QStringLiteral("startPreview"), [&] { return m_inner->startPreview(); });
    }
    int stopPreview() override
    {
        return Call(QStringLiteral("stopPreview"), [&] { return m_inner->stopPreview(); });
    }
    int setVideoProfile(int profile, bool swapWidthAndHeight) override
    {
        return Call(
            QStringLiteral("setVideoProfile"), [&] { return m_inner->setVideoProfile(profile, swapWidthAndHeight); });
    }
    int setupRemoteVideo(const rtc::VideoCanvas& canvas) override
    {
        return Call(QStringLiteral("setupRemoteVideo"), [&] { return m_inner->setupRemoteVideo(canvas); });
    }
    int setupLocalVideo(const rtc::VideoCanvas& canvas) override
    {
        return Call(QStringLiteral("setupLocalVideo"), [&] { return m_inner->setupLocalVideo(canvas); });
    }
    int enableAudio() override
    {
        return Call(QStringLiteral("enableAudio"), [&] { return m_inner->enableAudio(); });
    }
    int disableAudio() override
    {
        return Call(QStringLiteral("disableAudio"), [&] { return m_inner->disableAudio(); });
    }
    int setAudioProfile(int profile, int scenario) override
    {
        return Call(QStringLiteral("setAudioProfile"), [&] { return m_inner->setAudioProfile(profile, scenario); });
    }
};

} // namespace

// A null engine gives null. Otherwise the caller gets the wrapper in place of engine, and it
// deletes itself on release(sync).
rtc::IRtcEngine* Wrap(rtc::IRtcEngine* engine, Fails fails)
{
    return engine ? new Engine(engine, std::move(fails)) : nullptr;
}

} // namespace FailingEngine
