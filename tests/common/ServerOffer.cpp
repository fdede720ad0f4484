/*
 * Builds a fixed SDP audio offer, its lines joined with CRLF and one more CRLF after the last.
 */
#include "ServerOffer.h"

#include <QStringList>

QString ServerSoundOffer()
{
    QString fingerprint;
    // The fingerprint is 32 colon-separated uppercase hex bytes, each i*7 mod 256: 00:07:0E:15 and
    // onwards.
    for (int i = 0; i < 32; ++i)
        fingerprint += QStringLiteral("%1%2").arg(i ? ":" : "").arg(i * 7 % 256, 2, 16, QLatin1Char('0')).toUpper();
    const QStringList lines { "v=0", "o=- 1 1 IN IP4 127.0.0.1", "s=-", "t=0 0", "a=group:BUNDLE 0",
        "m=audio 9 UDP/TLS/RTP/SAVPF 111", "c=IN IP4 0.0.0.0", "a=ice-ufrag:plvx", "a=ice-pwd:0123456789abcdefghijklmn",
        "a=fingerprint:sha-256 " + fingerprint, "a=setup:actpass", "a=mid:0", "a=sendonly", "a=rtcp-mux",
        "a=rtpmap:111 opus/48000/2", "a=ssrc:4242 cname:server" };
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
