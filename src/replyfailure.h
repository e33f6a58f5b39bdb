#ifndef REPLYFAILURE_H
#define REPLYFAILURE_H

#include <QString>

class QNetworkReply;

// Empty when the finished reply is a successful answer; a redirect or any
// other non-2xx answer is not what was asked for. Otherwise the reason.
QString replyFailure(QNetworkReply *reply);

#endif // REPLYFAILURE_H
