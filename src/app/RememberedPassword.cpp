#include "RememberedPassword.h"

#include "SharedFunctions.h"
#include "UserSettings.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <qt5keychain/keychain.h>

namespace RememberedPassword {
namespace {

// The store's service name for the client's entries; each is keyed by the
// user name.
const QString kService = QStringLiteral("plovix");

// Keep and Forget calls made so far: a write that fails falls back to the
// settings file only while no later call changed what is remembered.
quint64 s_changes = 0;
bool s_toldNoStore = false;

// The store answered, even if only that it holds nothing for the key.
bool StoreAnswered(const QKeychain::Job& job)
{
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

void TellNoStore(const QKeychain::Job& job)
{
    if (s_toldNoStore)
        return;
    s_toldNoStore = true;
    qWarning().noquote() << "[ERROR] the desktop offers no secret store (" + job.errorString()
            + "): a remembered password stays in the settings file, readable by its owner only";
}

// The settings file's password: local 8-bit bytes in Base64.
QString FilePassword()
{
    const QString stored = UserSettings::Text(UserSettings::UserPwd);
    return QString::fromLocal8Bit(QByteArray::fromBase64(stored.toLocal8Bit()));
}

void KeepInFile(const QString& password)
{
    UserSettings::SetValue(UserSettings::UserPwd, QString::fromLatin1(password.toLocal8Bit().toBase64()));
}

void RemoveFromFile()
{
    if (UserSettings::Contains(UserSettings::UserPwd))
        UserSettings::Remove(UserSettings::UserPwd);
}

// A job on the entry of userName that ends itself once finished is handled.
template <typename Job> Job* NewJob(const QString& userName)
{
    auto* job = new Job(kService);
    job->setAutoDelete(true);
    job->setKey(userName);
    return job;
}

// Writes password into the store and then takes it out of the settings
// file; where the store does not take it, into the file instead (unless a
// later change came first). then runs after either.
void Store(const QString& userName, const QString& password, std::function<void()> then)
{
    auto* job = NewJob<QKeychain::WritePasswordJob>(userName);
    job->setTextData(password);
    const quint64 change = s_changes;
    QObject::connect(job, &QKeychain::Job::finished, job, [password, change, then](QKeychain::Job* done) {
        if (done->error() == QKeychain::NoError) {
            RemoveFromFile();
        } else {
            TellNoStore(*done);
            if (change == s_changes)
                KeepInFile(password);
        }
        if (then)
            then();
    });
    job->start();
}

} // namespace

void Fetch(const QString& userName, QObject* receiver, std::function<void(const QString& password)> done)
{
    const QPointer<QObject> guard(receiver);
    auto deliver = [guard, done](const QString& password) {
        RememberSecret(password);
        if (guard)
            done(password);
    };
    // The store's entries are keyed by the user name.
    if (userName.isEmpty()) {
        QTimer::singleShot(0, receiver, [deliver] { deliver(FilePassword()); });
        return;
    }
    auto* job = NewJob<QKeychain::ReadPasswordJob>(userName);
    QObject::connect(job, &QKeychain::Job::finished, job, [userName, deliver](QKeychain::Job* finished) {
        const QString inFile = FilePassword();
        if (!StoreAnswered(*finished)) {
            TellNoStore(*finished);
            deliver(inFile);
            return;
        }
        if (inFile.isEmpty()) {
            deliver(static_cast<QKeychain::ReadPasswordJob*>(finished)->textData());
            return;
        }
        // The file's is the newer one: written while the store was away, or
        // before the client kept passwords there.
        Store(userName, inFile, [deliver, inFile] { deliver(inFile); });
    });
    job->start();
}

void Keep(const QString& userName, const QString& password)
{
    ++s_changes;
    if (userName.isEmpty()) {
        KeepInFile(password);
        return;
    }
    Store(userName, password, nullptr);
}

void Forget(const QString& userName)
{
    ++s_changes;
    RemoveFromFile();
    if (userName.isEmpty())
        return;
    auto* job = NewJob<QKeychain::DeletePasswordJob>(userName);
    QObject::connect(job, &QKeychain::Job::finished, job, [](QKeychain::Job* done) {
        if (done->error() == QKeychain::CouldNotDeleteEntry)
            qWarning() << "[ERROR] the remembered password was not removed from the secret store:"
                       << done->errorString();
        else if (!StoreAnswered(*done))
            TellNoStore(*done);
    });
    job->start();
}

} // namespace RememberedPassword
