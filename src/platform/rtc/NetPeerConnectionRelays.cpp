// Giving back the allocations a closed connection's ICE agent holds on the
// relays, without waiting for the relays: webrtcbin drops its agent without
// this, and the agent then loses the refresh it keeps for each allocation
// (and the relay keeps the allocation until it expires).
#include "NetPeerConnectionInner.h"

// Qt's "signals" would rename a field of GLib's D-Bus interface, which
// libnice's header brings in.
#pragma push_macro("signals")
#undef signals
#include <nice/agent.h>
#pragma pop_macro("signals")

namespace rtcnet {

namespace {

// How long the agent tries a relay over TCP as it gives its allocation
// back (over UDP it tries as for a connectivity check, 1.4 s at most), and
// the longest a closing agent is kept.
constexpr guint kRelayTryMs = 1500;
constexpr guint kRelayWaitMs = 3000;

// An agent giving its allocations back, kept with the stopped pipeline
// until libnice says it is done: webrtcbin's ICE object runs the agent in a
// thread of its own, and its transports take the agent's signals meanwhile. Its answer
// and the time limit come through the event loop of the thread that closed
// the connection (a Qt thread's loop iterates its thread-default GLib
// context).
struct Closing {
    Ref<GstElement> pipeline;
    Ref<GObject> ice;
    Ref<GObject> agent;
    Ref<GMainContext> context;
    Ref<GSource> limit;
};

// The closings a thread started, finished as the thread ends.
struct Closings {
    std::list<std::shared_ptr<Closing>> pending;
    Closings() = default;
    Closings(const Closings&) = delete;
    Closings& operator=(const Closings&) = delete;
    // The thread's loop has stopped: its closings are finished here, each
    // within its limit.
    ~Closings()
    {
        while (!pending.empty()) {
            const Ref<GMainContext> context(g_main_context_ref(pending.front()->context.get()));
            g_main_context_iteration(context.get(), TRUE);
        }
    }
};

Closings& ThisThreadsClosings()
{
    thread_local Closings closings;
    return closings;
}

void Finish(const std::shared_ptr<Closing>& closing, bool answered)
{
    if (!closing)
        return;
    if (!answered)
        qWarning() << "RTC engine: the relays did not answer as their allocations were given back";
    g_source_destroy(closing->limit.get());
    ThisThreadsClosings().pending.remove(closing);
}

void FreeWeak(gpointer data)
{
    delete static_cast<std::weak_ptr<Closing>*>(data);
}

} // namespace

void GiveBackRelays(GstElement* pipeline, GstElement* webrtc)
{
    auto closing = std::make_shared<Closing>();
    closing->pipeline = rtcmedia::Share(pipeline);
    {
        GObject* ice = nullptr;
        g_object_get(webrtc, "ice-agent", &ice, nullptr);
        closing->ice.reset(ice);
    }
    if (!closing->ice)
        return;
    {
        GObject* agent = nullptr;
        g_object_get(closing->ice.get(), "agent", &agent, nullptr);
        closing->agent.reset(agent);
    }
    if (!closing->agent || !NICE_IS_AGENT(closing->agent.get()))
        return;
    g_object_set(closing->agent.get(), "stun-reliable-timeout", kRelayTryMs, nullptr);
    closing->context.reset(g_main_context_ref_thread_default());
    closing->limit.reset(g_timeout_source_new(kRelayWaitMs));
    g_source_set_callback(
        closing->limit.get(),
        [](gpointer data) -> gboolean {
            Finish(static_cast<std::weak_ptr<Closing>*>(data)->lock(), false);
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Closing>(closing), FreeWeak);
    g_source_attach(closing->limit.get(), closing->context.get());
    ThisThreadsClosings().pending.push_back(closing);
    nice_agent_close_async(
        NICE_AGENT(closing->agent.get()),
        [](GObject*, GAsyncResult*, gpointer data) {
            const std::unique_ptr<std::weak_ptr<Closing>> weak(static_cast<std::weak_ptr<Closing>*>(data));
            Finish(weak->lock(), true);
        },
        new std::weak_ptr<Closing>(closing));
}

} // namespace rtcnet
