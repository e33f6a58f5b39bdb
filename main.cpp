#include "appglobals.h"
#include "singleton.h"
#include "tmpappsettings.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    applyApplicationIdentity();
    Singleton<TmpAppSettings>::instance()->language();

    QLabel window(QCoreApplication::applicationName());
    window.showMaximized();
    const int code = app.exec();
    if (code != 0)
        qWarning() << "Exit code" << code;
    return code;
}
