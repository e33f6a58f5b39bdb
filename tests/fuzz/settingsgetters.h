#ifndef SETTINGSGETTERS_H
#define SETTINGSGETTERS_H

#include <QByteArray>
#include <QString>

namespace SettingsGetters {

// Writes bytes as the settings file of the program, the one the store reads.
// The settings of one process share a parsed copy of that file; each call
// gives the file a time stamp of its own, so the next store reads it anew.
// Copies set aside by an earlier store are removed first, and the user's key
// file holds the key of the seeds' stored password. False when a file cannot
// be written.
bool writeSettingsFile(const QByteArray &bytes, QString *fileName);

// Makes the store from that file, as at a start of the program, and reads
// every getter, the book limits included; gives what they returned.
QByteArray readEverySetting();

} // namespace SettingsGetters

#endif // SETTINGSGETTERS_H
