/*
 * Runs the same whole-line paging check as the vertical test, here over horizontal books: a long
 * chapter, verse with stanzas and line numbers, a picture taller than the view, and lines set
 * closer than their glyphs' boxes. Positions are forgotten after each row, so no row resumes where
 * another stopped.
 */
#include "pagedreading.h"
#include "readerbook.h"
#include "readerwindow.h"

#include <QtTest>

class TestPagedLines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pagedStepsByWholeLines_data();
    void pagedStepsByWholeLines();
};

void TestPagedLines::initTestCase()
{
    ReaderWindow::prepareTestProgram();
}

void TestPagedLines::cleanup()
{
    ReaderWindow::forgetPositions();
}

void TestPagedLines::pagedStepsByWholeLines_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<int>("zoom"); // text zoom steps before the pages are turned
    using Book = ReaderBook::SpineBook;
    QTest::newRow("horizontal")                     << Book::LongChapter              << 0;
    // Two steps in, so the same chapter is paged with larger text than in the unzoomed row.
    QTest::newRow("horizontal, zoomed in")          << Book::LongChapter              << 2;
    QTest::newRow("verse in stanzas, line numbers") << Book::PoemInParts              << 0;
    QTest::newRow("a picture taller than the view") << Book::PictureTallerThanTheView << 0;
    QTest::newRow("deep descenders, lines closer than their glyphs' boxes") << Book::DeepDescenders << 0;
    QTest::newRow("deep descenders, zoomed in")     << Book::DeepDescenders           << 2;
    QTest::newRow("deep descenders at 150 px")      << Book::DeepDescendersLarge      << 0;
}

void TestPagedLines::pagedStepsByWholeLines()
{
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(int, zoom);
    // The row's book and zoom are passed on unchanged; the checking itself happens inside
    // turnsWholeLines.
    PagedReading::turnsWholeLines(book, zoom);
}

QTEST_MAIN(TestPagedLines)
#include "tst_pagedlines.moc"
