#ifndef REPLYSTATUS_H
#define REPLYSTATUS_H

#include <QString>

class QNetworkReply;

// Whether a finished reply is a successful answer: no network error and a
// 2xx status (a redirect or an error page is not what was asked for).
// Otherwise *error, when given, says why.
bool replySucceeded(QNetworkReply *reply, QString *error);

#endif // REPLYSTATUS_H
