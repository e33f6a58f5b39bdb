// From the request to open a book to its first chapter painted in the reader,
// on generated text books of 200, 2,000 and 20,000 chapters, beside `bsdtar -xf`
// unpacking the 2,000-chapter archive, all in the same run, interleaved (a
// bsdtar run before each opening). Goals:
// the reader at most as long as bsdtar on the 2,000-chapter book, and on the
// 20,000-chapter book at most 1.2 times its time on the 200-chapter one (the
// first page does not wait for the whole book).

#include "customwebview.h"
#include "epubfixture.h"
#include "mainwindow.h"
#include "searchindexfixture.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTabWidget>
#include <QWebFrame>
#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace {

const int kRounds = 5;
const double kGoal = 1.0;
const double kGrowthGoal = 1.2;

QString buildBook(int bookId, int chapters)
{
    EpubFixture book;
    book.addFile("mimetype", "application/epub+zip", 0);
    book.addContainer("OEBPS/content.opf");
    QString items = "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    QString spine = "<spine toc=\"ncx\">";
    QString navPoints;
    QByteArray paragraph;
    for (int i = 0; i < 8; ++i)
        paragraph += "The long road ran on through the hills and the evening light lay gold on the fields. ";
    for (int i = 1; i <= chapters; ++i) {
        const QString href = QString("Text/chapter%1.xhtml").arg(i, 5, 10, QLatin1Char('0'));
        items += QString("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n").arg(i).arg(href);
        spine += QString("<itemref idref=\"c%1\"/>").arg(i);
        navPoints += QString("<navPoint id=\"n%1\" playOrder=\"%1\"><navLabel><text>Chapter %1</text></navLabel>"
                             "<content src=\"%2\"/></navPoint>\n")
                             .arg(i)
                             .arg(href);
        QByteArray chapter = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                             "<head><title>Chapter "
                + QByteArray::number(i) + "</title></head><body>";
        for (int p = 1; p <= 6; ++p)
            chapter += "<p uid=\"p" + QByteArray::number(p) + "\">" + paragraph + "</p>";
        book.addFile("OEBPS/" + href, chapter + "</body></html>\n");
    }
    spine += "</spine>";
    book.addFile("OEBPS/content.opf", EpubFixture::package(items, spine));
    book.addFile("OEBPS/toc.ncx", EpubFixture::ncx("<docTitle><text>Long Road</text></docTitle>", navPoints));
    const QString archive = SearchIndexFixture::archivePath(bookId);
    QDir().mkpath(QFileInfo(archive).path());
    return book.write(archive) ? archive : QString();
}

// Counts the view's paints after a finished load of a book page.
class PaintWatcher : public QObject
{
public:
    explicit PaintWatcher(CustomWebView *view)
        : view(view)
    {
        view->installEventFilter(this);
        connect(view->page(), &QWebPage::loadFinished, this, [this](bool ok) { loaded = ok; });
    }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == view && event->type() == QEvent::Paint && loaded)
            painted = true;
        return false;
    }
    CustomWebView *view;
    bool loaded = false;
    bool painted = false;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double bsdtarMs(const QString &archive)
{
    const QString target = TestEnvironment::makeTempDir("bsdtar");
    QElapsedTimer timer;
    timer.start();
    const int code = QProcess::execute("bsdtar", {"-xf", archive, "-C", target});
    const double ms = timer.nsecsElapsed() / 1e6;
    QDir(target).removeRecursively();
    return code == 0 ? ms : -1;
}

double readerMs(MainWindow &window, const QString &archive, int bookId)
{
    CustomWebView *view = window.findChild<CustomWebView *>("widBrowser");
    PaintWatcher watcher(view);
    QElapsedTimer timer;
    timer.start();
    window.openBook(archive, bookId);
    while (!watcher.painted && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = timer.nsecsElapsed() / 1e6;
    const bool ok = watcher.painted && view->url().path().endsWith("chapter00001.xhtml");
    window.findChild<QTabWidget *>("tabChapters")->setCurrentIndex(0);
    QCoreApplication::processEvents();
    return ok ? ms : -1;
}

QString loadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2) : "?";
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    struct Book {
        int chapters;
        int id;
        QString archive;
        QList<double> ms;
    };
    QList<Book> books{{200, 41, {}, {}}, {2000, 42, {}, {}}, {20000, 43, {}, {}}};
    for (Book &book : books) {
        book.archive = buildBook(book.id, book.chapters);
        if (book.archive.isEmpty()) {
            std::printf("cannot build the book of %d chapters\n", book.chapters);
            return 1;
        }
        std::printf("book: %d chapters, %.1f MB archive\n", book.chapters, QFileInfo(book.archive).size() / 1e6);
    }
    Book &small = books[0];
    Book &middle = books[1];
    Book &large = books[2];
    std::printf("load average %s\n", qPrintable(loadAverage()));

    MainWindow window;
    window.resize(1280, 800);
    window.show();
    // The profile is fresh (run-isolated.sh): the first book opened after the
    // library has been on the screen for a second, as a user's would be, is
    // the first page the web engine's media back end could hold up.
    QElapsedTimer library;
    library.start();
    while (library.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double firstOpen = readerMs(window, middle.archive, middle.id);
    std::printf("first open on a fresh profile, the library shown for 1 s before: %.0f ms (not judged)\n", firstOpen);
    QList<double> tar;
    for (int round = 0; round < kRounds; ++round) {
        // Each book right after a bsdtar run: a book opened straight after
        // another finds the web engine's memory still in place, which the
        // first one opened after a pause does not.
        for (Book &book : books) {
            tar << bsdtarMs(middle.archive);
            book.ms << readerMs(window, book.archive, book.id);
        }
        const QList<double> roundTar = tar.mid(tar.size() - books.size());
        std::printf("round %d: bsdtar -xf %.0f, %.0f, %.0f ms; reader %.0f ms (200 chapters), %.0f ms (2,000), "
                    "%.0f ms (20,000)\n",
                    round + 1, roundTar.at(0), roundTar.at(1), roundTar.at(2), small.ms.last(), middle.ms.last(),
                    large.ms.last());
        if (*std::min_element(roundTar.cbegin(), roundTar.cend()) < 0 || small.ms.last() < 0 || middle.ms.last() < 0
            || large.ms.last() < 0) {
            std::printf("FAILED: a run did not finish\n");
            return 1;
        }
    }
    const double ratio = median(middle.ms) / median(tar);
    const double growth = median(large.ms) / median(small.ms);
    const bool ok = ratio <= kGoal && growth <= kGrowthGoal;
    std::printf("median: bsdtar -xf %.0f ms; open to first chapter painted %.0f ms (200 chapters), %.0f ms (2,000), "
                "%.0f ms (20,000)\n",
                median(tar), median(small.ms), median(middle.ms), median(large.ms));
    std::printf("2,000 chapters / bsdtar -xf: ratio %.2f (goal <= %.1f); 20,000 / 200 chapters: ratio %.2f "
                "(goal <= %.1f): %s; load average %s\n",
                ratio, kGoal, growth, kGrowthGoal, ok ? "met" : "NOT met", qPrintable(loadAverage()));
    if (!ok) {
        std::printf("FAILED: goal missed\n");
        return 1;
    }
    return 0;
}
