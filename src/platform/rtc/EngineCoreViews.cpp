// The local user's own picture outside a room, the views bound, and the
// first pictures of remote users as the transport reports them.
#include "EngineCore.h"
#include "platform/RtcEngine.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

using namespace rtcengine;

namespace rtcengine {

// Takes m_previewLock before Lock(), in the order the header requires, and keeps it across the
// whole check-and-switch so that two callers cannot both start or both stop the own picture. A
// call that finds the picture already as wanted does nothing, so this can be called after any
// change.
void EngineCore::UpdatePreview()
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    bool wanted = false;
    unsigned uid = 0;
    {
        QMutexLocker lock(&Lock());
        // Not while a room has the camera, nor before a room left has let
        // it go (its teardown calls this again).
        wanted = previewActive() && !m_room && m_endingRooms == 0;
        uid = m_uid;
    }
    if (wanted == m_ownPicture.IsRunning())
        return;
    if (wanted) {
        BindLocalView();
        // CurrentDevice takes Lock() itself, so it runs only after the inner block has let Lock()
        // go.
        m_ownPicture.Start(CurrentDevice(DeviceKind::Camera), uid);
    } else {
        m_ownPicture.Stop();
    }
}

// The lambda holds only a weak pointer, so a bind still queued does not keep the engine alive;
// once the engine is gone or released, it does nothing. When no view is bound for the own uid,
// value() yields null and that null is handed on.
void EngineCore::BindLocalView()
{
    // Widgets go in the GUI thread: the view is read there.
    std::weak_ptr<EngineCore> self = shared_from_this();
    const auto bind = [self] {
        auto engine = self.lock();
        if (!engine)
            return;
        QWidget* view = nullptr;
        {
            QMutexLocker lock(&Lock());
            if (engine->m_released)
                return;
            view = engine->boundViews.value(engine->m_uid);
        }
        rtcmedia::SetLocalView(view);
    };
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object, or when already in the GUI thread, the bind runs at once;
    // otherwise it is queued to the application object, whose thread is the GUI thread.
    if (!app || QThread::currentThread() == app->thread())
        bind();
    else
        QMetaObject::invokeMethod(app, bind, Qt::QueuedConnection);
}

void EngineCore::WatchView(unsigned uid, QWidget* view)
{
    QMetaObject::Connection watch;
    if (view) {
        std::weak_ptr<EngineCore> self = shared_from_this();
        // A view that is replaced and later destroyed must not drop the new one, so the entry is
        // removed only while it still holds this very widget. UpdateWanted and UpdatePreview run
        // after Lock() is let go, because UpdatePreview must not be called with it held.
        watch = QObject::connect(view, &QObject::destroyed, [self, uid, view] {
            auto engine = self.lock();
            if (!engine)
                return;
            {
                QMutexLocker lock(&Lock());
                if (engine->boundViews.value(uid) != view)
                    return;
                engine->boundViews.remove(uid);
            }
            engine->UpdateWanted(uid);
            engine->UpdatePreview();
        });
    }
    QMetaObject::Connection old;
    {
        QMutexLocker lock(&Lock());
        // Any earlier watch for uid is taken out under the lock but disconnected only after it is
        // let go. A null view just removes the watch.
        old = m_viewWatches.take(uid);
        if (view)
            m_viewWatches.insert(uid, watch);
    }
    QObject::disconnect(old);
}

void EngineCore::RemoteVideoDecoded(int session, unsigned uid, int width, int height)
{
    {
        QMutexLocker lock(&Lock());
        // QMap's operator[] adds a default RemoteUser for an unknown uid, so the first report for
        // a uid finds decoded false. Reports from an earlier session, or a second report in this
        // one, are dropped.
        if (m_released || !inChannel || m_session != session || m_remote[uid].decoded)
            return;
        m_remote[uid].decoded = true;
    }
    PostInSession(session, QStringLiteral("callback onFirstRemoteVideoDecoded uid=%1").arg(uid),
        [=](rtc::IRtcEngineEventHandler* h) { h->onFirstRemoteVideoDecoded(uid, width, height, 0); });
}

void EngineCore::RemoteVideoDrawn(unsigned uid, int width, int height)
{
    int session = 0;
    {
        QMutexLocker lock(&Lock());
        // The transport gives no session here, so the current one is taken; a leave or join before
        // the post runs makes PostInSession drop it.
        if (m_released || !inChannel || m_remote[uid].framed)
            return;
        m_remote[uid].framed = true;
        session = m_session;
    }
    PostInSession(session, QStringLiteral("callback onFirstRemoteVideoFrame uid=%1").arg(uid),
        [=](rtc::IRtcEngineEventHandler* h) { h->onFirstRemoteVideoFrame(uid, width, height, 0); });
}

void EngineCore::RemoteUserGone(int session, unsigned uid)
{
    QMutexLocker lock(&Lock());
    // Removing the entry clears both first-picture flags, so a user who comes back in the same
    // session is reported again.
    if (!m_released && m_session == session)
        m_remote.remove(uid);
}

} // namespace rtcengine
