#include "loglines.h"

#include <QMutex>
#include <QTest>

namespace {

QMutex s_mutex;
QStringList s_lines;
QtMessageHandler s_previous = nullptr;
bool s_active = false;

} // namespace

LogLines::LogLines()
{
    QMutexLocker locker(&s_mutex);
    Q_ASSERT(!s_active);
    s_active = true;
    s_lines.clear();
    s_previous = qInstallMessageHandler(keep);
}

LogLines::~LogLines()
{
    qInstallMessageHandler(s_previous);
    QMutexLocker locker(&s_mutex);
    s_active = false;
}

QStringList LogLines::matching(const QString &word) const
{
    QMutexLocker locker(&s_mutex);
    return s_lines.filter(word);
}

bool LogLines::waitFor(const QString &word, int milliseconds) const
{
    return QTest::qWaitFor([&] { return !matching(word).isEmpty(); }, milliseconds);
}

void LogLines::keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&s_mutex);
        s_lines << message;
    }
    s_previous(type, context, message);
}
