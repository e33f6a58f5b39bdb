// Prepares a generated book of 2,000 chapters and 40 MB of images with the
// book preparer and, side by side, unpacks the same archive with `unzip -q -o`
// into an empty folder. Reports both times, their ratio (goal: at most 1.2) and
// the CPU time the GUI thread spends while it waits for the unpacking thread
// (goal: none to speak of).

#include "appglobals.h"
#include "epubfixture.h"
#include "filebrowser.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const int kChapters = 2000;
const int kImages = 80;
const int kImageBytes = 512 * 1024;
const int kRounds = 3;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

QByteArray chapterText(int number)
{
    QByteArray body;
    for (int p = 0; p < 40; ++p)
        body += "<p uid=\"c" + QByteArray::number(number) + "p" + QByteArray::number(p)
                + "\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                  "incididunt ut labore et dolore magna aliqua. Paragraph " + QByteArray::number(p) + ".</p>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>"
           "Chapter " + QByteArray::number(number) + "</title></head><body>\n" + body + "</body></html>\n";
}

bool writeBook(const QString &path)
{
    EpubFixture book;
    QString items;
    QString itemrefs;
    QString navPoints;
    for (int c = 1; c <= kChapters; ++c) {
        const QString href = QStringLiteral("Text/ch%1.xhtml").arg(c);
        items += QStringLiteral("<item id=\"c%1\" href=\"%2\"/>\n").arg(c).arg(href);
        itemrefs += QStringLiteral("<itemref idref=\"c%1\"/>").arg(c);
        navPoints += QStringLiteral("<navPoint><navLabel><text>Chapter %1</text></navLabel><content src=\"%2\"/></navPoint>\n")
                .arg(c).arg(href);
        book.addFile(QStringLiteral("OEBPS/") + href, chapterText(c));
    }
    QRandomGenerator random(42);
    for (int i = 1; i <= kImages; ++i) {
        QByteArray image(kImageBytes, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(image.data()), kImageBytes / 4);
        book.addFile(QStringLiteral("OEBPS/Images/img%1.jpg").arg(i), image);
    }
    book.addContainer(QStringLiteral("OEBPS/content.opf"));
    book.addFile(QStringLiteral("OEBPS/content.opf"),
                 EpubFixture::package(items + "<item id=\"ncx\" href=\"toc.ncx\"/>",
                                      "<spine toc=\"ncx\">" + itemrefs + "</spine>"));
    book.addFile(QStringLiteral("OEBPS/toc.ncx"), EpubFixture::ncx("<docTitle><text>Big</text></docTitle>", navPoints));
    return book.write(path);
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qInstallMessageHandler(quietDebug);
    QApplication app(argc, argv);
    TestEnvironment::prepare();
    const QString work = TestEnvironment::makeTempDir(QStringLiteral("bench-epub"));
    const QString archive = work + QStringLiteral("/big.epub");
    if (!writeBook(archive)) {
        std::fprintf(stderr, "cannot write the benchmark book\n");
        return 1;
    }
    std::printf("book: %d chapters, %d MB of images, archive %.1f MB\n", kChapters, kImages * kImageBytes / (1024 * 1024),
                QFileInfo(archive).size() / (1024.0 * 1024.0));

    QVector<double> unzipMs, prepareMs, guiCpuMs;
    FileBrowser browser;
    for (int round = 0; round <= kRounds; ++round) {
        const QString target = work + QStringLiteral("/unzip");
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        QElapsedTimer clock;
        clock.start();
        const int status = QProcess::execute(QStringLiteral("unzip"), {"-q", "-o", archive, "-d", target});
        const double unzipTime = clock.elapsed();
        if (status != 0) {
            std::fprintf(stderr, "unzip failed (%d)\n", status);
            return 1;
        }

        QDir(FileBrowser::bookFolder(77)).removeRecursively();
        const double cpuBefore = threadCpuMs();
        clock.restart();
        browser.fileSelected(archive, false, 77, 0, true);
        const double prepareTime = clock.elapsed();
        const double cpu = threadCpuMs() - cpuBefore;
        if (!QFile::exists(currentBookFolder + QStringLiteral("Text/ch2000.xhtml"))) {
            std::fprintf(stderr, "the book was not unpacked\n");
            return 1;
        }
        if (round == 0)
            continue; // warm-up: page cache
        unzipMs << unzipTime;
        prepareMs << prepareTime;
        guiCpuMs << cpu;
        std::printf("round %d: unzip %.0f ms, preparation %.0f ms, GUI thread CPU %.1f ms\n", round, unzipTime,
                    prepareTime, cpu);
    }
    const double ratio = median(prepareMs) / median(unzipMs);
    std::printf("median: unzip %.0f ms, preparation %.0f ms, ratio %.2f (goal <= 1.20), GUI thread CPU %.1f ms\n",
                median(unzipMs), median(prepareMs), ratio, median(guiCpuMs));
    return 0;
}
