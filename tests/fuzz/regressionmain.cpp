// Runs a fuzz target once over every file of the folders (or the files) named
// on the command line, in name order, and says how long each took and, in
// base64, the outcome the target gave (FuzzSupport::outcome). Built instead of
// libFuzzer's main when the project is configured without -DTARVELLO_FUZZ=ON;
// CTest runs it over tests/fuzz/regressions/<target>/.

#include "fuzzsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    FuzzSupport::prepare();
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            for (const QFileInfo &info : QDir(path).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
                files << info.filePath();
        } else {
            files << path;
        }
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: %s <regression folder or files>...\n", argv[0]);
        return 2;
    }
    for (const QString &path : qAsConst(files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray input = file.readAll();
        QElapsedTimer timer;
        timer.start();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
        const QString name = QFileInfo(path).fileName();
        std::printf("%s: %lld ms\n", qPrintable(name), timer.elapsed());
        const QByteArray outcome = FuzzSupport::takeOutcome();
        if (!outcome.isEmpty())
            std::printf("%s outcome: %s\n", qPrintable(name), outcome.toBase64().constData());
        std::fflush(stdout);
    }
    return 0;
}
