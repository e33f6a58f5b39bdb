/*
 * Tests how the reader shows book content. Each test opens an installed or freshly written archive
 * in a MainWindow and checks the CustomWebView's result in one of three ways: by running
 * JavaScript in the page, by scanning grabbed pixels, or by fetching files through the page's own
 * network manager. The anonymous-namespace helpers do the pixel scans (linesNotInside,
 * paintedBox), give fresh archive names, and fetch one file as the page would get it. A test
 * usually runs open, then settle, then its checks, then closeBook. cleanup forgets saved positions
 * so one row's place never carries into the next. Books with fixed names in m_books are written on
 * their first use and reused by later rows.
 */
#include "appglobals.h"
#include "appstartup.h"
#include "archive/privatetempfolder.h"
#include "contentbook.h"
#include "customwebview.h"
#include "filebrowser.h"
#include "lineedit.h"
#include "mainwindow.h"
#include "book/bookurl.h"
#include "page/webkittextmeasure.h"
#include "pendingevents.h"
#include "readerbook.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "rowinchild.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTreeView>
#include <QWebFrame>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace ReaderWindow;

namespace {

QByteArray readFixture(const QString &name)
{
    // Reads from the Qt resource prefix ":/readercontent/"; when the resource cannot be opened the
    // result is an empty array, not an error.
    QFile file(":/readercontent/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of text the user cannot read whole: a line box reaching past the
// page, or ink drawn beside a line's box (text wider than QtWebKit measured
// it, shown past the page's edge or over its margin). The middle band of a
// line holds only that line's ink.
QStringList linesNotInside(CustomWebView *view)
{
    // The grab is indexed with the page's client width and height, so the scan covers x from 0 to
    // width-1 of the visible page only.
    const QImage shown = view->grab().toImage();
    const int width = view->runJavaScript("document.documentElement.clientWidth").toInt();
    const int height = view->runJavaScript("document.documentElement.clientHeight").toInt();
    QStringList faults;
    // Each entry is a list of left, top, right, bottom in page coordinates, read in that order
    // below.
    const QVariantList boxes = lineBoxes(view);
    for (const QVariant &row : boxes) {
        const QVariantList box = row.toList();
        const qreal left = box.value(0).toReal();
        const qreal top = box.value(1).toReal();
        const qreal right = box.value(2).toReal();
        const qreal bottom = box.value(3).toReal();
        const QString name = QString("line %1..%2 at %3").arg(qRound(left)).arg(qRound(right)).arg(qRound(top));
        // Half a pixel of slack allows for fractional edges: on an 800 px page a right edge of
        // 800.4 passes and 800.6 is reported. A line already past the page is not pixel-checked as
        // well.
        if (left < -0.5 || right > width + 0.5) {
            faults << name + " past the page";
            continue;
        }
        // A line below the visible height is not in the grab, so it is skipped rather than
        // reported.
        if (bottom > height)
            continue;
        int inside = 0;
        int beside = 0;
        // Only the middle band of the line is scanned. For top 100 and bottom 120 that is rows 107
        // to 113, which keeps out the ascenders and descenders of the lines above and below.
        for (int y = qRound(top + (bottom - top) * 0.35); y <= qRound(top + (bottom - top) * 0.65); ++y) {
            for (int x = 0; x < width; ++x) {
                // A gray value below 128 counts as ink, so the white background and light
                // antialiasing fringes are ignored.
                if (qGray(shown.pixel(x, y)) >= 128)
                    continue;
                // Two pixels of slack on each side of the box allow for antialiasing and glyph
                // overhang.
                if (x >= left - 2 && x <= right + 2)
                    ++inside;
                else
                    ++beside;
            }
        }
        // A line is reported when its band has no ink inside the box, or when any dark pixel on
        // those rows lies outside it, wherever that pixel comes from.
        if (!inside || beside)
            faults << name + QString(": %1 dark pixels inside, %2 beside").arg(inside).arg(beside);
    }
    // An empty list means every visible line passed; rightToLeftBook joins the list and expects
    // "".
    return faults;
}

// Where the view paints anything but its white background.
QRect paintedBox(QWidget *view)
{
    // Every pixel that is not exactly white widens the box, antialiased near-white pixels
    // included; a view with no such pixel gives a null QRect.
    const QImage shot = view->grab().toImage();
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

// A new archive each time, opened under a book id of its own (100 + count),
// so no saved position of an earlier one applies.
QString nextArchive(const QString &folder, int *count)
{
    // The count is increased before use, so the first call names book1.epub, leaves the count at
    // 1, and the caller opens it under id 101.
    return folder + QStringLiteral("/book%1.epub").arg(++*count);
}

// The file as the reader's network access serves it to the page.
QNetworkReply *fetch(CustomWebView *view, const QString &containerPath)
{
    // Asks the page's own network manager for the file under the unpacked book's root, so the
    // reply is the one the page gets, including a refusal.
    const QUrl url = QUrl::fromLocalFile(BookUrl::bookRoot(currentBookFolder) + "/" + containerPath);
    QNetworkReply *reply = view->page()->networkAccessManager()->get(QNetworkRequest(url));
    // The spy is made before isFinished is checked, so a finish in between is not lost. After
    // kPageTimeout the reply is returned even if unfinished, and the caller checks isFinished. The
    // caller owns the reply.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(kPageTimeout);
    return reply;
}

int width(CustomWebView *view, const QString &id)
{
    // offsetWidth in CSS pixels. A missing element gives 0. A span set in the book's face differs
    // from the plain one only once the font has loaded and applied.
    return view->runJavaScript(QStringLiteral("document.getElementById('%1').offsetWidth").arg(id)).toInt();
}

// Algorithm identifiers handed to ContentBook::writeFontBook; the rows using them expect the font
// to be served and to apply.
const QString kIdpf = QStringLiteral("http://www.idpf.org/2008/embedding");
const QString kAdobe = QStringLiteral("http://ns.adobe.com/pdf/enc#RC");

} // namespace

// Its rows open books installed by ReaderBook or written by ContentBook under m_books, each in a
// MainWindow of its own.
class TestReaderContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void imageItemsShownAndLeft_data();
    void imageItemsShownAndLeft();
    void fontsServedAsMade_data();
    void fontsServedAsMade();
    void pageContentShows_data();
    void pageContentShows();
    void textOrientationByTheEngineName_data();
    void textOrientationByTheEngineName();
    void detailsFromThePackage_data();
    void detailsFromThePackage();
    void rightToLeftBook();
    void languageAndDirectionOfTheirOwn_data();
    void languageAndDirectionOfTheirOwn();
    void textMeasureCorrectedForWebKitOnly();
    void linkedFigureKeepsItsId();
    void screenshots();

private:
    // The installed book opened by screenshots under id 7, at the places given as open's fourth
    // argument.
    QString archive;
    // Temporary folder for written books: fixed names, written once and reused by every row, and
    // nextArchive names, one per call.
    QString m_books;
    // How many archives nextArchive has named; the ids 100 + this keep each written book apart
    // from every saved position.
    int m_written = 0;
};

void TestReaderContent::initTestCase()
{
    prepareTestProgram();
    archive = ReaderBook::install(7);
    QVERIFY(!archive.isEmpty());
    m_books = TestEnvironment::makeTempDir("content books");
}

void TestReaderContent::cleanup()
{
    // Saved reading positions are forgotten after every test, so a later row opening the same book
    // starts where that row expects.
    forgetPositions();
}

void TestReaderContent::imageItemsShownAndLeft_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<QString>("how"); // "next" walks there; "url" loads the image itself, as a link or an old position does
    QTest::addColumn<QString>("page"); // the file shown for the image
    QTest::addColumn<QString>("row"); // the contents entry selected there
    // Rows vary the spine item after the first chapter; "url" is used only with
    // ImageWithoutFallback, loading Images/plate.png directly.
    QTest::newRow("PNG with a fallback: the picture") << ReaderBook::SpineBook::ImageWithFallback << "next"
                                                      << "Images/.page-plate.png.xhtml" << "Text/a.xhtml";
    QTest::newRow("JPEG in the contents: the picture, its entry") << ReaderBook::SpineBook::JpegInContents << "next"
                                                                  << "Images/.page-plate.jpg.xhtml" << "Images/plate.jpg";
    QTest::newRow("image without a fallback") << ReaderBook::SpineBook::ImageWithoutFallback << "next"
                                              << "Images/.page-plate.png.xhtml" << "Text/a.xhtml";
    QTest::newRow("the image's own address") << ReaderBook::SpineBook::ImageWithoutFallback << "url"
                                             << "Images/.page-plate.png.xhtml" << "Text/a.xhtml";
    // A picture of a type the reader does not show gives way to its fallback chapter
    // Text/plate.xhtml, not a picture page.
    QTest::newRow("picture of a type not shown: its fallback") << ReaderBook::SpineBook::ForeignImageWithFallback
                                                               << "next" << "Text/plate.xhtml" << "Text/a.xhtml";
    QTest::newRow("foreign item with a fallback") << ReaderBook::SpineBook::ForeignWithFallback << "next"
                                                  << "Text/island.xhtml" << "Text/a.xhtml";
    QTest::newRow("scripted chapter with a fallback") << ReaderBook::SpineBook::ScriptedWithFallback << "next"
                                                      << "Text/plate.xhtml" << "Text/a.xhtml";
}

// A picture in the spine is shown in a page of the reader's own (centred,
// scaled to fit, no message, no private path) when the reader shows its
// type, else by its fallback, as is a scripted chapter; the contents select
// its entry, or the one before it; and
// leaving it by next, previous or a contents click does not crash: in a
// process of its own, as QtWebKit ends the process when a frame leaves an
// image shown as its document.
void TestReaderContent::imageItemsShownAndLeft()
{
    // In the parent process the row is run again in a child process and its output is reported;
    // only the child reaches the body below.
    if (!RowInChild::active()) {
        QString output;
        QVERIFY2(RowInChild::passes("imageItemsShownAndLeft", &output), qPrintable(output));
        return;
    }
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(QString, how);
    QFETCH(QString, page);
    QFETCH(QString, row);
    MainWindow window;
    window.resize(900, 700);
    window.show();
    // Opened under id -1, as every spine-book test here does.
    QVERIFY(open(window, ReaderBook::installSpineBook(book), -1));
    CustomWebView *view = viewOf(window);
    // "next" walks from the first chapter to the image item; "url" points the view at the raw
    // image file, which must still end up as the reader's picture page.
    if (how == "next")
        readerChild<QPushButton>(&window, "btnFwd")->click();
    else
        view->setCurrentURL(QUrl::fromLocalFile(currentBookFolder + "Images/plate.png"));
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), page);
    QVERIFY(view->isVisible());
    // A visible message box fails the row and shows its text.
    for (QMessageBox *box : window.findChildren<QMessageBox *>())
        QVERIFY2(!box->isVisible(), qPrintable(box->text()));
    // The page title must not contain the private folder the book is unpacked into.
    QVERIFY(!readerChild<QLabel>(&window, "lblPageTitle")->text().contains(PrivateTempFolder::path()));
    QCOMPARE(currentRowHref(window), row);
    // Only the reader's own picture pages, named Images/.page-..., are checked for size and
    // centring; fallback pages are the book's own chapters.
    if (page.startsWith("Images/.page-")) {
        const QSize natural(view->runJavaScript("document.images[0].naturalWidth").toInt(),
                            view->runJavaScript("document.images[0].naturalHeight").toInt());
        QVERIFY(!natural.isEmpty());
        // Centred, and as large as the view lets it be, whether it is smaller or larger.
        const QRect painted = paintedBox(view);
        // The expected size is the natural size scaled to the view keeping its aspect. A 400x200
        // picture in an 800x600 view should paint 800x400 with 100 rows above and below.
        const QRect shown(QPoint(0, 0), natural.scaled(view->size(), Qt::KeepAspectRatio));
        const QString where = QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(painted.x()).arg(painted.y())
                                      .arg(painted.width()).arg(painted.height())
                                      .arg(view->width()).arg(view->height());
        // Two pixels of slack per side allow for rounding in the scaled image.
        QVERIFY2(qAbs(painted.width() - shown.width()) <= 2 && qAbs(painted.height() - shown.height()) <= 2,
                 qPrintable(where));
        // QRect::right is inclusive, so the right margin is width - 1 - right. In the example,
        // left 0 and right 799 of 800 give margins 0 and 0, and top 100 and bottom 499 of 600 give
        // 100 and 100.
        QVERIFY2(qAbs(painted.left() - (view->width() - 1 - painted.right())) <= 1, qPrintable(where));
        QVERIFY2(qAbs(painted.top() - (view->height() - 1 - painted.bottom())) <= 1, qPrintable(where));
        // A vertical scroll maximum of 0 means the whole picture fits without scrolling.
        QCOMPARE(view->page()->mainFrame()->scrollBarMaximum(Qt::Vertical), 0);
    }
    // The page is left by each route in turn: next to b.xhtml, previous back to the picture, then
    // the first contents row to a.xhtml.
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    readerChild<QPushButton>(&window, "btnPrev")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), page);
    // The current index is set first, and the private slot is then invoked through the meta-object
    // with that index, as a click on the row would.
    readerChild<QTreeView>(&window, "treTOC")->setCurrentIndex(readerChild<QTreeView>(&window, "treTOC")->model()->index(0, 0));
    QMetaObject::invokeMethod(&window, "on_treTOC_clicked", Q_ARG(QModelIndex, readerChild<QTreeView>(&window, "treTOC")->currentIndex()));
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    closeBook(window);
}

