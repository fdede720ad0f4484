#pragma once

// The inside of a PeerConnection, shared by its sending side
// (NetPeerConnection.cpp) and its receiving side (NetPeerConnectionReceiving.cpp).
#include "Media.h"
#include "NetPacer.h"
#include "NetPeerConnection.h"
#include "NetSendRate.h"
#include "NetSoundDelay.h"

#include <QDebug>
#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

namespace rtcnet {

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

struct PeerConnection::Inner {
    Role role = Role::Publisher;
    std::shared_ptr<Relay> relay;
    QStringList turnServers;
    Events events;
    std::shared_ptr<MediaHooks> hooks;
    std::shared_ptr<StreamOwners> owners;
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    // The picture sent: the camera, or black while the camera is off (the
    // camera is then closed).
    GstElement* selector = nullptr;
    GstElement* camera = nullptr;
    GstPad* cameraPad = nullptr;
    GstPad* blackPad = nullptr;
    GstElement* encoder = nullptr;
    // Withheld from the connection: pictures while the camera is off, and
    // sound while it is digital silence once the encoder has given its
    // first packet (whose caps the offer is made of).
    std::atomic<bool> videoMuted { false };
    std::atomic<bool> soundEncoded { false };
    std::atomic<bool> soundHeld { false };
    std::atomic<int> uncapped { 0 }; // senders that have encoded nothing yet
    // ICE and DTLS are up: until then webrtcbin holds what it is handed,
    // and would send it all at once when the handshake ends.
    std::atomic<bool> secured { false };
    std::atomic<qint64> handedOn { 0 };
    // Subscriber: the received streams by m-line, each with the pad
    // webrtcbin gives its packets (a new one for every new run of them:
    // an m-line the server hands to another feed, sound back after a
    // quiet spell) and the branch behind it. Streaming threads add to it,
    // the owner's thread swaps and drops branches.
    struct Received {
        GstPad* pad = nullptr; // webrtcbin's, referenced
        unsigned uid = 0;
        bool sound = false;
        bool decoding = false; // else dropped undecoded
        quint32 ssrc = 0;
        // When the latest packet came (sound), monotonic µs.
        std::shared_ptr<std::atomic<gint64>> heardUs;
    };
    QMutex receivedLock;
    QMap<int, Received> received;
    QList<quint32> ended; // ssrcs of streams retired, whose jitter buffers are to go
    // Retires the received streams drop names, and lets their jitter
    // buffers go (owner's thread); the uids of those.
    QSet<unsigned> RetireWhere(const std::function<bool(int mline, const Received&)>& drop);
    // Subscriber: the ssrcs of streams ended on purpose, until a packet of
    // theirs comes: the server's reports on them are kept from rtpbin,
    // each of which would make the stream again, with its jitter buffer's
    // thread.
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
    GstPad* receiving = nullptr; // what every packet received passes, referenced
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
    GstElement* soundEncoder = nullptr;
    GstElement* shape = nullptr; // the sent pictures' size and rate
    std::shared_ptr<ResendBudget> resend = std::make_shared<ResendBudget>();
    std::shared_ptr<rtcnet::Pacer> pacer = std::make_shared<rtcnet::Pacer>(rtcnet::SendRate::kStartBps);
    QByteArray shapeCaps;
    int keyEvery = 60; // pictures between key frames at most

    // Promises handed to webrtcbin and not answered yet, each referenced
    // here: webrtcbin that stops with an operation still queued drops it
    // unanswered, and nobody would let its promise go. Expired as the
    // connection closes.
    QMutex promisesLock;
    QSet<GstPromise*> pending;
    void Await(GstPromise* promise)
    {
        QMutexLocker lock(&promisesLock);
        pending.insert(gst_promise_ref(promise));
    }
    void Settled(GstPromise* promise)
    {
        QMutexLocker lock(&promisesLock);
        if (pending.remove(promise))
            gst_promise_unref(promise);
    }
    void ExpirePending()
    {
        QSet<GstPromise*> left;
        {
            QMutexLocker lock(&promisesLock);
            left.swap(pending);
        }
        for (GstPromise* promise : qAsConst(left)) {
            gst_promise_expire(promise);
            gst_promise_unref(promise);
        }
    }

    void Fail(const QString& message)
    {
        // Closing, webrtcbin refuses what was still asked of it: nothing
        // failed.
        {
            QMutexLocker lock(&clearing->lock);
            if (clearing->closing)
                return;
        }
        qWarning().noquote() << "RTC peer connection:" << message;
        relay->Post([events = events, message] {
            if (events.failed)
                events.failed(message);
        });
    }
    void PostDescription(GstWebRTCSessionDescription* description)
    {
        gchar* text = gst_sdp_message_as_text(description->sdp);
        const QString sdp = QString::fromUtf8(text);
        g_free(text);
        const QString type = QString::fromUtf8(gst_webrtc_sdp_type_to_string(description->type));
        relay->Post([events = events, type, sdp] { events.description(type, sdp); });
    }
};

// An RTP packet's payload type; -1 for one too short to have it.
inline int PayloadType(GstBuffer* packet)
{
    guint8 header[2] = {};
    if (gst_buffer_extract(packet, 0, header, sizeof header) < sizeof header)
        return -1;
    return header[1] & 0x7f;
}

// A pipeline of its own with webrtcbin (named "webrtc") in it, set up for
// the school's relays and shown to the part watcher as part; the webrtcbin,
// or null.
GstElement* NewPipeline(const std::shared_ptr<PeerConnection::Inner>& inner, rtcmedia::Part part, unsigned localUid);

} // namespace rtcnet
