/*
 * Sends requests to the book service and hands back each reply body as text. Each public call
 * builds its request through makeRequest, which joins the services host, "/dev/" and a path and
 * lets the settings prepare it, then passes the reply to watch(). watch() makes that reply the
 * current one, resets the buffer and size state, attaches a deadline and connects the slots.
 * slotReadyRead buffers the body up to the cap, and endOverCap aborts the reply once the cap is
 * passed. requestDataCompleted reads what remains, chooses the error to report and emits
 * serverReply, then serverResponse. The members reply, responseData, m_maxBytes and m_overCap
 * describe only the reply last passed to watch().
 */
#include "apicalls.h"
#include "log/logcategories.h"

#include "net/networkaccess.h"
#include "net/replydeadline.h"
#include "net/replystatus.h"
#include "singleton.h"
#include "text/utf8text.h"
#include "tmpappsettings.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QByteArray kUserAgent = QByteArrayLiteral("Tarvello Reader 2.0");
const QByteArray kFormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");

// UTF-8 bytes with everything but letters, digits and "-._~" as %XX.
QByteArray percentEncoded(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

// The device id goes into the path as written; an id read back from a damaged
// settings file must still not be able to add path segments or a query.
QString pathSafe(const QString &deviceId)
{
    // percentEncoded yields only ASCII, so fromLatin1 loses nothing; for example "a/b?c" becomes
    // "a%2Fb%3Fc", which stays one path segment.
    return QString::fromLatin1(percentEncoded(deviceId));
}

} // namespace

