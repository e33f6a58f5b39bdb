/*
 * Tests the per-page resource bounds that apply when book pages are loaded: frames and their
 * nesting, style sheets and imports, image pixels, font bytes, data: URLs, and the order and
 * lifetime of replies from BookNetworkAccessManager. Each case writes an unpacked book with its
 * own id under OEBPS/. It then either loads the chapter in a CustomWebView and measures what the
 * page shows through a script run in every frame, or requests files from a
 * BookNetworkAccessManager directly and checks errors, headers and bytes. Limits are changed
 * through "bookLimits/" keys in the TmpAppSettings singleton, under a scope guard that removes the
 * whole group when the test ends.
 */
#include "appglobals.h"
#include "attackbooks.h"
#include "budgetwindow.h"
#include "customwebview.h"
#include "heavybooks.h"
#include "page/booknetworkaccessmanager.h"
#include "singleton.h"
#include "tmpappsettings.h"
#include "unpackedbook.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QWebFrame>
#include <QtTest>

using AttackBooks::Values;
using BudgetWindow::ChapterMaker;
using BudgetWindow::kLoadMs;
// HeavyChapter is registered so rows can carry it as a QTest column and QFETCH can read it back.
Q_DECLARE_METATYPE(HeavyChapter)

enum class Count { FramesShown,
                   SheetsApplied,
                   ImageSizes };
// FramesShown counts child frames that show their marker text. SheetsApplied sums
// styledParagraphs() over all frames. ImageSizes joins each frame's imageSizes() string.
Q_DECLARE_METATYPE(Count)

namespace {

// The walk is depth-first with each parent before its children, so the main frame comes first; the
// recursion goes as deep as the frames are nested.
void collectFrames(QWebFrame *frame, QList<QWebFrame *> *frames)
{
    frames->append(frame);
    for (QWebFrame *child : frame->childFrames())
        collectFrames(child, frames);
}

// What the page shows of what count counts, its frames included (the main frame's first).
QString counted(CustomWebView *view, Count count)
{
    QList<QWebFrame *> frames;
    collectFrames(view->page()->mainFrame(), &frames);
    QStringList found;
    int shown = 0;
    for (QWebFrame *frame : qAsConst(frames)) {
        switch (count) {
        case Count::FramesShown:
            // The main frame is left out, and so is any frame whose text lacks the marker, so a
            // frame that exists but showed nothing adds 0. The bool adds 0 or 1.
            shown += frame != view->page()->mainFrame() && frame->toPlainText().contains(QLatin1String("Text of Frame."));
            break;
        case Count::SheetsApplied:
            // The page script is run in each frame before its helpers are called, because every
            // frame has its own script context.
            frame->evaluateJavaScript(BudgetWindow::pageScript());
            shown += frame->evaluateJavaScript(QStringLiteral("styledParagraphs()")).toInt();
            break;
        case Count::ImageSizes:
            frame->evaluateJavaScript(BudgetWindow::pageScript());
            found << frame->evaluateJavaScript(QStringLiteral("imageSizes()")).toString();
            break;
        }
    }
    // For ImageSizes, a main-frame "2000x500" and a child frame's "0x0" give "2000x500,0x0". The
    // other counts give their total as a decimal string, such as "16".
    return count == Count::ImageSizes ? found.join(QLatin1Char(',')) : QString::number(shown);
}

// Loads url into the view and waits for the end of the load.
bool load(CustomWebView &view, const QUrl &url)
{
    // The spy exists before setUrl, so a load that finishes at once is still caught.
    QSignalSpy finished(view.page(), &QWebPage::loadFinished);
    view.setUrl(url);
    // The result is true only if loadFinished came within kLoadMs and its last emission reported
    // success.
    return finished.wait(kLoadMs) && finished.last().first().toBool();
}

// Sets the "bookLimits/..." settings given until the guard goes.
auto withLimits(const QVariantMap &limits)
{
    QSettings &settings = Singleton<TmpAppSettings>::instance()->settings;
    for (auto it = limits.cbegin(); it != limits.cend(); ++it)
        settings.setValue(QStringLiteral("bookLimits/") + it.key(), it.value());
    // The guard removes the whole bookLimits group, not just the keys given here. Callers keep it
    // in a named variable, so the limits last until their scope ends.
    return qScopeGuard([&settings] { settings.remove(QStringLiteral("bookLimits")); });
}

QMap<QString, QByteArray> inText(const HeavyChapter &chapter)
{
    // The chapter and every file beside it go under Text/, so the chapter's relative names resolve
    // next to it.
    QMap<QString, QByteArray> files{{QStringLiteral("Text/") + chapter.name, chapter.chapter}};
    for (auto it = chapter.files.cbegin(); it != chapter.files.cend(); ++it)
        files.insert(QStringLiteral("Text/") + it.key(), it.value());
    return files;
}

// An attack book's chapter (its one file named .xhtml) and the files beside it.
HeavyChapter fromAttack(const QMap<QString, QByteArray> &files)
{
    HeavyChapter chapter;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // Keys are visited in sorted order, so with several .xhtml keys the last one becomes the
        // chapter and the earlier ones are overwritten. Every other key goes into files.
        if (it.key().endsWith(QLatin1String(".xhtml"))) {
            chapter.name = it.key();
            chapter.chapter = it.value();
        } else {
            chapter.files.insert(it.key(), it.value());
        }
    }
    return chapter;
}

