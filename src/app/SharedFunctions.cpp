#include "SharedFunctions.h"

#include "app/ProcessWide.h"
#include "platform/PowerStatus.h"

#include <QDate>
#include <QDebug>
#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString CreateUuidString()
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    qDebug() << "uuid: " << uuid;
    return uuid;
}

QString MachineKindFrom(int batteryFlag, int batteryPercent)
{
    // 128 is "no system battery" and a percentage above 100 "no reading".
    if (batteryFlag == 128 && batteryPercent > 100)
        return QStringLiteral("台式机");
    return QStringLiteral("笔记本");
}

QString GetMachineKind()
{
    int flag = 0;
    int percent = 0;
    if (!Platform::QueryPowerStatus(&flag, &percent)) {
        flag = 0;
        percent = 0;
    }
    return MachineKindFrom(flag, percent);
}

QString GetWindowsVersionName()
{
    return QSysInfo::prettyProductName();
}

QString BuildDate(const QString& compilerDate)
{
    QString text = compilerDate;
    text.replace(QLatin1String("  "), QLatin1String(" 0"));
    const QDate date = QLocale(QLocale::English).toDate(text, QStringLiteral("MMM dd yyyy"));
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString BuildDate()
{
    static const QString date = BuildDate(QString::fromLatin1(__DATE__));
    return date;
}

QString ElideText(const QFont& font, const QString& text, int maxWidth)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) >= maxWidth)
        return metrics.elidedText(text, Qt::ElideRight, maxWidth);
    return text;
}

QString PlainToolTip(const QString& text)
{
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

bool IsSecretName(const QString& name)
{
    // Compared without case or separators ("roomPwd", "rtc.ice_servers").
    // A relay entry is secret as a whole: its user name is half of the
    // shared-secret scheme's credential, and its password works for hours.
    static const char* const secrets[]
        = { "password", "pwd", "passwd", "key", "token", "secret", "credential", "relay", "iceservers" };
    QString folded;
    folded.reserve(name.size());
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            folded += c.toLower();
    }
    for (const char* secret : secrets) {
        if (folded.contains(QLatin1String(secret)))
            return true;
    }
    return false;
}

namespace {

// Shorter values would hide ordinary words and numbers of the log lines.
constexpr int kShortestSecret = 4;
constexpr int kMostSecrets = 256;

// Set once a secret was handed to the process: without a store, nothing
// it writes out can be told free of it any more.
std::atomic<bool> s_handled { false };
// Stores alive. Read first, so that a message at the process's very end
// does not look up a store among statics already gone.
std::atomic<int> s_stores { 0 };

// What a text is shown as once the secrets it may hold are no longer known.
const char kWithheld[] = "*** (withheld: the process's secrets are no longer known)";

// The text of every value below value: what a secret's key holds.
void RememberLeaves(const QJsonValue& value)
{
    if (value.isString()) {
        RememberSecret(value.toString());
    } else if (value.isDouble()) {
        RememberSecret(QString::number(value.toDouble(), 'g', 17));
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            RememberLeaves(item);
    } else if (value.isObject()) {
        for (const QJsonValue& item : value.toObject())
            RememberLeaves(item);
    }
}

} // namespace

struct SecretStore {
    SecretStore() { ++s_stores; }
    ~SecretStore() { --s_stores; }
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    QMutex mutex;
    QStringList newest; // newest first: the oldest go when there are too many
    QStringList values; // the same, longest first, so that no part of a longer one is left
};

std::shared_ptr<SecretStore> HoldSecrets()
{
    return ProcessWide<SecretStore>::Hold();
}

void RememberSecret(const QString& value)
{
    if (value.size() < kShortestSecret)
        return;
    s_handled.store(true);
    const std::shared_ptr<SecretStore> held = s_stores.load() ? ProcessWide<SecretStore>::Held() : nullptr;
    if (!held)
        return;
    // An address carries it percent-encoded.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    SecretStore& store = *held;
    QMutexLocker lock(&store.mutex);
    bool added = false;
    for (const QString& form : { value, encoded }) {
        if (!store.newest.contains(form)) {
            store.newest.prepend(form);
            added = true;
        }
    }
    if (!added)
        return;
    // The oldest go first; a lesson's own are the newest.
    while (store.newest.size() > kMostSecrets)
        store.newest.removeLast();
    store.values = store.newest;
    std::stable_sort(store.values.begin(), store.values.end(),
        [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString HideSecrets(const QString& text)
{
    QString shown = text;
    if (const std::shared_ptr<SecretStore> held = s_stores.load() ? ProcessWide<SecretStore>::Held() : nullptr) {
        QMutexLocker lock(&held->mutex);
        for (const QString& secret : qAsConst(held->values)) {
            if (shown.contains(secret))
                shown.replace(secret, QStringLiteral("***"));
        }
    } else if (s_handled.load()) {
        return QLatin1String(kWithheld);
    }
    // The user name and password of any address ("turn://user:pass@host").
    static const QRegularExpression userInfo(QStringLiteral("\\b([A-Za-z][A-Za-z0-9+.-]*:(?://)?)[^\\s/?#@\"'<>]+@"));
    if (shown.contains(QLatin1Char('@')))
        shown.replace(userInfo, QStringLiteral("\\1***@"));
    return shown;
}

int OpenOwnerOnly(const QString& path, int flags)
{
    constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | flags, ownerOnly);
    if (fd >= 0 && ::fchmod(fd, ownerOnly) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QString LoggableUrl(const QUrl& url)
{
    QUrlQuery query(url);
    auto items = query.queryItems(QUrl::FullyEncoded);
    bool changed = false;
    for (auto& item : items) {
        if (IsSecretName(item.first) && !item.second.isEmpty()) {
            RememberSecret(QUrl::fromPercentEncoding(item.second.toUtf8()));
            item.second = QStringLiteral("***");
            changed = true;
        }
    }
    QUrl redacted(url);
    if (!url.userInfo().isEmpty()) {
        RememberSecret(url.userName());
        RememberSecret(url.password());
        redacted.setUserInfo(QStringLiteral("***"));
    } else if (!changed) {
        return url.toString();
    }
    if (changed) {
        query.setQueryItems(items);
        redacted.setQuery(query);
    }
    return redacted.toString();
}

QString LoggableUrl(const QString& url)
{
    return LoggableUrl(QUrl(url));
}

static QJsonValue Redacted(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto item = array.begin(); item != array.end(); ++item)
            *item = Redacted(*item);
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto item = object.begin(); item != object.end(); ++item) {
        // Whatever a secret's key holds goes, nested values too; only an
        // absent value stays visible as such.
        const QJsonValue held = item.value();
        const bool empty = held.isNull() || (held.isString() && held.toString().isEmpty());
        if (IsSecretName(item.key()) && !empty) {
            RememberLeaves(held);
            *item = QStringLiteral("***");
        } else {
            *item = Redacted(held);
        }
    }
    return object;
}

QString LoggableJson(const QJsonDocument& document)
{
    const QJsonDocument shown = document.isArray() ? QJsonDocument(Redacted(document.array()).toArray())
                                                   : QJsonDocument(Redacted(document.object()).toObject());
    return QString::fromUtf8(shown.toJson(QJsonDocument::Compact));
}

QString LoggableBody(const QByteArray& body, int limit)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return QStringLiteral("(%1 bytes, not JSON)").arg(body.size());
    const QString shown = LoggableJson(document);
    return shown.size() > limit ? shown.left(limit) + QStringLiteral("...") : shown;
}
