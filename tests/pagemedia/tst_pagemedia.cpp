#include "appglobals.h"
#include "archive/privatetempfolder.h"
#include "customwebview.h"
#include "epubfixture.h"
#include "fileopenwatch.h"
#include "loglines.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "readerwindow.h"
#include "recordinghttpserver.h"
#include "referencemovie.h"
#include "rowinchild.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "streamingmanifest.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

#include <gst/gst.h>

#include <dlfcn.h>

using ReaderWindow::closeBook;
using ReaderWindow::frames;
using ReaderWindow::settleAfter;
using ReaderWindow::viewOf;
using ReaderWindow::waitUntilOut;

namespace {

using Files = QMap<QString, QByteArray>;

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

// Shows the window and the book in it.
bool open(MainWindow &window, const QString &archive, int bookId)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    // What the window does once its first frame is out comes first.
    runPendingEvents();
    return ReaderWindow::openWhole(window, archive, bookId);
}

// A book id of its own for each row, so that no row resumes where another
// row's reading stopped.
int nextBookId()
{
    static int id = 30;
    return ++id;
}

// A chapter beside the first one, in the same folder of the book, shown by
// following it from the first once the book is out: its files can then be
// watched where they were unpacked before the page asks for them.
bool showSecondPage(MainWindow &window, const QString &name)
{
    CustomWebView *view = viewOf(window);
    return settleAfter(view, [&] { view->setCurrentURL(QUrl::fromLocalFile(currentBookFolder + "Text/" + name)); });
}

// Silence of the given length: 8 kHz, one channel of 8-bit samples.
QByteArray waveFile(int seconds)
{
    const quint32 samples = 8000u * quint32(seconds);
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(8000) << quint16(1) << quint16(8);
    out.writeRawData("data", 4);
    out << samples;
    return header + QByteArray(int(samples), '\x80');
}

// How a page names a file outside the book.
enum Reference { Absolute,
                 Relative,
                 RootRelative,
                 AbsolutePath,
                 InsideTheBook,
                 ItsOwnFile };

// How a media file of the book names a place on the network.
enum NetworkReference { MovieRedirect,
                        HlsPlaylist,
                        DashManifest };

// What the media back end logs for each file it is refused.
const QString kRefusal = QStringLiteral("media outside the open book refused");

// Not a playable stream, but the media back end opens it to find out.
QByteArray oggFile()
{
    return QByteArray("OggS\0\2", 6) + QByteArray(4000, '\x5a');
}

