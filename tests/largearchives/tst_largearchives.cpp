#include "EPUBModel.h"
#include "bookseach.h"
#include "customwebview.h"
#include "epub/archivebookkey.h"
#include "epubbookbuilder.h"
#include "epubreply.h"
#include "mainwindow.h"
#include "paddedarchive.h"
#include "readerchild.h"
#include "rowinchild.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "store/bookkey.h"
#include "store/jsonparser.h"
#include "testenvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStackedWidget>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

namespace {

// Each reader of a book by name, as the reader uses it.
enum class Reader { Model, BookKey, ChapterReply, SearchIndex, Window };

// How often a reader reads one book in a row: the models and keys of a
// library's books, the replies of a book's chapters, books opened again.
const int kRounds = 20;
const int kChapters = 2;

// Writes a book with a search index to path; its central directory holds
// count more records with extra fields of extraBytes ahead of the book's own.
bool writePaddedBook(const QString &path, int count, quint16 extraBytes)
{
    EpubBookBuilder builder(QStringLiteral("OEBPS/content.opf"));
    builder.identifier(QStringLiteral("urn:uuid:padded")).metadata(QStringLiteral("Padded"), QStringLiteral("Ann"));
    QString navPoints;
    for (int i = 1; i <= kChapters; ++i) {
        const QString href = QStringLiteral("Text/ch%1.xhtml").arg(i);
        builder.chapter(href, QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>chapter %1</p></body></html>")
                                      .arg(i)
                                      .toUtf8());
        navPoints += EpubBookBuilder::navPoint(QStringLiteral("Chapter %1").arg(i), href);
    }
    builder.ncx(QStringLiteral("toc.ncx"), navPoints, QStringLiteral("Padded"), QStringLiteral("Ann"));
    builder.file(QStringLiteral("index.sqlite"),
                 SearchIndexFixture::database(SearchIndexFixture::chapters({QStringLiteral("a needle here")})), 0);
    return QDir().mkpath(QFileInfo(path).path()) && builder.build().write(path) && PadArchiveDirectory(path, count, extraBytes);
}

QByteArray chapterReply(const QString &archive, int chapter)
{
    EPUBReply reply(nullptr, QNetworkRequest(QUrl(QStringLiteral("file:///Text/ch%1.xhtml").arg(chapter))),
                    QNetworkAccessManager::GetOperation, archive, QStringLiteral("OEBPS/"));
    QSignalSpy finished(&reply, &QNetworkReply::finished);
    if (!finished.wait(30000) || reply.QNetworkReply::error() != QNetworkReply::NoError)
        return QByteArray();
    return reply.readAll();
}

// The archive the rows of a test function read, in the private temporary
// folder the parent and its children share.
QString archiveOf(const char *function)
{
    return QDir::tempPath() + QStringLiteral("/large/") + QLatin1String(function) + QStringLiteral(".epub");
}

// The window has shown the book's first chapter, or refused it.
bool openInWindow(MainWindow &window, const QString &archive)
{
    QSignalSpy loaded(readerChild<CustomWebView>(&window, "widBrowser")->page(), &QWebPage::loadFinished);
    window.openBook(archive, -1);
    return window.findChild<QMessageBox *>(QStringLiteral("bookNotOpenedBox")) || !loaded.isEmpty()
            || loaded.wait(30000);
}

} // namespace

Q_DECLARE_METATYPE(Reader)

// Archives of very large central directories: every reader of a book by name
// costs what the unpacker's reading of the directory costs, and a directory
// of more entries than the limit refuses the book.
class TestLargeArchives : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void largeExtraFieldsRead_data();
    void largeExtraFieldsRead();
    void tooManyEntriesRefused_data();
    void tooManyEntriesRefused();

private:
    bool inChild(const char *function, int count, quint16 extraBytes);
};

void TestLargeArchives::initTestCase()
{
    TestEnvironment::prepare();
    // Each process its own: the parent's silent host does not take calls
    // while it waits for a child.
    TestEnvironment::useSilentHosts();
}

