#ifndef SAVEFILE_H
#define SAVEFILE_H

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writes bytes to path through a QSaveFile: beside the old file, renamed over
// it only when all was written, so a crash or a full disk leaves the previous
// content whole. mode is added to WriteOnly; permissions, when given, are set
// before anything is written. On failure *error (if given) says what failed.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                         QIODevice::OpenMode mode = QIODevice::NotOpen,
                         QFileDevice::Permissions permissions = {});

#endif // SAVEFILE_H
