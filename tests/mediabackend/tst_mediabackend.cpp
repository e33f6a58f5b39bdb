#include "appglobals.h"
#include "customwebview.h"
#include "epubbookbuilder.h"
#include "fileopenwatch.h"
#include "mainwindow.h"
#include "readerwindow.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QtTest>

#include <dlfcn.h>

namespace {

QByteArray chapterOf(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                          "<head><title>Media</title></head><body><p>Text.</p>%1</body></html>")
            .arg(body)
            .toUtf8();
}

// Not a playable stream, but the media back end opens it to find out.
QByteArray oggFile()
{
    return QByteArray("OggS\0\2", 6) + QByteArray(4000, '\x5a');
}

} // namespace

// The media back end's start, once per process: a test program of its own,
// run on a list of media plug-ins of its own, still empty at its start as on
// the first start after the plug-ins were installed.
class TestMediaBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstMediaPageWhileThePluginsAreListed();

private:
    QTemporaryDir m_registry;
};

void TestMediaBackend::initTestCase()
{
    QVERIFY(m_registry.isValid());
    qputenv("GST_REGISTRY_1_0", QFile::encodeName(m_registry.filePath("registry.bin")));
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    Singleton<TmpAppSettings>::instance()->setCloseSyncLimit(500);
}

// The engine asked what it plays as soon as the window is up, then a book's
// media page at once: the engine waits for the list of plug-ins, so Ogg
// audio plays, and the page's own file is read.
void TestMediaBackend::firstMediaPageWhileThePluginsAreListed()
{
    const int bookId = 41;
    EpubFixture book = EpubBookBuilder("OEBPS/content.opf")
                               .chapter("Text/c.xhtml", chapterOf(QString()))
                               .chapter("Text/media.xhtml", chapterOf("<audio preload=\"auto\" src=\"inside.ogg\"/>"))
                               .file("Text/inside.ogg", oggFile())
                               .build();
    const QString archive = SearchIndexFixture::archivePath(bookId);
    QVERIFY(QDir().mkpath(QFileInfo(archive).path()));
    QVERIFY(book.write(archive));
    QFile script(":/mediabackend/playable.js");
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QString playable = QString::fromUtf8(script.readAll());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Asked as soon as GStreamer says it is initialised: its start under way on the worker.
    using Check = int (*)();
    const auto initialised = reinterpret_cast<Check>(dlsym(RTLD_DEFAULT, "gst_is_initialized"));
    QTRY_VERIFY_WITH_TIMEOUT(initialised(), 30000);
    QWebPage asked;
    QCOMPARE(asked.mainFrame()->evaluateJavaScript(playable).toString(), QString("maybe"));
    CustomWebView *view = ReaderWindow::viewOf(window);
    QVERIFY(view);
    QVERIFY(ReaderWindow::settleAfter(view, [&] { window.openBook(archive, bookId, 0, 0); }));
    FileOpenWatch watch;
    const QString media = currentBookFolder + "Text/inside.ogg";
    QVERIFY(ReaderWindow::waitUntilOut(media) && watch.add(media));
    QSignalSpy loaded(view->page(), &QWebPage::loadFinished);
    view->setCurrentURL(QUrl::fromLocalFile(currentBookFolder + "Text/media.xhtml"));
    QVERIFY(watch.waitFor(media, 15000));
    QVERIFY(!loaded.isEmpty() || loaded.wait(30000));
    ReaderWindow::closeBook(window);
}

QTEST_MAIN(TestMediaBackend)
#include "tst_mediabackend.moc"
