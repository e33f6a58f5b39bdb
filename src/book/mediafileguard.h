#ifndef MEDIAFILEGUARD_H
#define MEDIAFILEGUARD_H

#include <QByteArray>
#include <QString>

// The files the web view's media back end may read: those of the open book.
// The back end opens a media file itself, on its own threads and past the
// page's network access, and follows what that file names in turn (a
// reference movie's other locations, a playlist's entries); its source of
// local files asks here first. Callable from any thread.
class MediaFileGuard
{
public:
    // The open book's unpacked folder (currentBookFolder); its id folder is
    // what may be read. Empty when no book is open: then nothing may.
    static void setBookFolder(const QString &folder);

    // The canonical local path of the file uri names when, symbolic links
    // followed, it is a file strictly below the open book's id folder. Else
    // false, error saying what was refused without a path of this machine:
    // the name below the book's folder, or only the URI's scheme.
    static bool localFileOf(const QByteArray &uri, QString *path, QString *error);
};

#endif // MEDIAFILEGUARD_H
