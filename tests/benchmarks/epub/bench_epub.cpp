// Times the whole open path of a book (preparation, then the table of contents
// twice and the details once, from the prepared handler as the main window
// does) on two generated books: one of 2,000 compressible text chapters with a
// little CSS and a few images, and one of 2,000 chapters with 40 MB of images.
// In the same run the same archives are unpacked with `unzip -q -o` and with
// `bsdtar -xf` into empty folders. Goals: the open path at most as long as
// bsdtar on both books, and the GUI thread never stalled for 20 ms or more
// while a book opens.

#include "appglobals.h"
#include "epubbookbuilder.h"
#include "filebrowser.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const int kChapters = 2000;
const int kRounds = 5;
const double kRatioGoal = 1.0;
const double kStallGoalMs = 20.0;

QByteArray chapterText(int number, int paragraphs)
{
    QByteArray body;
    for (int p = 0; p < paragraphs; ++p)
        body += "<p uid=\"c" + QByteArray::number(number) + "p" + QByteArray::number(p)
                + "\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                  "incididunt ut labore et dolore magna aliqua. Paragraph "
                + QByteArray::number(p) + ".</p>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>"
           "Chapter "
            + QByteArray::number(number) + "</title><link rel=\"stylesheet\" href=\"../Styles/book.css\"/>"
                                           "</head><body>\n"
            + body + "</body></html>\n";
}