// The pixels of the images the page shows, by their sizes as imageSizes() gives them.
qint64 pixelsOf(const QString &sizes)
{
    // The first factor is cast to qint64, so the product does not overflow int. For example,
    // "1414x353,1414x353" gives 2 × 499142 = 998284.
    qint64 pixels = 0;
    for (const QString &size : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pixels += qint64(size.section(QLatin1Char('x'), 0, 0).toInt()) * size.section(QLatin1Char('x'), 1, 1).toInt();
    return pixels;
}

HeavyChapter withPictures(const QStringList &names, const QSize &size, const QString &frame = QString())
{
    HeavyChapter chapter{QStringLiteral("c.xhtml"), {}, {}};
    // One PNG of the given size is shared by every image named here.
    const QByteArray image = HeavyBooks::png(size);
    QString body;
    for (const QString &name : names) {
        // Each img is given width and height 20 in the markup, while its file keeps the full size
        // passed in.
        body += QStringLiteral("<img src=\"%1\" width=\"20\" height=\"20\"/>").arg(name);
        chapter.files.insert(name, image);
    }
    // With a frame name, the chapter embeds f.xhtml, which shows that image, so a row can check
    // that the frame's picture is counted along with the page's.
    if (!frame.isEmpty()) {
        body += QStringLiteral("<iframe src=\"f.xhtml\"/>");
        const QString frameBody = QStringLiteral("<img src=\"%1\"/>").arg(frame);
        chapter.files.insert(QStringLiteral("f.xhtml"), UnpackedBook::chapter(QStringLiteral("F"), frameBody));
        chapter.files.insert(frame, image);
    }
    chapter.chapter = UnpackedBook::chapter(QStringLiteral("C"), body);
    return chapter;
}

} // namespace

class TestPageBudgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowAnswers_data();
    void windowAnswers();
    void pageBounds_data();
    void pageBounds();
    void dataImagesShareThePixels_data();
    void dataImagesShareThePixels();
    void dataDrawingServedClamped();
    void fontBytesOfAnyName_data();
    void fontBytesOfAnyName();
    void repliesInOrder();
    void workOfAReplyGone_data();
    void workOfAReplyGone();
};

// Runs once for all slots, before any book is made.
void TestPageBudgets::initTestCase()
{
    BudgetWindow::prepare();
}

// Each chapter is built lazily by a ChapterMaker, so heavy content is made only when its row runs.
// The 50 MB paragraph expects the refusal text instead of its own.
void TestPageBudgets::windowAnswers_data()
{
    QTest::addColumn<ChapterMaker>("chapter");
    QTest::addColumn<QString>("shown"); // in the first page, its frames included
    QTest::addColumn<int>("imagesShown"); // whole images with their size; -1: not counted
    QTest::addColumn<int>("bookId"); // one each: the reader keeps where a book was left
    const int mb = 1024 * 1024;
    const QString refused = QStringLiteral("This page of the book cannot be shown");
    // The book ids 50–56 differ row by row, as the column's note requires.
    QTest::newRow("plain chapter") << ChapterMaker([] { return HeavyBooks::longParagraph(2000); }) << "Text of Long." << -1 << 50;
    QTest::newRow("40 fonts of 30 MB") << ChapterMaker([] { return HeavyBooks::fonts(40, 30 * mb); }) << "Face 40" << -1 << 51;
    QTest::newRow("50 MB paragraph") << ChapterMaker([] { return HeavyBooks::longParagraph(50 * mb); }) << refused << -1 << 52;
    QTest::newRow("300 images of 4000 x 4000") << ChapterMaker([] { return HeavyBooks::images(300, QSize(4000, 4000), 100); })
                                               << "Text of Images." << -1 << 53;
    QTest::newRow("frames of frames 250 deep") << ChapterMaker([] { return HeavyBooks::nestedFrames(6, 3, 250); })
                                               << "Text of Frame." << -1 << 54;
    QTest::newRow("eight-way import loop") << ChapterMaker([] { return HeavyBooks::importLoop(8, 20); }) << "Styled" << -1 << 55;
    QTest::newRow("40 photos of 12 megapixels") << ChapterMaker([] { return HeavyBooks::photos(40, QSize(4000, 3000)); })
                                                << "Photo 40" << 40 << 56;
}

