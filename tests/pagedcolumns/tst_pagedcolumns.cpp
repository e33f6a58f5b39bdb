/*
 * Checks through PagedReading::turnsWholeLines that paging vertical-writing books steps by whole
 * lines, once per data row with a book and a number of text zoom steps. initTestCase prepares the
 * program once before the first row, and cleanup runs after every row, so each row starts without
 * the reading positions of the row before.
 */
#include "pagedreading.h"
#include "readerbook.h"
#include "readerwindow.h"

#include <QtTest>

class TestPagedColumns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pagedStepsByWholeLines_data();
    void pagedStepsByWholeLines();
};

void TestPagedColumns::initTestCase()
{
    ReaderWindow::prepareTestProgram();
}

void TestPagedColumns::cleanup()
{
    ReaderWindow::forgetPositions();
}

void TestPagedColumns::pagedStepsByWholeLines_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<int>("zoom"); // text zoom steps before the pages are turned
    using Book = ReaderBook::SpineBook;
    QTest::newRow("vertical-rl")                    << Book::LongVerticalRightToLeft  << 0;
    // Negative steps zoom out and positive steps zoom in; 0 leaves the text at its normal size.
    QTest::newRow("vertical-rl, zoomed out")        << Book::LongVerticalRightToLeft  << -1;
    QTest::newRow("vertical-lr, zoomed in")         << Book::LongVerticalLeftToRight  << 1;
    QTest::newRow("vertical-rl, deep descenders")   << Book::DeepDescendersVertical   << 0;
}

void TestPagedColumns::pagedStepsByWholeLines()
{
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(int, zoom);
    PagedReading::turnsWholeLines(book, zoom);
}

QTEST_MAIN(TestPagedColumns)
#include "tst_pagedcolumns.moc"
