// The unpacker with its entry-name guard, and the model's own reading of the
// same archive. The input is the archive. Whatever it holds, the unpacker
// ends, writes nothing outside the book folder and never a link, and leaves
// no folder behind when it refuses the book.

#include "EPUBModel.h"
#include "archive/archivedirectorywalk.h"
#include "archive/booklimits.h"
#include "archive/mappedarchive.h"
#include "archivewalkrecord.h"
#include "fuzzsupport.h"
#include "uncompress.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>

#include <quazip.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    const QString archive = FuzzSupport::scratchPath(QStringLiteral("book.epub"));
    const QString folder = FuzzSupport::scratchPath(QStringLiteral("book"));
    const QString outside = FuzzSupport::scratchPath(QStringLiteral("outside"));
    if (!FuzzSupport::writeFile(archive, FuzzSupport::bytes(data, size)))
        return 0;
    QDir().mkpath(outside);

    {
        Uncompress unpacker;
        unpacker.archivePath = archive;
        unpacker.targetFolder = folder;
        // Small bounds keep every run quick; the checks are the same.
        unpacker.limits.maxTotalBytes = 8 * 1024 * 1024;
        unpacker.limits.ratioFloorBytes = 1024 * 1024;
        // No page is shown: the rest need not wait for one.
        unpacker.firstPageShown();
        unpacker.start();
        unpacker.wait();
        if (unpacker.failed)
            FuzzSupport::check(!QFileInfo::exists(folder), "a refused book left its folder");
    }
    FuzzSupport::check(QDir(outside).isEmpty(), "an entry was written beside the book folder");
    if (QFileInfo(folder).isDir()) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            FuzzSupport::check(!info.isSymLink(), "an entry was written as a link");
            FuzzSupport::check(info.canonicalFilePath().startsWith(root + QLatin1Char('/')), "an entry left the book folder");
        }
        QDir(folder).removeRecursively();
    }

    {
        MappedArchive mapped;
        QuaZip zip;
        if (mapped.open(archive, &zip) && !mapped.mappedBytes().isEmpty()) {
            ArchiveDirectoryWalk library(zip.getUnzFile(), QByteArray());
            ArchiveDirectoryWalk raw(zip.getUnzFile(), mapped.mappedBytes());
            FuzzSupport::check(recordArchiveWalk(library) == recordArchiveWalk(raw),
                               "the directory read from the map differs from the archive library's");
        }
    }

    EPUBModel model;
    if (model.open(archive) == 0) {
        model.getIOC();
        model.getBookDetails();
        model.getTOC();
        model.setCurrentIndex(0);
        model.getFileContent(QUrl(QStringLiteral("file://") + model.getCurrentFile()));
    }
    model.close();
    return 0;
}
