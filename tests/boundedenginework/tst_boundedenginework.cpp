#include "customwebview.h"
#include "hostiledocuments.h"
#include "mainwindow.h"
#include "process/processstatus.h"
#include "readerwindow.h"
#include "rowinchild.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "untrustedbook.h"

#include <QPushButton>
#include <QWebFrame>
#include <QtTest>

using namespace ReaderWindow;
using UntrustedBook::Files;

namespace {

const qint64 kMemoryCeilingKb = qint64(512) * 1024;

} // namespace

// Chapters that would keep the engine busy without bound, or make it copy a
// big file for every URL naming it.
class TestBoundedEngineWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void boundedEngineWork_data();
    void boundedEngineWork();
};

void TestBoundedEngineWork::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    Singleton<TmpAppSettings>::instance()->setCloseSyncLimit(500);
}

void TestBoundedEngineWork::boundedEngineWork_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<Files>("extra"); // the chapter's other files
    QTest::addColumn<QString>("bigFile"); // zeros, of bigSize bytes
    QTest::addColumn<qint64>("bigSize");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("bookId"); // one each: the reader keeps where a book was left
    const qint64 mb = qint64(1024) * 1024;
    const QString refused = "This page of the book cannot be shown";
    const auto chapterOf = UntrustedBook::chapter;
    QString fontRules;
    QString fontUses;
    QString images;
    for (int i = 1; i <= 8; ++i) {
        fontRules += QString("@font-face { font-family: f%1; src: url(big.ttf?%1); }").arg(i);
        fontUses += QString("<p style=\"font-family: f%1\">Face %1</p>").arg(i);
        images += QString("<img src=\"big.png?%1\" width=\"20\" height=\"20\"/>").arg(i);
    }
    const QString fonts = chapterOf("T", "<style type=\"text/css\">" + fontRules + "</style>", fontUses);
    const QString pictures = chapterOf("T", "", images);
    const Files fanOutFiles = HostileDocuments::useFanOutFiles(10, 5);
    const QString fanOutUse = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" "
                              "height=\"100\"><use xlink:href=\"fan1.svg#g\"/></svg>";

    QTest::newRow("use fan-out in an XHTML chapter") << "c.xhtml" << chapterOf("T", "", HostileDocuments::useFanOut(10, 5))
                                                     << Files() << QString() << qint64(0) << refused << 31;
    QTest::newRow("use fan-out in an HTML chapter")
            << "c.html"
            << "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p>" + HostileDocuments::useFanOut(10, 5) + "</body></html>"
            << Files() << QString() << qint64(0) << refused << 38;
    QTest::newRow("use fan-out in a noscript of an HTML chapter")
            << "c.html"
            << "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p><noscript>" + HostileDocuments::useFanOut(10, 5)
                    + "</noscript></body></html>"
            << Files() << QString() << qint64(0) << refused << 42;
    QTest::newRow("use fan-out in an SVG chapter") << "c.svg" << HostileDocuments::useFanOut(10, 5) << Files() << QString() << qint64(0) << refused << 32;
    QTest::newRow("use fan-out over five files from an XHTML chapter") << "c.xhtml" << chapterOf("T", "", fanOutUse) << fanOutFiles
                                                                       << QString() << qint64(0) << refused << 39;
    QTest::newRow("use fan-out over five files from an HTML chapter")
            << "c.html"
            << "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p>" + fanOutUse + "</body></html>" << fanOutFiles
            << QString() << qint64(0) << refused << 40;
    QTest::newRow("use fan-out over five files from an SVG chapter") << "c.svg" << fanOutUse << fanOutFiles << QString() << qint64(0)
                                                                     << refused << 41;
    QTest::newRow("20,000 nested div") << "c.xhtml" << QString::fromUtf8(HostileDocuments::nestedDivs(20000)) << Files() << QString() << qint64(0)
                                       << refused << 33;
    QTest::newRow("120 MB font in eight rules") << "c.xhtml" << fonts << Files() << "big.ttf" << 120 * mb << "Face 8" << 34;
    QTest::newRow("30 MB font in eight rules") << "c.xhtml" << fonts << Files() << "big.ttf" << 30 * mb << "Face 8" << 35;
    QTest::newRow("120 MB image eight times") << "c.xhtml" << pictures << Files() << "big.png" << 120 * mb << "Text of T." << 36;
    QTest::newRow("40 MB image eight times") << "c.xhtml" << pictures << Files() << "big.png" << 40 * mb << "Text of T." << 37;
}

// The window answers and stays small, the refused chapter shows the reader's
// own page. Each row runs in a child process with a watchdog, the book made
// by the parent. The page's files are all answered before its load ends.
void TestBoundedEngineWork::boundedEngineWork()
{
    QFETCH(QString, name);
    QFETCH(QString, chapter);
    QFETCH(Files, extra);
    QFETCH(QString, bigFile);
    QFETCH(qint64, bigSize);
    QFETCH(QString, shown);
    QFETCH(int, bookId);
    if (!RowInChild::active()) {
        if (!bigFile.isEmpty())
            extra.insert(bigFile, QByteArray(int(bigSize), '\0'));
        QVERIFY(!UntrustedBook::install(bookId, name, chapter.toUtf8(), extra).isEmpty());
        QString failure;
        QVERIFY2(RowInChild::passes("boundedEngineWork", &failure), qPrintable(failure));
        return;
    }
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(openWhole(window, SearchIndexFixture::archivePath(bookId), bookId));
    CustomWebView *view = viewOf(window);
    QVERIFY2(view->page()->mainFrame()->toPlainText().contains(shown), qPrintable(view->page()->mainFrame()->toPlainText().left(300)));
    const qint64 peak = ProcessStatus::kilobytes("VmHWM:");
    QVERIFY2(peak > 0 && peak < kMemoryCeilingKb, qPrintable(QString("peak %1 kB").arg(peak)));
    // The window answers: on to the next chapter.
    QVERIFY(settleAfter(view, [&] { window.findChild<QPushButton *>(QStringLiteral("btnFwd"))->click(); }));
    QCOMPARE(view->url().fileName(), QString("ch2.xhtml"));
    closeBook(window);
}

QTEST_MAIN(TestBoundedEngineWork)
#include "tst_boundedenginework.moc"