// The reader's own work of a heavy book (its fonts, a long paragraph, its
// images and photos, frames, imports) is shown within the memory bound.
void TestPageBudgets::windowAnswers()
{
    QFETCH(ChapterMaker, chapter);
    QFETCH(QString, shown);
    QFETCH(int, imagesShown);
    QFETCH(int, bookId);
    BudgetWindow::answers("windowAnswers", chapter, shown, imagesShown, bookId);
}

// Rows expect 20 sibling frames to show 16 and 5 nested frames to show 3. A frame held 100 deep
// shows, but one held 250 deep does not. 70 sheets style 64, 12 levels of import style 9, and an
// import named .txt styles only 1.
void TestPageBudgets::pageBounds_data()
{
    QTest::addColumn<HeavyChapter>("chapter");
    QTest::addColumn<QVariantMap>("limits"); // "bookLimits/" settings
    QTest::addColumn<Count>("count");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("bookId"); // one each: the engine keeps what it loaded for every view
    const QVariantMap defaults;
    const QVariantMap megapixel{{"maxPagePixels", 1000000}};
    // 4000 × 1000 is 4,000,000 pixels per image, four times the 1,000,000 allowed in megapixel
    // rows.
    const QSize wide(4000, 1000);
    QTest::newRow("20 frames") << HeavyBooks::nestedFrames(20, 1, 1) << defaults << Count::FramesShown << "16" << 60;
    QTest::newRow("frames 5 deep") << HeavyBooks::nestedFrames(1, 5, 1) << defaults << Count::FramesShown << "3" << 61;
    QTest::newRow("frame held 100 deep, 100 deep") << HeavyBooks::nestedFrames(1, 1, 100) << defaults << Count::FramesShown << "1" << 62;
    QTest::newRow("frame held 250 deep, 250 deep") << HeavyBooks::nestedFrames(1, 1, 250) << defaults << Count::FramesShown << "0" << 63;
    QTest::newRow("70 style sheets") << HeavyBooks::styleSheets(70, false) << defaults << Count::SheetsApplied << "64" << 64;
    QTest::newRow("imports 12 deep") << HeavyBooks::styleSheets(12, true) << defaults << Count::SheetsApplied << "9" << 65;
    QTest::newRow("imports of a sheet named .txt") << HeavyBooks::styleSheets(3, true, ".txt") << defaults << Count::SheetsApplied << "1" << 73;
    // Two such images under one megapixel each show at 1414x353, keeping their 4:1 shape, for
    // 998284 pixels in all.
    QTest::newRow("images over their share") << withPictures({"a.png", "b.png"}, wide) << megapixel << Count::ImageSizes
                                             << "1414x353,1414x353" << 66;
    // With three images, the first two show at 1264x316 (399424 pixels each) and the third gets
    // 0x0.
    QTest::newRow("images past the page's pixels") << withPictures({"a.png", "b.png", "c.png"}, wide) << megapixel << Count::ImageSizes
                                                   << "1264x316,1264x316,0x0" << 67;
    // b.dat gets 0x0 despite being a PNG, and a.png alone fits 400000 as 1264x316, which is 399424
    // pixels.
    QTest::newRow("image named as data") << withPictures({"a.png", "b.dat"}, wide) << QVariantMap{{"maxPagePixels", 400000}}
                                         << Count::ImageSizes << "1264x316,0x0" << 68;
    // The main image shows at 2000x500, exactly 1,000,000 pixels, so the frame's image gets 0x0.
    QTest::newRow("image of a frame") << withPictures({"a.png"}, wide, "b.png") << megapixel << Count::ImageSizes
                                      << "2000x500,0x0" << 69;
    // The markup is made for an 8x6 image, then a.png is replaced by a 20000 × 20000 PNG
    // (400,000,000 pixels), which must show as 0x0.
    HeavyChapter bomb = withPictures({"a.png"}, QSize(8, 6));
    bomb.files.insert("a.png", HeavyBooks::blackPng(QSize(20000, 20000)));
    QTest::newRow("image of 400 megapixels") << bomb << defaults << Count::ImageSizes << "0x0" << 70;
    // Values::Attack images whose frames exceed their headers both show as 0x0. The Values::Modest
    // ones show at their own sizes.
    QTest::newRow("images whose frames are larger than their headers")
            << fromAttack(AttackBooks::lyingImages(Values::Attack)) << defaults << Count::ImageSizes << "0x0,0x0" << 75;
    QTest::newRow("images whose frames are their headers' size")
            << fromAttack(AttackBooks::lyingImages(Values::Modest)) << defaults << Count::ImageSizes << "20x20,16x16" << 76;
    // Both the modest and the Attack drawing show at 120x80.
    QTest::newRow("drawing in a data: URL")
            << fromAttack(AttackBooks::dataDrawing(Values::Modest)) << defaults << Count::ImageSizes << "120x80" << 77;
    QTest::newRow("drawing of a huge blur in a data: URL")
            << fromAttack(AttackBooks::dataDrawing(Values::Attack)) << defaults << Count::ImageSizes << "120x80" << 78;
}

