/*
 * Runs the test participant rtc_peer as a child process and talks to it over its standard streams.
 * Start asks the service's key road for a key and the media server's id, turns the options into
 * command-line arguments, launches the program (through nsenter when a network namespace is given)
 * and waits for its "ready" event. Commands go in as text lines on stdin. Collect splits stdout
 * into lines and keeps the JSON objects that carry "event" for RtcEventLog's waits. Stop sends
 * quit, waits and kills if needed, and JudgeEnd notes any end other than 0 or kJoinFailed to
 * ProcessFaults once per started run.
 */
#include "RemotePeer.h"

#include "ProcessFaults.h"
#include "ServiceFixture.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

RemotePeer::RemotePeer(const ServiceFixture& service, const QString& channel, unsigned uid)
    : RemotePeer(service, channel, uid, Options())
{ }

RemotePeer::RemotePeer(const ServiceFixture& service, const QString& channel, unsigned uid, const Options& options)
    : m_service(service)
    , m_channel(channel)
    , m_uid(uid)
    , m_options(options)
{ }

RemotePeer::~RemotePeer()
{
    Stop();
}

QJsonObject RemotePeer::FetchKeyRoad(const ServiceFixture& service, const QString& channel, unsigned uid)
{
    const QByteArray answer
        = service.ControlCall("GET", QStringLiteral("/api/agora/room/%1/%2/token").arg(channel).arg(uid));
    // A reply that is not a JSON object gives an empty object, so every field read from it is an
    // empty string.
    return QJsonDocument::fromJson(answer).object();
}

QPair<QString, QString> RemotePeer::FetchKey(const ServiceFixture& service, const QString& channel, unsigned uid)
{
    const QJsonObject reply = FetchKeyRoad(service, channel, uid);
    return { reply.value(QLatin1String("channelKey")).toString(), reply.value(QLatin1String("appId")).toString() };
}

bool RemotePeer::Start()
{
    // m_judged starts true, so before the first successful start this returns at once.
    JudgeEnd(); // the run before, if it ended by itself
    const QJsonObject road = FetchKeyRoad(m_service, m_channel, m_uid);
    const QPair<QString, QString> issued { road.value(QLatin1String("channelKey")).toString(),
        road.value(QLatin1String("appId")).toString() };
    // Only the application id is checked; an empty channel key is passed on as it came.
    if (issued.second.isEmpty()) {
        m_error = QStringLiteral("the key road gave no media server");
        return false;
    }
    // The key of the options, when set, replaces the issued one, but the issued app id is still
    // used.
    m_key = m_options.key.isEmpty() ? issued.first : m_options.key;
    QStringList args { "--app", issued.second, "--key", m_key, "--channel", m_channel, "--uid", QString::number(m_uid),
        "--key-road",
        m_service.HttpUrl(QStringLiteral("/api/agora/room/%1/%2/token").arg(m_channel).arg(m_uid)).toString() };
    if (m_options.audience)
        args << QStringLiteral("--audience");
    // A reply without "relays" yields an empty array, so the argument is then "[]".
    if (m_options.relays)
        args << QStringLiteral("--relays")
             << QString::fromUtf8(
                    QJsonDocument(road.value(QLatin1String("relays")).toArray()).toJson(QJsonDocument::Compact));
    if (m_options.toneHz > 0)
        args << QStringLiteral("--tone") << QString::number(m_options.toneHz);
    if (!m_options.show.isEmpty())
        args << QStringLiteral("--show") << m_options.show;
    if (m_options.cameraOff)
        args << QStringLiteral("--camera-off");
    if (m_options.muted)
        args << QStringLiteral("--muted");
    if (m_options.echo)
        args << QStringLiteral("--echo");
    // The default EchoPath gives "--echo-path 55,0".
    if (m_options.echoPath)
        args << QStringLiteral("--echo-path")
             << QStringLiteral("%1,%2").arg(m_options.echoPath->speakerLatencyMs).arg(m_options.echoPath->driftPpm);
    if (m_options.raw)
        args << QStringLiteral("--raw");
    // Its complaints go to the test's output; its events come back here.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its views are drawn nowhere, also when the test runs on an X server:
    // there its hidden views would become X windows and its GUI thread
    // would wait on a server the whole suite shares.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(environment);
    // With a namespace the command becomes "nsenter --net=NS <rtc_peer> --app ...": the two
    // prepends run in reverse, so --net ends up first.
    if (m_options.netns.isEmpty()) {
        m_process.start(QStringLiteral(PLOVIX_RTC_PEER), args);
    } else {
        args.prepend(QStringLiteral(PLOVIX_RTC_PEER));
        args.prepend(QStringLiteral("--net=") + m_options.netns);
        m_process.start(QStringLiteral("nsenter"), args);
    }
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("rtc_peer did not start: ") + m_process.errorString();
        return false;
    }
    // Set only once the process started, so a launch that failed is never judged as an end.
    m_judged = false;
    // A loaded machine, or the sanitizers' build, starts it slowly.
    if (WaitFor(QStringLiteral("ready"), {}, 30000).isEmpty()) {
        m_error = QStringLiteral("rtc_peer did not get ready");
        return false;
    }
    return true;
}

