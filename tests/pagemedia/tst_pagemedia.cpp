#include "appglobals.h"
#include "archive/privatetempfolder.h"
#include "customwebview.h"
#include "epubfixture.h"
#include "fileopenwatch.h"
#include "mainwindow.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

#include <dlfcn.h>

namespace {

using Files = QMap<QString, QByteArray>;

CustomWebView *viewOf(MainWindow &window)
{
    return window.findChild<CustomWebView *>(QStringLiteral("widBrowser"));
}

// Waits until the view has finished loading and no further load follows at once.
bool settle(CustomWebView *view)
{
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    while (finished.wait(300)) {
    }
    return true;
}

QString chapterOf(const QString &title, const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                          "<head><title>%1</title></head><body><p>Text of %1.</p>%2</body></html>")
            .arg(title, body);
}

// The book: a plain chapter c.xhtml, the page media.xhtml beside it and the
// extra files, all below OEBPS/Text/.
QString install(int bookId, const QString &page, const Files &extra)
{
    EpubFixture book;
    book.addFile("mimetype", "application/epub+zip", 0);
    book.addContainer("OEBPS/content.opf");
    book.addFile("OEBPS/content.opf", EpubFixture::package("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
                                                           "<item id=\"a\" href=\"Text/c.xhtml\" media-type=\"application/xhtml+xml\"/>",
                                                           "<spine toc=\"ncx\"><itemref idref=\"a\"/></spine>"));
    book.addFile("OEBPS/toc.ncx", EpubFixture::ncx("<docTitle><text>Media</text></docTitle>",
                                                   "<navPoint id=\"a\"><navLabel><text>A</text></navLabel><content src=\"Text/c.xhtml\"/></navPoint>"));
    book.addFile("OEBPS/Text/c.xhtml", chapterOf("One", QString()).toUtf8());
    book.addFile("OEBPS/Text/media.xhtml", chapterOf("Media", page).toUtf8());
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        book.addFile(QDir::cleanPath("OEBPS/Text/" + it.key()), it.value());
    const QString archive = SearchIndexFixture::archivePath(bookId);
    QDir().mkpath(QFileInfo(archive).path());
    return book.write(archive) ? archive : QString();
}

bool open(MainWindow &window, const QString &archive, int bookId)
{
    QSignalSpy finished(viewOf(window)->page(), &QWebPage::loadFinished);
    window.openBook(archive, bookId, 0, 0);
    if (finished.isEmpty() && !finished.wait(10000))
        return false;
    return settle(viewOf(window));
}

// A book id of its own for each row, so that no row resumes where another
// row's reading stopped.
int nextBookId()
{
    static int id = 30;
    return ++id;
}

void closeBook(MainWindow &window)
{
    window.findChild<QTabWidget *>(QStringLiteral("tabChapters"))->setCurrentIndex(0);
}

// A chapter beside the first one, in the same folder of the book, shown by
// following it from the first once the book is out: its files can then be
// watched where they were unpacked before the page asks for them.
bool showSecondPage(MainWindow &window, const QString &name)
{
    CustomWebView *view = viewOf(window);
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    view->setCurrentURL(QUrl::fromLocalFile(currentBookFolder + "Text/" + name));
    if (finished.isEmpty() && !finished.wait(10000))
        return false;
    return settle(view);
}

// How a page names a file outside the book.
enum Reference { Absolute, Relative, RootRelative };

// Not a playable stream, but the media back end opens it to find out.
QByteArray oggFile()
{
    return QByteArray("OggS\0\2", 6) + QByteArray(4000, '\x5a');
}

} // namespace

class TestPageMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // The book's own media first: a first media page that also holds a
    // video and sources taken out has been seen to leave the engine's media
    // player silent for the rest of the process.
    void mediaOfTheBookIsGiven_data();
    void mediaOfTheBookIsGiven();
    void mediaStaysInTheBook_data();
    void mediaStaysInTheBook();
};

void TestPageMedia::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    Singleton<TmpAppSettings>::instance()->setCloseSyncLimit(500);
    // The media back end starts on a worker once a window has painted; the
    // rows begin once it is up, not while the web view's own start meets it.
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    using Check = int (*)();
    const auto initialised = reinterpret_cast<Check>(dlsym(RTLD_DEFAULT, "gst_is_initialized"));
    QVERIFY(initialised);
    QTRY_VERIFY_WITH_TIMEOUT(initialised(), 30000);
}

