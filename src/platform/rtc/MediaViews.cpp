// The views' binding, in the GUI thread: where each key's pictures are drawn
// (a view's native window and its size in device pixels), kept in the media
// state as views come, settle, resize and go.
#include "MediaInner.h"
#include "MediaRef.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace rtcmedia {

namespace {

bool NativeWindows()
{
    static const bool native = QGuiApplication::platformName() == QLatin1String("xcb")
        && Adopt(gst_element_factory_find("ximagesink")) != nullptr;
    return native;
}

ViewTarget TargetOf(QWidget* view)
{
    ViewTarget target;
    target.bound = true;
    if (NativeWindows()) {
        const qreal ratio = view->devicePixelRatioF();
        target.width = qMax(2, int(view->width() * ratio));
        target.height = qMax(2, int(view->height() * ratio));
        target.window = quintptr(view->winId());
    }
    return target;
}

void Store(qint64 key, const ViewTarget& target)
{
    {
        QMutexLocker lock(&Lock());
        if (target.bound)
            Media().views.insert(key, target);
        else
            Media().views.remove(key);
    }
    ApplyView(key);
}

// Follows a bound view: its size, and its end (the window is about to go,
// or the widget is).
class ViewWatcher : public QObject
{
public:
    ViewWatcher(qint64 key, QWidget* view)
        : QObject(view)
        , m_key(key)
        , m_view(view)
    {
        view->installEventFilter(this);
        if (QWindow* window = view->windowHandle())
            window->installEventFilter(this);
        // A layout settling resizes a tile many times over; the output is
        // rebuilt for the size it settles on.
        m_settle.setSingleShot(true);
        m_settle.setInterval(100);
        connect(&m_settle, &QTimer::timeout, this, [this] {
            if (m_bound)
                Store(m_key, TargetOf(m_view));
        });
    }
    ~ViewWatcher() override
    {
        if (m_bound)
            Store(m_key, ViewTarget());
    }
    // Another view took the key: this one no longer draws.
    void Release() { m_bound = false; }
    // Draws into the view once its layout has settled.
    void Settle() { m_settle.start(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::Resize && m_bound)
            m_settle.start();
        else if (watched == m_view && event->type() == QEvent::WinIdChange && m_bound)
            Store(m_key, TargetOf(m_view));
        else if (event->type() == QEvent::PlatformSurface && m_bound
            && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            Store(m_key, ViewTarget());
        return false;
    }

private:
    qint64 m_key;
    QWidget* m_view;
    bool m_bound = true;
    QTimer m_settle;
};

QMap<qint64, QPointer<ViewWatcher>>& Watchers()
{
    static QMap<qint64, QPointer<ViewWatcher>> watchers;
    return watchers;
}

void BindInGui(qint64 key, QWidget* view)
{
    if (QPointer<ViewWatcher> old = Watchers().take(key)) {
        old->Release();
        old->deleteLater();
    }
    if (!view) {
        Store(key, ViewTarget());
        return;
    }
    if (NativeWindows()) {
        // Only the view gets a window of its own: native ancestors would be
        // painted apart from the rest of the room and leave stale patches
        // as tiles come and go.
        view->setAttribute(Qt::WA_DontCreateNativeAncestors);
        view->setAttribute(Qt::WA_NativeWindow);
    }
    // Bound at once, drawn once placed: a tile is usually still being laid
    // out when bound, and pictures drawn at its first size would flash small
    // in a corner.
    ViewTarget target = TargetOf(view);
    const bool native = target.window != 0;
    target.window = 0;
    auto* watcher = new ViewWatcher(key, view);
    Watchers().insert(key, watcher);
    Store(key, target);
    if (native)
        watcher->Settle();
}

void Bind(qint64 key, QWidget* view)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication*>(app)) {
        // No GUI: the key counts as bound, pictures go nowhere.
        Store(key, view ? ViewTarget { true, 0, 0, 0 } : ViewTarget());
        return;
    }
    if (QThread::currentThread() == app->thread())
        BindInGui(key, view);
    else {
        QPointer<QWidget> guarded(view);
        QMetaObject::invokeMethod(
            app,
            [key, guarded, bind = view != nullptr] {
                if (!bind || guarded)
                    BindInGui(key, guarded);
            },
            Qt::QueuedConnection);
    }
}

} // namespace

void SetLocalView(QWidget* view)
{
    Bind(kLocalKey, view);
}

void SetRemoteView(unsigned uid, QWidget* view)
{
    Bind(qint64(uid), view);
}

} // namespace rtcmedia
