#ifndef LOGLINES_H
#define LOGLINES_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The lines logged while the object lives, from any thread (the media back
// end's and the unpacker's too), passed on to the handler before it. Objects
// may nest: each holds the lines logged since it was made.
class LogLines
{
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    QStringList matching(const QString &word) const;
    // Runs the event loop until a line holding word has been logged; false
    // after milliseconds without one.
    bool waitFor(const QString &word, int milliseconds = 10000) const;

private:
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message);

    int m_first = 0;
};

#endif // LOGLINES_H
