/*
 * Emits the completion signals of a reply that is already complete: each signal is posted as its
 * own queued call on the reply, so slots connected after the reply is handed out still receive
 * them.
 */
#include "net/replyevents.h"

#include <QMetaObject>

void QueueReplyServed(QNetworkReply *reply)
{
    // The reply is the context object of each queued call, so Qt drops the call when the reply is
    // deleted before it runs.
    QMetaObject::invokeMethod(
            reply, [reply] { emit reply->readyRead(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
            reply, [reply] { emit reply->finished(); }, Qt::QueuedConnection);
}

void QueueReplyFailed(QNetworkReply *reply, QNetworkReply::NetworkError code)
{
    QMetaObject::invokeMethod(
            reply, [reply, code] { emit reply->errorOccurred(code); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
            reply, [reply] { emit reply->finished(); }, Qt::QueuedConnection);
}