void TestReaderContent::fontsServedAsMade_data()
{
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<bool>("readable");
    QTest::newRow("IDPF obfuscation") << kIdpf << true;
    QTest::newRow("Adobe obfuscation") << kAdobe << true;
    QTest::newRow("not obfuscated") << QString() << true;
    QTest::newRow("encrypted otherwise: unreadable") << "http://www.w3.org/2001/04/xmlenc#aes256-cbc" << false;
}

// The book's font reaches the page byte for byte as its author made it, and
// sets its text; an encrypted one is refused rather than served as garbage.
void TestReaderContent::fontsServedAsMade()
{
    QFETCH(QString, algorithm);
    QFETCH(bool, readable);
    // A fresh archive per row, so each algorithm's book has its own id 100 + m_written.
    const QString book = nextArchive(m_books, &m_written);
    QVERIFY(ContentBook::writeFontBook(book, algorithm));
    QStringList answered; // the paths of the page's requests, once answered
    MainWindow window;
    window.show();
    CustomWebView *view = viewOf(window);
    // Connected before the book opens so the font's request is recorded when the page first loads
    // it.
    connect(view->page()->networkAccessManager(), &QNetworkAccessManager::finished, &window,
            [&answered](QNetworkReply *reply) { answered << reply->url().path(); });
    // ignoreMessage must come before the warning is emitted and takes one message each time, so it
    // is set again before the direct fetch.
    if (!readable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read .*face.ttf - it is encrypted"));
    QVERIFY(open(window, book, 100 + m_written));
    QCOMPARE(shownFile(window), QString("text/type.xhtml"));
    if (readable) {
        // Waits until the span set in the face differs in width from the plain one, which shows
        // the font was decoded and applied.
        QTRY_VERIFY_WITH_TIMEOUT(width(view, "face") != width(view, "plain"), kPageTimeout);
    } else {
        // An unreadable font never changes the width, so this waits for its request to be answered
        // instead.
        const auto fontAnswered = [&answered] {
            return std::any_of(answered.cbegin(), answered.cend(),
                               [](const QString &path) { return path.endsWith("/fonts/face.ttf"); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(fontAnswered(), kPageTimeout);
        // Pending events run so layout reflects the refused font before the two widths are
        // compared.
        runPendingEvents();
        QCOMPARE(width(view, "face"), width(view, "plain"));
    }

    if (!readable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read .*face.ttf - it is encrypted"));
    // The font is fetched again directly; unique_ptr deletes the reply at the end of the test.
    std::unique_ptr<QNetworkReply> reply(fetch(view, "EPUB/fonts/face.ttf"));
    QVERIFY(reply->isFinished());
    if (readable) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->readAll() == ContentBook::font());
    } else {
        // Refused with ContentAccessDenied and no bytes, rather than served undecoded.
        QCOMPARE(reply->error(), QNetworkReply::ContentAccessDenied);
        QVERIFY(reply->readAll().isEmpty());
    }
    closeBook(window);
}

void TestReaderContent::pageContentShows_data()
{
    // The script is run in the pages book's first chapter and its result, as a string, must equal
    // expected.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    // Every image row expects the same natural width, so any path that resolves to the picture
    // passes.
    QTest::newRow("data: image, its natural width") << "document.getElementById('data').naturalWidth" << "8";
    QTest::newRow("image by an absolute path") << "document.getElementById('absolute').naturalWidth" << "8";
    // Paths climbing above the container root stop at it and still find the picture.
    QTest::newRow("\"../\" above the container root stop at it") << "document.getElementById('above').naturalWidth" << "8";
    QTest::newRow("far above the root too") << "document.getElementById('farabove').naturalWidth" << "8";
    QTest::newRow("foreign picture: its fallback") << "document.getElementById('foreign').naturalWidth" << "8";
    // The "complete &&" guard matters: an image still loading gives "false", so only a finished
    // image with no picture gives "0".
    QTest::newRow("foreign picture without one: nothing")
            << "String(document.getElementById('foreignalone').complete && document.getElementById('foreignalone').naturalWidth)"
            << "0";
    // The book's -epub- prefixed properties must reach the engine as its -webkit- ones, from a
    // linked sheet, a style element and a style attribute.
    QTest::newRow("-epub- names of a style sheet")
            << "var s = getComputedStyle(document.getElementById('epubsheet'));"
               " s.getPropertyValue('-webkit-line-break') + ' ' + s.getPropertyValue('-webkit-text-underline-position')"
            << "strict under";
    QTest::newRow("-epub- name of a style element")
            << "getComputedStyle(document.getElementById('epubstyle')).getPropertyValue('-webkit-transform')"
            << "matrix(2, 0, 0, 2, 0, 0)";
    QTest::newRow("-epub- name of a style attribute")
            << "getComputedStyle(document.getElementById('epubattr')).getPropertyValue('-webkit-text-emphasis-position')"
            << "under right";
    // The "combined" element must compute horizontal and the "digits" element none.
    QTest::newRow("-epub- combining, by the engine's word")
            << "getComputedStyle(document.getElementById('combined')).getPropertyValue('-webkit-text-combine') + ' '"
               " + getComputedStyle(document.getElementById('digits')).getPropertyValue('-webkit-text-combine')"
            << "horizontal none";
    // Served by the reader, through the clamps of every other sheet.
    QTest::newRow("data: style sheet") << "getComputedStyle(document.getElementById('styled')).color == 'rgb(1, 2, 3)'"
                                       << "true";
    QTest::newRow("data: image") << "document.getElementById('data').naturalWidth > 0" << "true";
    // The data: font has applied when its span differs in width from the plain one.
    QTest::newRow("data: font")
            << "String(document.getElementById('dataface').offsetWidth != document.getElementById('plain').offsetWidth)"
            << "true";
}

void TestReaderContent::pageContentShows()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    // Written on the first row and reused by the rest, under id 54.
    const QString book = m_books + "/pages.epub";
    QVERIFY(QFileInfo::exists(book) || ContentBook::writePagesBook(book));
    MainWindow window;
    window.show();
    QVERIFY(open(window, book, 54));
    QCOMPARE(shownFile(window), QString("text/c1.xhtml"));
    // Retried until the timeout, as images and fonts can finish after the page settles.
    QTRY_COMPARE_WITH_TIMEOUT(viewOf(window)->runJavaScript(script).toString(), expected, kPageTimeout);
    closeBook(window);
}

void TestReaderContent::textOrientationByTheEngineName_data()
{
    QTest::addColumn<QString>("value"); // of -epub-text-orientation
    QTest::addColumn<QString>("computed"); // the engine's -webkit-text-orientation
    QTest::newRow("mixed") << "mixed" << "mixed";
    QTest::newRow("upright") << "upright" << "upright";
    QTest::newRow("sideways") << "sideways" << "sideways";
    QTest::newRow("sideways-right: sideways") << "sideways-right" << "sideways";
    QTest::newRow("vertical-right: mixed") << "vertical-right" << "mixed";
    QTest::newRow("rotate-right: sideways") << "rotate-right" << "sideways";
    QTest::newRow("rotate-normal: sideways") << "rotate-normal" << "sideways";
    QTest::newRow("auto: mixed") << "auto" << "mixed";
    QTest::newRow("use-glyph-orientation: mixed") << "use-glyph-orientation" << "mixed";
    // With no engine name for rotate-left, the element keeps the body's orientation, upright in
    // this book.
    QTest::newRow("rotate-left, no equivalent: the body's") << "rotate-left" << "upright";
}

// Each value a book gives "-epub-text-orientation" in vertical text reaches
// the engine by the name it has for it, from a style sheet and from a style
// attribute alike, over the orientation of the body around it. (The engine
// draws every one of them sideways, as it draws mixed: only its style tells.)
void TestReaderContent::textOrientationByTheEngineName()
{
    QFETCH(QString, value);
    QFETCH(QString, computed);
    const QString book = m_books + "/orientation.epub";
    // The book is written from this list on the first row and then reused, so it must hold every
    // value the data rows name.
    const QStringList values{"mixed", "upright", "sideways", "sideways-right", "vertical-right", "rotate-right",
                             "rotate-normal", "auto", "use-glyph-orientation", "rotate-left"};
    QVERIFY(QFileInfo::exists(book) || ContentBook::writeOrientationBook(book, values));
    MainWindow window;
    window.show();
    QVERIFY(open(window, book, 55));
    CustomWebView *view = viewOf(window);
    // Orientation only shows in vertical text, so the body must first be vertical-rl.
    QCOMPARE(view->runJavaScript("getComputedStyle(document.body).getPropertyValue('-webkit-writing-mode')").toString(),
             QString("vertical-rl"));
    // Ids follow "<by>-<value>", for example "sheet-rotate-right" and "attr-rotate-right", so each
    // value is read from both sources.
    for (const char *by : {"sheet", "attr"}) {
        const QString script = QString("getComputedStyle(document.getElementById('%1-%2'))"
                                       ".getPropertyValue('-webkit-text-orientation')").arg(QLatin1String(by), value);
        QCOMPARE(view->runJavaScript(script).toString(), computed);
    }
    closeBook(window);
}

void TestReaderContent::detailsFromThePackage_data()
{
    // Package metadata written into the book; the expected title, author and direction follow from
    // it.
    QTest::addColumn<QString>("metadata");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("dc:title, not the NCX's docTitle")
            << "<dc:title>Le Vrai R\u00e9gime anti-cancer</dc:title><dc:creator>David Servan</dc:creator>"
            << "Le Vrai R\u00e9gime anti-cancer" << "David Servan" << Qt::LeftToRight;
    QTest::newRow("white space collapsed")
            << "<dc:title>\n  The   Long\tTitle </dc:title><dc:creator>Dave    Cramer</dc:creator>"
            << "The Long Title" << "Dave Cramer" << Qt::LeftToRight;
    // The title marked main wins though a subtitle comes first, and the creator with role aut wins
    // over an earlier editor.
    QTest::newRow("refines: the main title and the first author")
            << "<dc:title id=\"s\">A Subtitle</dc:title><dc:title id=\"m\">The Main Title</dc:title>"
               "<meta refines=\"#s\" property=\"title-type\">subtitle</meta><meta refines=\"#m\" property=\"title-type\">main</meta>"
               "<dc:creator id=\"e\">Ed Editor</dc:creator><dc:creator id=\"a\">First Author</dc:creator>"
               "<meta refines=\"#e\" property=\"role\" scheme=\"marc:relators\">edt</meta>"
               "<meta refines=\"#a\" property=\"role\" scheme=\"marc:relators\">aut</meta>"
            << "The Main Title" << "First Author" << Qt::LeftToRight;
    QTest::newRow("right to left")
            << "<dc:title dir=\"rtl\">\u0627\u0644\u0643\u062a\u0627\u0628</dc:title><dc:creator dir=\"rtl\">\u0645\u0624\u0644\u0641</dc:creator>"
            << "\u0627\u0644\u0643\u062a\u0627\u0628" << "\u0645\u0624\u0644\u0641" << Qt::RightToLeft;
    // With no dc:title or dc:creator, the title and author come from the book's NCX.
    QTest::newRow("no dc:title: the NCX's docTitle") << "" << "Sommaire" << "Table" << Qt::LeftToRight;
}

void TestReaderContent::detailsFromThePackage()
{
    QFETCH(QString, metadata);
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(Qt::LayoutDirection, direction);
    const QString book = nextArchive(m_books, &m_written);
    QVERIFY(ContentBook::writeDetailsBook(book, metadata));
    MainWindow window;
    // The window is never shown; the title label and book details are set on opening alone.
    QVERIFY(open(window, book, 100 + m_written));
    const QLabel *label = readerChild<QLabel>(&window, "lblBookTitle");
    // A right-to-left title starts with the mark that sets it so.
    QCOMPARE(label->text(), direction == Qt::RightToLeft ? QChar(0x200F) + title : title);
    // The label's layout direction follows the title's dir attribute.
    QCOMPARE(label->layoutDirection(), direction);
    // The author comes from the details the file browser keeps for the open book.
    QCOMPARE(window.findChild<FileBrowser *>()->getBookDetails().value("Author").toString(), author);
    closeBook(window);
}

// A right-to-left book goes on with the left button and key and back with
// the right ones; its Arabic chapters, one of them naming no language or
// direction of its own (and given none), fit the page without a horizontal
// scroll bar.
void TestReaderContent::rightToLeftBook()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::RightToLeft), -1));
    CustomWebView *view = viewOf(window);
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    // In this book btnFwd goes back, so from the first chapter it starts no load, while btnPrev
    // goes on, to b.xhtml and then c.xhtml.
    QVERIFY(!stepLoads(window, "btnFwd"));
    QStringList shown;
    QStringList cut;
    QList<bool> lines;
    QList<int> overflow;
    QStringList unread;
    // Results are gathered for both chapters and compared after the loop, so one failure reports
    // both.
    for (int i = 0; i < 2; ++i) {
        readerChild<QPushButton>(&window, "btnPrev")->click();
        QVERIFY(settle(view));
        shown << shownFile(window);
        // Every line broken within the page, no box wider than it, no ink beside a line.
        cut << view->runJavaScript(QString::fromLatin1(readFixture("cutboxes.js"))).toString();
        // A first line box taller than 1.5 line heights means the paragraph wraps. A lineHeight of
        // "normal" parses as NaN, so 20 is used and the threshold is 30 px.
        lines << view->runJavaScript("document.querySelectorAll('p')[1].getClientRects()[0].height"
                                     " > 1.5 * parseFloat(getComputedStyle(document.querySelectorAll('p')[1]).lineHeight || 20)")
                         .toBool();
        // A horizontal scroll maximum of 0 means no horizontal scroll bar.
        overflow << view->page()->mainFrame()->scrollBarMaximum(Qt::Horizontal);
        unread << linesNotInside(view).join("; ");
    }
    QCOMPARE(shown, QStringList({"Text/b.xhtml", "Text/c.xhtml"}));
    QCOMPARE(cut, QStringList({"", ""}));
    QCOMPARE(lines, QList<bool>({true, true}));
    QCOMPARE(overflow, QList<int>({0, 0}));
    QCOMPARE(unread, QStringList({"", ""}));
    // c.xhtml names no language or direction, and the reader adds none, so both getAttribute calls
    // give null.
    QCOMPARE(view->runJavaScript("document.documentElement.getAttribute('lang') + ' ' + document.documentElement.getAttribute('dir')")
                     .toString(),
             QString("null null"));
    // The keys follow the buttons: Right goes back from c to b, Left goes on from b to c.
    window.keyPressed(Qt::Key_Right);
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    window.keyPressed(Qt::Key_Left);
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/c.xhtml"));
    closeBook(window);
}

