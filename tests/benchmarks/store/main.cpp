// Cost of the upload text and of one annotation edit on book data files with
// 1,000, 10,000 and 100,000 annotations, each beside its floor measured in the
// same run and interleaved with it: for the edit, reading, parsing,
// serializing and atomically writing the same file; for the upload text,
// reading and parsing the file and building the text from the parsed data.
// Goals: each at most 1.5 times its floor, and linear growth (time per
// annotation at 100,000 against 1,000 at most 1.5 times the floor's growth).

#include "filemanagement.h"
#include "store/jsonparser.h"
#include "store/jsonserializer.h"
#include "store/savefile.h"
#include "store/uploadtext.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <time.h>

namespace {

const double kGoal = 1.5;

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double cpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The thread's CPU time: on a machine shared with others it moves far less
// than the wall clock. Both are kept; the goals are judged on CPU time.
struct Sample {
    std::vector<double> cpu;
    std::vector<double> wall;
};

void measureInto(Sample &sample, const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    const double start = cpuMs();
    run();
    sample.cpu.push_back(cpuMs() - start);
    sample.wall.push_back(timer.nsecsElapsed() / 1e6);
}

struct Result {
    int annotations = 0;
    double edit = 0;
    double editFloor = 0;
    double upload = 0;
    double uploadFloor = 0;
    double editWall = 0;
    double editFloorWall = 0;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Result measure(FileManagement &files, int bookId, int annotations, int runs)
{
    files.saveCurrentFile(bookId, bookData(bookId, annotations));
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/data/")
            + BookFileKey(bookId) + QStringLiteral(".dat");
    // The last annotation in key order: the edit visits every entry before it.
    const QString identity = QString::number(1765432100000LL + annotations - 2);
    Sample edit, editFloor, upload, uploadFloor;
    for (int i = 0; i < runs; ++i) {
        measureInto(edit, [&] {
            if (!files.updateHighlightToDisk(bookId, identity, {{"category", i % 5}}, true))
                std::fprintf(stderr, "edit failed\n");
        });
        measureInto(editFloor, [&] {
            const QVariant document = JsonParser().parse(readAll(path));
            if (!WriteFileAtomically(path, JsonSerializer().serialize(document), nullptr))
                std::fprintf(stderr, "write failed\n");
        });
        measureInto(upload, [&] {
            if (files.getUpdatedData(bookId).isEmpty())
                std::fprintf(stderr, "no upload text\n");
        });
        measureInto(uploadFloor, [&] {
            if (UploadText(bookId, JsonParser().parse(readAll(path)).toMap()).isEmpty())
                std::fprintf(stderr, "no upload text\n");
        });
    }
    return {annotations, median(edit.cpu), median(editFloor.cpu), median(upload.cpu), median(uploadFloor.cpu),
            median(edit.wall), median(editFloor.wall)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestEnvironment::prepare();
    // As a user runs it: debug output off.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    FileManagement files(nullptr);
    std::vector<Result> results;
    results.push_back(measure(files, 1, 1000, 21));
    results.push_back(measure(files, 2, 10000, 11));
    results.push_back(measure(files, 3, 100000, 5));

    bool met = true;
    std::printf("CPU time of the GUI thread, medians of interleaved runs (wall clock of the edit and its floor beside)\n");
    std::printf("annotations   edit (ms)  floor (ms)  ratio   upload text (ms)  floor (ms)  ratio   edit wall / floor wall (ms)\n");
    for (const Result &r : results) {
        const double editRatio = r.edit / r.editFloor;
        const double uploadRatio = r.upload / r.uploadFloor;
        met = met && editRatio <= kGoal && uploadRatio <= kGoal;
        std::printf("%11d   %9.2f  %10.2f  %5.2f   %16.2f  %10.2f  %5.2f   %9.2f / %.2f\n", r.annotations, r.edit,
                    r.editFloor, editRatio, r.upload, r.uploadFloor, uploadRatio, r.editWall, r.editFloorWall);
    }
    const Result &small = results.front();
    const Result &large = results.back();
    // Parsing large documents itself grows faster than linearly (caches);
    // what the reader adds must not: growth is judged against the floor's.
    const auto growth = [&](double Result::*field) {
        return ((large.*field) / large.annotations) / ((small.*field) / small.annotations);
    };
    const double editGrowth = growth(&Result::edit) / growth(&Result::editFloor);
    const double uploadGrowth = growth(&Result::upload) / growth(&Result::uploadFloor);
    std::printf("time per annotation, 100,000 against 1,000: edit %.2f (floor %.2f), upload text %.2f (floor %.2f);\n"
                "  against the floor's growth: edit %.2f, upload text %.2f (goal <= %.1f)\n",
                growth(&Result::edit), growth(&Result::editFloor), growth(&Result::upload),
                growth(&Result::uploadFloor), editGrowth, uploadGrowth, kGoal);
    met = met && editGrowth <= kGoal && uploadGrowth <= kGoal;
    std::printf("ratios to the floors goal <= %.1f (medians of interleaved runs): %s\n", kGoal,
                met ? "goal met" : "GOAL MISSED");
    return met ? 0 : 1;
}
