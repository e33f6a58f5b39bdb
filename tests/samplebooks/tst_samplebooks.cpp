#include "page/booknetworkaccessmanager.h"
#include "samplebooks.h"
#include "testenvironment.h"
#include "unpackedbook.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QtTest>

namespace {

using Files = QMap<QString, QByteArray>;

const QSize kViewport(700, 900);

// The chapter as the page paints it, loaded through manager.
QImage rendered(const QUrl &chapter, QNetworkAccessManager *manager)
{
    // The engine keeps the sheets it read for every page of the process.
    QWebSettings::clearMemoryCaches();
    QWebPage page;
    page.setNetworkAccessManager(manager);
    page.setViewportSize(kViewport);
    QSignalSpy loaded(&page, &QWebPage::loadFinished);
    page.mainFrame()->load(chapter);
    if (!loaded.wait(30000) || !loaded.first().first().toBool())
        return QImage();
    QImage image(kViewport, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    page.mainFrame()->render(&painter);
    return image;
}

int differingPixels(const QImage &a, const QImage &b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

} // namespace

class TestSampleBooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesUnchanged_data();
    void pagesUnchanged();
};

void TestSampleBooks::initTestCase()
{
    TestEnvironment::prepare();
}

void TestSampleBooks::pagesUnchanged_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<bool>("same");
    QTest::newRow("vertical Japanese") << SampleBooks::verticalJapanese() << true;
    QTest::newRow("Arabic") << SampleBooks::arabic() << true;
    QTest::newRow("fixed layout") << SampleBooks::fixedLayout() << true;
    QTest::newRow("poem with sections") << SampleBooks::poem() << true;
    QTest::newRow("shadows and columns") << SampleBooks::shadowsAndColumns() << true;
    // The comparison sees a clamp: a font over the bound is painted smaller.
    Files tooLarge = SampleBooks::shadowsAndColumns();
    tooLarge["shadows.css"].replace("h1 { font-size: 2.5em", "h1 { font-size: 3000px");
    QTest::newRow("a font over the bound") << tooLarge << false;
}

// A page of a real book looks the same served by the reader, which clamps
// values no book uses, as read straight from its files: pixel for pixel.
void TestSampleBooks::pagesUnchanged()
{
    QFETCH(Files, files);
    QFETCH(bool, same);
    const QString folder = UnpackedBook::make(71, "OEBPS/", files);
    QVERIFY(!folder.isEmpty());
    const QUrl chapter = QUrl::fromLocalFile(folder + files.firstKey());
    BookNetworkAccessManager reader;
    QNetworkAccessManager plain;
    const QImage served = rendered(chapter, &reader);
    const QImage asWritten = rendered(chapter, &plain);
    QVERIFY(!served.isNull() && !asWritten.isNull());
    QVERIFY2(asWritten != QImage(kViewport, QImage::Format_ARGB32), "nothing painted");
    const int differing = differingPixels(served, asWritten);
    if (same)
        QVERIFY2(differing == 0, qPrintable(QString("%1 pixels differ").arg(differing)));
    else
        QVERIFY(differing > 0);
}

QTEST_MAIN(TestSampleBooks)
#include "tst_samplebooks.moc"
