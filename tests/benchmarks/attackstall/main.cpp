// How long the reader's window stops answering while it opens each attack
// book of tests/common/attackbooks.h: the largest gap between the ticks of a
// 20 ms timer on the GUI thread, from the request to open the book until its
// first chapter has loaded and two more seconds have passed. Each attack book
// is opened beside the same book with the values a real book writes
// (AttackBooks::Values::Modest), in the same run, alternating, the median of
// kRounds each. Goal: every attack book's gap at most kGoalMs, and at most
// kOverModestMs above its modest twin's: what the engine still spends at the
// clamped values (a box blurred and shadowed 100 px, a drawing of eight
// octaves of turbulence) is of the order of the page itself. The heavy books
// of the budget tests (tests/common/heavybooks.h: fonts, a long paragraph,
// images, frames, imports, photos) are opened the same way, each beside a
// plain chapter of text.
#include "attackbooks.h"
#include "customwebview.h"
#include "epubbookbuilder.h"
#include "heavybooks.h"
#include "mainwindow.h"
#include "mimetypebysuffix.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>
#include <QWebFrame>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString install(int bookId, const QMap<QString, QByteArray> &files)
{
    EpubBookBuilder book(QStringLiteral("OEBPS/content.opf"));
    book.metadata(QStringLiteral("Attack"), QStringLiteral("Ann Author"));
    QString navPoints;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString href = QStringLiteral("Text/") + it.key();
        if (it.key().endsWith(QLatin1String(".xhtml"))) {
            book.chapter(href, it.value());
            navPoints += EpubBookBuilder::navPoint(it.key(), href);
        } else {
            const QString type = MimeTypeBySuffix(it.key());
            book.item(href, type, it.value(), QString(), false);
        }
    }
    book.ncx(QStringLiteral("toc.ncx"), navPoints, QStringLiteral("Attack"));
    const QString archive = SearchIndexFixture::archivePath(bookId);
    QDir().mkpath(QFileInfo(archive).path());
    return book.build().write(archive) ? archive : QString();
}

