#pragma once

#include <memory>

#include <QFont>
#include <QString>

class QJsonDocument;
class QUrl;

// Small stateless helpers shared by several parts; any thread may call them
// (ElideText only where fonts may be used, the GUI thread).

// A new random identifier, 36 characters with hyphens, no braces.
QString CreateUuidString();

// "台式机" (desktop) or "笔记本" (laptop), from the power status.
QString GetMachineKind();
// The same decision from raw power-status values; a failed query is (0, 0).
QString MachineKindFrom(int batteryFlag, int batteryPercent);

// The name the device report gives it: the system's name and version as the
// system states it ("Debian GNU/Linux 12 (bookworm)").
QString GetWindowsVersionName();

// "yyyyMMdd" of a compiler date text ("Oct 22 2018", "Jan  5 2024"); empty
// when the text is no date.
QString BuildDate(const QString& compilerDate);
// "yyyyMMdd" of the day this program was compiled (a reproducible build's
// SOURCE_DATE_EPOCH, which the compiler honours, where set).
QString BuildDate();

// The text, elided on the right when it is as wide as maxWidth or wider.
QString ElideText(const QFont& font, const QString& text, int maxWidth);

// A tool tip that shows text as it stands: a name from the network with
// markup in it is shown, never rendered. Empty for an empty text.
QString PlainToolTip(const QString& text);

// The address for a log line: the values of query items that carry secrets
// (passwords, keys, tokens) and the user name and password of the address
// are replaced by "***".
QString LoggableUrl(const QUrl& url);
QString LoggableUrl(const QString& url);
// A JSON reply for a log line, compact: the values of keys that name
// secrets, at any depth, are replaced by "***" the same way.
QString LoggableJson(const QJsonDocument& document);
// A service reply for a log line: LoggableJson of it, cut after limit
// characters; a body that is no JSON shows only its size.
QString LoggableBody(const QByteArray& body, int limit = 1024);
// True for a name that marks its value as a secret (passwords, keys,
// tokens, relay credentials and whole relay entries), in any case.
bool IsSecretName(const QString& name);

// Secrets the process handles, hidden from every text it writes out (the
// logs, standard output and error). The three Loggable functions remember
// each value they hide; whoever holds a secret that goes through none of
// them (a password typed in) remembers it before it is sent. Values under
// four characters are not kept.
//
// They are kept in a process-wide store that lives while held
// (ProcessWide): a program's main holds it for its whole run. Without it,
// nothing is remembered, and once the process has handled a secret every
// text is withheld whole, since none can be told free of secrets.
struct SecretStore;
std::shared_ptr<SecretStore> HoldSecrets();
void RememberSecret(const QString& value);
// text with every remembered secret, and the user name and password of any
// address in it ("turns://user:pass@host"), replaced by "***"; withheld
// whole (a fixed text that starts "***") when the process handled a secret
// and no store is held.
QString HideSecrets(const QString& text);

// Opens path for writing with the owner's rights only, whatever rights an
// earlier file there had (flags: O_TRUNC or O_APPEND); -1 when it cannot. A
// link is never followed.
int OpenOwnerOnly(const QString& path, int flags);
