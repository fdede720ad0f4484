/*
 * Drives the media server through the service's control routes. Each call sends one control
 * request through ServiceFixture and reads a single field from the JSON answer. Halt and Resume
 * signal the process id that the service reports. m_halted keeps the stopped pid so that Resume
 * and the destructor continue exactly that process, and m_holding tells the destructor to send an
 * empty rule.
 */
#include "MediaServerControl.h"

#include "ServiceFixture.h"

#include <QJsonDocument>
#include <signal.h>

MediaServerControl::~MediaServerControl()
{
    // Resume does nothing when no server was halted.
    Resume();
    if (m_holding)
        Hold({});
}

qint64 MediaServerControl::Pid() const
{
    const QByteArray answer = m_service.ControlCall("GET", QStringLiteral("/_control/media"));
    // A missing field or an answer that is not JSON reads as 0.
    return qint64(QJsonDocument::fromJson(answer).object().value(QLatin1String("pid")).toDouble());
}

bool MediaServerControl::Halt()
{
    const qint64 pid = Pid();
    // A pid of 0 or less means there is no process to signal, and m_halted stays unchanged.
    if (pid <= 0 || kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    m_halted = pid;
    return true;
}

bool MediaServerControl::Resume()
{
    if (!m_halted)
        return false;
    const bool resumed = kill(pid_t(m_halted), SIGCONT) == 0;
    // Cleared even when SIGCONT fails, so the process is signalled only once.
    m_halted = 0;
    return resumed;
}

QString MediaServerControl::HoldingUrl() const
{
    // Only the http scheme is swapped for ws; any other scheme stays unchanged.
    return m_service.HttpUrl(QStringLiteral("/_media/janus")).toString().replace(QLatin1String("http://"), "ws://");
}

bool MediaServerControl::Hold(const QJsonObject& rule)
{
    const QByteArray answer = m_service.ControlCall("POST", QStringLiteral("/_control/media/hold"), rule);
    // m_holding follows the rule sent, whatever the answer was.
    m_holding = !rule.isEmpty();
    return QJsonDocument::fromJson(answer).object().contains(QLatin1String("held"));
}

int MediaServerControl::Held() const
{
    const QByteArray answer = m_service.ControlCall("GET", QStringLiteral("/_control/media/held"));
    // Gives -1 when the answer is not JSON or has no "held" field.
    return QJsonDocument::fromJson(answer).object().value(QLatin1String("held")).toInt(-1);
}

int MediaServerControl::Release()
{
    const QByteArray answer = m_service.ControlCall("POST", QStringLiteral("/_control/media/release"));
    return QJsonDocument::fromJson(answer).object().value(QLatin1String("released")).toInt(-1);
}
