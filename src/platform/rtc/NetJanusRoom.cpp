// The room's control channel and session: the WebSocket to the media
// server, its requests and what it reports, the connections' events, and
// the session's end.
#include "NetJanusRoom.h"
#include "NetJanusRoomInner.h"
#include "NetTurnTunnel.h"

#include "Media.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

namespace rtcnet {

namespace {

// Often enough for a server that stopped answering to be found out within
// seconds (NetJanusRoomLink.cpp); the server ends a silent session after
// 60 s.
constexpr int kKeepAliveMs = 2000;
constexpr int kLevelsMs = 250;
constexpr quint64 kMaxMessageBytes = 4 * 1024 * 1024;
// A server answers a join within a second or two, a busy one within
// several; one that took the connection but answers nothing (starting up,
// or stuck) is joined again rather than waited for as long as the lesson
// lasts.
constexpr int kJoinAnswerMs = 15000;

// The mid of each kind of stream ("audio", "video") an SDP describes.
QMap<QString, QString> Mids(const QString& sdp)
{
    QMap<QString, QString> mids;
    QString kind;
    for (const QString& line : sdp.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("m=")))
            kind = trimmed.mid(2).section(QLatin1Char(' '), 0, 0);
        else if (trimmed.startsWith(QLatin1String("a=mid:")) && !mids.contains(kind))
            mids.insert(kind, trimmed.mid(6));
    }
    return mids;
}

// GstWebRTCICEConnectionState
constexpr int kIceFailed = 4;

} // namespace

JanusRoom::JanusRoom(JoinParams params, std::shared_ptr<RoomHooks> hooks)
    : m_params(std::move(params))
    , m_hooks(std::move(hooks))
    , m_relay(std::make_shared<Relay>(this))
    , m_owners(std::make_shared<StreamOwners>())
    , m_wantedPeers(m_params.wantedPeers)
{
    for (unsigned uid : qAsConst(m_wantedPeers))
        m_owners->SetVideoWanted(uid, true);
    m_keepAlive = new QTimer(this);
    m_keepAlive->setInterval(kKeepAliveMs);
    connect(m_keepAlive, &QTimer::timeout, this, &JanusRoom::KeepAlive);
    m_levels = new QTimer(this);
    m_levels->setInterval(kLevelsMs);
    connect(m_levels, &QTimer::timeout, this, [this] {
        // Often enough for a muted voice's decoding to go soon after it.
        if (PeerConnection* subscriber = m_subscriber.get())
            subscriber->DropQuietSound();
        const rtcmedia::VolumeIndication indication = rtcmedia::Indication(rtcmedia::Levels());
        const int speakers = indication.speakers;
        const int total = indication.total;
        m_hooks->Post(QString(),
            [speakers, total](rtc::IRtcEngineEventHandler* h) { h->onAudioVolumeIndication(speakers, total); });
    });
    m_stats = new QTimer(this);
    m_stats->setInterval(kStatsMs);
    connect(m_stats, &QTimer::timeout, this, [this] {
        // Each reply comes back in this thread; a connection replaced since
        // has counts of its own, so stale replies are dropped.
        if (PeerConnection* publisher = m_publisher.get())
            publisher->MeasureLink([this, serial = m_publisherLife.serial](const LinkCounts& counts) {
                if (serial == m_publisherLife.serial && m_publisher)
                    OnSent(counts);
            });
        if (PeerConnection* subscriber = m_subscriber.get())
            subscriber->AdaptSoundDelay();
        MeasureReceived();
        // The tile of pictures held back keeps showing the last one: it is
        // handed on again, as a still picture, so that it is not taken for
        // pictures that stopped.
        for (auto pause = m_videoPauses.cbegin(); pause != m_videoPauses.cend(); ++pause) {
            if (pause->Paused())
                rtcmedia::RepeatLastPicture(pause.key());
        }
    });
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &JanusRoom::Connect);
    m_joinDeadline = new QTimer(this);
    m_joinDeadline->setSingleShot(true);
    m_joinDeadline->setInterval(kJoinAnswerMs);
    connect(m_joinDeadline, &QTimer::timeout, this,
        [this] { Interrupt(QStringLiteral("the media server did not answer the join")); });
    for (Side side : { Side::Publisher, Side::Subscriber }) {
        QTimer*& rebuild = LifeOf(side).rebuild;
        rebuild = new QTimer(this);
        rebuild->setSingleShot(true);
        if (side == Side::Publisher)
            connect(rebuild, &QTimer::timeout, this, &JanusRoom::Republish);
        else
            connect(rebuild, &QTimer::timeout, this, &JanusRoom::Subscribe);
    }
    m_probeTimer = new QTimer(this);
    m_probeTimer->setSingleShot(true);
    connect(m_probeTimer, &QTimer::timeout, this, &JanusRoom::Probe);
    // Runs from the start and from an interruption until the media is up:
    // a lesson without media is told, whatever keeps it out (a join whose
    // connections never come up too).
    m_lostTimer = new QTimer(this);
    m_lostTimer->setSingleShot(true);
    connect(m_lostTimer, &QTimer::timeout, this, [this] {
        if (m_mediaUp || m_lost)
            return;
        m_lost = true;
        Compose();
        m_hooks->Post(
            QStringLiteral("callback onConnectionLost"), [](rtc::IRtcEngineEventHandler* h) { h->onConnectionLost(); });
    });
}

