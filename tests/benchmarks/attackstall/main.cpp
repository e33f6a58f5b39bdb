// How long the reader's window stops answering while it opens each attack
// book of tests/common/attackbooks.h: the largest gap between the ticks of a
// 20 ms timer on the GUI thread, from the request to open the book until its
// first chapter has loaded and two more seconds have passed. The selector
// book is also opened with chains of 16 parts, the most a sheet keeps.

#include "attackbooks.h"
#include "customwebview.h"
#include "epubfixture.h"
#include "mainwindow.h"
#include "searchindexfixture.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>
#include <QWebFrame>
#include <QtTest>

#include <cstdio>

namespace {

QString mediaTypeOf(const QString &name)
{
    if (name.endsWith(".css"))
        return "text/css";
    if (name.endsWith(".svg"))
        return "image/svg+xml";
    return "application/xhtml+xml";
}

QString install(int bookId, const QMap<QString, QByteArray> &files)
{
    EpubFixture book;
    book.addFile("mimetype", "application/epub+zip", 0);
    book.addContainer("OEBPS/content.opf");
    QString items = "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
    QString spine = "<spine toc=\"ncx\">";
    QString navPoints;
    int i = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it, ++i) {
        const QString type = mediaTypeOf(it.key());
        items += QString("<item id=\"i%1\" href=\"Text/%2\" media-type=\"%3\"/>").arg(i).arg(it.key(), type);
        if (type == "application/xhtml+xml") {
            spine += QString("<itemref idref=\"i%1\"/>").arg(i);
            navPoints += QString("<navPoint id=\"n%1\"><navLabel><text>%2</text></navLabel><content src=\"Text/%2\"/></navPoint>")
                                 .arg(i)
                                 .arg(it.key());
        }
        book.addFile("OEBPS/Text/" + it.key(), it.value());
    }
    book.addFile("OEBPS/content.opf", EpubFixture::package(items, spine + "</spine>"));
    book.addFile("OEBPS/toc.ncx", EpubFixture::ncx("<docTitle><text>Attack</text></docTitle>", navPoints));
    const QString archive = SearchIndexFixture::archivePath(bookId);
    QDir().mkpath(QFileInfo(archive).path());
    return book.write(archive) ? archive : QString();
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    const QList<QPair<const char *, QMap<QString, QByteArray>>> books{
            {"filter and shadow", AttackBooks::filterAndShadow()},
            {"layout", AttackBooks::layout()},
            {"selectors, 40 parts", AttackBooks::selectors()},
            {"selectors, 16 parts", AttackBooks::selectors(16)},
    };
    const QStringList only = app.arguments().mid(1);
    int bookId = 900;
    for (const auto &book : books) {
        ++bookId;
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(book.first)))
            continue;
        const QString archive = install(bookId, book.second);
        if (archive.isEmpty())
            return 1;
        const qint64 gap = stall(archive, bookId);
        std::printf("%-22s largest gap %6lld ms%s\n", book.first, static_cast<long long>(gap), gap < 0 ? " (never loaded)" : "");
        std::fflush(stdout);
    }
    return 0;
}
