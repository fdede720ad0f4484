#pragma once

// The inside of a PeerConnection, shared by the files of its roles (the
// table in README.md says which holds what).
#include "Media.h"
#include "MediaRef.h"
#include "NetPacer.h"
#include "NetPeerConnection.h"
#include "NetSendRate.h"
#include "NetSoundDelay.h"

#include <QDebug>
#include <QMutex>
#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <vector>

namespace rtcnet {

using rtcmedia::Ref;

// What a publisher may send again on the media server's request, in bits
// a second. Each packet the server misses it asks for again, and asks again
// while the answer is on its way: on a narrow link whose queue holds a
// second, the answers to a burst of losses take more than the pictures,
// overfill the link, and lose more, the sound's packets among them. A share
// of the pictures' rate still mends what random loss takes.
struct ResendBudget {
    static constexpr int kShareDivisor = 5;
    static constexpr int kLeastBps = 40000;
    static constexpr qint64 kWindowNs = 500 * 1000 * 1000;
    static int For(int videoBps) { return std::max(videoBps / kShareDivisor, kLeastBps); }

    std::atomic<int> bps { For(rtcnet::SendRate::kStartBps) };
    std::mutex lock;
    qint64 windowNs = 0;
    qint64 bytes = 0;
};

// A part of a connection that fails alone: a received stream's branch (with
// its sink), or the publisher's camera or microphone source. The tag hangs
// on the part's bins (TagPart); an error from inside them, or a flow error
// out of a branch, rebuilds that part only, in the owner's thread.
struct PartTag {
    enum class Kind { Branch, Camera, Microphone };
    Kind kind = Kind::Branch;
    int mline = -1; // a branch's stream
    quint64 build = 0; // which build of the part; a rebuild has a new one
    std::weak_ptr<PeerConnection::Inner> inner;
    std::atomic<bool> failed { false };
};

// The failures of a part that is rebuilt when it fails: one that fails
// again each time soon after it is rebuilt is given up. A part that worked
// a while between its failures (a stream with a fault every few seconds)
// is rebuilt each time.
struct Failures {
    static constexpr int kGiveUpAfter = 3;
    // Failures further apart than this are not in a row.
    static constexpr qint64 kInRowMs = 5000;
    int inRow = 0;
    qint64 lastAtMs = 0;
    bool givenUp = false;
    // Counts a failure; true once the part is to be given up.
    bool Count();
};

struct PeerConnection::Inner : std::enable_shared_from_this<PeerConnection::Inner> {
    Role role = Role::Publisher;
    std::shared_ptr<Relay> relay;
    QStringList turnServers;
    Events events;
    unsigned localUid = 0;
    Ref<GstElement> pipeline;
    GstElement* webrtc = nullptr; // the pipeline's
    // Signal handlers whose data is this connection, each on an element of
    // the pipeline; disconnected as it closes.
    std::vector<std::pair<GObject*, gulong>> handlers;
    // ICE and DTLS are up: until then webrtcbin holds what it is handed,
    // and would send it all at once when the handshake ends.
    std::atomic<bool> secured { false };
    std::atomic<qint64> handedOn { 0 };

    // --- Publisher (NetPeerConnectionSending.cpp). The pointers and what
    // the sources are rebuilt from belong to the owner's thread.
    QString cameraId;
    QString microphoneId;
    // The picture sent: the camera, or black while the camera is off (the
    // camera is then closed).
    GstElement* selector = nullptr; // the pipeline's
    GstElement* camera = nullptr; // the pipeline's; replaced when it fails
    GstElement* microphone = nullptr; // the pipeline's; replaced when it fails
    Ref<GstPad> cameraPad;
    Ref<GstPad> blackPad;
    Ref<GstPad> soundInput; // where the microphone's sound enters the sender
    std::shared_ptr<PartTag> cameraTag;
    std::shared_ptr<PartTag> microphoneTag;
    Failures cameraFailures;
    Failures microphoneFailures;
    Ref<GstElement> encoder;
    Ref<GstElement> soundEncoder;
    Ref<GstElement> shape; // the sent pictures' size and rate
    // Withheld from the connection: pictures while the camera is off, and
    // sound while it is digital silence once the encoder has given its
    // first packet (whose caps the offer is made of).
    std::atomic<bool> videoMuted { false };
    std::atomic<bool> soundEncoded { false };
    std::atomic<bool> soundHeld { false };
    std::atomic<int> uncapped { 0 }; // senders that have encoded nothing yet
    std::shared_ptr<ResendBudget> resend = std::make_shared<ResendBudget>();
    std::shared_ptr<rtcnet::Pacer> pacer = std::make_shared<rtcnet::Pacer>(rtcnet::SendRate::kStartBps);
    QByteArray shapeCaps;
    int keyEvery = 60; // pictures between key frames at most

