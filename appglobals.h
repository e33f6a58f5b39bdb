#ifndef APPGLOBALS_H
#define APPGLOBALS_H

#include <QString>

// The unpacked folder of the open book: the temporary base, "/", the decimal
// book id, then "/OEBPS/" or "/". Written only by the book preparer.
extern QString currentBookFolder;

// Archive read by FileManagement::readImageContent. Nothing assigns it.
extern QString currentEpubArchive;

// Application name, organisation domain and version. Must run before anything
// builds the settings store or a FileManagement, which are located by them.
void applyApplicationIdentity();

// The settings file of the identity above; known before the application object is.
QString settingsFileName();

#endif // APPGLOBALS_H
