#pragma once

#include <QJsonObject>
#include <QString>

class ServiceFixture;

// The local service's media server as a test makes it misbehave: its
// process halted with its connections left open (as a server that stops
// answering leaves them) and resumed, and a road to it through the service
// on which the clients' requests of one kind wait until the test lets them
// go. Synchronous calls that run no event loop.
class MediaServerControl
{
public:
    explicit MediaServerControl(const ServiceFixture& service)
        : m_service(service)
    { }
    // Resumes a server still halted, and holds nothing more.
    ~MediaServerControl();
    MediaServerControl(const MediaServerControl&) = delete;
    MediaServerControl& operator=(const MediaServerControl&) = delete;

    // The media server's process id, 0 without one.
    qint64 Pid() const;
    // SIGSTOP and SIGCONT to the media server's process.
    bool Halt();
    bool Resume();

    // The media server's address through the service, for a client's join
    // (its key from the key road as usual).
    QString HoldingUrl() const;
    // From now on the requests whose body holds rule's values ({"request":
    // "update"}, say) wait on that road; an empty rule holds nothing more.
    bool Hold(const QJsonObject& rule);
    // How many wait now.
    int Held() const;
    // Sends every request waiting on to the server; how many.
    int Release();

private:
    const ServiceFixture& m_service;
    qint64 m_halted = 0;
    bool m_holding = false;
};