void TestPageMedia::mediaStaysInTheBook_data()
{
    QTest::addColumn<QString>("markup"); // %1 is the outside file's reference
    QTest::addColumn<int>("form");
    // Every element that names media, each naming the file outside.
    const QString all = "<video preload=\"auto\" src=\"%1\" poster=\"%1\"><track kind=\"subtitles\" src=\"%1\"/></video>"
                        "<audio preload=\"auto\"><source src=\"%1\" type=\"audio/ogg\"/></audio>";
    QTest::newRow("absolute") << all << int(Absolute);
    QTest::newRow("relative") << all << int(Relative);
    QTest::newRow("root-relative") << all << int(RootRelative);
    QTest::newRow("audio, climbing by encoded separators")
            << "<audio preload=\"auto\" src=\"sub%2F" + QString("..%2F").repeated(30) + "%1\"/>" << int(Relative);
    QTest::newRow("video in a srcdoc frame, absolute")
            << "<iframe srcdoc=\"&lt;video preload=&quot;auto&quot; src=&quot;%1&quot;/&gt;\"/>" << int(Absolute);
    QTest::newRow("audio below a base outside")
            << "<audio preload=\"auto\" src=\"outside.ogg\"/><base href=\"%1\"/>" << int(Absolute);
}

// A page's audio and video reach no file outside the book, however the
// source names it; the same page's own media is opened all the same.
void TestPageMedia::mediaStaysInTheBook()
{
    QFETCH(QString, markup);
    QFETCH(int, form);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString target = outside.filePath("outside.ogg");
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(oggFile()) > 0);
    file.close();
    QString reference = QUrl::fromLocalFile(target).toString();
    if (form == Relative)
        reference = QString("../").repeated(30) + target.mid(1);
    else if (form == RootRelative)
        reference = "/../.." + target;
    if (markup.contains("<base"))
        reference = QUrl::fromLocalFile(outside.path() + "/").toString();
    else if (markup.contains("%2F"))
        reference = target.mid(1);
    // The page's own media, named from the root so that no base moves it.
    const int bookId = nextBookId();
    const QString inside = PrivateTempFolder::path() + QString("/%1/OEBPS/Text/inside.ogg").arg(bookId);
    const QString body = markup.arg(reference.toHtmlEscaped()) + "<audio preload=\"auto\" src=\"" + inside + "\"/>";
    const QString archive = install(bookId, body, Files{{"inside.ogg", oggFile()}, {"sub/x.ogg", oggFile()}});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(window, archive, bookId));
    FileOpenWatch watch;
    QCOMPARE(currentBookFolder + "Text/inside.ogg", inside);
    QVERIFY(watch.add(target));
    QVERIFY(watch.add(inside));
    QVERIFY(showSecondPage(window, "media.xhtml"));
    QVERIFY(watch.waitFor(inside, 15000));
    QTest::qWait(1000);
    QCOMPARE(watch.touched(), QStringList{inside});
    closeBook(window);
}

void TestPageMedia::mediaOfTheBookIsGiven_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("file"); // below the chapters' folder
    QTest::newRow("audio src") << "<audio preload=\"auto\" src=\"inside.ogg\"/>" << "inside.ogg";
    QTest::newRow("video source from a folder beside") << "<video preload=\"auto\"><source src=\"../Video/clip%201.ogg\" type=\"video/ogg\"/></video>"
                                                       << "../Video/clip 1.ogg";
    QTest::newRow("audio in a folder below, with a fragment") << "<audio preload=\"auto\" src=\"sound/inside.ogg#t=1\"/>" << "sound/inside.ogg";
}

// Media of the book stays on its page and is handed to the media back end.
void TestPageMedia::mediaOfTheBookIsGiven()
{
    QFETCH(QString, markup);
    QFETCH(QString, file);
    const int bookId = nextBookId();
    const QString archive = install(bookId, markup, Files{{file, oggFile()}});
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(window, archive, bookId));
    FileOpenWatch watch;
    const QString path = QDir::cleanPath(currentBookFolder + "Text/" + file);
    QVERIFY(watch.add(path));
    QVERIFY(showSecondPage(window, "media.xhtml"));
    const QWebElement media = viewOf(window)->page()->mainFrame()->findFirstElement("audio, video");
    QCOMPARE(media.hasAttribute("src") ? media.attribute("src") : media.findFirst("source").attribute("src"),
             markup.section('"', 3, 3));
    QVERIFY2(watch.waitFor(path, 15000), qPrintable(viewOf(window)->runJavaScript("var a = document.querySelector('audio, video'); a.canPlayType('audio/ogg') + '|' + a.networkState + '|' + a.readyState + '|' + (a.error ? a.error.code : '-') + '|' + a.currentSrc").toString()));
    closeBook(window);
}

QTEST_MAIN(TestPageMedia)
#include "tst_pagemedia.moc"
