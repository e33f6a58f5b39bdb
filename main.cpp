#include "TranslationSupport.h"
#include "appglobals.h"
#include "appstartup.h"
#include "archive/bookfolderremover.h"
#include "archive/privatetempfolder.h"
#include "csseditor.h"
#include "filebrowser.h"
#include "log/logcategories.h"
#include "mainwindow.h"
#include "net/networkbearers.h"
#include "process/restartinplace.h"
#include "readerwatchdog.h"
#include "singleapplicaiton.h"
#include "singleton.h"
#include "startup/firstframe.h"
#include "startup/fontconfigwarmup.h"
#include "startup/imageformatwarmup.h"
#include "startup/webpagestart.h"
#include "store/settingsprecheck.h"
#include "tmpappsettings.h"
#include "window/messageboxqueue.h"

#include <QDebug>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QSplashScreen>
#include <QStringList>
#include <QThreadPool>

#include <cstdio>

#include <unistd.h>

namespace {

int runReader(int argc, char *argv[])
{
    // As given: the watchdog starts the reader again with them.
    RestartInPlace::keepArguments(argc, argv);
    // While the program has one thread, so the child that reads the settings
    // file first may run any code.
    SettingsPrecheck::start(settingsFileName());
    // After the fork above: the program has more than one thread from here on.
    FontConfigWarmUp fonts;
    // Nothing in the reader draws with OpenGL: its windows stay plain raster
    // ones, so the start does not load and set up the OpenGL stack.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    SingleApplication app(argc, argv, QLatin1String(AppStartup::instanceKey));
    if (app.isRunning()) {
        MessageBoxQueue::ask(QMessageBox::Information, nullptr, QObject::tr("Tarvello Reader"),
                             QObject::tr("\nApplication is still running in the background.\n\nTry again later.\n"),
                             QMessageBox::Ok);
        return 1;
    }
    QuietNetworkBearers(&app);

    QStringList paths = QCoreApplication::libraryPaths();
    qCDebug(lcReader) << "Old Lybrary Path" << paths;
    paths = AppStartup::libraryPaths(paths, QCoreApplication::applicationDirPath());
    QCoreApplication::setLibraryPaths(paths);

    const QString style = AppStartup::readStyleFile(QLatin1String(AppStartup::defaultStyleFile));
    app.setStyleSheet(AppStartup::rewriteStyleUrls(style, QCoreApplication::applicationDirPath()));

    if (argc > 1) {
        qCDebug(lcReader) << QCoreApplication::arguments();
        qCDebug(lcReader) << "Manual load";
        const QString adminFile = AppStartup::adminStyleFile(QCoreApplication::arguments());
        if (!adminFile.isNull()) {
            if (QCoreApplication::arguments().size() > 2)
                qCDebug(lcReader) << "Have CSS File Name";
            app.setStyleSheet(AppStartup::readStyleFile(adminFile));
            CSSEditor *editor = new CSSEditor();
            editor->fileName = adminFile;
        }
    }

    // Read as what it is: asked to guess, the reader would wait for every
    // image plug-in to be loaded and asked.
    QImageReader splashImage(QStringLiteral(":/images/app_logo.png"), "png");
    splashImage.setAutoDetectImageFormat(false);
    QPixmap pixmap = QPixmap::fromImage(splashImage.read());
    // The other image plug-ins load while the splash screen comes up.
    ImageFormatWarmUp imageFormats;
    QSplashScreen splash(pixmap);
    splash.show();
    app.processEvents();

    applyApplicationIdentity();

    TranslationTest *translation = new TranslationTest();
    const QString language = TranslationTest::languageCode(Singleton<TmpAppSettings>::instance()->language());
    if (!language.isEmpty())
        translation->selectLanguage(language);
    // Web pages make their own requests; they trust the extra authority too.
    Singleton<TmpAppSettings>::instance()->trustExtraCaFile();

    fonts.wait();
    // No web page shows on the home screen's first frame: the web engine starts after it.
    WebPageStart::makePagesAfterFirstFrame();
    // Nor does the reader: the home screen is shown first.
    MainWindow::buildReaderAfterFirstFrame();
    // And its surface is readied while the home screen is made.
    MainWindow::warmUpSurfaceWhileBuilt();
    MainWindow window;
    window.showMaximized();
    ReaderWatchdog watchdog(&app);
    QObject::connect(&window, &MainWindow::bookWatchStarts, &watchdog, &ReaderWatchdog::watchBook);
    QObject::connect(&window, &MainWindow::bookWatchEnds, &watchdog, &ReaderWatchdog::unwatchBook);
    QObject::connect(&window, &MainWindow::preparationWatchStarts, &watchdog, &ReaderWatchdog::watchPreparation);
    // Finishing waits until the window is exposed; asked as it is, the wait
    // does not hold up the window's first frame, and the splash leaves the
    // screen with that frame rather than after it.
    FirstFrame::asExposed(&window, [&splash, &window] { splash.finish(&window); });

    const int code = app.exec();
    if (code != 0)
        qWarning().noquote() << QStringLiteral("Application did not finish correctly. Exit code is: %1").arg(code);
    return code;
}

// A book's preparation that the window's close could not stop (work of its
// own between its stopping points, an archive whose bytes do not come) is not
// waited for: the process ends without it, and without the exit code, whose
// static objects the thread may still use. What that code does for the user
// is done first: the settings written, the unpacked books removed.
[[noreturn]] void endLeavingPreparation(int code)
{
    Singleton<TmpAppSettings>::instance()->writeThrough();
    BookFolderRemover::pool().waitForDone();
    PrivateTempFolder::remove();
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace

int main(int argc, char *argv[])
{
    const int code = runReader(argc, argv);
    if (FileBrowser::preparationLeftRunning())
        endLeavingPreparation(code);
    return code;
}
