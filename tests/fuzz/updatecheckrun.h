#ifndef UPDATECHECKRUN_H
#define UPDATECHECKRUN_H

#include "scriptednetwork.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One run of the version check, made fresh against scripted replies (the
// version list, then the installer) in a working folder of its own, the
// installer started by a recorder in place of the system. When the check
// offers the update, Download is pressed.
struct UpdateCheckRun {
    static constexpr qint64 kListLimit = 4096;
    static constexpr qint64 kInstallerLimit = 65536;

    bool offered = false; // the dialog showed itself with the offer
    bool released = false; // otherwise it released itself
    bool started = false; // the installer was started, and the program asked to quit
    QByteArray installer; // what lies under the installer's name afterwards
    bool installerPresent = false;
    QStringList otherFiles; // anything else left in the working folder
    QList<ScriptedNetwork::Request> requests;

    // releaseKey: the text of the release key setting.
    static UpdateCheckRun run(const QList<ReplyScript> &replies, const QByteArray &releaseKey);
    static QString installerName() { return QStringLiteral("TarvelloReaderInstaller.exe"); }

    // What the check's texts decode to: strict base64 of exactly size bytes, else empty.
    static QByteArray strictBase64(const QByteArray &text, int size);
    // libsodium's own verdict on a detached signature.
    static bool libsodiumVerifies(const QByteArray &signature, const QByteArray &bytes, const QByteArray &key);
};

#endif // UPDATECHECKRUN_H