ApiCalls::ApiCalls(QObject *parent)
    : QObject(parent)
    , manager(NetworkAccess::newManager(this))
    , baseUrl(QStringLiteral("https://") + Singleton<TmpAppSettings>::instance()->servicesHost()
              + QStringLiteral("/dev/"))
{
    // Redirects are not followed: a redirect's body is delivered like any other.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiCalls::~ApiCalls() = default;

QString ApiCalls::loggableUrl(const QString &url)
{
    // Case-insensitive, so "deviceId=" matches too; "Books/get/deviceid=abc;json" logs as
    // "Books/get/deviceid=***;json", because the match stops at ";", "/", "?" or "#".
    static const QRegularExpression deviceId(QStringLiteral("(deviceid=)[^;/?#]*"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString hidden = url;
    return hidden.replace(deviceId, QStringLiteral("\\1***"));
}

QNetworkRequest ApiCalls::makeRequest(const QString &path)
{
    QNetworkRequest request(QUrl(baseUrl + path));
    Singleton<TmpAppSettings>::instance()->prepareRequest(request);
    return request;
}

void ApiCalls::authenticateUser(QString userName, QString password)
{
    QNetworkRequest request = makeRequest(QStringLiteral("Users/login/"));
    request.setRawHeader("User-Agent", kUserAgent);
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormContentType);
    const QString deviceId = Singleton<TmpAppSettings>::instance()->generateGuid();
    // Each value is percent-encoded, so a password such as "a&b=c" is sent as "a%26b%3Dc" and
    // cannot add or split form fields.
    const QByteArray body = "userName=" + percentEncoded(userName) + "&password=" + percentEncoded(password)
            + "&deviceID=" + percentEncoded(deviceId) + "&json=true";
    // The body carries the password: only the address is logged.
    qCDebug(lcHome).noquote().nospace() << "Auth: " << request.url().toString();
    watch(manager->post(request, body), Singleton<TmpAppSettings>::instance()->loginReplyMaxBytes());
}

void ApiCalls::getBookList()
{
    const QString guid = pathSafe(Singleton<TmpAppSettings>::instance()->guid);
    QNetworkRequest request = makeRequest(QStringLiteral("Books/get/deviceid=") + guid + QStringLiteral(";json;noToc"));
    request.setRawHeader("User-Agent", kUserAgent);
    qCDebug(lcHome).noquote().nospace() << "Calling: " << loggableUrl(request.url().toString());
    watch(manager->get(request), Singleton<TmpAppSettings>::instance()->bookListMaxBytes());
}

void ApiCalls::getBookData(int bookId)
{
    const QString guid = pathSafe(Singleton<TmpAppSettings>::instance()->guid);
    QNetworkRequest request = makeRequest(QStringLiteral("Books/get/deviceid=") + guid + QStringLiteral(";id=")
                                          + QString::number(bookId)
                                          + QStringLiteral(";full;json;arr_idx_numeric;public"));
    request.setRawHeader("User-Agent", kUserAgent);
    watch(manager->get(request), Singleton<TmpAppSettings>::instance()->bookDataMaxBytes());
}

void ApiCalls::syncAnnotations(QString uploadText)
{
    const QString guid = pathSafe(Singleton<TmpAppSettings>::instance()->guid);
    QNetworkRequest request = makeRequest(QStringLiteral("sync/annotations/deviceId=") + guid + QStringLiteral(";json"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormContentType);
    watch(manager->post(request, "Input=" + uploadText.toUtf8()),
          Singleton<TmpAppSettings>::instance()->uploadReplyMaxBytes());
}

bool ApiCalls::isAnswer(int httpStatus, QNetworkReply::NetworkError error)
{
    return replySucceeded(httpStatus, error);
}

void ApiCalls::watch(QNetworkReply *newReply, qint64 maxBytes)
{
    // The buffer and the over-cap flag are reset so that nothing from an earlier request carries
    // into this one.
    reply = newReply;
    responseData.clear();
    m_maxBytes = maxBytes;
    m_overCap = false;
    // requestDataCompleted later asks ReplyDeadline::passedFor whether this deadline ended the
    // reply.
    new ReplyDeadline(reply, Singleton<TmpAppSettings>::instance()->requestDeadline());
    connect(reply, &QNetworkReply::readyRead, this, &ApiCalls::slotReadyRead);
    connect(reply, &QNetworkReply::finished, this, &ApiCalls::requestDataCompleted);
    connect(reply, &QNetworkReply::errorOccurred, this, &ApiCalls::slotError);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        // A declared length above the cap ends the reply before any body is read; without the
        // header toLongLong gives 0, so only the byte count in slotReadyRead applies.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > m_maxBytes)
            endOverCap();
    });
}

// The reply is aborted, which reports it as a network error; what arrived is
// dropped.
void ApiCalls::endOverCap()
{
    // Because of the flag, a later call returns at once, so each reply is logged and aborted only
    // once.
    if (m_overCap)
        return;
    m_overCap = true;
    responseData = QByteArray();
    qCDebug(lcHome).nospace() << "A reply of the book service is larger than its limit of " << m_maxBytes
                       << " bytes; it is ended";
    reply->abort();
}

void ApiCalls::slotReadyRead()
{
    if (m_overCap)
        return;
    // The check runs before readAll, so the buffer never grows past the cap. With a cap of 1000,
    // 900 bytes held and 200 available, 1100 > 1000 ends the reply.
    if (responseData.size() + reply->bytesAvailable() > m_maxBytes) {
        endOverCap();
        return;
    }
    responseData.append(reply->readAll());
}

void ApiCalls::requestDataCompleted()
{
    // Bytes still unread when the reply finishes are collected, and they are held to the same cap.
    if (reply->isOpen() && !m_overCap)
        slotReadyRead();
    if (m_overCap)
        responseData = QByteArray();
    QNetworkReply::NetworkError error = reply->error();
    // Over-cap is tested first, so an aborted oversized reply is always reported as
    // UnknownContentError. A passed deadline is reported as TimeoutError, whatever error the reply
    // itself gives.
    if (m_overCap)
        error = QNetworkReply::UnknownContentError;
    else if (ReplyDeadline::passedFor(reply))
        error = QNetworkReply::TimeoutError;
    const QString text = Utf8UpToNul(responseData);
    // The status is 0 when the reply carries no HTTP status attribute, for example when no
    // response arrived.
    emit serverReply(text, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), error);
    emit serverResponse(text);
}

void ApiCalls::slotError(QNetworkReply::NetworkError code)
{
    // The code is dropped; callers learn the actual error from serverReply's error argument.
    Q_UNUSED(code)
    emit networkError();
}
