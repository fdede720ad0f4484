// The local user's own picture outside a room, the views bound, and the
// first pictures of remote users as the transport reports them.
#include "EngineCore.h"
#include "platform/RtcEngine.h"

#include <QWidget>

using namespace rtcengine;

namespace rtcengine {

void EngineCore::UpdatePreview()
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    bool wanted = false;
    unsigned uid = 0;
    {
        QMutexLocker lock(&Lock());
        wanted = previewActive() && !m_room;
        uid = m_uid;
    }
    if (wanted == m_ownPicture.IsRunning())
        return;
    if (wanted)
        m_ownPicture.Start(CurrentDevice(DeviceKind::Camera), uid);
    else
        m_ownPicture.Stop();
}

void EngineCore::WatchView(unsigned uid, QWidget* view)
{
    QMetaObject::Connection watch;
    if (view) {
        std::weak_ptr<EngineCore> self = shared_from_this();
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
    if (!m_released && m_session == session)
        m_remote.remove(uid);
}

} // namespace rtcengine