JanusRoom::~JanusRoom()
{
    Stop();
}

void JanusRoom::Start()
{
    m_lostTimer->start(kLostAfterMs);
    m_turnServers = OpenRelays(m_params.relays, this);
    Connect();
}

void JanusRoom::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_retry->stop();
    m_lostTimer->stop();
    m_publisherLife.rebuild->stop();
    m_subscriberLife.rebuild->stop();
    StopProbe();
    DropSession();
    m_ownPicture.Stop();
    m_relay->Close();
}

void JanusRoom::Connect()
{
    if (m_stopped)
        return;
    StopProbe();
    DropSession();
    m_reached = false;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // The server's messages are a few kilobytes; a giant one closes the
    // channel (and the engine joins again) instead of filling the memory.
    m_socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    connect(m_socket, &QWebSocket::connected, this, &JanusRoom::OnConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &JanusRoom::OnDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &JanusRoom::OnText);
    QNetworkRequest request(m_params.server);
    request.setRawHeader("Sec-WebSocket-Protocol", "janus-protocol");
    m_socket->open(request);
    m_joinDeadline->start();
}

void JanusRoom::OnConnected()
{
    m_reached = true;
    m_heard.start();
    const int generation = m_generation;
    Send({ { "janus", "create" } }, [this, generation](const QJsonObject& reply) {
        if (generation != m_generation)
            return;
        m_session = qint64(reply.value("data").toObject().value("id").toDouble());
        if (reply.value("janus") != QLatin1String("success") || !m_session)
            return Interrupt(QStringLiteral("no session: %1").arg(QString::fromUtf8(QJsonDocument(reply).toJson())));
        m_keepAlive->start();
        Attach([this](qint64 handle) {
            m_publisherHandle = handle;
            JoinAsPublisher();
        });
    });
}

void JanusRoom::OnDisconnected()
{
    const QString why = m_socket ? m_socket->errorString() : QString();
    Interrupt(QStringLiteral("control channel closed (%1)").arg(why));
}