// What one page load is given in all, its frames included: frames and the
// depth of their elements, style sheets and imports, image pixels.
void TestPageBudgets::pageBounds()
{
    QFETCH(HeavyChapter, chapter);
    QFETCH(QVariantMap, limits);
    QFETCH(Count, count);
    QFETCH(QString, shown);
    QFETCH(int, bookId);
    // restore lives until the function returns, so the limits hold through the book's making, the
    // load and the count.
    const auto restore = withLimits(limits);
    UnpackedBook::make(bookId, QStringLiteral("OEBPS/"), inText(chapter));
    CustomWebView view;
    view.resize(800, 600);
    QVERIFY(load(view, QUrl::fromLocalFile(currentBookFolder + QStringLiteral("Text/") + chapter.name)));
    QCOMPARE(counted(&view, count), shown);
}

void TestPageBudgets::dataImagesShareThePixels_data()
{
    QTest::addColumn<HeavyChapter>("chapter");
    QTest::addColumn<qint64>("least");
    QTest::addColumn<qint64>("most");
    QTest::addColumn<int>("bookId");
    QTest::newRow("300 data: images of 1000 x 1000")
            << fromAttack(AttackBooks::dataImages(Values::Attack)) << qint64(1) << BookLimits().maxPagePixels << 79;
    // The modest row must show every image whole: 300 × 40 × 30 = 360000 pixels, no more and no
    // less.
    QTest::newRow("300 data: images of 40 x 30")
            << fromAttack(AttackBooks::dataImages(Values::Modest)) << qint64(300 * 40 * 30) << qint64(300 * 40 * 30) << 80;
}

// Images in data: URLs are served as the book's files are: they share the
// page's pixels, and each modest one is shown whole.
void TestPageBudgets::dataImagesShareThePixels()
{
    QFETCH(HeavyChapter, chapter);
    QFETCH(qint64, least);
    QFETCH(qint64, most);
    QFETCH(int, bookId);
    UnpackedBook::make(bookId, QStringLiteral("OEBPS/"), inText(chapter));
    CustomWebView view;
    view.resize(800, 600);
    QVERIFY(load(view, QUrl::fromLocalFile(currentBookFolder + QStringLiteral("Text/") + chapter.name)));
    const QString sizes = counted(&view, Count::ImageSizes);
    // 299 commas mean all 300 images are listed, including any shown as 0x0.
    QCOMPARE(sizes.count(QLatin1Char(',')), 299);
    const qint64 pixels = pixelsOf(sizes);
    // On failure the message gives the pixel total.
    QVERIFY2(pixels >= least && pixels <= most, qPrintable(QString::number(pixels)));
}

