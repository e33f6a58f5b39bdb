#ifndef REPLYDEADLINE_H
#define REPLYDEADLINE_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QNetworkReply;

// The overall deadline of one reply, besides the idle time-out of the network
// layer, which a server sending a byte now and then never meets. When it
// passes, the reply is aborted: its listeners see a network error and then
// finished(). With a rate, the deadline grows by one second for every `rate`
// bytes the reply announces or has delivered, for archives and installers.
// A child of the reply, it goes with it.
class ReplyDeadline : public QObject
{
    Q_OBJECT

public:
    ReplyDeadline(QNetworkReply *reply, int baseMs, qint64 bytesPerSecond = 0);

    // Whether the reply was aborted by this deadline.
    bool passed() const { return m_passed; }
    // The deadline of the reply, if any, and whether it passed.
    static bool passedFor(const QNetworkReply *reply);

private:
    void grow(qint64 received, qint64 total);
    void expire();

    QNetworkReply *m_reply;
    qint64 m_baseMs;
    qint64 m_rate;
    qint64 m_deadlineMs;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_passed = false;
};

#endif // REPLYDEADLINE_H
