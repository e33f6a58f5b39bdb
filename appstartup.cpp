/*
 * Prepares the start-up inputs: style text read from a file and rooted at the application folder,
 * the admin style file chosen from the arguments, and the plug-in search paths.
 */
#include "appstartup.h"

#include "text/utf8text.h"

#include <QFile>

namespace AppStartup {

const char *const instanceKey = "TarvelloReader";
const char *const defaultStyleFile = "AppStyle.css";

QString styleTextFromBytes(const QByteArray &bytes)
{
    return Utf8UpToNul(bytes);
}

QString readStyleFile(const QString &fileName)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    QString text = styleTextFromBytes(file.readAll());
    file.close();
    return text;
}

QString rewriteStyleUrls(const QString &style, const QString &applicationDir)
{
    QString text = style;
    // Resource references are hidden as "url[" first so the next step cannot prefix them, then
    // restored. So url(a.png) becomes url(<dir>/a.png), while url(:/x.png) stays as it is.
    text.replace(QLatin1String("url(:"), QLatin1String("url["));
    text.replace(QLatin1String("url("), QLatin1String("url(") + applicationDir + QLatin1Char('/'));
    text.replace(QLatin1String("url["), QLatin1String("url(:"));
    return text;
}

QString adminStyleFile(const QStringList &arguments)
{
    if (!arguments.contains(QLatin1String("-admin")))
        return QString();
    // Index 2 is taken whatever position "-admin" holds; with two or fewer arguments the default
    // file is used.
    if (arguments.size() > 2)
        return arguments.at(2);
    return QLatin1String(defaultStyleFile);
}

QStringList libraryPaths(const QStringList &current, const QString &applicationDir)
{
    QStringList paths = current;
    for (const char *folder : {"/libs", "/ffdshow", "/imageformats", "/LAV", "/mediaservice", "/platforms", "/sqldrivers"})
        paths << applicationDir + QLatin1String(folder);
    return paths;
}

} // namespace AppStartup
