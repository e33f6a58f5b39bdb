/*
 * Collects logged messages in one shared list while any LogLines lives, passing each on to the
 * prior handler; each object reads the list from its own start index.
 */
#include "loglines.h"

#include <QMutex>
#include <QTest>

namespace {

QMutex s_mutex;
QStringList s_lines;
QtMessageHandler s_previous = nullptr;
int s_active = 0;

} // namespace

LogLines::LogLines()
{
    QMutexLocker locker(&s_mutex);
    // Only the first live object clears the list and installs the handler, so the start indexes of
    // outer objects stay valid.
    if (s_active++ == 0) {
        s_lines.clear();
        s_previous = qInstallMessageHandler(keep);
    }
    m_first = s_lines.size();
}

LogLines::~LogLines()
{
    QMutexLocker locker(&s_mutex);
    if (--s_active == 0)
        qInstallMessageHandler(s_previous);
}

QStringList LogLines::matching(const QString &word) const
{
    QMutexLocker locker(&s_mutex);
    return s_lines.mid(m_first).filter(word);
}

bool LogLines::waitFor(const QString &word, int milliseconds) const
{
    return QTest::qWaitFor([&] { return !matching(word).isEmpty(); }, milliseconds);
}

void LogLines::keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous;
    {
        QMutexLocker locker(&s_mutex);
        s_lines << message;
        previous = s_previous;
    }
    // Runs outside the lock, so the previous handler never runs while it is held.
    previous(type, context, message);
}
