// Drawing annotations in a chapter against loading and laying out the chapter.
//
// A generated chapter of about 300 KB (paragraphs with uid attributes and an
// emphasised word each) is loaded into an offscreen page; then setHighlights
// and setNotes draw N annotations (half highlights, half notes, every tenth
// over two paragraphs) and the page is laid out again. Each figure is the
// median of several runs on a fresh page, the load and the drawings taken in
// turns, all in the same process, in
// processor time of the GUI thread (steadier than the wall clock on a machine
// shared with builds; parsing, scripts and layout all run on that thread).
//
// Beside them stands the least any drawing into the text costs: every
// paragraph's text split where its mark begins, nothing inserted, and the
// page laid out again. Drawing happens after the load has laid the page out,
// so each paragraph that gets a mark is laid out a second time.
//
// Printed beside them, not judged: the drawn page laid out again from scratch
// (one pixel narrower). Where the icon links move the line breaks of the rest
// of their paragraphs, the layout after drawing costs about that much.

#include "pagescriptloader.h"
#include "store/jsonserializer.h"
#include "testenvironment.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMap>
#include <QWebFrame>
#include <QWebPage>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const int paragraphCount = 500;
const int runs = 11;

QByteArray generatedChapter()
{
    QString body;
    const QString words = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
                                         "tempor incididunt ut labore et dolore magna aliqua. ");
    for (int i = 0; i < paragraphCount; ++i) {
        body += QStringLiteral("\n<p uid=\"p%1\">%2<em>emphasised</em> %3%4</p>")
                        .arg(i)
                        .arg(words.repeated(2), words.repeated(2), words);
    }
    return PageScriptLoader::xhtmlChapter(body);
}

QString scriptLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString recordsJson(int first, int count)
{
    QVariantList records;
    for (int i = first; i < first + count; ++i) {
        const int p = i % paragraphCount;
        QString signature = QStringLiteral("js3;%1;p%2_20_90").arg(1700000000000LL + i).arg(p);
        if (i % 10 == 9 && p + 1 < paragraphCount)
            signature = QStringLiteral("js3;%1;p%2_300_-1;p%3_-1_40").arg(1700000000000LL + i).arg(p).arg(p + 1);
        records << QVariantMap{{"data", signature}, {"text", "ipsum dolor"}, {"category", i % 5}, {"modified", "2024-01-02 03:04:05"}, {"percentage", "0.5"}, {"userText", "A note's text"}, {"isPublic", i % 3 == 0}, {"deleted", false}};
    }
    return QString::fromUtf8(JsonSerializer().serialize(records));
}

double cpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void layOut(QWebFrame *frame)
{
    frame->evaluateJavaScript(QStringLiteral("document.body.offsetHeight"));
}

// Milliseconds to load and lay out the chapter.
double loadTime(const QByteArray &chapter)
{
    QWebPage page;
    page.setViewportSize(QSize(1000, 800));
    const double start = cpuMs();
    if (!PageScriptLoader::loadContent(page.mainFrame(), chapter, QStringLiteral("application/xhtml+xml")))
        std::fprintf(stderr, "chapter did not load\n");
    layOut(page.mainFrame());
    return cpuMs() - start;
}

struct DrawTimes {
    double scripts = 0; // setHighlights and setNotes
    double styled = 0; // and the styles of the new marks
    double total = 0; // and laying the page out again
    double relaid = 0; // afterwards, the whole drawn page laid out again (not part of the drawing)
};

// A fresh page holding the chapter and the page scripts, laid out.
void openChapter(QWebPage *page, const QByteArray &chapter)
{
    page->setViewportSize(QSize(1000, 800));
    PageScriptLoader::loadContent(page->mainFrame(), chapter, QStringLiteral("application/xhtml+xml"));
    PageScriptLoader::evaluateScripts(page->mainFrame());
    layOut(page->mainFrame());
}

// Milliseconds to split each paragraph's first text where its mark begins and lay the page out again.
double floorTime(const QByteArray &chapter)
{
    QWebPage page;
    openChapter(&page, chapter);
    const double start = cpuMs();
    page.mainFrame()->evaluateJavaScript(QStringLiteral(
            "var paragraphs = document.querySelectorAll('p[uid]');"
            "for (var i = 0; i < paragraphs.length; ++i) paragraphs[i].firstChild.splitText(20);"
            "true"));
    layOut(page.mainFrame());
    return cpuMs() - start;
}