void JanusRoom::Send(QJsonObject message, Reply reply)
{
    if (!m_socket)
        return;
    const QString transaction = QString::number(++m_transaction);
    message.insert("transaction", transaction);
    if (reply)
        m_pending.insert(transaction, std::move(reply));
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void JanusRoom::SendToHandle(qint64 handle, const QJsonObject& body, const QJsonObject& jsep, Reply reply)
{
    QJsonObject message { { "janus", "message" }, { "session_id", m_session }, { "handle_id", handle },
        { "body", body } };
    if (!jsep.isEmpty())
        message.insert("jsep", jsep);
    Send(message, std::move(reply));
}

void JanusRoom::Attach(std::function<void(qint64)> done)
{
    const int generation = m_generation;
    Send({ { "janus", "attach" }, { "session_id", m_session }, { "plugin", "janus.plugin.videoroom" } },
        [this, generation, done](const QJsonObject& reply) {
            if (generation != m_generation)
                return;
            const qint64 handle = qint64(reply.value("data").toObject().value("id").toDouble());
            if (reply.value("janus") != QLatin1String("success") || !handle)
                return Interrupt(QStringLiteral("videoroom not attached"));
            done(handle);
        });
}

void JanusRoom::OnText(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "RTC media server: unreadable message dropped," << text.size() << "characters";
        return;
    }
    m_heard.start();
    const QJsonObject message = document.object();
    const QString kind = message.value("janus").toString();
    const QString transaction = message.value("transaction").toString();
    const bool answer
        = kind == QLatin1String("success") || kind == QLatin1String("error") || kind == QLatin1String("event");
    if (answer && m_pending.contains(transaction)) {
        m_pending.take(transaction)(message);
        return;
    }
    const qint64 sender = qint64(message.value("sender").toDouble());
    const bool fromPublisher = sender && sender == m_publisherHandle;
    const bool fromSubscriber = sender && sender == m_subscriberHandle;
    if (kind == QLatin1String("event")) {
        const QJsonObject data = message.value("plugindata").toObject().value("data").toObject();
        const QJsonObject jsep = message.value("jsep").toObject();
        if (fromPublisher)
            OnPublisherEvent(data, jsep);
        else if (fromSubscriber)
            OnSubscriberEvent(data, jsep);
    } else if (kind == QLatin1String("trickle")) {
        const QJsonObject candidate = message.value("candidate").toObject();
        PeerConnection* peer = fromPublisher ? m_publisher.get() : fromSubscriber ? m_subscriber.get() : nullptr;
        if (peer && candidate.value("candidate").isString())
            peer->AddRemoteCandidate(
                candidate.value("sdpMLineIndex").toInt(-1), candidate.value("candidate").toString());
    } else if (kind == QLatin1String("webrtcup") && (fromPublisher || fromSubscriber)) {
        m_upHandles.insert(sender);
        m_anyUp = true;
        LifeOf(fromPublisher ? Side::Publisher : Side::Subscriber).upFor.start();
        if (fromPublisher) {
            // Others learn of the streams only now; their mutes follow.
            m_sending = true;
            AnnounceMutes();
        }
        CheckMediaUp();
    } else if (kind == QLatin1String("slowlink")) {
        (fromPublisher == message.value("uplink").toBool() ? m_slowRxAt : m_slowTxAt) = Now();
    } else if (kind == QLatin1String("hangup") && fromPublisher && !m_publisher) {
        // The end of the publisher's connection that failed, which the
        // next one waits for.
        OnOldPublisherClosed();
    } else if (kind == QLatin1String("hangup") && (fromSubscriber || (fromPublisher && m_sending))) {
        // The server ended one connection: it alone is made anew. Only
        // the end of a publisher's connection that is up counts: one made
        // anew waited for the end of the one before.
        ConnectionFailed(fromPublisher ? Side::Publisher : Side::Subscriber,
            QStringLiteral("hang-up: %1").arg(message.value("reason").toString().left(200)));
    } else if (kind == QLatin1String("detached") && fromSubscriber) {
        ConnectionFailed(Side::Subscriber, QStringLiteral("the server let the handle go"));
    } else if (kind == QLatin1String("detached") && fromPublisher) {
        Interrupt(QStringLiteral("the server let the publisher go"));
    } else if (kind == QLatin1String("timeout")) {
        Interrupt(QStringLiteral("session timed out"));
    } else if (kind == QLatin1String("error")) {
        qWarning().noquote() << "RTC media server error:"
                             << message.value("error").toObject().value("reason").toString();
    }
}

