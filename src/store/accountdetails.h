#ifndef ACCOUNTDETAILS_H
#define ACCOUNTDETAILS_H

#include <QString>
#include <QVariantMap>

// A key as QSettings keeps it: backslashes read as slashes, a run of slashes
// as one, none at either end. "/guid" and "password/" name "guid" and
// "password" once stored.
QString StoredSettingsKey(const QString &key);

// Whether key, once stored, lands on one of the credentials this device
// writes itself (user name, password, device id). The registry's keys ignore
// case, so the comparison does too.
bool NamesOwnCredential(const QString &key);

// The account details of a log-in reply's contact map that the credentials
// take: only the names of a fixed list, compared as they would be stored.
// Every other key, and any naming what the device stores itself, is dropped
// and logged by name, never by value.
QVariantMap AccountDetails(const QVariantMap &contact);

#endif // ACCOUNTDETAILS_H
