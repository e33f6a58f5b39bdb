// The unpacker with its entry-name guard, and the model's own reading of the
// same archive. The input is the archive. Whatever it holds, the unpacker
// ends, writes nothing outside the book folder and never a link, and leaves
// no folder behind when it refuses the book: not beside it, above it at any
// depth of the sandbox folded around it, nor at any place an entry's name
// could lead to taken as it stands (an absolute name) or below the book. The directory read through the
// map finds each entry by name where the archive library's search finds it.

#include "EPUBModel.h"
#include "archive/archivedirectory.h"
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

#include <algorithm>

#include <quazip.h>

namespace {

// Which record the archive library's own search by name makes current; -1
// when it finds none.
qint64 librarySearch(QuaZip *zip, const QString &name)
{
    unz64_file_pos position{};
    if (!zip->setCurrentFile(name, QuaZip::csInsensitive) || !zip->hasCurrentFile()
        || unzGetFilePos64(zip->getUnzFile(), &position) != UNZ_OK)
        return -1;
    return qint64(position.pos_in_zip_directory);
}

// Whether a name in the directory is longer than the library's search reads
// (what it then compares is undefined).
bool hasLongNames(QuaZip *zip)
{
    ArchiveDirectoryWalk walk(zip->getUnzFile(), QByteArray());
    for (int status = walk.first(); status == UNZ_OK; status = walk.next()) {
        unz_file_info64 info{};
        QByteArray name;
        if (walk.info(&info, &name) == UNZ_OK && info.size_filename > uLong(QuaZip::MAX_FILE_NAME_LENGTH))
            return true;
    }
    return false;
}

// The directory finds every name (and its other cases) where the library's
// search finds it.
void checkLookups(MappedArchive &mapped, QuaZip *zip)
{
    if (hasLongNames(zip))
        return;
    const ArchiveDirectory &directory = mapped.directory();
    QStringList names{QStringLiteral("META-INF/container.xml"), QStringLiteral("missing")};
    for (int i = 0; i < std::min(directory.size(), 32); ++i)
        names << directory.name(i) << directory.name(i).toUpper();
    for (const QString &name : qAsConst(names)) {
        const int record = directory.find(name);
        const qint64 found = record < 0 ? -1 : qint64(directory.position(record).pos_in_zip_directory);
        const qint64 library = librarySearch(zip, name);
        // The library's map of names takes the position 0 for none: an entry
        // there (a directory said to start at 0, after bytes before the
        // archive) it finds only on the walk that first meets its name.
        if (found == 0 && library < 0)
            continue;
        FuzzSupport::check(found == library, "the directory finds another entry than the library");
    }
}

// Where each entry name of the archive could land outside the book folder:
// the name taken as an absolute path, and the name below the book folder with
// its dots folded. Names that stay below the folder are left out.
QStringList placesOutside(const QString &archive, const QString &folder)
{
    QStringList places;
    // Read through the map where there is one: the library's own reading of
    // long names is slow.
    MappedArchive mapped;
    QuaZip zip;
    if (!mapped.open(archive, &zip))
        return places;
    ArchiveDirectoryWalk walk(zip.getUnzFile(), mapped.mappedBytes());
    // A small archive claiming more records repeats them: the first ones tell where names lead.
    int records = 0;
    for (int status = walk.first(); status == UNZ_OK && ++records <= 64; status = walk.next()) {
        unz_file_info64 info{};
        QByteArray raw;
        if (walk.info(&info, &raw) != UNZ_OK)
            continue;
        const QString name = QString::fromUtf8(raw).replace(QLatin1Char('\\'), QLatin1Char('/'));
        for (const QString &place : {QDir::cleanPath(name), QDir::cleanPath(folder + QLatin1Char('/') + name)}) {
            if (QDir::isAbsolutePath(place) && place != folder && !place.startsWith(folder + QLatin1Char('/')))
                places << place;
        }
    }
    return places;
}

// What is at each place now: absent, a folder (whose time changes with
// what is made in it, the book folder too), or a file's size and time of
// change.
QStringList stateOf(const QStringList &places)
{
    QStringList state;
    for (const QString &place : places) {
        const QFileInfo info(place);
        if (!info.exists())
            state << QString();
        else if (info.isDir())
            state << QStringLiteral("folder");
        else
            state << QString::number(info.size()) + QLatin1Char(' ')
                            + QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    return state;
}

// Every file and folder below root but the archive and the book folder's own.
QStringList strayEntries(const QString &root, const QString &archive, const QString &folder)
{
    QStringList stray;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != archive && path != folder && !path.startsWith(folder + QLatin1Char('/'))
            && !folder.startsWith(path + QLatin1Char('/')))
            stray << path;
    }
    return stray;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    // The book sits two folders deep in a sandbox of its own, so that an
    // entry climbing out by one or two levels lands where it is seen.
    const QString sandbox = FuzzSupport::scratchPath(QStringLiteral("sandbox"));
    const QString inner = sandbox + QStringLiteral("/shelf/inner");
    const QString archive = inner + QStringLiteral("/book.epub");
    const QString folder = inner + QStringLiteral("/book");
    QDir(sandbox).removeRecursively();
    QDir().mkpath(inner);
    if (!FuzzSupport::writeFile(archive, FuzzSupport::bytes(data, size)))
        return 0;
    const QStringList places = placesOutside(archive, folder);
    const QStringList before = stateOf(places);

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
    FuzzSupport::check(strayEntries(sandbox, archive, folder).isEmpty(), "an entry was written outside the book folder");
    FuzzSupport::check(stateOf(places) == before, "an entry was written where its name leads outside the book folder");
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
        if (zip.isOpen() && mapped.readDirectory(BookLimits().maxEntries))
            checkLookups(mapped, &zip);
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
