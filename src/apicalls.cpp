#include "apicalls.h"

#include "singleton.h"
#include "tmpappsettings.h"
#include "utf8text.h"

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
    return QString::fromLatin1(percentEncoded(deviceId));
}

} // namespace

ApiCalls::ApiCalls(QObject *parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
    , baseUrl(QStringLiteral("https://") + Singleton<TmpAppSettings>::instance()->servicesHost()
              + QStringLiteral("/dev/"))
{
    // Redirects are not followed: a redirect's body is delivered like any other.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiCalls::~ApiCalls() = default;

QString ApiCalls::loggableUrl(const QString &url)
{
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
    const QByteArray body = "userName=" + percentEncoded(userName) + "&password=" + percentEncoded(password)
            + "&deviceID=" + percentEncoded(deviceId) + "&json=true";
    // The body carries the password: only the address is logged.
    qDebug().noquote().nospace() << "Auth: " << request.url().toString();
    watch(manager->post(request, body));
}

void ApiCalls::getBookList()
{
    const QString guid = pathSafe(Singleton<TmpAppSettings>::instance()->guid);
    QNetworkRequest request = makeRequest(QStringLiteral("Books/get/deviceid=") + guid + QStringLiteral(";json;noToc"));
    request.setRawHeader("User-Agent", kUserAgent);
    qDebug().noquote().nospace() << "Calling: " << loggableUrl(request.url().toString());
    watch(manager->get(request));
}

void ApiCalls::getBookData(int bookId)
{
    const QString guid = pathSafe(Singleton<TmpAppSettings>::instance()->guid);
    QNetworkRequest request = makeRequest(QStringLiteral("Books/get/deviceid=") + guid + QStringLiteral(";id=")
                                          + QString::number(bookId)
                                          + QStringLiteral(";full;json;arr_idx_numeric;public"));
    request.setRawHeader("User-Agent", kUserAgent);
    watch(manager->get(request));
}

void ApiCalls::syncAnnotations(QString uploadText)
{
    const QString guid = pathSafe(Singleton<TmpAppSettings>::instance()->guid);
    QNetworkRequest request = makeRequest(QStringLiteral("sync/annotations/deviceId=") + guid + QStringLiteral(";json"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormContentType);
    watch(manager->post(request, "Input=" + uploadText.toUtf8()));
}

void ApiCalls::watch(QNetworkReply *newReply)
{
    reply = newReply;
    responseData.clear();
    connect(reply, &QNetworkReply::readyRead, this, &ApiCalls::slotReadyRead);
    connect(reply, &QNetworkReply::finished, this, &ApiCalls::requestDataCompleted);
    connect(reply, &QNetworkReply::errorOccurred, this, &ApiCalls::slotError);
}

void ApiCalls::slotReadyRead()
{
    responseData.append(reply->readAll());
}

void ApiCalls::requestDataCompleted()
{
    if (reply->isOpen())
        responseData.append(reply->readAll());
    emit serverResponse(Utf8UpToNul(responseData));
}

void ApiCalls::slotError(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code)
    emit networkError();
}
