#ifndef SETTINGSGETTERS_H
#define SETTINGSGETTERS_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace SettingsGetters {

// What a store made from one settings file gave, as at a start of the
// program, and what the file itself holds, read apart from the store.
struct Reading {
    // Every value of the file reads: none claims more than it holds (Qt
    // throws) or makes its reader crash.
    bool fileReads = true;
    // The store set the file aside; the copy it keeps holds the file's bytes.
    bool setAside = false;
    bool asideWhole = false;
    // Every getter's value by its name, the book limits as
    // "bookLimits/<member>".
    QVariantMap values;
    // The password the file holds in the store's protected form, opened with
    // the user's key; null when it holds none that opens.
    QString storedPassword;
    // A password handed to the store, as it reads back at once and from a
    // store made anew from the file, as at the next start.
    QString passwordGiven;
    QString passwordRead;
    QString passwordAfterRestart;
};

// Writes bytes as the settings file of the program, the one the store reads.
// The settings of one process share a parsed copy of that file; each call
// gives the file a time stamp of its own, so the next store reads it anew.
// Copies set aside by an earlier store are removed first, and the user's key
// file holds the key of the seeds' stored password. False when a file cannot
// be written.
bool writeSettingsFile(const QByteArray &bytes, QString *fileName);

// Makes the store from the file writeSettingsFile() wrote of bytes, as at a
// start of the program, and reads every getter, the book limits included;
// then has the store keep a password and reads it back.
Reading readEverySetting(const QByteArray &bytes);

// The reading of an empty settings file, made once per process (it writes
// the settings file: call it before writing an input's).
const Reading &defaultReading();

// What in reading breaks a promise of the store, one line each; empty when
// nothing does. defaults is the reading of an empty settings file.
QStringList brokenInvariants(const Reading &reading, const Reading &defaults);

// The reading as text: what an input leaves behind.
QByteArray text(const Reading &reading);

} // namespace SettingsGetters

#endif // SETTINGSGETTERS_H