void TestReaderContent::languageAndDirectionOfTheirOwn_data()
{
    QTest::addColumn<QString>("file"); // opened in the right-to-left Arabic book
    QTest::addColumn<QString>("shown"); // the root's lang and dir, the body's direction
    QTest::newRow("a chapter naming its own") << "Text/a.xhtml" << "ar rtl rtl";
    QTest::newRow("a chapter naming none: none given") << "Text/c.xhtml" << "null null ltr";
    // The reader's picture page takes the package's language and direction.
    QTest::newRow("the reader's picture page: the package's") << "Images/.page-plate.png.xhtml" << "ar rtl rtl";
}

// A book's document has the language and direction it names, never the
// package's; the reader's own pages take the package's.
void TestReaderContent::languageAndDirectionOfTheirOwn()
{
    QFETCH(QString, file);
    MainWindow window;
    window.resize(900, 700);
    window.show();
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::RightToLeft), -1));
    CustomWebView *view = viewOf(window);
    const QUrl url = QUrl::fromLocalFile(currentBookFolder + file);
    // Text/a.xhtml is already shown on opening, so only the other files are loaded before reading.
    if (url != view->url()) {
        view->setCurrentURL(url);
        QVERIFY(settle(view));
    }
    // QTEST compares the string with the "shown" column of the row.
    QTEST(view->runJavaScript("var root = document.documentElement; root.getAttribute('lang') + ' '"
                              " + root.getAttribute('dir') + ' ' + getComputedStyle(document.body).direction")
                  .toString(),
          "shown");
    closeBook(window);
}

