/*
 * Decides whether a finished reply succeeded. A network error fails with the reply's own message;
 * otherwise the status must lie in 200 to 299, or the message names the status. The second
 * overload applies the same test to reported values.
 */
#include "net/replystatus.h"

#include <QNetworkReply>

bool replySucceeded(QNetworkReply *reply, QString *error)
{
    QString failure;
    if (reply->error() != QNetworkReply::NoError) {
        failure = reply->errorString();
    } else {
        // A reply without a status attribute gives 0 here, so it fails as "HTTP status 0".
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status <= 299)
            return true;
        failure = QStringLiteral("HTTP status %1").arg(status);
    }
    if (error)
        *error = failure;
    return false;
}

bool replySucceeded(int httpStatus, QNetworkReply::NetworkError networkError)
{
    return networkError == QNetworkReply::NoError && httpStatus >= 200 && httpStatus <= 299;
}
