/*
 * Sends the school login and room-info requests and turns their JSON replies into a Reply. Each
 * call builds its own HttpClient, sends, and then reads the client's result through Read. Read
 * leaves the outcome as default-constructed on a network error. It reports Unusable for a body
 * that does not parse, is not an object or lacks a text returncode, Refused with the message for
 * any other returncode than SUCCESS, and Accepted with the data otherwise. Passwords are
 * registered through RememberSecret, both as given and whitespace-stripped, before any request is
 * built. Room-info logging uses a copy of the template with the password mark masked.
 */
#include "SchoolWebService.h"

#include "app/HttpClient.h"
#include "app/SharedFunctions.h"
#include "session/WebRequest.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace SchoolWebService {

namespace {

// Placeholder in a room-info URL template, filled by RoomInfoUrl and masked by RoomInfoLogUrl.
const char kPasswordMark[] = "{password}";

QHttpPart FormPart(const char* disposition, const QString& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QString::fromLatin1(disposition));
    // Every form value, username and password included, is sent with all whitespace removed.
    part.setBody(Stripped(value).toUtf8());
    return part;
}

Reply Read(HttpClient& client, const QString& logUrl, const Lines& lines)
{
    Reply reply;
    // A time-out still goes on to read the body; any other failure returns before outcome is set
    // to Unusable.
    if (!client.IsSuccess() && !client.IsTimedOut()) {
        qDebug() << lines.netError << client.GetErrorText();
        return reply;
    }
    // A time-out leaves an empty body, which fails to parse below.
    const QByteArray body = client.GetBody();
    qDebug() << lines.reply << LoggableBody(body) << ", and url:" << logUrl;
    // From here every early return reports Unusable.
    reply.outcome = Reply::Unusable;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << lines.parseError << error.errorString() << ", and url:" << logUrl;
        return reply;
    }
    if (!document.isObject()) {
        qDebug() << lines.notObject;
        return reply;
    }
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(QLatin1String("returncode"));
    if (!code.isString()) {
        qDebug() << "reply without a text returncode, ignored, and url:" << logUrl;
        return reply;
    }
    // Exact, case-sensitive match: a returncode of "success" counts as Refused.
    if (code.toString() != QLatin1String("SUCCESS")) {
        reply.outcome = Reply::Refused;
        // A missing or non-string message gives an empty string.
        reply.message = object.value(QLatin1String("message")).toString();
        return reply;
    }
    reply.outcome = Reply::Accepted;
    // Any JSON type may come back here, or an undefined value when the key is absent.
    reply.data = object.value(QLatin1String("data"));
    return reply;
}

} // namespace

QString Stripped(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    // Works on a copy and removes every whitespace character, so " ab c\n" becomes "abc".
    return QString(text).remove(space);
}

Reply Login(const QString& url, const QString& userName, const QString& password, int timeOutMs)
{
    // Nothing the client writes out may show it.
    RememberSecret(password);
    // The stripped form is registered too, because that is what goes out in the form body.
    RememberSecret(Stripped(password));
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(FormPart("form-data; name=\"username\" ", userName));
    form->append(FormPart("form-data; name=\"password\"", password));
    HttpClient client(0, timeOutMs);
    client.SendRequest(QUrl(url), HttpClient::MethodMultipart, form);
    // The login URL carries no password, so it is logged as it is.
    return Read(client, url, { "OnUserLogin error:", " replay msg:", "OnUserJoin error:", "error, shoud json object" });
}

QString RoomInfoUrl(const QString& urlTemplate, const QString& password)
{
    // The address carries it, and every line about the request quotes it.
    RememberSecret(password);
    RememberSecret(Stripped(password));
    // The mark is replaced by the stripped password, matching the form of the secret registered
    // just above.
    return WebRequest::Fill(urlTemplate, { { kPasswordMark, Stripped(password) } });
}

QString RoomInfoLogUrl(const QString& urlTemplate)
{
    // Every occurrence is masked: "...?pwd={password}" logs as "...?pwd=***".
    return QString(urlTemplate).replace(QLatin1String(kPasswordMark), QLatin1String("***"));
}

Reply RoomInfo(const QString& url, const QString& logUrl, int timeOutMs)
{
    HttpClient client(0, timeOutMs);
    // The body is wanted here, not a file.
    client.SetReplyMode(HttpClient::ReplyBody);
    client.SendRequest(QUrl(url), HttpClient::MethodGet, nullptr);
    return Read(client, logUrl,
        { "RoomEntryWidget::OnUsrLogin error:", " RoomEntryWidget::OnUsrLogin replay msg:",
            "RoomEntryWidget::OnUsrLogin error:", "RoomEntryWidget::OnUsrLogin error, shoud json object" });
}

} // namespace SchoolWebService
