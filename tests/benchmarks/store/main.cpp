// Cost of the upload text and of one annotation edit for book data files with
// 1,000 and 10,000 annotations. Both must grow at most linearly: the larger
// file may take at most 12 times as long as the smaller one.

#include "filemanagement.h"
#include "jsonserializer.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const int kRuns = 5;
const double kGoal = 12.0;

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Half highlights, half notes; a third of each made here, a third changed
// here, a third untouched, every seventh deleted.
QString bookData(int bookId, int annotations)
{
    QVariantMap highlights;
    QVariantMap notes;
    for (int i = 0; i < annotations; ++i) {
        const qlonglong created = 1765432100000LL + i;
        QVariantMap record{
            {"id", QString::number(created)},
            {"data", QString("js3;%1;uid%2_0_41;uid%3_2_17").arg(created).arg(i).arg(i + 1)},
            {"tocId", 100 + i % 40},
            {"modified", "2026-01-02 03:04:05"},
            {"text", QString("Selected words number %1 & some <markup> of the chapter text").arg(i)},
            {"category", i % 5},
            {"percentage", (i % 997) / 997.0},
            {"bookId", bookId},
        };
        if (i % 3 == 0)
            record.insert("isAdded", true);
        if (i % 3 != 2)
            record.insert("isModified", true);
        if (i % 7 == 0)
            record.insert("deleted", true);
        if (i % 2 == 0) {
            record.insert("type", "highlight");
            highlights.insert(QString::number(created), record);
        } else {
            record.insert("type", "note");
            record.insert("userText", QString("My note %1 about this passage").arg(i));
            record.insert("isPublic", i % 4 == 1);
            notes.insert(QString::number(created), record);
        }
    }
    const QVariantMap document{
        {"id", bookId},
        {"description", QVariantMap{{"1", QVariantMap{{"title", "A long book"}}}}},
        {"toc", QVariantList()},
        {"annotations", QVariantMap{{"highlights", highlights}, {"notes", notes}, {"publicNotes", QVariantMap()}}},
    };
    return QString::fromUtf8(JsonSerializer().serialize(document));
}

double fastestMs(const std::function<void()> &run)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

struct Result {
    double upload = 0;
    double edit = 0;
    int uploadBytes = 0;
};

Result measure(FileManagement &files, int bookId, int annotations)
{
    files.saveCurrentFile(bookId, bookData(bookId, annotations));
    // The last annotation in key order: the edit visits every entry before it.
    const QString identity = QString::number(1765432100000LL + annotations - 2);
    Result result;
    result.upload = fastestMs([&] { result.uploadBytes = files.getUpdatedData(bookId).size(); });
    result.edit = fastestMs([&] {
        if (!files.updateHighlightToDisk(bookId, identity, {{"category", 2}}, true))
            std::fprintf(stderr, "edit failed\n");
    });
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestEnvironment::prepare();
    qInstallMessageHandler(quietDebug); // the per-entry log lines are built but not printed

    FileManagement files(nullptr);
    const Result small = measure(files, 1, 1000);
    const Result large = measure(files, 2, 10000);

    const double uploadRatio = large.upload / small.upload;
    const double editRatio = large.edit / small.edit;
    std::printf("annotations   upload text (ms)   edit (ms)   upload size (bytes)\n");
    std::printf("%11d   %16.2f   %9.2f   %19d\n", 1000, small.upload, small.edit, small.uploadBytes);
    std::printf("%11d   %16.2f   %9.2f   %19d\n", 10000, large.upload, large.edit, large.uploadBytes);
    std::printf("ratio 10000/1000: upload text %.2f, edit %.2f (goal <= %.0f; fastest of %d runs)\n",
                uploadRatio, editRatio, kGoal, kRuns);
    const bool met = uploadRatio <= kGoal && editRatio <= kGoal;
    std::printf("%s\n", met ? "goal met" : "GOAL MISSED");
    return met ? 0 : 1;
}