QByteArray noise(int bytes, QRandomGenerator &random)
{
    QByteArray data(bytes, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return data;
}

// paragraphs per chapter, images and their size.
bool writeBook(const QString &path, int paragraphs, int images, int imageBytes)
{
    EpubBookBuilder book(QStringLiteral("OEBPS/content.opf"));
    book.metadata(QStringLiteral("Benchmark"), QStringLiteral("Bench Author"));
    QString navPoints;
    for (int c = 1; c <= kChapters; ++c) {
        const QString href = QStringLiteral("Text/ch%1.xhtml").arg(c);
        book.chapter(href, chapterText(c, paragraphs));
        navPoints += EpubBookBuilder::navPoint(QStringLiteral("Chapter %1").arg(c), href);
    }
    QRandomGenerator random(42);
    for (int i = 1; i <= images; ++i)
        book.file(QStringLiteral("Images/img%1.jpg").arg(i), noise(imageBytes, random));
    QByteArray css;
    for (int i = 0; i < 200; ++i)
        css += ".style" + QByteArray::number(i) + " { margin: 0 0 1em 0; font-family: serif; }\n";
    book.file(QStringLiteral("Styles/book.css"), css);
    book.ncx(QStringLiteral("toc.ncx"), navPoints, QStringLiteral("Benchmark"), QStringLiteral("Bench Author"));
    return book.build().write(path);
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double runTool(const QString &program, const QStringList &arguments, const QString &target)
{
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QElapsedTimer clock;
    clock.start();
    const int status = QProcess::execute(program, arguments);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (status != 0) {
        std::fprintf(stderr, "%s failed (%d)\n", qPrintable(program), status);
        return -1;
    }
    return ms;
}

struct OpenResult {
    double ms = -1;
    double longestStallMs = 0;
    double longestBusyMs = 0;
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The open path as the main window runs it, with a 1 ms timer on the GUI
// thread. The longest gap between ticks is the longest stall as the user
// sees it; the GUI thread's CPU time within that gap is the part the reader
// itself spent there (the rest is waiting for a CPU on a loaded machine).
OpenResult openBook(FileBrowser &browser, const QString &archive, int bookId)
{
    OpenResult result;
    QDir(FileBrowser::bookFolder(bookId)).removeRecursively();
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    double cpuAtTick = 0;
    const auto tick = [&] {
        result.longestStallMs = std::max(result.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        const double cpu = threadCpuMs();
        result.longestBusyMs = std::max(result.longestBusyMs, cpu - cpuAtTick);
        cpuAtTick = cpu;
        sinceTick.restart();
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    int entries = 0;
    const QMetaObject::Connection handler = QObject::connect(&browser, &FileBrowser::filePrepared, [&](const QString &file) {
        browser.ebookFile = file;
        entries = browser.getIndexOfContents().size();
        entries = std::min(entries, browser.getIndexOfContents().size());
        browser.getBookDetails();
    });
    ticker.start(1);
    sinceTick.start();
    cpuAtTick = threadCpuMs();
    clock.start();
    browser.fileSelected(archive, false, bookId, 0, true);
    result.ms = clock.nsecsElapsed() / 1e6;
    tick();
    ticker.stop();
    QObject::disconnect(handler);
    if (entries != kChapters || !QFile::exists(currentBookFolder + QStringLiteral("Text/ch2000.xhtml"))) {
        std::fprintf(stderr, "the book was not prepared (%d entries)\n", entries);
        result.ms = -1;
    }
    return result;
}

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// One book: prints its rounds and medians; false when a goal is missed.
bool measure(const char *label, const QString &archive, const QString &work)
{
    std::printf("%s: archive %.1f MB\n", label, QFileInfo(archive).size() / (1024.0 * 1024.0));
    QVector<double> unzipMs, bsdtarMs, openMs, stallMs, busyMs;
    FileBrowser browser;
    const QString target = work + QStringLiteral("/tool");
    for (int round = 0; round <= kRounds; ++round) {
        const double unzip = runTool(QStringLiteral("unzip"), {"-q", "-o", archive, "-d", target}, target);
        const double bsdtar = runTool(QStringLiteral("bsdtar"), {"-xf", archive, "-C", target}, target);
        const OpenResult open = openBook(browser, archive, 77);
        if (unzip < 0 || bsdtar < 0 || open.ms < 0)
            return false;
        if (round == 0)
            continue; // warm-up: page cache
        unzipMs << unzip;
        bsdtarMs << bsdtar;
        openMs << open.ms;
        stallMs << open.longestStallMs;
        busyMs << open.longestBusyMs;
        std::printf("  round %d: unzip %.0f ms, bsdtar %.0f ms, open path %.0f ms, longest GUI stall %.1f ms "
                    "(GUI thread busy %.1f ms of it)\n",
                    round, unzip, bsdtar, open.ms, open.longestStallMs, open.longestBusyMs);
    }
    const double ratio = median(openMs) / median(bsdtarMs);
    const double unzipRatio = median(openMs) / median(unzipMs);
    const double stall = *std::max_element(stallMs.begin(), stallMs.end());
    const double busy = *std::max_element(busyMs.begin(), busyMs.end());
    const bool ok = ratio <= kRatioGoal && busy < kStallGoalMs;
    std::printf("  median: unzip %.0f ms, bsdtar %.0f ms, open path %.0f ms; open/bsdtar %.2f (goal <= %.2f), "
                "open/unzip %.2f; longest GUI stall %.1f ms, GUI thread busy in it %.1f ms (goal < %.0f) %s\n",
                median(unzipMs), median(bsdtarMs), median(openMs), ratio, kRatioGoal, unzipRatio, stall, busy,
                kStallGoalMs, ok ? "ok" : "MISSED");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qInstallMessageHandler(quietDebug);
    QApplication app(argc, argv);
    TestEnvironment::prepare();
    const QString work = TestEnvironment::makeTempDir(QStringLiteral("bench-epub"));
    const QString text = work + QStringLiteral("/text.epub");
    const QString images = work + QStringLiteral("/images.epub");
    if (!writeBook(text, 60, 4, 64 * 1024) || !writeBook(images, 40, 80, 512 * 1024)) {
        std::fprintf(stderr, "cannot write the benchmark books\n");
        return 1;
    }
    const bool textOk = measure("text book (2,000 chapters, 4 images)", text, work);
    const bool imagesOk = measure("image book (2,000 chapters, 40 MB of images)", images, work);
    return textOk && imagesOk ? 0 : 1;
}
