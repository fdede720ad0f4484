/*
 * Runs a secrets-only keyring daemon on the test's own session bus and reads entries back through
 * secret-tool. Start connects under a connection name of its own, refuses a bus that already has a
 * secret service, starts the daemon with the unlock password on its standard input, then waits
 * until the default collection alias resolves. The destructor stops the daemon and drops that
 * named connection.
 */
#include "PrivateKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QTest>

namespace {

const char kSecrets[] = "org.freedesktop.secrets";
const char kUnlockPassword[] = "keyring-test-password";
const char kConnection[] = "private-keyring";

// The keyring serves a default collection on the bus.
bool Serving(const QDBusConnection& bus)
{
    if (!bus.interface()->isServiceRegistered(QLatin1String(kSecrets)))
        return false;
    QDBusInterface service(QLatin1String(kSecrets), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), bus);
    const QDBusReply<QDBusObjectPath> alias = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    // ReadAlias answers "/" while no collection holds the default alias, so only a real path
    // counts as serving.
    return alias.isValid() && alias.value().path() != QLatin1String("/");
}

} // namespace

PrivateKeyring::~PrivateKeyring()
{
    // Asks the daemon to stop, then kills it if it has not finished after 5 s.
    if (m_keyring.state() != QProcess::NotRunning) {
        m_keyring.terminate();
        if (!m_keyring.waitForFinished(5000)) {
            m_keyring.kill();
            m_keyring.waitForFinished(5000);
        }
    }
    QDBusConnection::disconnectFromBus(QLatin1String(kConnection));
}

bool PrivateKeyring::Start()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // The connection name lets the destructor disconnect exactly this connection.
    QDBusConnection bus = QDBusConnection::connectToBus(address, QLatin1String(kConnection));
    if (!bus.isConnected()) {
        m_error
            = QStringLiteral("no session bus of the test's own at \"%1\": %2").arg(address, bus.lastError().message());
        return false;
    }
    // An existing secret service would answer in the daemon's place, so lookups would not reach
    // the keyring started here.
    if (bus.interface()->isServiceRegistered(QLatin1String(kSecrets))) {
        m_error = QStringLiteral("the bus has a secret store already");
        return false;
    }
    // Reads the password to unlock (or make) the "login" collection with
    // from its standard input, up to its end.
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
        { QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets") });
    if (!m_keyring.waitForStarted(5000)) {
        m_error = QStringLiteral("gnome-keyring-daemon: ") + m_keyring.errorString();
        return false;
    }
    m_keyring.write(kUnlockPassword);
    // Closing the channel gives the daemon the end of input it reads up to.
    m_keyring.closeWriteChannel();
    // qWaitFor runs the event loop for up to 15 s and ends early if the daemon exits; Serving is
    // checked again because the wait can end on that exit.
    if (!QTest::qWaitFor([&] { return Serving(bus) || m_keyring.state() == QProcess::NotRunning; }, 15000)
        || !Serving(bus)) {
        m_error = QStringLiteral("gnome-keyring-daemon serves no default collection: ")
            + QString::fromLocal8Bit(m_keyring.readAllStandardOutput());
        return false;
    }
    return true;
}

QString PrivateKeyring::Lookup(const QString& user) const
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
        { QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("plovix"), QStringLiteral("user"), user });
    // A timeout, a crash or a nonzero exit (which also covers no matching entry) gives an empty
    // string.
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString();
    // The tool's output is returned as it was printed, without trimming.
    return QString::fromUtf8(tool.readAllStandardOutput());
}
