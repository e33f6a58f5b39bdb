// How long the GUI thread stops answering, and how much memory the reader
// holds, while it reads in the paged view chapters whose size once set the
// cost of the page scripts: a chapter of 190,000 one-word paragraphs (a
// dictionary or an index in one file), and one line of 4,000 distinct
// ideographs at 999 px (the style sheet clamps stop fonts at 1,000 px). Each
// is read beside its modest twin (600 paragraphs; 40 ideographs at 24 px), in
// the same run, alternating, the median of kRounds each.
//
// A reading: the book opened in the paged view; ten pages turned on and five
// back, a jump into the middle of the chapter by a link to a place in it and
// three pages on from there, the place read asked for; the book closed (its
// place saved), opened again at that place and three more pages turned on.
// The gap is the longest time between two beats of the GUI thread's heartbeat,
// less the time the thread waited for a processor of a busy machine
// (GuiThreadWatch); the memory is the process's peak resident size over the
// whole reading, measured from a peak set back at its start.
//
// Goal: the gap of the paging (the turns, the jump, the place) under kGoalMs,
// and the peak under kGoalMb. Printed beside it, not judged: the gaps of the
// two openings, which hold the web engine's own parse and layout of the whole
// chapter, and the longest gap of a plain web view loading the same chapter
// from its file, the engine's share of them.
#include "customwebview.h"
#include "guithreadwatch.h"
#include "heavybooks.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "process/processstatus.h"
#include "readerbook.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "testenvironment.h"
#include "viewloads.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebView>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRounds = 3;
constexpr double kGoalMs = 1000;
constexpr qint64 kGoalMb = 1024;

struct Book {
    const char *name;
    QByteArray chapter;
    QString middle; // the fragment of a place in the middle of the chapter; none when empty
};

struct Reading {
    double openingMs = -1;
    double pagingMs = -1;
    double reopeningMs = -1;
    qint64 peakMb = -1;
};

// Turns pages with the button; a turn that loads the next chapter waits for it.
void turn(MainWindow &window, const char *button, int pages)
{
    for (int page = 0; page < pages; ++page) {
        ViewLoads loads(ReaderWindow::viewOf(window));
        readerChild<QPushButton>(&window, button)->click();
        runPendingEvents();
        if (loads.started() > 0)
            loads.settle();
    }
}

bool failed(const char *step)
{
    std::fprintf(stderr, "the reading failed: %s\n", step);
    return false;
}

// The thread's own part of the longest gap since the watch started, and the watch started anew.
double gapSince(GuiThreadWatch &watch)
{
    watch.stop();
    const double gap = watch.longestOwnGap().ownMs();
    watch.start();
    return gap;
}

bool read(MainWindow &window, const QString &archive, const Book &book, GuiThreadWatch &watch, Reading *reading)
{
    using namespace ReaderWindow;
    if (!open(window, archive, -1))
        return failed("the book did not open");
    reading->openingMs = gapSince(watch);
    CustomWebView *view = viewOf(window);
    if (!view->paginationMode)
        return failed("the book did not open in the paged view");
    turn(window, "btnFwd", 10);
    turn(window, "btnPrev", 5);
    if (!book.middle.isEmpty()) {
        QUrl middle = view->url();
        middle.setFragment(book.middle);
        ViewLoads loads(view);
        view->linkClicked(middle);
        runPendingEvents();
        if (loads.started() > 0)
            return failed("the jump into the middle loaded the chapter again");
    }
    turn(window, "btnFwd", 3);
    if (view->textPlaceAtStart() < 0)
        return failed("no place read");
    reading->pagingMs = gapSince(watch);
    closeBook(window);
    runPendingEvents();
    if (!open(window, archive, -1))
        return failed("the book did not open again");
    turn(window, "btnFwd", 3);
    closeBook(window);
    runPendingEvents();
    reading->reopeningMs = gapSince(watch);
    return true;
}

