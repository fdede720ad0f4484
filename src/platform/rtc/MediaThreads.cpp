// The engine's pipelines run their streaming threads in a pool of their
// own. GStreamer's default pool hands a stopped thread back to GLib, which
// keeps it idle for a while and ends it at a moment of its own: a thread
// ending as the process exits races the leak checker's stop of the world.
// This pool keeps its threads, waiting, and gives them the next task (a
// thread made per task would also leave each lesson's memory in an
// allocator arena of its own, and the per-thread caches of Qt's painting
// unreachable). It lives while a pipeline that uses it lives
// (ProcessWide): the last one to go ends its threads and joins them, so
// that none is left to end at exit.
#include "MediaInner.h"
#include "MediaRef.h"
#include "app/ProcessWide.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace rtcmedia {

namespace {

// The threads and the tasks they wait for. Each thread holds it while it
// runs, as do the pool objects that tasks hold.
class Threads : public std::enable_shared_from_this<Threads>
{
public:
    struct Job {
        GstTaskPoolFunction func;
        gpointer data;
        bool done = false;
    };

    // Null once the threads have ended.
    Job* Push(GstTaskPoolFunction func, gpointer data)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended)
            return nullptr;
        auto* job = new Job { func, data };
        m_queue.push_back(job);
        // A thread whose task just ended takes the next one: counted free
        // before it waits, it is not outrun by a new thread.
        if (m_running + m_queue.size() > m_threads.size())
            m_threads.emplace_back(&Threads::Run, shared_from_this());
        m_wake.notify_one();
        return job;
    }

    void Join(Job* job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [job] { return job->done; });
        lock.unlock();
        delete job;
    }

    // Ends the threads, which have no task left, and joins them; a thread
    // of the pool that lets the last pipeline go (and so comes here) ends
    // on its own once back from its task.
    void End()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            threads.swap(m_threads);
            m_wake.notify_all();
        }
        for (std::thread& thread : threads) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_ended; });
            if (m_queue.empty())
                return;
            Job* job = m_queue.front();
            m_queue.pop_front();
            ++m_running;
            lock.unlock();
            job->func(job->data);
            lock.lock();
            --m_running;
            job->done = true;
            m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<Job*> m_queue;
    std::vector<std::thread> m_threads;
    size_t m_running = 0;
    bool m_ended = false;
};

// GStreamer's side of the pool: a task pool object that tasks hold.
struct KeptPool {
    GstTaskPool parent;
    std::shared_ptr<Threads>* threads; // owned
};

struct KeptPoolClass {
    GstTaskPoolClass parent;
};

GObjectClass* s_poolParent = nullptr;

Threads& ThreadsOf(GstTaskPool* pool)
{
    return **reinterpret_cast<KeptPool*>(pool)->threads;
}

void ClassInit(gpointer klass, gpointer)
{
    s_poolParent = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = [](GObject* object) {
        delete reinterpret_cast<KeptPool*>(object)->threads;
        s_poolParent->finalize(object);
    };
    auto* pool = GST_TASK_POOL_CLASS(klass);
    pool->prepare = [](GstTaskPool*, GError**) {};
    pool->cleanup = [](GstTaskPool*) {};
    pool->push = [](GstTaskPool* pool, GstTaskPoolFunction func, gpointer data, GError** error) -> gpointer {
        Threads::Job* job = ThreadsOf(pool).Push(func, data);
        if (!job)
            g_set_error_literal(error, GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "the streaming threads have ended");
        return job;
    };
    pool->join = [](GstTaskPool* pool, gpointer job) { ThreadsOf(pool).Join(static_cast<Threads::Job*>(job)); };
}

GType KeptPoolType()
{
    static const GType type = g_type_register_static_simple(GST_TYPE_TASK_POOL, "PlovixKeptTaskPool",
        sizeof(KeptPoolClass), ClassInit, sizeof(KeptPool), nullptr, GTypeFlags(0));
    return type;
}

// The pool while a pipeline uses it.
class StreamingPool
{
public:
    StreamingPool()
        : m_threads(std::make_shared<Threads>())
        , m_pool(Sink(GST_TASK_POOL(g_object_new(KeptPoolType(), nullptr))))
    {
        reinterpret_cast<KeptPool*>(m_pool.get())->threads = new std::shared_ptr<Threads>(m_threads);
    }
    ~StreamingPool() { m_threads->End(); }
    StreamingPool(const StreamingPool&) = delete;
    StreamingPool& operator=(const StreamingPool&) = delete;

    GstTaskPool* Pool() const { return m_pool.get(); }

private:
    std::shared_ptr<Threads> m_threads;
    Ref<GstTaskPool> m_pool;
};

constexpr const char* kHeldPool = "rtcmedia-streaming-pool";

// The pool pipeline uses; it holds the pool from the first call on.
std::shared_ptr<StreamingPool> PoolOf(GObject* pipeline)
{
    using Held = std::shared_ptr<StreamingPool>;
    if (auto* held = static_cast<Held*>(g_object_get_data(pipeline, kHeldPool)))
        return *held;
    Held pool = ProcessWide<StreamingPool>::Hold();
    g_object_set_data_full(pipeline, kHeldPool, new Held(pool), [](gpointer held) { delete static_cast<Held*>(held); });
    return pool;
}

GstBusSyncReply OnlyOwnThreads(GstBus*, GstMessage* message, gpointer)
{
    OwnStreamingThread(message);
    return GST_BUS_PASS;
}

} // namespace

void OwnStreamingThread(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS)
        return;
    GstStreamStatusType type {};
    gst_message_parse_stream_status(message, &type, nullptr);
    const GValue* object = gst_message_get_stream_status_object(message);
    if (type != GST_STREAM_STATUS_TYPE_CREATE || !object || !G_VALUE_HOLDS(object, GST_TYPE_TASK))
        return;
    // The pipeline the task runs in holds the pool.
    Ref<GstObject> top = Share(GST_MESSAGE_SRC(message));
    while (Ref<GstObject> parent = Adopt(top ? gst_object_get_parent(top.get()) : nullptr))
        top = std::move(parent);
    if (top)
        gst_task_set_pool(GST_TASK(g_value_get_object(object)), PoolOf(G_OBJECT(top.get()))->Pool());
}

GstElement* OwnThreads(GstElement* pipeline)
{
    if (!pipeline)
        return nullptr;
    PoolOf(G_OBJECT(pipeline));
    const Ref<GstBus> bus = Adopt(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), OnlyOwnThreads, nullptr, nullptr);
    return pipeline;
}

} // namespace rtcmedia