// A drawing in a data: URL reaches the page through the clamps of a drawing
// of the book; the page is given no data: URL itself.
void TestPageBudgets::dataDrawingServedClamped()
{
    const HeavyChapter chapter = fromAttack(AttackBooks::dataDrawing(Values::Attack));
    UnpackedBook::make(81, QStringLiteral("OEBPS/"), inText(chapter));
    // No view is used here. The chapter and the drawing are fetched through the access manager, as
    // the page would fetch them.
    BookNetworkAccessManager network;
    QNetworkReply *page = network.get(QNetworkRequest(QUrl::fromLocalFile(currentBookFolder + "Text/" + chapter.name)));
    QTRY_VERIFY_WITH_TIMEOUT(page->isFinished(), kLoadMs);
    const QString served = QString::fromUtf8(page->readAll());
    QVERIFY(!served.contains(QLatin1String("data:")));
    // The src is captured only from an img whose id="drawing" comes before its src.
    const QRegularExpressionMatch source = QRegularExpression(QStringLiteral("<img [^>]*id=\"drawing\" src=\"([^\"]+)\"")).match(served);
    QVERIFY(source.hasMatch());
    QNetworkReply *drawing = network.get(QNetworkRequest(QUrl(source.captured(1))));
    QTRY_VERIFY_WITH_TIMEOUT(drawing->isFinished(), kLoadMs);
    QCOMPARE(drawing->error(), QNetworkReply::NoError);
    QCOMPARE(drawing->header(QNetworkRequest::ContentTypeHeader).toString(), QString("image/svg+xml"));
    const QByteArray bytes = drawing->readAll();
    // The served drawing must contain stdDeviation="100" and not contain "1000000".
    QVERIFY2(bytes.contains("stdDeviation=\"100\"") && !bytes.contains("1000000"), bytes.constData());

    QNetworkReply *data = network.get(QNetworkRequest(QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgo="))));
    QTRY_VERIFY_WITH_TIMEOUT(data->isFinished(), kLoadMs);
    // A data: URL fetched directly is refused with ContentAccessDenied.
    QCOMPARE(data->error(), QNetworkReply::ContentAccessDenied);
    QVERIFY(!BookNetworkAccessManager::policy().contains("data:"));
}

void TestPageBudgets::fontBytesOfAnyName_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("fonts") << ".ttf";
    QTest::newRow("data of no known kind") << ".bin";
}

// The engine keeps the bytes of any file a page names as a font: the page's
// fonts and its files of no other kind share one budget.
void TestPageBudgets::fontBytesOfAnyName()
{
    QFETCH(QString, suffix);
    // The budget is 1000 bytes for fonts and each file is 600, so a and b together (1200) exceed
    // it.
    const auto restore = withLimits({{"maxPageFontBytes", 1000}});
    const QByteArray face(600, '\0');
    UnpackedBook::make(74, QStringLiteral("OEBPS/"), {{"Fonts/a" + suffix, face}, {"Fonts/b" + suffix, face}});
    BookNetworkAccessManager network;
    QList<QNetworkReply *> replies;
    // All three requests go out before any of them finishes, all within one page load.
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")})
        replies << network.get(QNetworkRequest(QUrl::fromLocalFile(currentBookFolder + "Fonts/" + name + suffix)));
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.cbegin(), replies.cend(), [](QNetworkReply *r) { return r->isFinished(); }),
                             kLoadMs);
    QCOMPARE(replies.at(0)->error(), QNetworkReply::NoError);
    // b is refused because it would take the total to 1200. The third request, a again, is
    // expected to succeed, so a file already served is not counted a second time.
    QCOMPARE(replies.at(1)->error(), QNetworkReply::ContentAccessDenied);
    QCOMPARE(replies.at(2)->error(), QNetworkReply::NoError);
    // After startPageLoad, b is expected to succeed, so the budget starts over with each page
    // load.
    network.startPageLoad();
    QNetworkReply *next = network.get(QNetworkRequest(QUrl::fromLocalFile(currentBookFolder + "Fonts/b" + suffix)));
    QTRY_VERIFY_WITH_TIMEOUT(next->isFinished(), kLoadMs);
    QCOMPARE(next->error(), QNetworkReply::NoError);
}

