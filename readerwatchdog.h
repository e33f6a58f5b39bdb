#ifndef READERWATCHDOG_H
#define READERWATCHDOG_H

#include "process/guithreadwatchdog.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class SingleApplication;
class ThreadGroupTime;

// The watchdog of the open book, for what no bound of the book reaches: while
// a book is open, a GUI thread that goes maxUnansweredMs of its own without an
// answer, a reader holding more than maxResidentBytes, or a preparation of the
// book whose threads run more than maxPreparationMs (BookLimits), has the
// reader record the book as the one that stopped it and start again in its
// place, the single instance given up first. The engine's work on the GUI
// thread, and the preparer's between its stopping points, cannot be ended any
// other way. Every annotation edit is written whole when it is made, and the
// reading place as it is read, so nothing of the user's is lost.
class ReaderWatchdog : public QObject
{
public:
    explicit ReaderWatchdog(SingleApplication *application, QObject *parent = nullptr);

    // The book at path is being opened, or has told its title (empty until
    // then).
    void watchBook(const QString &path, const QString &title);
    // The preparation of the book watched has started; work counts it.
    void watchPreparation(std::shared_ptr<const ThreadGroupTime> work);
    void unwatchBook();

private:
    void restart(const GuiThreadWatchdog::Stop &stop);

    SingleApplication *m_application;
    const QString m_settingsFile;
    std::mutex m_mutex;
    QString m_path;
    QString m_title;
    GuiThreadWatchdog m_watchdog;
};

#endif // READERWATCHDOG_H
