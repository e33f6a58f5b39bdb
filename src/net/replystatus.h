#ifndef REPLYSTATUS_H
#define REPLYSTATUS_H

#include <QNetworkReply>
#include <QString>

// Whether a finished reply is a successful answer: no network error and a
// 2xx status (a redirect or an error page is not what was asked for).
// Otherwise *error, when given, says why.
bool replySucceeded(QNetworkReply *reply, QString *error);
// The same from what a reply reported: its HTTP status and its error.
bool replySucceeded(int httpStatus, QNetworkReply::NetworkError networkError);

#endif // REPLYSTATUS_H
