#include "pagedreading.h"

#include "customwebview.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "viewloads.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QWebFrame>
#include <QtMath>
#include <QtTest>

using namespace ReaderWindow;

namespace PagedReading {

namespace {

// Whether anything but the white of the page is painted in part of the image.
bool inked(const QImage &image, const QRect &part)
{
    const QRect inside = part & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                return true;
    return false;
}

// The pixels of a line of text along the block axis: its first and last
// pixel line (row; column in vertical writing), counted from the text's start.
struct Ink {
    int first = 0;
    int last = -1;
};

// The page's text as the page paints it, without the view's band past the
// page's end.
QImage paintedText(CustomWebView *view)
{
    QImage image(view->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->page()->mainFrame()->render(&painter);
    return image;
}

// Whether pixel line at (0 at the view's block-start edge; length the view's
// length along the block axis) holds ink between the pixels from and to
// across it.
bool inkedLine(const QImage &image, const QString &mode, int length, int at, int from, int to)
{
    if (mode.isEmpty())
        return inked(image, QRect(from, at, to - from + 1, 1));
    const int x = mode == QLatin1String("vertical-rl") ? length - 1 - at : at;
    return inked(image, QRect(x, from, 1, to - from + 1));
}

// The part of a line's box along the block axis that no other line's box
// across the same extent covers.
QPair<double, double> ownPart(const QVariantList &box, const QVariantList &boxes, bool across)
{
    const int from = across ? 2 : 3;
    const int to = across ? 4 : 5;
    double start = box.value(0).toDouble();
    double end = box.value(1).toDouble();
    for (const QVariant &row : boxes) {
        const QVariantList other = row.toList();
        if (other == box || other.value(to).toDouble() <= box.value(from).toDouble()
            || other.value(from).toDouble() >= box.value(to).toDouble())
            continue;
        if (other.value(0).toDouble() <= box.value(0).toDouble())
            start = qMax(start, other.value(1).toDouble());
        else
            end = qMin(end, other.value(0).toDouble());
    }
    return {start, end};
}

// The glyphs of one line of text, across the line's own extent: the
// unbroken run of inked pixel lines through the middle of its box (its
// glyphs reach past the box where the box is smaller than they are), with
// what is inked apart from it (the dot of an i) in the part of the box no
// other line's box covers. False when the middle of the line's box or its
// glyphs reach past an edge of the view, or it shows no ink there.
bool inkOfLine(const QImage &image, const QString &mode, int length, const QVariantList &box,
               const QVariantList &boxes, Ink *ink)
{
    const double start = box.value(0).toDouble();
    const double end = box.value(1).toDouble();
    const bool across = mode.isEmpty();
    const int from = qFloor(across ? box.value(2).toDouble() : box.value(3).toDouble());
    const int to = qCeil(across ? box.value(4).toDouble() : box.value(5).toDouble()) - 1;
    const int middle = qFloor((start + end) / 2);
    if (middle < 0 || middle >= length)
        return false;
    const auto inkedAt = [&](int at) { return at >= 0 && at < length && inkedLine(image, mode, length, at, from, to); };
    int found = -1;
    for (int step = 0; found < 0 && step <= (end - start) / 2; ++step) {
        if (inkedAt(middle + step))
            found = middle + step;
        else if (inkedAt(middle - step))
            found = middle - step;
    }
    if (found < 0)
        return false;
    ink->first = found;
    ink->last = found;
    while (inkedAt(ink->first - 1))
        --ink->first;
    while (inkedAt(ink->last + 1))
        ++ink->last;
    const QPair<double, double> own = ownPart(box, boxes, across);
    for (int at = qCeil(own.first); at < qFloor(own.second); ++at) {
        if (!inkedAt(at) || (at >= ink->first && at <= ink->last))
            continue;
        int last = at;
        while (inkedAt(last + 1))
            ++last;
        if (at > own.first && last < own.second - 1) {
            ink->first = qMin(ink->first, at);
            ink->last = qMax(ink->last, last);
        }
        at = last;
    }
    return ink->first > 0 && ink->last < length - 1;
}

// One page of the paged view as the page lays out its lines and the view
// paints them: the lines an edge of the view cuts and that are painted
// there, and the lines shown whole, each named by where it stands in the
// text; where the page shows the text along the block axis, and the glyphs
// of the lines the view holds whole.
struct ShownPage {
    int progress = 0;
    int length = 0;
    QStringList cut;
    QSet<QString> whole;
    QSet<QString> all; // every line of the chapter
    QHash<QString, Ink> ink;
};

ShownPage readShownPage(CustomWebView *view)
{
    ShownPage page;
    const QVariantList lines = blockLines(view);
    const double length = lines.value(0).toDouble();
    page.progress = lines.value(1).toInt();
    const QString mode = view->runJavaScript("textPlace.writingMode()").toString();
    const QRect area = view->pageArea();
    page.length = qMin(qFloor(length), mode.isEmpty() ? area.height() : area.width());
    const QImage image = view->grab().toImage();
    const QImage text = paintedText(view);
    for (const QVariant &row : lines.value(2).toList()) {
        const QVariantList box = row.toList();
        const double start = box.value(0).toDouble();
        const double end = box.value(1).toDouble();
        const QRect rect = QRectF(QPointF(box.value(2).toDouble(), box.value(3).toDouble()),
                                  QPointF(box.value(4).toDouble(), box.value(5).toDouble()))
                                   .toAlignedRect();
        // A picture longer than the view is seen a view at a time.
        if (end - start > length - 1)
            continue;
        const QString name = QString("%1..%2").arg(qRound(page.progress + start)).arg(qRound(page.progress + end));
        page.all << name;
        // A line of text the view holds whole goes by its glyphs, which its box
        // may hold or not; cutGlyphs tells where a page cuts them.
        Ink ink;
        if (box.value(6).toBool() && inkOfLine(text, mode, qFloor(length), box, lines.value(2).toList(), &ink)) {
            page.ink.insert(name, {page.progress + ink.first, page.progress + ink.last});
            if (ink.last < page.length)
                page.whole << name;
        } else if (start >= -1 && end <= length + 1) {
            if (inked(image, rect))
                page.whole << name;
        } else if (end > 1 && start < length - 1 && inked(image, rect.adjusted(1, 1, -1, -1))) {
            page.cut << QString("%1 at %2").arg(name).arg(page.progress);
        }
    }
    return page;
}

// Turns pages with the button, reading each, until a turn loads another
// page (true, once it is shown) or moves nothing (false).
bool turnPages(MainWindow &window, const char *button, QList<ShownPage> *pages)
{
    CustomWebView *view = viewOf(window);
    for (int turn = 0; turn < 500; ++turn) {
        pages->append(readShownPage(view));
        ViewLoads loads(view);
        readerChild<QPushButton>(&window, button)->click();
        runPendingEvents();
        if (loads.started() > 0)
            return loads.settle();
        if (blockLines(view).value(1).toInt() == pages->last().progress)
            return false;
    }
    return false;
}

// The glyphs of every line of text some page held whole in the view.
QHash<QString, Ink> glyphsOf(const QList<ShownPage> &pages)
{
    QHash<QString, Ink> glyphs;
    for (const ShownPage &page : pages)
        for (auto it = page.ink.constBegin(); it != page.ink.constEnd(); ++it)
            if (!glyphs.contains(it.key()))
                glyphs.insert(it.key(), it.value());
    return glyphs;
}

// The glyphs of lines that a page shows in part: a line it shows whole ends
// before the page's end, and nothing of a line on the page before or after
// shows on it.
QStringList cutGlyphs(const QList<ShownPage> &pages, const QHash<QString, Ink> &glyphs)
{
    QStringList cut;
    for (const ShownPage &page : pages) {
        const int end = page.progress + page.length;
        for (auto it = glyphs.constBegin(); it != glyphs.constEnd(); ++it) {
            const Ink &ink = it.value();
            if (ink.last >= page.progress && ink.first < end && (ink.first < page.progress || ink.last >= end))
                cut << QString("glyphs of %1 (%2..%3) cut by the page %4..%5")
                               .arg(it.key()).arg(ink.first).arg(ink.last).arg(page.progress).arg(end);
        }
    }
    return cut;
}

// The lines of the chapter no page showed whole, and the lines cut where a
// page showed them: by their glyphs where they are known, else by the
// boxes of the lines (the ink in a box may be the glyphs of the next line).
QStringList unreadLines(const QList<ShownPage> &pages)
{
    const QHash<QString, Ink> glyphs = glyphsOf(pages);
    QSet<QString> unread = pages.value(0).all;
    QStringList cut = cutGlyphs(pages, glyphs);
    for (const ShownPage &page : pages) {
        unread.subtract(page.whole);
        for (const QString &line : page.cut)
            if (!glyphs.contains(line.section(QLatin1Char(' '), 0, 0)))
                cut << line;
    }
    QStringList problems;
    for (const QString &line : unread)
        problems << "not shown whole: " + line;
    std::sort(problems.begin(), problems.end());
    return cut.mid(0, 10) + problems.mid(0, 10);
}

} // namespace

// The paged view turns whole lines (in vertical writing whole columns): no
// line is cut at an edge of the view, where the page ends the view shows the
// page's ground, no glyph of a line is cut where a page starts or ends (a
// page's last line ends before it, and nothing of it shows on the next
// page), and every line of the chapter is shown whole on a page, on
// the way through it and on the way back from its last page, which coming
// back from the next chapter shows.
void turnsWholeLines(ReaderBook::SpineBook book, int zoom)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, ReaderBook::installSpineBook(book), -1));
    CustomWebView *view = viewOf(window);
    const auto restoreView = closingInScrolledView(window);
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(view));
    for (int step = 0; step < qAbs(zoom); ++step)
        readerChild<QPushButton>(&window, zoom > 0 ? "btnZoomIn" : "btnZoomOut")->click();
    const bool rightToLeft = book == ReaderBook::SpineBook::LongVerticalRightToLeft
            || book == ReaderBook::SpineBook::DeepDescendersVertical;
    const char *onward = rightToLeft ? "btnPrev" : "btnFwd";
    const char *back = rightToLeft ? "btnFwd" : "btnPrev";
    const QString chapter = shownFile(window);

    QList<ShownPage> forward;
    const bool leftTheChapter = turnPages(window, onward, &forward);
    QVERIFY2(forward.size() > 3, qPrintable(QString::number(forward.size())));
    const QStringList unreadOnward = unreadLines(forward);
    QVERIFY2(unreadOnward.isEmpty(), qPrintable(unreadOnward.join("; ")));
    if (leftTheChapter) {
        QVERIFY(shownFile(window) != chapter);
        readerChild<QPushButton>(&window, back)->click();
        QVERIFY(settle(view));
        QCOMPARE(shownFile(window), chapter);
    }
    QList<ShownPage> backward;
    QVERIFY(!turnPages(window, back, &backward));
    QCOMPARE(shownFile(window), chapter);
    const QStringList unreadBack = unreadLines(backward);
    QVERIFY2(unreadBack.isEmpty(), qPrintable(unreadBack.join("; ")));
}

} // namespace PagedReading