// A script of the test's resources.
QString script(const QString &name)
{
    QFile file(":/pagemedia/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The player the engine makes, playbin3 when the environment asks for it.
QByteArray playerType()
{
    GstElement *player = gst_element_factory_make("playbin", nullptr);
    if (!player)
        return QByteArray();
    gst_object_ref_sink(player);
    QByteArray type(G_OBJECT_TYPE_NAME(player));
    gst_object_unref(player);
    return type;
}

// The file outside the book that pages and media files name.
QString outsideFile(const QTemporaryDir &outside)
{
    QFile file(outside.filePath("outside.ogg"));
    return outside.isValid() && file.open(QIODevice::WriteOnly) && file.write(oggFile()) > 0 ? file.fileName() : QString();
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
    void mediaOfTheBookIsRead();
    void mediaStaysInTheBook_data();
    void mediaStaysInTheBook();
    // A media file of the book that names where its media really is.
    void referencedMediaStaysInTheBook_data();
    void referencedMediaStaysInTheBook();
    void referenceMovieLoadsAgainAndAgain_data();
    void referenceMovieLoadsAgainAndAgain();
    // A media file of the book that names a place on the network. Also run
    // with USE_PLAYBIN3 set (tests/CMakeLists.txt).
    void mediaReachesNoNetwork_data();
    void mediaReachesNoNetwork();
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
    const QString target = outsideFile(outside);
    QVERIFY(!target.isEmpty());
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
    QVERIFY(open(window, archive, bookId));
    FileOpenWatch watch;
    QCOMPARE(currentBookFolder + "Text/inside.ogg", inside);
    QVERIFY(watch.add(target));
    QVERIFY(waitUntilOut(inside) && watch.add(inside));
    QVERIFY(showSecondPage(window, "media.xhtml"));
    QVERIFY(watch.waitFor(inside, 15000));
    // Until no other element of the page is at a source: each names none, has given up or has read its media.
    const QString busy = script("mediabusy.js");
    QVERIFY(!busy.isEmpty());
    const auto othersBusy = [&] {
        QStringList sources;
        for (QWebFrame *frame : frames(viewOf(window)))
            sources += frame->evaluateJavaScript(busy).toStringList();
        sources.removeAll(inside);
        return sources;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(othersBusy().isEmpty() || watch.touched().contains(target), qPrintable(othersBusy().join(' ')), 30000);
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
    QVERIFY(open(window, archive, bookId));
    FileOpenWatch watch;
    const QString path = QDir::cleanPath(currentBookFolder + "Text/" + file);
    QVERIFY(waitUntilOut(path) && watch.add(path));
    QVERIFY(showSecondPage(window, "media.xhtml"));
    const QWebElement media = viewOf(window)->page()->mainFrame()->findFirstElement("audio, video");
    QCOMPARE(media.hasAttribute("src") ? media.attribute("src") : media.findFirst("source").attribute("src"),
             markup.section('"', 3, 3));
    QVERIFY2(watch.waitFor(path, 15000), qPrintable(viewOf(window)->runJavaScript("var a = document.querySelector('audio, video'); a.canPlayType('audio/ogg') + '|' + a.networkState + '|' + a.readyState + '|' + (a.error ? a.error.code : '-') + '|' + a.currentSrc").toString()));
    closeBook(window);
}

// The book's own media is read through to its end, seeking included: the
// length of a sound is known only from its header and its size.
void TestPageMedia::mediaOfTheBookIsRead()
{
    const int bookId = nextBookId();
    const QString archive = install(bookId, "<audio preload=\"auto\" src=\"tone.wav\"/>", Files{{"tone.wav", waveFile(3)}});
    const QString duration = script("mediaduration.js");
    QVERIFY(!duration.isEmpty());
    MainWindow window;
    QVERIFY(open(window, archive, bookId));
    QVERIFY(showSecondPage(window, "media.xhtml"));
    QTRY_COMPARE_WITH_TIMEOUT(viewOf(window)->runJavaScript(duration).toDouble(), 3.0, 15000);
    closeBook(window);
}

void TestPageMedia::referencedMediaStaysInTheBook_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<int>("form");
    // The symlink inside the book pointing out has no row: the unpacker
    // writes no links (tst_filebrowser).
    QTest::newRow("video, file URL") << "<video preload=\"auto\" src=\"ref.mov\"/>" << int(Absolute);
    QTest::newRow("video, relative, climbing out") << "<video preload=\"auto\" src=\"ref.mov\"/>" << int(Relative);
    QTest::newRow("video, absolute path") << "<video preload=\"auto\" src=\"ref.mov\"/>" << int(AbsolutePath);
    QTest::newRow("audio, file URL") << "<audio preload=\"auto\" src=\"ref.mov\"/>" << int(Absolute);
    QTest::newRow("video, a file of the book") << "<video preload=\"auto\" src=\"ref.mov\"/>" << int(InsideTheBook);
    QTest::newRow("video, the movie itself") << "<video preload=\"auto\" src=\"ref.mov\"/>" << int(ItsOwnFile);
}

// A reference movie sends the media back end elsewhere, past the page and its
// filter: to the book's own files it goes, anywhere else it is refused, as
// is a movie that leads back to itself, and the refusal is logged without a
// path of this machine.
void TestPageMedia::referencedMediaStaysInTheBook()
{
    QFETCH(QString, markup);
    QFETCH(int, form);
    QTemporaryDir outside;
    const QString target = outsideFile(outside);
    QVERIFY(!target.isEmpty());
    const QString location = form == Absolute ? QUrl::fromLocalFile(target).toString()
            : form == Relative                ? QString("../").repeated(30) + target.mid(1)
            : form == AbsolutePath            ? target
            : form == ItsOwnFile              ? QString("ref.mov")
                                              : QString("inside.wav");
    const int bookId = nextBookId();
    const QString archive = install(bookId, markup, Files{{"ref.mov", ReferenceMovie::pointingAt({location})}, {"inside.wav", waveFile(1)}});
    LogLines log;
    MainWindow window;
    QVERIFY(open(window, archive, bookId));
    FileOpenWatch watch;
    const QString movie = currentBookFolder + "Text/ref.mov";
    const QString inside = currentBookFolder + "Text/inside.wav";
    QVERIFY(watch.add(target));
    QVERIFY(waitUntilOut(movie) && watch.add(movie));
    QVERIFY(waitUntilOut(inside) && watch.add(inside));
    QVERIFY(showSecondPage(window, "media.xhtml"));
    QVERIFY(watch.waitFor(movie, 15000));
    // The element's load settles once the movie's location is followed or
    // refused: nothing is opened after that.
    const QString settled = script("mediasettled.js");
    QVERIFY(!settled.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(viewOf(window)->runJavaScript(settled).toBool(), 30000);
    if (form == InsideTheBook) {
        QCOMPARE(watch.touched(), (QStringList{movie, inside}));
        QCOMPARE(viewOf(window)->runJavaScript(script("mediaduration.js")).toDouble(), 1.0);
    } else {
        QCOMPARE(watch.touched(), QStringList{movie});
        QVERIFY(viewOf(window)->runJavaScript(script("mediaerror.js")).toInt() != 0);
        const QStringList refused = log.matching(kRefusal);
        QVERIFY(!refused.isEmpty());
        for (const QString &line : refused)
            QVERIFY2(!line.contains(outside.path()) && !line.contains(PrivateTempFolder::path()) && !line.contains('\n'),
                     qPrintable(line));
    }
    closeBook(window);
}

void TestPageMedia::referenceMovieLoadsAgainAndAgain_data()
{
    QTest::addColumn<bool>("inside"); // whether the movie leads to a sound of the book or to a file outside
    // Each child counts book ids from the start: one of its own for each row.
    QTest::addColumn<int>("bookId");
    QTest::newRow("to a sound of the book") << true << 90;
    QTest::newRow("to a file outside") << false << 91;
}

// The demuxer's redirect, followed by the player on its streaming thread and
// by the engine on the GUI thread at once, left the GUI thread waiting for
// the streaming thread for good now and then, or the player stuck without
// an end: each load of a reference movie settles, the page can be left.
// In a child: a GUI thread stuck for good fails under the watchdog.
void TestPageMedia::referenceMovieLoadsAgainAndAgain()
{
    QFETCH(bool, inside);
    QFETCH(int, bookId);
    if (!RowInChild::active()) {
        QString failure;
        const bool passed = RowInChild::passes("referenceMovieLoadsAgainAndAgain", 120000, &failure);
        // The child left its own silent hosts, gone with it, in the settings both read.
        TestEnvironment::useSilentHosts();
        QVERIFY2(passed, qPrintable(failure));
        return;
    }
    QTemporaryDir outside;
    const QString target = outsideFile(outside);
    QVERIFY(!target.isEmpty());
    const QString location = inside ? QString("tone.wav") : QUrl::fromLocalFile(target).toString();
    const QString archive = install(bookId, "<video preload=\"auto\" src=\"ref.mov\"/>",
                                    Files{{"ref.mov", ReferenceMovie::pointingAt({location})}, {"tone.wav", waveFile(1)}});
    const QString settled = script("mediasettled.js");
    const QString reload = script("mediareload.js");
    const QString duration = script("mediaduration.js");
    const QString failed = script("mediaerror.js");
    const QString settledLoads = script("mediasettledloads.js");
    QVERIFY(!settled.isEmpty() && !reload.isEmpty() && !duration.isEmpty() && !failed.isEmpty() && !settledLoads.isEmpty());
    MainWindow window;
    QVERIFY(open(window, archive, bookId));
    QVERIFY(showSecondPage(window, "media.xhtml"));
    CustomWebView *view = viewOf(window);
    constexpr int kLoads = 12;
    QTRY_VERIFY_WITH_TIMEOUT(view->runJavaScript(settled).toBool(), 30000);
    for (int load = 0; load < kLoads; ++load) {
        if (load > 0) {
            view->runJavaScript(reload);
            QTRY_VERIFY_WITH_TIMEOUT(view->runJavaScript(settledLoads).toInt() > 0, 30000);
        }
        if (inside)
            QCOMPARE(view->runJavaScript(duration).toDouble(), 1.0);
        else
            QVERIFY(view->runJavaScript(failed).toInt() != 0);
    }
    closeBook(window);
}

void TestPageMedia::mediaReachesNoNetwork_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("scheme");
    const QString video = "<video preload=\"auto\" src=\"net.mov\"/>";
    const QString audio = "<audio preload=\"auto\" src=\"net.mov\"/>";
    QTest::newRow("video, reference movie to http") << video << int(MovieRedirect) << "http";
    QTest::newRow("audio, reference movie to http") << audio << int(MovieRedirect) << "http";
    QTest::newRow("video, reference movie to https") << video << int(MovieRedirect) << "https";
    QTest::newRow("video, reference movie to icy") << video << int(MovieRedirect) << "icy";
    QTest::newRow("audio, reference movie to rtsp") << audio << int(MovieRedirect) << "rtsp";
    QTest::newRow("video, HLS playlist") << video << int(HlsPlaylist) << "http";
    QTest::newRow("audio, DASH manifest") << audio << int(DashManifest) << "http";
}

// Past the page and its network access, the media back end would follow a
// reference movie itself, and a demuxer of adaptive streams would download
// what its manifest names: a server on this machine, named by the book's
// media file, hears nothing from it. The location is refused or nothing is
// found to play, and the page can be left.
void TestPageMedia::mediaReachesNoNetwork()
{
    QFETCH(QString, markup);
    QFETCH(int, reference);
    QFETCH(QString, scheme);
    if (qEnvironmentVariableIsSet("USE_PLAYBIN3"))
        QCOMPARE(playerType(), QByteArray("GstPlayBin3"));
    RecordingHttpServer server;
    QVERIFY(server.start());
    QUrl target = server.url("/x.mp4");
    target.setScheme(scheme);
    const QByteArray file = reference == MovieRedirect ? ReferenceMovie::pointingAt({target.toString()})
            : reference == HlsPlaylist                 ? StreamingManifest::hlsPlaylist(target)
                                                       : StreamingManifest::dashManifest(target);
    const QString failed = script("mediaerror.js");
    QVERIFY(!failed.isEmpty());
    const int bookId = nextBookId();
    const QString archive = install(bookId, markup, Files{{"net.mov", file}});
    LogLines log;
    MainWindow window;
    QVERIFY(open(window, archive, bookId));
    FileOpenWatch watch;
    const QString media = currentBookFolder + "Text/net.mov";
    QVERIFY(waitUntilOut(media) && watch.add(media));
    QVERIFY(showSecondPage(window, "media.xhtml"));
    QVERIFY(watch.waitFor(media, 15000));
    const QString refusal = QString("a %1: URI").arg(scheme);
    const auto refused = [&] { return !log.matching(kRefusal).filter(refusal).isEmpty(); };
    const auto givenUp = [&] { return viewOf(window)->runJavaScript(failed).toInt() != 0; };
    // The movie's location is refused by the book's media source whichever
    // player the engine makes; a demuxer of adaptive streams is not there.
    QTRY_VERIFY_WITH_TIMEOUT(server.connections() > 0 || givenUp(), 30000);
    if (reference == MovieRedirect)
        QVERIFY(refused());
    QVERIFY(server.waitForSentinel());
    QVERIFY2(server.connections() == 0, qPrintable(QString("%1 connections: %2").arg(server.connections()).arg(server.requests.join(' '))));
    closeBook(window);
}

QTEST_MAIN(TestPageMedia)
#include "tst_pagemedia.moc"
