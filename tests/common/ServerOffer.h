#pragma once

#include <QString>

// What a media server offers a receiver: one sound (Opus, payload type
// 111, ssrc 4242), sent from its side, bundled, with credentials and a
// fingerprint of its own. For tests of a peer connection without a server.
QString ServerSoundOffer();
