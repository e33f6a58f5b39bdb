#include "pagedreading.h"

#include "customwebview.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "viewloads.h"

#include <QImage>
#include <QPushButton>
#include <QSet>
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

// One page of the paged view as the page lays out its lines and the view
// paints them: the lines an edge of the view cuts and that are painted
// there, and the lines shown whole, each named by where it stands in the text.
struct ShownPage {
    int progress = 0;
    QStringList cut;
    QSet<QString> whole;
    QSet<QString> all; // every line of the chapter
};

ShownPage readShownPage(CustomWebView *view)
{
    ShownPage page;
    const QVariantList lines = blockLines(view);
    const double length = lines.value(0).toDouble();
    page.progress = lines.value(1).toInt();
    const QImage image = view->grab().toImage();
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
        if (start >= -1 && end <= length + 1) {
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

// The lines of the chapter no page showed whole, and the lines cut where a
// page showed them.
QStringList unreadLines(const QList<ShownPage> &pages)
{
    QSet<QString> unread = pages.value(0).all;
    QStringList cut;
    for (const ShownPage &page : pages) {
        unread.subtract(page.whole);
        cut << page.cut;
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
// page's ground, and every line of the chapter is shown whole on a page, on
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
    const bool rightToLeft = book == ReaderBook::SpineBook::LongVerticalRightToLeft;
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
