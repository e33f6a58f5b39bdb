/*
 * Returns the network error text first, then "HTTP status N" for a status outside 200–299,
 * including 0, and otherwise an empty string.
 */
#include "replyfailure.h"

#include <QNetworkReply>

QString replyFailure(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        return QStringLiteral("HTTP status %1").arg(status);
    return QString();
}
