#ifndef FILEOPENWATCH_H
#define FILEOPENWATCH_H

#include <QHash>
#include <QString>
#include <QStringList>

// Which of the watched files any process, this one included, has opened or
// read since the watch began (Linux inotify: IN_OPEN and IN_ACCESS on the
// files themselves). The files must exist when they are added.
class FileOpenWatch
{
public:
    FileOpenWatch();
    ~FileOpenWatch();
    FileOpenWatch(const FileOpenWatch &) = delete;
    FileOpenWatch &operator=(const FileOpenWatch &) = delete;

    bool add(const QString &path);
    // The watched files touched so far, in the order first seen.
    QStringList touched();
    // Waits, running the event loop, until path is touched.
    bool waitFor(const QString &path, int milliseconds);

private:
    void readEvents();

    int m_fd = -1;
    QHash<int, QString> m_paths;
    QStringList m_touched;
};

#endif // FILEOPENWATCH_H