// QtWebKit's calls reach the reader's correction of its text measure; other
// callers (a line edit's caret in Arabic text) keep Qt's own answer, the
// cursor between the word and its comma.
void TestReaderContent::textMeasureCorrectedForWebKitOnly()
{
    // The correction must be installed, or the check below would only test Qt's own measure.
    QVERIFY(WebKitTextMeasure::isActive());
    QFont font = QApplication::font();
    font.setPixelSize(16);
    // Arabic text set in a left-to-right paragraph, so the right-to-left run sits inside a
    // left-to-right line.
    QTextLayout layout(QString::fromUtf8("الزمان،"), font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A width of 1000 keeps the text on one line.
    line.setLineWidth(1000);
    layout.endLayout();
    const qreal start = line.cursorToX(0);
    // Logical position 0 must fall more than 1 px inside both ends of the line, not at either
    // edge.
    QVERIFY2(start > 1 && start < line.horizontalAdvance() - 1, qPrintable(QString::number(start)));
}

// A link reaches a figure on a page the zoom of fixed-layout pages scales:
// the figure's div keeps its id and class, and the zoom still scales it.
void TestReaderContent::linkedFigureKeepsItsId()
{
    const QString book = m_books + "/figure.epub";
    // Written once and reused, as the other fixed-name books are.
    QVERIFY(QFileInfo::exists(book) || ContentBook::writeFigureBook(book));
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    // The window must be exposed so the mouse click below reaches the page.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(window, book, 55));
    CustomWebView *view = viewOf(window);
    QCOMPARE(shownFile(window), QString("text/c1.xhtml"));
    // The centre of the link in viewport coordinates, clicked as a real mouse click so the page's
    // own link handling runs.
    const QVariantList link = view->runJavaScript("var r = document.getElementById('tofigure').getBoundingClientRect();"
                                                  " [r.left + r.width / 2, r.top + r.height / 2]")
                                      .toList();
    QVERIFY(settleAfter(view, [&] {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(link.value(0).toInt(), link.value(1).toInt()));
    }));
    QCOMPARE(shownFile(window), QString("text/c2.xhtml"));
    // The linked chapter is shown as a fixed-layout SVG page, the kind the zoom scales.
    QVERIFY(view->isSvgPage);
    // Reports the figure's element name, class, whether it holds the svg, and whether it is in the
    // viewport, or "none" if it is missing.
    const QString figure = "var f = document.getElementById('figure'); var r = f ? f.getBoundingClientRect() : null;"
                           " f ? [f.localName, f.getAttribute('class'), f.contains(document.querySelector('svg')),"
                           " r.top < window.innerHeight && r.bottom > 0].join(' ') : 'none'";
    QCOMPARE(view->runJavaScript(figure).toString(), QString("div figure true true"));
    // No element in the page carries the id "root".
    QCOMPARE(view->runJavaScript("document.querySelectorAll('[id=\"root\"]').length").toInt(), 0);

    readerChild<QPushButton>(&window, "btnZoomIn")->click();
    // One zoom-in step; the zoom level and the svg width must take exactly these values.
    QCOMPARE(window.zoomLevel, 4);
    QCOMPARE(view->runJavaScript("document.querySelector('svg').getAttribute('width')").toString(), QString("375px"));
    // After zooming, only name, class and containment are compared, as the scaled figure may leave
    // the viewport.
    QCOMPARE(view->runJavaScript(figure).toString().section(' ', 0, 2), QString("div figure true"));
    closeBook(window);
}