Reading reading(const QString &archive, const Book &book)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    ReaderWindow::forgetPositions();
    ProcessStatus::resetPeak();
    GuiThreadWatch watch(20);
    watch.start();
    Reading figures;
    const bool done = read(window, archive, book, watch, &figures);
    watch.stop();
    if (!done)
        return {};
    figures.peakMb = ProcessStatus::kilobytes("VmHWM:") / 1024;
    return figures;
}

// The longest gap while a plain web view loads the chapter from a file and lays it out.
double plainLoad(const QByteArray &chapter)
{
    const QString path = QDir(TestEnvironment::makeTempDir("pagedchapters")).filePath("chapter.xhtml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(chapter) != chapter.size())
        return -1;
    file.close();
    QWebView view;
    view.resize(1000, 700);
    view.show();
    GuiThreadWatch watch(20);
    watch.start();
    QSignalSpy loaded(view.page(), &QWebPage::loadFinished);
    view.setUrl(QUrl::fromLocalFile(path));
    if (!loaded.wait(120000))
        return -1;
    runPendingEvents();
    watch.stop();
    return watch.longestOwnGap().ownMs();
}

template <typename T>
T median(QVector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Medians {
    double openingMs;
    double pagingMs;
    double reopeningMs;
    qint64 peakMb;
    bool failed;
};

Medians medians(const QVector<Reading> &readings)
{
    QVector<double> openings;
    QVector<double> pagings;
    QVector<double> reopenings;
    QVector<qint64> peaks;
    bool failed = false;
    for (const Reading &r : readings) {
        openings << r.openingMs;
        pagings << r.pagingMs;
        reopenings << r.reopeningMs;
        peaks << r.peakMb;
        failed = failed || r.peakMb < 0;
    }
    return {median(openings), median(pagings), median(reopenings), median(peaks), failed};
}

const char *verdict(const Medians &heavy, const Medians &modest, bool met)
{
    if (heavy.failed || modest.failed)
        return "NOT READ";
    return met ? "met" : "MISSED";
}

void print(const char *name, const Medians &m, double plainMs)
{
    std::printf("  %-22s paging %6.0f ms, peak %5lld MB; opening %6.0f ms, opening again %6.0f ms"
                " (a plain web view's load: %6.0f ms)\n",
                name, m.pagingMs, static_cast<long long>(m.peakMb), m.openingMs, m.reopeningMs, plainMs);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    const QList<QPair<Book, Book>> books{
            {{"190,000 paragraphs", HeavyBooks::oneWordParagraphs(190000).chapter, QStringLiteral("w95000")},
             {"600 paragraphs", HeavyBooks::oneWordParagraphs(600).chapter, QStringLiteral("w300")}},
            {{"4,000 glyphs, 999 px", HeavyBooks::glyphLine(4000, 999).chapter, QString()},
             {"40 glyphs, 24 px", HeavyBooks::glyphLine(40, 24).chapter, QString()}},
    };
    const QStringList only = app.arguments().mid(1);
    bool met = true;
    for (const auto &pair : books) {
        const Book &heavy = pair.first;
        const Book &modest = pair.second;
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(heavy.name)))
            continue;
        const QString heavyArchive = ReaderBook::installPagedBook(heavy.chapter);
        const QString modestArchive = ReaderBook::installPagedBook(modest.chapter);
        if (heavyArchive.isEmpty() || modestArchive.isEmpty())
            return 1;
        QVector<Reading> heavyReadings;
        QVector<Reading> modestReadings;
        for (int round = 0; round < kRounds; ++round) {
            modestReadings << reading(modestArchive, modest);
            heavyReadings << reading(heavyArchive, heavy);
        }
        const Medians h = medians(heavyReadings);
        const Medians m = medians(modestReadings);
        const bool bookMet = !h.failed && !m.failed && h.pagingMs < kGoalMs && h.peakMb < kGoalMb;
        met = met && bookMet;
        std::printf("%s (goal: paging under %.0f ms, peak under %lld MB): %s\n", heavy.name, kGoalMs,
                    static_cast<long long>(kGoalMb), verdict(h, m, bookMet));
        print(heavy.name, h, plainLoad(heavy.chapter));
        print(modest.name, m, plainLoad(modest.chapter));
        std::fflush(stdout);
    }
    return met ? 0 : 1;
}