    // --- Subscriber (NetPeerConnectionReceiving.cpp)
    std::shared_ptr<MediaHooks> hooks;
    std::shared_ptr<StreamOwners> owners;
    // The received streams by m-line, each with the pad webrtcbin gives its
    // packets (a new one for every new run of them: an m-line the server
    // hands to another feed, sound back after a quiet spell) and the branch
    // behind it. Streaming threads add to it, the owner's thread rebuilds,
    // swaps and drops branches.
    struct Received {
        Ref<GstPad> pad; // webrtcbin's
        QByteArray encoding;
        unsigned uid = 0;
        bool sound = false;
        bool decoding = false; // else dropped undecoded
        quint32 ssrc = 0;
        quint64 build = 0; // of the branch made last for it
        Failures failures;
        // When the latest packet came (sound), monotonic µs.
        std::shared_ptr<std::atomic<gint64>> heardUs;
    };
    QMutex receivedLock;
    std::map<int, Received> received;
    quint64 builds = 0; // branch builds handed out
    QList<quint32> ended; // ssrcs of streams retired, whose jitter buffers are to go
    // Retires the received streams drop names, and lets their jitter
    // buffers go (owner's thread); the uids of those.
    QSet<unsigned> RetireWhere(const std::function<bool(int mline, const Received&)>& drop);
    // Subscriber: the ssrcs of streams ended on purpose, until a packet of
    // theirs comes: the server's reports on them are kept from rtpbin's
    // demuxer, each of which would make the stream again, with its jitter
    // buffer's thread.
    struct Forgotten {
        QMutex lock;
        QSet<quint32> ssrcs;
        std::atomic<bool> any { false };
    };
    std::shared_ptr<Forgotten> forgotten = std::make_shared<Forgotten>();
    // Held while rtpbin ends streams; closing once the pipeline stops,
    // whose end must not meet rtpbin ending one.
    struct Clearing {
        QMutex lock;
        bool closing = false;
    };
    std::shared_ptr<Clearing> clearing = std::make_shared<Clearing>();
    Ref<GstPad> receiving; // what every packet received passes
    // The payload types the server's offer gives the sound, and the
    // sound's jitter buffers (weakly: the session drops a buffer when its
    // stream ends) with how long each waits; under receivedLock.
    QSet<int> soundPayloads;
    struct SoundBuffer {
        GWeakRef buffer;
        rtcnet::SoundDelay delay;
        explicit SoundBuffer(GstElement* element) { g_weak_ref_init(&buffer, element); }
        ~SoundBuffer() { g_weak_ref_clear(&buffer); }
        SoundBuffer(const SoundBuffer&) = delete;
        SoundBuffer& operator=(const SoundBuffer&) = delete;
    };
    std::list<SoundBuffer> soundBuffers;

    // Promises handed to webrtcbin and not answered yet, each referenced
    // here: webrtcbin that stops with an operation still queued drops it
    // unanswered, and nobody would let its promise go. Expired as the
    // connection closes.
    QMutex promisesLock;
    std::vector<Ref<GstPromise>> pending;
    void Await(GstPromise* promise);
    void Settled(GstPromise* promise);
    void ExpirePending();

    // The connection as a whole failed (not while it closes).
    void Fail(const QString& message);
    void PostDescription(GstWebRTCSessionDescription* description);
};

using InnerPtr = std::shared_ptr<PeerConnection::Inner>;

// An RTP packet's payload type; -1 for one too short to have it.
inline int PayloadType(GstBuffer* packet)
{
    guint8 header[2] = {};
    if (gst_buffer_extract(packet, 0, header, sizeof header) < sizeof header)
        return -1;
    return header[1] & 0x7f;
}

// --- NetPeerConnection.cpp
// A pipeline of its own with webrtcbin (named "webrtc") in it, set up for
// the school's relays and shown to the part watcher as part; the webrtcbin,
// or null.
GstElement* NewPipeline(const InnerPtr& inner, rtcmedia::Part part, unsigned localUid);
// The connection a handler's data (a std::weak_ptr<Inner>*) names, if it
// is still there.
InnerPtr FromWeak(gpointer data);
// Connects callback to signal of instance (an element of the pipeline) with
// a weak reference to the connection as its data (std::weak_ptr<Inner>*),
// freed with the handler, which the connection disconnects as it closes.
void ConnectWeakly(const InnerPtr& inner, gpointer instance, const char* signal, GCallback callback);
// Hangs tag on bin: what fails inside it is the tagged part's.
void TagPart(GstElement* bin, const std::shared_ptr<PartTag>& tag);
// The part object lies in, if any.
std::shared_ptr<PartTag> PartOf(GstObject* object);
// Tells the owner's thread, once per build, that the part failed; any thread.
void ReportPartFailure(const std::shared_ptr<PartTag>& tag, const QString& why);

// --- NetPeerConnectionNegotiation.cpp
void CreateOffer(const InnerPtr& inner);

// --- Rebuilding a failed part, owner's thread
void RebuildSource(const InnerPtr& inner, const PartTag& tag); // NetPeerConnectionSending.cpp
void RebuildBranch(const InnerPtr& inner, const PartTag& tag); // NetPeerConnectionReceiving.cpp

// --- NetPeerConnectionRelays.cpp
// Gives back the allocations the ICE agent of webrtc holds on the relays,
// without waiting: the stopped pipeline is kept until the relays answered
// or gave up, at most a few seconds, by the calling thread's event loop (or
// as the thread ends).
void GiveBackRelays(GstElement* pipeline, GstElement* webrtc);

} // namespace rtcnet
