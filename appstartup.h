#ifndef APPSTARTUP_H
#define APPSTARTUP_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The steps of the program start that depend only on their inputs, kept apart
// from the entry function so that they can be checked on their own.
namespace AppStartup {

extern const char *const instanceKey;
extern const char *const defaultStyleFile;

// The style text of a file's bytes: UTF-8, ending at the first NUL byte.
QString styleTextFromBytes(const QByteArray &bytes);

// The whole text of a style file; empty when it cannot be read.
QString readStyleFile(const QString &fileName);

// Puts the application folder in front of every "url(" reference that does not
// start with ":" (a built-in resource).
QString rewriteStyleUrls(const QString &style, const QString &applicationDir);

// With "-admin" among the arguments (the program name first): the style file
// to edit, "AppStyle.css" or the argument at index 2. A null text otherwise.
QString adminStyleFile(const QStringList &arguments);

// The current library paths followed by the plug-in folders under the
// application folder.
QStringList libraryPaths(const QStringList &current, const QString &applicationDir);

} // namespace AppStartup

#endif // APPSTARTUP_H
