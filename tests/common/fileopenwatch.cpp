/*
 * Records which watched files have been opened or read, through a nonblocking inotify descriptor
 * created on construction and closed on destruction. add maps each watch descriptor to its path.
 * touched drains every pending event into an ordered list without duplicates, and waitFor polls it
 * while the event loop runs.
 */
#include "fileopenwatch.h"

#include <QFile>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

// Yields -1 on failure; add then always returns false.
FileOpenWatch::FileOpenWatch()
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

FileOpenWatch::~FileOpenWatch()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool FileOpenWatch::add(const QString &path)
{
    if (m_fd < 0)
        return false;
    const int watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    if (watch < 0)
        return false;
    m_paths.insert(watch, path);
    return true;
}

void FileOpenWatch::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    // Drains until read returns 0 or -1; with IN_NONBLOCK an empty queue ends the loop instead of
    // blocking.
    for (;;) {
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            const QString path = m_paths.value(event->wd);
            if (!path.isEmpty() && !m_touched.contains(path))
                m_touched << path;
            // Each record is the fixed header plus len name bytes; len is 0 for a watch on a file
            // itself.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

QStringList FileOpenWatch::touched()
{
    readEvents();
    return m_touched;
}

bool FileOpenWatch::waitFor(const QString &path, int milliseconds)
{
    return QTest::qWaitFor([&] { return touched().contains(path); }, milliseconds);
}
