#pragma once

// One WebRTC peer connection of the engine (GStreamer's webrtcbin in a
// pipeline of its own): the publisher sends the local microphone and camera,
// the subscriber receives every stream the media server offers it. The
// owner talks to it from one thread; what webrtcbin reports from its own
// threads reaches the owner through the Relay, in the owner's thread, where
// a failed part is rebuilt too (the owner's thread runs an event loop).

#include "platform/RtcEngine.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace rtcnet {

// Hands work from GStreamer's threads to an object's thread; after Close
// nothing more is handed on.
class Relay
{
public:
    explicit Relay(QObject* target)
        : m_target(target)
    { }
    void Post(std::function<void()> f);
    void Close();

private:
    QMutex m_mutex;
    QObject* m_target;
};

// What the media side of the engine does with received media; called on
// streaming threads.
class MediaHooks
{
public:
    virtual ~MediaHooks() = default;
    virtual void RemoteVideoDecoded(unsigned uid, int width, int height) = 0;
};

// Which user a received stream belongs to, by the stream's m-line index,
// whose pictures are wanted (shown in a view, not switched off) and whose
// sound is described muted.
class StreamOwners
{
public:
    void Set(const QMap<int, unsigned>& owners);
    unsigned Owner(int mline) const; // 0 when unknown
    // The m-line of each ssrc the server's offer describes: what a received
    // stream belongs to. The transceiver webrtcbin gives a stream's pad may
    // be another m-line's of the same payload type, which every sound (and
    // every picture) of the subscription shares.
    void SetMlines(const QMap<quint32, int>& mlineOfSsrc);
    int DescribedMline(quint32 ssrc) const; // -1 when not described
    void SetVideoWanted(unsigned uid, bool wanted);
    bool VideoWanted(unsigned uid) const;
    // Whether uid's sound is described muted.
    void SetSoundMuted(unsigned uid, bool muted);
    bool SoundMuted(unsigned uid) const;

private:
    mutable QMutex m_mutex;
    QMap<int, unsigned> m_owners;
    QMap<quint32, int> m_mlines;
    QSet<unsigned> m_wanted;
    QSet<unsigned> m_soundMuted;
};

// One received stream's counts since the start; jitter as last estimated.
struct StreamCounts {
    quint32 ssrc = 0;
    qint64 packets = 0;
    qint64 lost = 0;
    qint64 bytes = 0;
    double jitterMs = 0;
    // What the server says it sent of the stream (its latest sender
    // report), and when by its clock; negative while it said nothing.
    qint64 serverSent = -1;
    double serverSentAtMs = 0;
};

// What webrtcbin's statistics tell of a connection: the streams received,
// what was sent, and the receiver reports on it that came back.
struct LinkCounts {
    QList<StreamCounts> received;
    // The server's sender reports by ssrc: packets sent, when (ms by its
    // clock).
    QMap<quint32, QPair<qint64, double>> serverSent;
    qint64 sentPackets = 0;
    qint64 sentBytes = 0;
    bool reported = false; // a receiver report on what was sent came back
    qint64 reportedLost = 0;
    qint64 reportedSeq = 0; // the highest sequence numbers the reports name
    double fractionLost = 0; // of the latest reports, 0 to 1
    double rttMs = -1;
    double sentJitterMs = 0; // as the receiver of what was sent saw it
    qint64 handedOn = 0; // media buffers the senders handed to the connection
};

class PeerConnection
{
public:
    enum class Role { Publisher, Subscriber };
    struct Events {
        // The local offer or answer, once set locally.
        std::function<void(const QString& type, const QString& sdp)> description;
        // A local candidate; an empty one once gathering is complete.
        std::function<void(int mline, const QString& candidate)> candidate;
        // webrtcbin's ICE connection state (GstWebRTCICEConnectionState).
        std::function<void(int state)> iceState;
        // The connection as a whole failed (webrtcbin, the transport, an
        // encoder, a description refused) and is to be made anew. A part
        // that fails alone (a received stream's branch, the camera or the
        // microphone source) is rebuilt inside the connection and never
        // reported here.
        std::function<void(const QString& message)> failed;
        // Publisher: the camera (camera true) or the microphone, opened from
        // device, kept failing or did not open again, and is given up:
        // black pictures, or nothing, are sent in its place.
        std::function<void(bool camera, const QString& device)> sourceLost;
    };

    PeerConnection(Role role, std::shared_ptr<Relay> relay, Events events);
    ~PeerConnection(); // stops the pipeline and every thread of it

    // The relays ("turn://user:pass@host:port?transport=tcp") to gather
    // candidates on; set before Start*.
    void UseRelays(const QStringList& turnServers);

    // Publisher: builds the senders and offers once each has encoded its
    // first picture or sound. A muted camera stays
    // closed and nothing is sent for it; nor is anything sent (or encoded)
    // for sound that is digital silence, as a muted microphone gives.
    bool StartPublisher(
        const QString& microphone, const QString& camera, bool audio, bool video, bool videoMuted, unsigned uid);
    // Subscriber: builds an empty receiver. Pictures of a user whose
    // pictures are not wanted are neither decoded nor drawn; SetVideoWanted
    // brings a stream already received in line. localUid names the
    // connection to the part watcher (rtcmedia::WatchPart).
    bool StartSubscriber(
        std::shared_ptr<MediaHooks> hooks, std::shared_ptr<StreamOwners> owners, unsigned localUid = 0);
    // An answer (publisher) or an offer, which the subscriber answers.
    void SetRemoteDescription(const QString& type, const QString& sdp);
    void AddRemoteCandidate(int mline, const QString& candidate);
    void SetVideoMuted(bool muted);
    void SetVideoWanted(unsigned uid, bool wanted);
    // What the encoders aim at: the video's bitrate and picture size and
    // rate, and the loss the sound's in-band error correction is to cover.
    void SetSendRate(int videoBps, int width, int height, int fps, int lossPercent);
    // Subscriber: lets each received sound wait as long as its link needs
    // for late packets; called on every measurement.
    void AdaptSoundDelay();
    // Subscriber: drops what is received on an m-line no longer of the
    // user it was (gone, or the server handed it to another feed); called
    // once the owners are set anew.
    void DropStaleStreams();
    // Subscriber: drops the decoding of sound that has brought no packet
    // for 1 s once described muted, else for 10 s; it is set up again at
    // its next packet. Called every quarter of a second.
    void DropQuietSound();
    // webrtcbin's statistics as counted since the start, handed to done in
    // the owner's thread.
    void MeasureLink(std::function<void(const LinkCounts&)> done);

    struct Inner;

private:
    std::shared_ptr<Inner> m_inner;
};

} // namespace rtcnet
