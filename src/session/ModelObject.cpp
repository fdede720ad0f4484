#include "ModelObject.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>

namespace {

// Deletes its objects when it goes, in the thread that lets it go.
class Released
{
public:
    explicit Released(QList<QObject*> objects)
        : m_objects(std::move(objects))
    { }
    ~Released() { qDeleteAll(m_objects); }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

private:
    QList<QObject*> m_objects;
};

// Deletes the objects in the GUI thread after every event already posted to
// it, signals queued with their pointers among them. A deferred delete would
// not keep that order: anyone may deliver deferred deletes ahead of the rest
// of the queue (QTest::qWait does). The call owns the objects, so they go
// with it even if the application ends before running it.
void DeleteInGuiThread(QCoreApplication* app, QList<QObject*> objects)
{
    auto released = std::make_unique<Released>(std::move(objects));
    QMetaObject::invokeMethod(
        app, [released = std::move(released)] {}, Qt::QueuedConnection);
}

} // namespace

void ModelObject::Release(QObject* object)
{
    if (!object)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        delete object;
        return;
    }
    // Only the owning thread may push an object to another thread; an
    // object owned elsewhere is deleted by its own thread's event loop.
    if (object->thread() == QThread::currentThread() && object->thread() != app->thread())
        object->moveToThread(app->thread());
    if (object->thread() != app->thread()) {
        object->deleteLater();
        return;
    }
    DeleteInGuiThread(app, { object });
}

void ModelObject::ReleaseBatch(QList<QObject*> objects)
{
    if (objects.isEmpty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qDeleteAll(objects);
        return;
    }
    // One call for the whole list wakes the GUI thread once, not per object.
    DeleteInGuiThread(app, std::move(objects));
}
