// The GUI thread's longest stall in the reader's own code while a book of
// 2,000 chapters with 40 MB of pictures is served to its page, beside the
// stall of the bare event loop in the same run.
//
// The book is opened in the reader's window, 50 of its chapters paged
// through with the next button and painted, and, once it is all unpacked,
// every file each of its chapters names (the chapter, its style sheet, its
// picture) is asked of the reader's page's network access again, a page load
// per chapter, as the web engine asks for them. The reader's own code is
// what runs on the GUI thread in those calls and in every event delivered to
// the network access and its replies; its stall is the longest of them, in
// wall time and in the GUI thread's processor time (its own work, not a wait
// for a processor of a busy machine). Goal: under 20 ms of processor time.
// Beside it: the longest event of the bare event loop over as long, and the
// longest of the other events while the files were served (the engine's).
//
// Printed beside them, not judged, with the web engine's own work (parsing,
// layout, scripts, decoding pictures, collecting garbage): the longest time
// between two beats of a 1 ms timer on the GUI thread while the book opened
// and was paged through in the reader, and while a plain QWebView loaded the
// same chapters from disk.

#include "appglobals.h"
#include "customwebview.h"
#include "epubfixture.h"
#include "filebrowser.h"
#include "guithreadwatch.h"
#include "mainwindow.h"
#include "page/booknetworkaccessmanager.h"
#include "searchindexfixture.h"
#include "testenvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QNetworkReply>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebView>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const int kChapters = 2000;
const int kImages = 80;
const int kPaged = 50;
const int kBookId = 81;
const double kGoalMs = 20.0;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The longest stretch of GUI thread time measured, in wall and processor time.
struct Stall {
    double wallMs = 0;
    double busyMs = 0;

    void add(double wall, double busy)
    {
        wallMs = std::max(wallMs, wall);
        busyMs = std::max(busyMs, busy);
    }
};

// Times every event delivered to the object it is told of and its
// descendants (or to any object when it is told of none), and apart every
// other event.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_timing)
            return QApplication::notify(receiver, event);
        // The receiver may be gone once the event is delivered.
        const bool counted = m_root.isNull() || isBelow(receiver);
        QElapsedTimer clock;
        clock.start();
        const double busy = threadCpuMs();
        const bool done = QApplication::notify(receiver, event);
        (counted ? m_stall : m_others).add(double(clock.nsecsElapsed()) / 1e6, threadCpuMs() - busy);
        return done;
    }

    void startTiming(QObject *root)
    {
        m_root = root;
        m_stall = Stall();
        m_others = Stall();
        m_timing = true;
    }
    Stall stopTiming(Stall *others = nullptr)
    {
        m_timing = false;
        if (others)
            *others = m_others;
        return m_stall;
    }

private:
    bool isBelow(const QObject *object) const
    {
        for (; object; object = object->parent())
            if (object == m_root)
                return true;
        return false;
    }

    bool m_timing = false;
    QPointer<QObject> m_root;
    Stall m_stall;
    Stall m_others;
};

QString chapterName(int chapter)
{
    return QStringLiteral("Text/ch%1.xhtml").arg(chapter);
}

QString imageName(int chapter)
{
    return QStringLiteral("Images/img%1.jpg").arg(chapter % kImages + 1);
}

QByteArray chapterText(int chapter)
{
    QByteArray body;
    for (int p = 0; p < 40; ++p)
        body += "<p uid=\"c" + QByteArray::number(chapter) + "p" + QByteArray::number(p)
                + "\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
                  "labore et dolore magna aliqua.</p>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>"
           "Chapter "
            + QByteArray::number(chapter) + "</title><link rel=\"stylesheet\" href=\"../Styles/book.css\"/></head><body>"
            + "<p><img src=\"../" + imageName(chapter).toUtf8() + "\" style=\"max-width: 100%\" alt=\"\"/></p>\n" + body
            + "</body></html>\n";
}

