#pragma once

#include <QProcess>
#include <QString>

// A GNOME keyring on the test's own session bus (the one the test runs
// under, DBUS_SESSION_BUS_ADDRESS): the desktop's secret store, its "login"
// collection unlocked with a test password and made the default one. The
// keyring keeps its files in the temporary home and ends with this object;
// the bus outlives the test's process, which would be ended when its bus
// went away.
class PrivateKeyring
{
public:
    PrivateKeyring() = default;
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Starts the keyring and waits up to 15 s until it serves its default
    // collection; false with ErrorText() otherwise.
    bool Start();
    QString ErrorText() const { return m_error; }

    // What another program of the desktop finds under the client's service
    // for user (secret-tool): the password, or a null text when there is
    // none.
    QString Lookup(const QString& user) const;

private:
    QProcess m_keyring;
    QString m_error;
};