PeerConnection::Events JanusRoom::PeerEvents(Side side)
{
    const bool publisher = side == Side::Publisher;
    const qint64 handle = publisher ? m_publisherHandle : m_subscriberHandle;
    const int serial = ++LifeOf(side).serial;
    // Reports of a connection dropped since are stale.
    const auto current = [this, side, serial] { return serial == LifeOf(side).serial; };
    PeerConnection::Events events;
    events.description = [this, current, handle, publisher](const QString& type, const QString& sdp) {
        if (!current())
            return;
        if (type == QLatin1String("offer"))
            m_sentMids = Mids(sdp);
        SendToHandle(handle, { { "request", publisher ? "publish" : "start" } }, { { "type", type }, { "sdp", sdp } });
    };
    events.candidate = [this, current, handle](int mline, const QString& candidate) {
        if (current())
            Trickle(handle, mline, candidate);
    };
    events.iceState = [this, current, side](int state) {
        if (current() && state == kIceFailed)
            ConnectionFailed(side, QStringLiteral("ICE failed"));
    };
    // The connection as a whole carries nothing any more (what fails of
    // one stream or device inside it the connection mends itself).
    events.failed = [this, current, side](const QString& message) {
        if (current())
            ConnectionFailed(side, QStringLiteral("media pipeline failed: %1").arg(message));
    };
    // What the connection could not mend: a camera or microphone given up.
    events.sourceLost = [this, current](bool camera, const QString& device) {
        if (!current())
            return;
        const QByteArray id = device.toUtf8();
        m_hooks->Post(QStringLiteral("callback on%1DeviceStateChanged disabled").arg(camera ? "Video" : "Audio"),
            [camera, id](rtc::IRtcEngineEventHandler* handler) {
                if (camera)
                    handler->onVideoDeviceStateChanged(
                        id.constData(), rtc::VIDEO_CAPTURE_DEVICE, rtc::MEDIA_DEVICE_STATE_DISABLED);
                else
                    handler->onAudioDeviceStateChanged(
                        id.constData(), rtc::AUDIO_RECORDING_DEVICE, rtc::MEDIA_DEVICE_STATE_DISABLED);
            });
    };
    return events;
}

void JanusRoom::Trickle(qint64 handle, int mline, const QString& candidate)
{
    QJsonObject body;
    if (candidate.isEmpty())
        body.insert("completed", true);
    else
        body = { { "candidate", candidate }, { "sdpMLineIndex", mline } };
    Send({ { "janus", "trickle" }, { "session_id", m_session }, { "handle_id", handle }, { "candidate", body } });
}

void JanusRoom::DropSession()
{
    ++m_generation;
    m_joinDeadline->stop();
    m_pending.clear();
    m_keepAlive->stop();
    m_levels->stop();
    m_stats->stop();
    m_publisherLife.rebuild->stop();
    m_subscriberLife.rebuild->stop();
    DropPublisher();
    DropSubscriber();
    m_waiting.clear();
    m_subscriberBusy = false;
    m_requested.clear();
    m_vagueRefusals = 0;
    m_joined = false;
    m_mediaUp = false;
    m_upHandles.clear();
    m_anyUp = false;
    if (m_socket) {
        m_socket->disconnect(this);
        if (m_session && m_socket->state() == QAbstractSocket::ConnectedState) {
            Send({ { "janus", "destroy" }, { "session_id", m_session } });
            m_socket->flush();
        }
        m_socket->close();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_session = m_publisherHandle = m_subscriberHandle = 0;
    KeepOwnPicture();
}

} // namespace rtcnet