// A photograph-like picture of about half a megabyte.
QByteArray picture(QRandomGenerator &random)
{
    QImage image(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(64));
            line[x] = qRgb(x * 191 / image.width() + grain, y * 191 / image.height() + grain, 96 + grain);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

QString writeBook()
{
    EpubFixture book;
    book.addFile(QStringLiteral("mimetype"), "application/epub+zip", 0);
    book.addContainer(QStringLiteral("OEBPS/content.opf"));
    QString items = QStringLiteral("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n");
    QString spine = QStringLiteral("<spine toc=\"ncx\">");
    QString navPoints;
    for (int c = 1; c <= kChapters; ++c) {
        items += QStringLiteral("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n")
                         .arg(c)
                         .arg(chapterName(c));
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(c);
        navPoints += QStringLiteral("<navPoint id=\"n%1\" playOrder=\"%1\"><navLabel><text>Chapter %1</text></navLabel>"
                                    "<content src=\"%2\"/></navPoint>\n")
                             .arg(c)
                             .arg(chapterName(c));
        book.addFile(QStringLiteral("OEBPS/") + chapterName(c), chapterText(c));
    }
    QRandomGenerator random(42);
    for (int i = 1; i <= kImages; ++i)
        book.addFile(QStringLiteral("OEBPS/Images/img%1.jpg").arg(i), picture(random), 0);
    QByteArray css;
    for (int i = 0; i < 200; ++i)
        css += ".style" + QByteArray::number(i) + " { margin: 0 0 1em 0; font-family: serif; }\n";
    book.addFile(QStringLiteral("OEBPS/Styles/book.css"), css);
    book.addFile(QStringLiteral("OEBPS/content.opf"), EpubFixture::package(items, spine + QStringLiteral("</spine>")));
    book.addFile(QStringLiteral("OEBPS/toc.ncx"),
                 EpubFixture::ncx(QStringLiteral("<docTitle><text>Pictures</text></docTitle>"), navPoints));
    const QString archive = SearchIndexFixture::archivePath(kBookId);
    QDir().mkpath(QFileInfo(archive).path());
    return book.write(archive) ? archive : QString();
}

bool waitFor(QSignalSpy *spy)
{
    return !spy->isEmpty() || spy->wait(60000);
}

Stall gapsOf(const GuiThreadWatch &watch)
{
    return {watch.longestGapMs(), watch.longestBusyMs()};
}

// Every file of every chapter asked of the reader's page's network access,
// one page load per chapter, each served before the next is asked for.
Stall serveEveryChapter(TimedApplication *app, BookNetworkAccessManager *network, Stall *others, int *failed)
{
    Stall calls;
    app->startTiming(network);
    for (int c = 1; c <= kChapters; ++c) {
        network->startPageLoad();
        for (const QString &name : {chapterName(c), QStringLiteral("Styles/book.css"), imageName(c)}) {
            QElapsedTimer clock;
            clock.start();
            const double busy = threadCpuMs();
            QNetworkReply *reply = network->get(QNetworkRequest(QUrl::fromLocalFile(currentBookFolder + name)));
            calls.add(double(clock.nsecsElapsed()) / 1e6, threadCpuMs() - busy);
            QSignalSpy finished(reply, &QNetworkReply::finished);
            if (!waitFor(&finished) || reply->error() != QNetworkReply::NoError || reply->bytesAvailable() == 0)
                ++*failed;
            delete reply;
        }
    }
    Stall own = app->stopTiming(others);
    own.add(calls.wallMs, calls.busyMs);
    return own;
}

// The longest event of the bare event loop over ms.
Stall idle(TimedApplication *app, qint64 ms)
{
    app->startTiming(nullptr);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return app->stopTiming();
}

Stall pageThroughReader(MainWindow &window, const QString &archive, int *failed)
{
    CustomWebView *view = window.findChild<CustomWebView *>(QStringLiteral("widBrowser"));
    QPushButton *next = window.findChild<QPushButton *>(QStringLiteral("btnFwd"));
    GuiThreadWatch watch(1);
    watch.start();
    QSignalSpy shown(view, &CustomWebView::pageShown);
    window.openBook(archive, kBookId, 0, 0);
    for (int c = 1; c <= kPaged; ++c) {
        if (!waitFor(&shown) || !view->url().path().endsWith(chapterName(c)))
            ++*failed;
        view->grab();
        shown.clear();
        if (c < kPaged)
            next->click();
    }
    watch.stop();
    return gapsOf(watch);
}

Stall pageThroughPlainView(const QString &folder, int *failed)
{
    QWebView view;
    view.resize(1280, 800);
    view.show();
    GuiThreadWatch watch(1);
    watch.start();
    for (int c = 1; c <= kPaged; ++c) {
        QSignalSpy loaded(&view, &QWebView::loadFinished);
        view.setUrl(QUrl::fromLocalFile(folder + chapterName(c)));
        if (!waitFor(&loaded) || !loaded.first().first().toBool())
            ++*failed;
        view.grab();
    }
    watch.stop();
    return gapsOf(watch);
}

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtWarningMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qInstallMessageHandler(quietDebug);
    TimedApplication app(argc, argv);
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    const QString archive = writeBook();
    if (archive.isEmpty()) {
        std::fprintf(stderr, "cannot write the book\n");
        return 1;
    }
    std::printf("book: %d chapters, %d pictures, archive %.1f MB\n", kChapters, kImages,
                QFileInfo(archive).size() / (1024.0 * 1024.0));

    MainWindow window;
    window.resize(1280, 800);
    window.show();
    int failed = 0;
    const Stall reader = pageThroughReader(window, archive, &failed);
    FileBrowser *preparer = window.findChild<FileBrowser *>();
    QSignalSpy prepared(preparer, &FileBrowser::filePrepared);
    if (!preparer || (!preparer->hasPreparedContents() && !prepared.wait(60000)))
        ++failed;
    auto *network = qobject_cast<BookNetworkAccessManager *>(
            window.findChild<CustomWebView *>(QStringLiteral("widBrowser"))->page()->networkAccessManager());
    QElapsedTimer serving;
    serving.start();
    Stall others;
    const Stall own = network ? serveEveryChapter(&app, network, &others, &failed) : Stall();
    const Stall bare = idle(&app, serving.elapsed());
    const Stall plain = pageThroughPlainView(currentBookFolder, &failed);
    window.findChild<QTabWidget *>(QStringLiteral("tabChapters"))->setCurrentIndex(0);
    if (!network || failed > 0) {
        std::printf("FAILED: %d files or pages were not served\n", failed);
        return 1;
    }

    std::printf("reader's own code, every file of %d chapters served: longest GUI stall %.1f ms, GUI thread busy "
                "%.1f ms (goal < %.0f); the bare event loop's longest event over as long: %.1f ms, busy %.1f ms; the "
                "longest other event while the files were served (the web engine's timers): %.1f ms, busy %.1f ms\n",
                kChapters, own.wallMs, own.busyMs, kGoalMs, bare.wallMs, bare.busyMs, others.wallMs, others.busyMs);
    std::printf("not judged, with the web engine's own work: longest gap of a 1 ms timer while the book opened and "
                "%d chapters were paged through in the reader %.1f ms (busy %.1f ms); a plain QWebView loading them "
                "from disk %.1f ms (busy %.1f ms)\n",
                kPaged, reader.wallMs, reader.busyMs, plain.wallMs, plain.busyMs);
    const bool ok = own.busyMs < kGoalMs;
    std::printf("%s\n", ok ? "goal met" : "FAILED: goal missed");
    return ok ? 0 : 1;
}