// The parent builds the archive, once for the rows of a function, and runs
// each row in a child with a watchdog: a reader that walks the directory
// through the archive library never lets the child finish in time. True in
// the child.
bool TestLargeArchives::inChild(const char *function, int count, quint16 extraBytes)
{
    if (RowInChild::active())
        return true;
    if (!QFileInfo::exists(archiveOf(function)) && !writePaddedBook(archiveOf(function), count, extraBytes)) {
        QTest::qFail("the archive could not be written", __FILE__, __LINE__);
        return false;
    }
    QString failure;
    if (!RowInChild::passes(function, 60000, &failure))
        QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
    return false;
}

void TestLargeArchives::largeExtraFieldsRead_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::newRow("model") << Reader::Model;
    QTest::newRow("imported book's key") << Reader::BookKey;
    QTest::newRow("chapter replies") << Reader::ChapterReply;
    QTest::newRow("search index") << Reader::SearchIndex;
}

// A valid book whose directory holds 64 MB of extra fields ahead of its own
// records, read as a normal book is.
void TestLargeArchives::largeExtraFieldsRead()
{
    QFETCH(Reader, reader);
    if (!inChild("largeExtraFieldsRead", 1024, 65532))
        return;
    const QString archive = archiveOf("largeExtraFieldsRead");
    for (int round = 0; round < kRounds; ++round) {
        switch (reader) {
        case Reader::Model: {
            EPUBModel model;
            QCOMPARE(model.open(archive), 0);
            QCOMPARE(JsonParser().parseObject(model.getIOC().toUtf8()).value("data").toList().size(), kChapters);
            break;
        }
        case Reader::BookKey:
            QCOMPARE(ImportedArchiveBookKey(archive), importedBookKey(QStringLiteral("urn:uuid:padded"), archive));
            break;
        case Reader::ChapterReply:
            QVERIFY(chapterReply(archive, round % kChapters + 1).contains(QByteArray("chapter ") + QByteArray::number(round % kChapters + 1)));
            break;
        case Reader::SearchIndex: {
            BookSeach *index = Singleton<BookSeach>::instance();
            QVERIFY(index->initBook(-1, archive));
            QVERIFY(index->isSearchable());
            QCOMPARE(index->search(QStringLiteral("needle")).size(), 1);
            QVERIFY(index->deleteDB());
            break;
        }
        case Reader::Window:
            QFAIL("not a row of this test");
        }
    }
}

void TestLargeArchives::tooManyEntriesRefused_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::newRow("window") << Reader::Window;
    QTest::newRow("model") << Reader::Model;
    QTest::newRow("chapter reply") << Reader::ChapterReply;
    QTest::newRow("search index") << Reader::SearchIndex;
}

// A book followed by 400,000 empty folder entries: more than the limit.
void TestLargeArchives::tooManyEntriesRefused()
{
    QFETCH(Reader, reader);
    if (!inChild("tooManyEntriesRefused", 400000, 0))
        return;
    const QString archive = archiveOf("tooManyEntriesRefused");
    switch (reader) {
    case Reader::Window: {
        MainWindow window;
        window.show();
        QVERIFY(openInWindow(window, archive));
        QMessageBox *box = window.findChild<QMessageBox *>(QStringLiteral("bookNotOpenedBox"));
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QString("Book not opened"));
        QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 0);
        // The window answers: a queued call runs.
        bool answered = false;
        QTimer::singleShot(0, &window, [&answered] { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
        break;
    }
    case Reader::Model: {
        EPUBModel model;
        QCOMPARE(model.open(archive), -1);
        QCOMPARE(model.getIOC(), QString());
        break;
    }
    case Reader::ChapterReply:
        QCOMPARE(chapterReply(archive, 1), QByteArray());
        break;
    case Reader::SearchIndex:
        QVERIFY(!Singleton<BookSeach>::instance()->initBook(-1, archive));
        QVERIFY(!Singleton<BookSeach>::instance()->dbExists());
        break;
    case Reader::BookKey:
        QFAIL("not a row of this test");
    }
}

QTEST_MAIN(TestLargeArchives)
#include "tst_largearchives.moc"