void RemotePeer::Stop()
{
    // Collect after the end drains what the process printed last, so its final events are still
    // kept.
    if (m_process.state() != QProcess::NotRunning) {
        Quit();
        if (!m_process.waitForFinished(10000)) {
            qWarning() << "rtc_peer" << m_uid << "did not quit; killed";
            m_process.kill();
            m_process.waitForFinished(3000);
        }
        Collect();
    }
    // Runs also when the process was no longer running, so one that ended by itself is judged
    // here.
    JudgeEnd();
}

void RemotePeer::JudgeEnd()
{
    if (m_judged || m_process.state() != QProcess::NotRunning)
        return;
    m_judged = true;
    // A sanitizer's report ends the process with 1.
    const int code = m_process.exitCode();
    // Exit code 1 (a sanitizer's report) or a crash is noted; a process that Stop had to kill has
    // CrashExit and is noted too.
    if (m_process.exitStatus() == QProcess::NormalExit && (code == 0 || code == kJoinFailed))
        return;
    ProcessFaults::Note(m_process.exitStatus() == QProcess::NormalExit
            ? QStringLiteral("rtc_peer %1 ended with status %2 (its output above says why)").arg(m_uid).arg(code)
            : QStringLiteral("rtc_peer %1 crashed or was killed").arg(m_uid));
}

void RemotePeer::Quit()
{
    // Once closed, a second quit is not written.
    Send(QStringLiteral("quit"));
    m_process.closeWriteChannel();
}

bool RemotePeer::Send(const QString& command)
{
    // A process that is starting or already gone gets nothing, and the caller sees false.
    if (m_process.state() != QProcess::Running)
        return false;
    const QByteArray line = command.toUtf8() + '\n';
    // Success needs the whole line accepted and flushed within 3 s.
    return m_process.write(line) == line.size() && m_process.waitForBytesWritten(3000);
}

QStringList RemotePeer::LogLines(const QString& text)
{
    // Clearing first makes WaitFor find the answer to this request, not an older "log" event.
    ClearEvents();
    QStringList lines;
    if (!Send(QStringLiteral("log ") + text))
        return lines;
    // With no answer WaitFor gives an empty object, so the list stays empty.
    for (const QJsonValue& line : WaitFor(QStringLiteral("log")).value(QLatin1String("lines")).toArray())
        lines << line.toString();
    return lines;
}

void RemotePeer::Collect()
{
    // Appending keeps a line split across two reads until its newline arrives.
    m_partial += m_process.readAllStandardOutput();
    int end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(end).trimmed();
        m_partial.remove(0, end + 1);
        // A line such as {"event":"ready"} becomes an event; text that is not an object with
        // "event" is only warned about.
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.contains(QLatin1String("event")))
            m_events << event;
        else if (!line.isEmpty())
            qWarning() << "rtc_peer" << m_uid << "printed" << line;
    }
}

void RemotePeer::Idle(int ms)
{
    // The test's own engine posts its callbacks to this thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    // Each step may take up to ms, so one call can last about twice ms.
    m_process.waitForReadyRead(ms);
}
