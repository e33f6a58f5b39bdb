#include "readerwatchdog.h"

#include "appglobals.h"
#include "archive/booklimits.h"
#include "archive/privatetempfolder.h"
#include "process/restartinplace.h"
#include "singleapplicaiton.h"
#include "store/stoppedbook.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

ReaderWatchdog::ReaderWatchdog(SingleApplication *application, QObject *parent)
    : QObject(parent)
    , m_application(application)
    , m_settingsFile(settingsFileName())
    , m_watchdog([this](const GuiThreadWatchdog::Stop &stop) { restart(stop); })
{
}

void ReaderWatchdog::watchBook(const QString &path, const QString &title)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_path = path;
        m_title = title.isEmpty() ? QFileInfo(path).fileName() : title;
    }
    const BookLimits limits = BookLimits::fromSettings();
    m_watchdog.watch({limits.maxUnansweredMs, limits.maxResidentBytes, limits.maxPreparationMs});
}

void ReaderWatchdog::watchPreparation(std::shared_ptr<const ThreadGroupTime> work)
{
    m_watchdog.watchWork(std::move(work));
}

void ReaderWatchdog::unwatchBook()
{
    m_watchdog.unwatch();
}

// On the watchdog's thread, while the GUI thread is stuck in the page or the
// preparer in its work.
void ReaderWatchdog::restart(const GuiThreadWatchdog::Stop &stop)
{
    StoppedBook book;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        book.path = m_path;
        book.title = m_title;
    }
    QString said;
    switch (stop.reason) {
    case GuiThreadWatchdog::Reason::Resident:
        book.reason = StoppedBook::Reason::Resident;
        said = QStringLiteral("The reader holds %1 MB with \"%2\" open: it starts again")
                       .arg(stop.residentBytes / (qint64(1024) * 1024))
                       .arg(book.title);
        break;
    case GuiThreadWatchdog::Reason::Work:
        book.reason = StoppedBook::Reason::Preparation;
        said = QStringLiteral("Preparing \"%1\" took %2 ms of processor time: the reader starts again")
                       .arg(book.title)
                       .arg(stop.workMs);
        break;
    case GuiThreadWatchdog::Reason::Unanswered:
        book.reason = StoppedBook::Reason::Unanswered;
        said = QStringLiteral("The page of \"%1\" kept the reader from answering for %2 ms: it starts again")
                       .arg(book.title)
                       .arg(stop.unansweredMs);
        break;
    }
    {
        // A settings object of this thread's own; the file is the store's,
        // whose changes are all written through already.
        QSettings settings(m_settingsFile, QSettings::NativeFormat);
        book.write(settings);
    }
    qWarning().noquote() << said;
    // The books this process unpacked would outlive it: its folder goes with
    // the files that are open, and any folder an unpacking thread still makes
    // in it fails.
    PrivateTempFolder::remove();
    m_application->releaseForRestart();
    QString error;
    RestartInPlace::restart(&error);
    qCritical().noquote() << "The reader could not start again:" << error;
}