// With TARVELLO_SCREENSHOTS naming a folder and a real display (for instance
// "-platform xcb" under Xvfb with a window manager), saves the whole screen
// with books open in the reader.
void TestReaderContent::screenshots()
{
    const QString folder = qEnvironmentVariable("TARVELLO_SCREENSHOTS");
    // Without a folder the test is skipped, so ordinary runs write nothing.
    if (folder.isEmpty())
        QSKIP("TARVELLO_SCREENSHOTS not set");
    const QString navOnly = ReaderBook::installNavOnly(9);
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Applies the application's style sheet, with its URLs pointed at the source folder, so the
    // shots show the styled window.
    qApp->setStyleSheet(AppStartup::rewriteStyleUrls(AppStartup::readStyleFile(PROJECT_SOURCE_DIR "/AppStyle.css"),
                                                     PROJECT_SOURCE_DIR));
    // Waits for painting, fails on any visible message box, and saves the whole primary screen
    // (window 0) as <name>.png.
    auto shoot = [&](const QString &name) {
        QTest::qWait(700);
        for (QMessageBox *box : window.findChildren<QMessageBox *>())
            QVERIFY2(!box->isVisible(), qPrintable(name + ": " + box->text()));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png"));
    };
    // Opened under id 7 at the place given by its fourth argument.
    QVERIFY(open(window, archive, 7, 12));
    shoot("epub2-text-book");
    closeBook(window);
    QVERIFY(open(window, navOnly, 9));
    shoot("epub3-nav-only-book");
    // The search text is set to shoot results in a book with only a nav document, then cleared
    // before closing.
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("bridge");
    shoot("search-in-a-book-without-index");
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText(QString());
    closeBook(window);
    QVERIFY(open(window, archive, 7, 16));
    readerChild<QPushButton>(&window, "btnZoomOut")->click();
    shoot("fixed-layout-svg-page");
    closeBook(window);
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::RightToLeft), -1));
    // In this right-to-left book, btnPrev goes on to the next chapter.
    readerChild<QPushButton>(&window, "btnPrev")->click();
    QVERIFY(settle(viewOf(window)));
    shoot("i24a-rtl-book");
    // btnViewMode toggles the paged view; every paged shot here toggles it back and settles before
    // closeBook.
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    shoot("arabic-paged-view");
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    closeBook(window);
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::VerticalJapanese), -1));
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    shoot("i24a-vertical-japanese-paged-0");
    // Page turns within a chapter start no load, so each shot follows its turn with no settle.
    for (int turn = 1; turn <= 2; ++turn) {
        readerChild<QPushButton>(&window, "btnPrev")->click();
        shoot(QString("i24a-vertical-japanese-paged-%1").arg(turn));
    }
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    closeBook(window);
    // A page on in a long chapter, where the page's edge falls between lines (columns).
    const QList<QPair<ReaderBook::SpineBook, QString>> edges{
            {ReaderBook::SpineBook::LongChapter, "paged-edge-horizontal"},
            {ReaderBook::SpineBook::LongVerticalRightToLeft, "paged-edge-vertical-rl"},
            {ReaderBook::SpineBook::DeepDescenders, "paged-edge-deep-descenders"}};
    for (const auto &edge : edges) {
        QVERIFY(open(window, ReaderBook::installSpineBook(edge.first), -1));
        readerChild<QPushButton>(&window, "btnViewMode")->click();
        QVERIFY(settle(viewOf(window)));
        // The vertical right-to-left book goes on with btnPrev, the other two with btnFwd.
        const bool rightToLeft = edge.first == ReaderBook::SpineBook::LongVerticalRightToLeft;
        readerChild<QPushButton>(&window, rightToLeft ? "btnPrev" : "btnFwd")->click();
        shoot(edge.second);
        readerChild<QPushButton>(&window, "btnViewMode")->click();
        QVERIFY(settle(viewOf(window)));
        closeBook(window);
    }
    QVERIFY(open(window, archive, 7, 15));
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    shoot("paged-view");
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("about a tree");
    shoot("search-results");
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    closeBook(window);

    // Written books get ids of their own: 51, 52 and 53.
    const QString fixed = m_books + "/shots-fixed.epub";
    QVERIFY(ContentBook::writeFixedLayoutBook(fixed));
    QVERIFY(open(window, fixed, 51));
    shoot("fixed-layout-viewport-page");
    closeBook(window);
    const QString svgSpine = m_books + "/shots-svg.epub";
    QVERIFY(ContentBook::writeSvgSpineBook(svgSpine));
    QVERIFY(open(window, svgSpine, 52));
    // Follows a link to the SVG image in the spine, so its page is shown as the reader presents
    // it.
    viewOf(window)->linkClicked(QUrl::fromLocalFile(currentBookFolder + "images/plate1.svg"));
    QVERIFY(settle(viewOf(window)));
    shoot("svg-in-spine-book");
    closeBook(window);
    const QString fonts = m_books + "/shots-fonts.epub";
    QVERIFY(ContentBook::writeFontBook(fonts, kIdpf));
    QVERIFY(open(window, fonts, 53));
    shoot("obfuscated-fonts-book");
    closeBook(window);
    // A JPEG that the contents list, reached by next from the first chapter.
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::JpegInContents), -1));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(viewOf(window)));
    shoot("picture-in-spine-with-fallback");
    closeBook(window);
    // A picture with no fallback, shown in the reader's own picture page.
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::ImageWithoutFallback), -1));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(viewOf(window)));
    shoot("small-picture-in-spine");
    closeBook(window);
}

QTEST_MAIN(TestReaderContent)
#include "tst_readercontent.moc"
