// The local user in the room: the publisher's join, what the room tells
// it, the connection that sends the local media, and its mutes.
#include "NetJanusRoom.h"
#include "NetJanusRoomInner.h"

#include <QDebug>
#include <QJsonArray>
#include <QTimer>
#include <utility>

namespace rtcnet {

namespace {

// The server closes a connection within a moment of its answer that it
// will.
constexpr int kOldPublisherCloseMs = 2000;

} // namespace

void JanusRoom::SetAudioMuted(bool muted)
{
    if (m_params.audioMuted == muted)
        return;
    // The microphone source goes silent by itself; the others learn it here.
    m_params.audioMuted = muted;
    AnnounceMutes();
}

void JanusRoom::SetVideoMuted(bool muted)
{
    if (m_params.videoMuted == muted)
        return;
    m_params.videoMuted = muted;
    if (m_publisher)
        m_publisher->SetVideoMuted(muted);
    KeepOwnPicture();
    AnnounceMutes();
}

void JanusRoom::AnnounceMutes()
{
    if (!m_sending || m_sentMids.isEmpty())
        return;
    QJsonArray descriptions;
    for (auto mid = m_sentMids.begin(); mid != m_sentMids.end(); ++mid) {
        const bool muted = mid.key() == QLatin1String("audio") ? m_params.audioMuted : m_params.videoMuted;
        descriptions.append(
            QJsonObject { { "mid", mid.value() }, { "description", muted ? MutedDescription() : mid.key() } });
    }
    SendToHandle(m_publisherHandle, { { "request", "configure" }, { "descriptions", descriptions } });
}

void JanusRoom::JoinAsPublisher()
{
    const QString id = QString::number(m_params.uid);
    SendToHandle(m_publisherHandle,
        { { "request", "join" }, { "ptype", "publisher" }, { "room", m_params.room }, { "id", id }, { "display", id },
            { "token", m_params.key } });
}

void JanusRoom::OnPublisherEvent(const QJsonObject& data, const QJsonObject& jsep)
{
    const QString what = data.value("videoroom").toString();
    if (data.contains("error_code")) {
        const int code = data.value("error_code").toInt();
        const QString text = data.value("error").toString();
        if (m_session && !m_joined)
            return Refused(code, text);
        qWarning().noquote() << "RTC media server refused a request:" << code << text;
        return;
    }
    if (what == QLatin1String("joined")) {
        m_joined = true;
        m_joinDeadline->stop();
        m_privateId = QString::number(qint64(data.value("private_id").toDouble()));
        m_everJoined = true;
        m_probeAnswered = false;
        m_txMeasured = m_rxMeasured = 0;
        Compose();
        m_levels->start();
        m_stats->start();
        const QJsonArray publishers = data.value("publishers").toArray();
        QSet<QString> present;
        for (const QJsonValue& publisher : publishers)
            present.insert(FeedId(publisher.toObject().value("id")));
        // Whoever left while the link was down is gone.
        for (const QString& feed : m_feeds.keys()) {
            if (!present.contains(feed))
                RemovePublisher(feed);
        }
        AddPublishers(publishers);
        if (m_params.sendAudio || m_params.sendVideo)
            Publish();
        // With nothing to send or receive, the join is all there is.
        return CheckMediaUp();
    }
    if (data.contains("publishers"))
        AddPublishers(data.value("publishers").toArray());
    for (const char* gone : { "unpublished", "leaving", "kicked" }) {
        const QJsonValue feed = data.value(QLatin1String(gone));
        if (!feed.isUndefined() && feed != QLatin1String("ok"))
            RemovePublisher(FeedId(feed));
    }
    if (jsep.value("type") == QLatin1String("answer") && m_publisher) {
        m_publisher->SetRemoteDescription(QStringLiteral("answer"), jsep.value("sdp").toString());
    }
    // The last one to receive may have gone.
    CheckMediaUp();
}

void JanusRoom::Publish()
{
    // A device chosen since the join is the one sent after a rejoin; one
    // unplugged since gives way to the system default.
    m_params.microphone = rtcmedia::ChosenDevice(rtcmedia::DeviceKind::Recording);
    m_params.camera = rtcmedia::ChosenDevice(rtcmedia::DeviceKind::Camera);
    m_sentBefore = {};
    m_sendRate = {};
    // The camera opens once: the publisher takes it over.
    m_ownPicture.Stop();
    m_publisher
        = std::make_unique<PeerConnection>(PeerConnection::Role::Publisher, m_relay, PeerEvents(Side::Publisher));
    m_publisher->UseRelays(m_turnServers);
    if (!m_publisher->StartPublisher(m_params.microphone, m_params.camera, m_params.sendAudio, m_params.sendVideo,
            m_params.videoMuted, m_params.uid)) {
        qWarning() << "RTC engine: the local media cannot be sent";
        m_publisher.reset();
        KeepOwnPicture();
        return;
    }
}

void JanusRoom::Republish()
{
    if (!m_joined || m_publisher)
        return;
    // Waited for the old connection's end long enough.
    if (std::exchange(m_unpublish, Unpublish::None) == Unpublish::Closing)
        return Publish();
    // The server may hold on to the connection that failed here: it lets
    // it go first, or answers that it had ("not published"). It closes it
    // some time after its answer, and would close a new one offered
    // before with it: the new one waits for the hang-up, or a while. The
    // others see the local user's streams go and come back.
    m_unpublish = Unpublish::Asked;
    const int serial = m_publisherLife.serial;
    const int generation = m_generation;
    SendToHandle(
        m_publisherHandle, { { "request", "unpublish" } }, {}, [this, serial, generation](const QJsonObject& answer) {
            if (generation != m_generation || serial != m_publisherLife.serial || m_publisher)
                return;
            const QJsonValue unpublished
                = answer.value("plugindata").toObject().value("data").toObject().value(QLatin1String("unpublished"));
            if (unpublished != QLatin1String("ok") || m_oldPublisherClosed) {
                m_unpublish = Unpublish::None;
                return Publish();
            }
            m_unpublish = Unpublish::Closing;
            m_publisherLife.rebuild->start(kOldPublisherCloseMs);
        });
}

void JanusRoom::OnOldPublisherClosed()
{
    m_oldPublisherClosed = true;
    if (m_unpublish != Unpublish::Closing)
        return;
    m_unpublish = Unpublish::None;
    m_publisherLife.rebuild->stop();
    Publish();
}

void JanusRoom::DropPublisher()
{
    ++m_publisherLife.serial;
    m_unpublish = Unpublish::None;
    m_oldPublisherClosed = false;
    m_publisher.reset();
    m_upHandles.remove(m_publisherHandle);
    m_sending = false;
    m_sentMids.clear();
    m_sentBefore = {};
    m_txMeasured = 0;
}

void JanusRoom::KeepOwnPicture()
{
    const bool show = !m_stopped && !m_publisher && m_params.sendVideo && !m_params.videoMuted;
    if (!show)
        m_ownPicture.Stop();
    else if (!m_ownPicture.IsRunning())
        m_ownPicture.Start(m_params.camera, m_params.uid);
}

} // namespace rtcnet
