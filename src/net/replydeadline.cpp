/*
 * Gives a reply an overall deadline through a timer on a child object. Download progress can only
 * extend the deadline, never shorten it. On expiry the reply is aborted and passed is set. The
 * deadline stops when the reply finishes.
 */
#include "net/replydeadline.h"
#include "log/logcategories.h"

#include <QDebug>
#include <QNetworkReply>

#include <limits>

ReplyDeadline::ReplyDeadline(QNetworkReply *reply, int baseMs, qint64 bytesPerSecond)
    : QObject(reply)
    , m_reply(reply)
    , m_baseMs(baseMs)
    , m_rate(bytesPerSecond)
    , m_deadlineMs(baseMs)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReplyDeadline::expire);
    connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
    if (m_rate > 0)
        connect(reply, &QNetworkReply::downloadProgress, this, &ReplyDeadline::grow);
    m_timer.start(baseMs);
}

bool ReplyDeadline::passedFor(const QNetworkReply *reply)
{
    const ReplyDeadline *deadline = reply ? reply->findChild<ReplyDeadline *>(QString(), Qt::FindDirectChildrenOnly)
                                          : nullptr;
    return deadline && deadline->passed();
}

void ReplyDeadline::grow(qint64 received, qint64 total)
{
    if (m_reply->isFinished())
        return;
    const qint64 size = qMax(received, total);
    // Divided in two parts to avoid size * 1000 overflowing: base 30000 ms, rate 1000000 and size
    // 2500000 give 30000 + 2000 + 500 = 32500 ms.
    const qint64 deadline = m_baseMs + size / m_rate * 1000 + (size % m_rate) * 1000 / m_rate;
    if (deadline <= m_deadlineMs)
        return;
    m_deadlineMs = deadline;
    // The remaining time is measured from construction, clamped to 0 when already past, so the
    // timer fires at once.
    m_timer.start(int(qBound<qint64>(0, m_deadlineMs - m_clock.elapsed(), std::numeric_limits<int>::max())));
}

void ReplyDeadline::expire()
{
    if (m_reply->isFinished())
        return;
    m_passed = true;
    qCDebug(lcHome).noquote() << "A reply took longer than its deadline of" << m_deadlineMs << "ms; it is ended";
    m_reply->abort();
}
