/*
 * Keeps a locked map from ids to shared watcher functions and registers Tell as the engine's
 * single watcher on the first Add into an empty map. Tell copies the watchers under the lock and
 * calls each one outside it. Remove only drops an entry; Tell stays registered, so a part made
 * with no watchers left reaches nobody.
 */
#include "PartWatchers.h"

#include "platform/rtc/MediaRef.h"

#include <QMap>
#include <QMutex>
#include <memory>

namespace PartWatchers {

namespace {

struct Watchers {
    QMutex lock;
    int nextId = 1;
    QMap<int, std::shared_ptr<const rtcmedia::PartWatcher>> added;
};

Watchers& All()
{
    static Watchers watchers;
    return watchers;
}

// Called outside the lock: a watcher may add or remove watchers.
void Tell(rtcmedia::Part part, qint64 key, GstElement* element)
{
    QList<std::shared_ptr<const rtcmedia::PartWatcher>> watchers;
    {
        QMutexLocker lock(&All().lock);
        // The shared_ptr copies keep each watcher alive during its call, even if Remove runs at
        // the same moment.
        watchers = All().added.values();
    }
    for (const auto& watcher : qAsConst(watchers))
        (*watcher)(part, key, element);
}

} // namespace

int Add(rtcmedia::PartWatcher watcher)
{
    QMutexLocker lock(&All().lock);
    // This also runs again when an Add follows the removal of every watcher, and it registers the
    // same Tell.
    if (All().added.isEmpty())
        rtcmedia::UsePartWatcher(Tell);
    const int id = All().nextId++;
    All().added.insert(id, std::make_shared<const rtcmedia::PartWatcher>(std::move(watcher)));
    return id;
}

void Remove(int id)
{
    QMutexLocker lock(&All().lock);
    All().added.remove(id);
}

bool DecodesSound(GstElement* branch)
{
    const rtcmedia::Ref<GstElement> decoder(gst_bin_get_by_name(GST_BIN(branch), "decoder"));
    GstElementFactory* factory = decoder ? gst_element_get_factory(decoder.get()) : nullptr;
    // A missing decoder or factory counts as not sound.
    return factory && g_str_equal(GST_OBJECT_NAME(factory), "opusdec");
}

} // namespace PartWatchers