// Milliseconds to draw count annotations; registered counts what the page holds.
DrawTimes drawTime(const QByteArray &chapter, int count, int *registered)
{
    QWebPage page;
    openChapter(&page, chapter);
    QWebFrame *frame = page.mainFrame();
    const int highlights = count / 2;
    const QString setHighlights = QStringLiteral("setHighlights(%1,'12')").arg(scriptLiteral(recordsJson(0, highlights)));
    const QString setNotes = QStringLiteral("setNotes(%1,'12')").arg(scriptLiteral(recordsJson(highlights, count - highlights)));
    DrawTimes times;
    const double start = cpuMs();
    frame->evaluateJavaScript(setHighlights);
    frame->evaluateJavaScript(setNotes);
    times.scripts = cpuMs() - start;
    // Asking a new mark's computed style brings every style up to date without laying out.
    frame->evaluateJavaScript(QStringLiteral("getComputedStyle(document.querySelector('span[hid]')).color"));
    times.styled = cpuMs() - start;
    layOut(frame);
    times.total = cpuMs() - start;
    const double relayoutStart = cpuMs();
    frame->evaluateJavaScript(QStringLiteral("document.body.style.marginRight = '9px'"));
    layOut(frame);
    times.relaid = cpuMs() - relayoutStart;
    *registered = frame->evaluateJavaScript(
                               QStringLiteral("Object.keys(highlights).length + Object.keys(notes).length"))
                          .toInt();
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestEnvironment::prepare();
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const QByteArray chapter = generatedChapter();

    // The chapter's own load varies from run to run on a shared machine: both
    // sides are measured in turns, one run of each per round, and compared
    // by their medians.
    const QVector<int> counts{50, 100, 200, 500};
    QVector<double> loads;
    QVector<double> floors;
    QMap<int, QVector<double>> scripts;
    QMap<int, QVector<double>> styled;
    QMap<int, QVector<double>> totals;
    QMap<int, QVector<double>> relaid;
    QMap<int, int> registered;
    for (int i = 0; i < runs; ++i) {
        loads << loadTime(chapter);
        floors << floorTime(chapter);
        for (int count : counts) {
            const DrawTimes t = drawTime(chapter, count, &registered[count]);
            scripts[count] << t.scripts;
            styled[count] << t.styled;
            totals[count] << t.total;
            relaid[count] << t.relaid;
        }
    }
    const double load = median(loads);
    std::printf("chapter: %d KB, %d paragraphs; medians of %d interleaved rounds\n", int(chapter.size() / 1024),
                paragraphCount, runs);
    std::printf("load and lay out, no annotations: %8.1f ms (runs from %.1f to %.1f ms)\n", load,
                *std::min_element(loads.begin(), loads.end()), *std::max_element(loads.begin(), loads.end()));

    const double least = median(floors);
    std::printf("least any drawing costs, every paragraph's text split and laid out again: %.1f ms (%.0f%% of the load)\n",
                least, 100 * least / load);

    std::printf("%5s %10s %10s %10s %12s %14s\n", "drawn", "scripts", "styles", "layout", "all", "per annotation");
    double perAnnotation50 = 0;
    DrawTimes at500;
    for (int count : counts) {
        DrawTimes t;
        t.scripts = median(scripts[count]);
        t.styled = median(styled[count]);
        t.total = median(totals[count]);
        std::printf("%5d %7.1f ms %7.1f ms %7.1f ms %9.1f ms %11.3f ms%s\n", count, t.scripts, t.styled - t.scripts,
                    t.total - t.styled, t.total, t.total / count, registered[count] == count ? "" : "  (not all registered!)");
        if (count == 50)
            perAnnotation50 = t.total / 50;
        if (count == 500)
            at500 = t;
    }
    const double relaid500 = median(relaid[500]);
    std::printf("the page with 500 annotations drawn, laid out again from scratch: %.1f ms (%.0f%% of the load;"
                " not judged)\n",
                relaid500, 100 * relaid500 / load);
    const double growth = (at500.total / 500) / perAnnotation50;
    const bool withinLoad = at500.total <= load;
    const bool linear = growth <= 1.5;
    std::printf("goal, 500 annotations drawn and laid out within the load time: %s (%.0f%% of it;"
                " the scripts alone %.0f%%)\n",
                withinLoad ? "met" : "MISSED", 100 * at500.total / load, 100 * at500.scripts / load);
    std::printf("goal, linear growth 50 -> 500: %s (time per annotation at 500 is %.2f x that at 50)\n",
                linear ? "met" : "MISSED", growth);
    return withinLoad && linear && registered[500] == 500 ? 0 : 1;
}
