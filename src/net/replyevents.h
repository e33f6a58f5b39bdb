#ifndef REPLYEVENTS_H
#define REPLYEVENTS_H

#include <QNetworkReply>

// The signals of a reply that is complete when it is made, each queued to its
// own turn of the event loop so that the caller can connect first.
//
// Served: readyRead, then finished.
void QueueReplyServed(QNetworkReply *reply);
// Failed: errorOccurred (which QNetworkReply passes on to the older error
// signal, so listeners on either hear it once), then finished.
void QueueReplyFailed(QNetworkReply *reply, QNetworkReply::NetworkError code);

#endif // REPLYEVENTS_H