// The page gets its files in the order it asked for them, whichever is
// prepared first, with the same bytes and headers.
void TestPageBudgets::repliesInOrder()
{
    // The 4000 × 4000 image is requested first and must be scaled to fit 1,000,000 pixels. The
    // sheet needs no such work, yet it must finish after the image.
    const auto restore = withLimits({{"maxPagePixels", 1000000}});
    const QByteArray css = "p { color: rgb(1, 2, 3); }";
    const QByteArray big = HeavyBooks::png(QSize(4000, 4000));
    UnpackedBook::make(71, QStringLiteral("OEBPS/"), {{"Images/big.png", big}, {"Styles/a.css", css}});
    BookNetworkAccessManager network;
    QNetworkReply *image = network.get(QNetworkRequest(QUrl::fromLocalFile(currentBookFolder + "Images/big.png")));
    QNetworkReply *sheet = network.get(QNetworkRequest(QUrl::fromLocalFile(currentBookFolder + "Styles/a.css")));
    QList<QNetworkReply *> finished;
    for (QNetworkReply *reply : {image, sheet})
        connect(reply, &QNetworkReply::finished, this, [&finished, reply] { finished << reply; });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kLoadMs);
    QCOMPARE(finished, (QList<QNetworkReply *>{image, sheet}));
    QCOMPARE(sheet->error(), QNetworkReply::NoError);
    QCOMPARE(sheet->readAll(), css);
    QCOMPARE(sheet->header(QNetworkRequest::ContentTypeHeader).toString(), QString("text/css"));
    QCOMPARE(sheet->rawHeader("Content-Security-Policy"), BookNetworkAccessManager::policy());
    // 4000 × 4000 scaled to the limit gives 1000 × 1000, exactly 1,000,000 pixels.
    QCOMPARE(QImage::fromData(image->readAll()).size(), QSize(1000, 1000));
}

enum class Gone { Aborted,
                  Deleted,
                  NetworkDeleted };
// The three ways a reply can go away while its file is still being prepared.
Q_DECLARE_METATYPE(Gone)

void TestPageBudgets::workOfAReplyGone_data()
{
    QTest::addColumn<Gone>("gone");
    QTest::newRow("aborted") << Gone::Aborted;
    QTest::newRow("deleted") << Gone::Deleted;
    QTest::newRow("its network access deleted") << Gone::NetworkDeleted;
}

// A reply gone while its file is prepared holds nothing up: the work's result
// is dropped, and the next file, prepared after it on the same worker, is served.
void TestPageBudgets::workOfAReplyGone()
{
    QFETCH(Gone, gone);
    const auto restore = withLimits({{"maxPagePixels", 1000000}});
    const QByteArray slow = HeavyBooks::png(QSize(4000, 4000));
    const QByteArray after = HeavyBooks::png(QSize(2000, 2000));
    UnpackedBook::make(72, QStringLiteral("OEBPS/"), {{"Images/a.png", slow}, {"Images/b.png", after}});
    // A unique_ptr lets the NetworkDeleted case destroy the first manager while its work is still
    // running.
    auto first = std::make_unique<BookNetworkAccessManager>();
    // The QPointer turns null once the reply is deleted, which is what the check at the end relies
    // on.
    QPointer<QNetworkReply> reply = first->get(QNetworkRequest(QUrl::fromLocalFile(currentBookFolder + "Images/a.png")));
    // The spy is made before any case acts, so an errorOccurred emitted by abort is recorded.
    QSignalSpy aborted(reply.data(), &QNetworkReply::errorOccurred);
    switch (gone) {
    case Gone::Aborted:
        reply->abort();
        break;
    case Gone::Deleted:
        delete reply;
        break;
    case Gone::NetworkDeleted:
        // The test expects the reply to be gone along with its manager, as the !reply check below
        // shows.
        first.reset();
        break;
    }
    // A separate manager serves the next file, so it can only be served if the dropped work does
    // not hold it up.
    BookNetworkAccessManager second;
    QNetworkReply *next = second.get(QNetworkRequest(QUrl::fromLocalFile(currentBookFolder + "Images/b.png")));
    QSignalSpy served(next, &QNetworkReply::finished);
    QVERIFY(served.wait(kLoadMs));
    QCOMPARE(next->error(), QNetworkReply::NoError);
    // The 2000 × 2000 image is scaled to 1000 × 1000 under the one-megapixel limit.
    QCOMPARE(QImage::fromData(next->readAll()).size(), QSize(1000, 1000));
    // An aborted reply stays alive but must show a single cancel error and no bytes, so the
    // dropped result never reached it.
    if (gone == Gone::Aborted) {
        QCOMPARE(aborted.size(), 1);
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(reply->bytesAvailable(), qint64(0));
    } else {
        // In the two deleting cases, the QPointer must already be null.
        QVERIFY(!reply);
    }
}

QTEST_MAIN(TestPageBudgets)
#include "tst_pagebudgets.moc"