// The largest gap in ms between ticks of a 20 ms timer while the book opens.
qint64 stall(const QString &archive, int bookId)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return -1;
    auto *view = window.findChild<CustomWebView *>(QStringLiteral("widBrowser"));
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 largest = 0;
    QTimer ticks;
    ticks.setInterval(20);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        largest = qMax(largest, now - last);
        last = now;
    });
    bool loaded = false;
    QObject::connect(view->page(), &QWebPage::loadFinished, [&] { loaded = true; });
    clock.start();
    ticks.start();
    window.openBook(archive, bookId, 0, 0);
    QElapsedTimer watchdog;
    watchdog.start();
    while (!loaded && watchdog.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 after = clock.elapsed();
    while (clock.elapsed() - after < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    largest = qMax(largest, clock.elapsed() - last);
    window.findChild<QTabWidget *>(QStringLiteral("tabChapters"))->setCurrentIndex(0);
    return loaded ? largest : -1;
}

constexpr int kRounds = 3;
constexpr qint64 kGoalMs = 1000;
constexpr qint64 kOverModestMs = 600;

qint64 median(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    // The heavy books are made of zeros and copies: they pack far past the unpacking's ratio bound.
    Singleton<TmpAppSettings>::instance()->settings.setValue(QStringLiteral("bookLimits/maxRatio"), 1000000);
    // Writes a book's archive: the attack or its modest twin.
    using Writer = std::function<QString(int bookId, bool attack)>;
    const auto attackBook = [](QMap<QString, QByteArray> (*book)(AttackBooks::Values)) {
        return Writer([book](int bookId, bool attack) {
            return install(bookId, book(attack ? AttackBooks::Values::Attack : AttackBooks::Values::Modest));
        });
    };
    const auto heavyBook = [](std::function<HeavyChapter()> chapter) {
        return Writer([chapter](int bookId, bool attack) {
            const QString archive = SearchIndexFixture::archivePath(bookId);
            QDir().mkpath(QFileInfo(archive).path());
            const HeavyChapter written = attack ? chapter() : HeavyBooks::longParagraph(2000);
            return HeavyBooks::writeBook(written, archive) ? archive : QString();
        });
    };
    const int mb = 1024 * 1024;
    const QList<QPair<const char *, Writer>> books{
            {"filter and shadow", attackBook([](AttackBooks::Values values) { return AttackBooks::filterAndShadow(values); })},
            {"layout", attackBook([](AttackBooks::Values values) { return AttackBooks::layout(values); })},
            {"selectors", attackBook([](AttackBooks::Values values) { return AttackBooks::selectors(values); })},
            {"40 fonts of 30 MB", heavyBook([mb] { return HeavyBooks::fonts(40, 30 * mb); })},
            {"50 MB paragraph", heavyBook([mb] { return HeavyBooks::longParagraph(50 * mb); })},
            {"300 images", heavyBook([] { return HeavyBooks::images(300, QSize(4000, 4000), 100); })},
            {"frames 250 deep", heavyBook([] { return HeavyBooks::nestedFrames(6, 3, 250); })},
            {"import loop", heavyBook([] { return HeavyBooks::importLoop(8, 20); })},
            {"40 photos", heavyBook([] { return HeavyBooks::photos(40, QSize(4000, 3000)); })},
            {"data: images", attackBook([](AttackBooks::Values values) { return AttackBooks::dataImages(values); })},
            {"data: drawing", attackBook([](AttackBooks::Values values) { return AttackBooks::dataDrawing(values); })},
            {"lying images", attackBook([](AttackBooks::Values values) { return AttackBooks::lyingImages(values); })},
            {"entities", attackBook([](AttackBooks::Values values) { return AttackBooks::entities(values); })},
            {"elements", attackBook([](AttackBooks::Values values) { return AttackBooks::elements(values); })},
            {"table cells", attackBook([](AttackBooks::Values values) { return AttackBooks::tableCells(values); })},
            {"combining marks", attackBook([](AttackBooks::Values values) { return AttackBooks::combiningMarks(values); })},
            {"long word", attackBook([](AttackBooks::Values values) { return AttackBooks::longWord(values); })},
            {"bidi paragraph", attackBook([](AttackBooks::Values values) { return AttackBooks::bidiParagraph(values); })},
            {"convolution", attackBook([](AttackBooks::Values values) { return AttackBooks::convolution(values); })},
            {"chained filter", attackBook([](AttackBooks::Values values) { return AttackBooks::chainedFilter(values); })},
            {"long path", attackBook([](AttackBooks::Values values) { return AttackBooks::longPath(values); })},
            {"dashed circles", attackBook([](AttackBooks::Values values) { return AttackBooks::dashedCircles(values); })},
            {"animated filter", attackBook([](AttackBooks::Values values) { return AttackBooks::animatedFilter(values); })},
            {"substitution", attackBook([](AttackBooks::Values values) { return AttackBooks::substitution(values); })},
            {"scaling", attackBook([](AttackBooks::Values values) { return AttackBooks::scaling(values); })},
            {"lengths", attackBook([](AttackBooks::Values values) { return AttackBooks::lengths(values); })},
            {"generated content", attackBook([](AttackBooks::Values values) { return AttackBooks::generatedContent(values); })},
            {"animations", attackBook([](AttackBooks::Values values) { return AttackBooks::animations(values); })},
    };
    const QStringList only = app.arguments().mid(1);
    int bookId = 900;
    bool met = true;
    for (const auto &book : books) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(book.first)))
            continue;
        const QString attack = book.second(++bookId, true);
        const int attackId = bookId;
        const QString modest = book.second(++bookId, false);
        const int modestId = bookId;
        if (attack.isEmpty() || modest.isEmpty())
            return 1;
        QVector<qint64> attackGaps;
        QVector<qint64> modestGaps;
        for (int round = 0; round < kRounds; ++round) {
            modestGaps << stall(modest, modestId);
            attackGaps << stall(attack, attackId);
            if (attackGaps.last() < 0 || modestGaps.last() < 0)
                break;
        }
        const qint64 gap = attackGaps.contains(-1) ? -1 : median(attackGaps);
        const qint64 reference = modestGaps.contains(-1) ? -1 : median(modestGaps);
        const bool bookMet = gap >= 0 && reference >= 0 && gap <= kGoalMs && gap <= reference + kOverModestMs;
        met = met && bookMet;
        std::printf("%-18s largest gap %6lld ms, with modest values %6lld ms (goal: at most %lld ms and %lld ms above "
                    "modest values): %s\n",
                    book.first, static_cast<long long>(gap), static_cast<long long>(reference),
                    static_cast<long long>(kGoalMs), static_cast<long long>(kOverModestMs),
                    gap < 0 || reference < 0 ? "never loaded" : bookMet ? "met"
                                                                        : "MISSED");
        std::fflush(stdout);
    }
    return met ? 0 : 1;
}
