// The settings loader: the input is the settings file. The store is made
// from it as at a start of the program, then every getter is read, the book
// limits included. Nothing may end the program; a file the store cannot read
// is set aside.

#include "archive/booklimits.h"
#include "fuzzsupport.h"
#include "store/settingsprecheck.h"
#include "tmpappsettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    static const QString fileName = QSettings(QCoreApplication::organizationDomain(),
                                              QCoreApplication::applicationName()).fileName();
    static int round = 0;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    if (!FuzzSupport::writeFile(fileName, FuzzSupport::bytes(data, size)))
        return 0;
    // The settings of one process share a parsed copy of the file; a new time
    // stamp has the next store parse it again.
    {
        QFile file(fileName);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000 + ++round), QFileDevice::FileModificationTime);
    }

    SettingsPrecheck::start(fileName);
    auto store = std::make_unique<TmpAppSettings>(nullptr);
    store->language();
    store->credentials();
    store->getMyBooks();
    store->appBookmark();
    store->servicesHost();
    store->bookstoreHost();
    store->updateHost();
    store->extraCaFile();
    store->transferTimeout();
    store->closeSyncLimit();
    store->searchTimeBudget();
    store->searchHitCap();
    store->snippetContextLength();
    store->indexMaxBytes();
    store->coverMaxBytes();
    store->bookDataLockTimeout();
    store->instanceMessageMaxBytes();
    store->instanceMessageDeadline();
    store->requestDeadline();
    store->downloadMinRate();
    store->bookListMaxBytes();
    store->bookDataMaxBytes();
    store->loginReplyMaxBytes();
    store->uploadReplyMaxBytes();
    store->versionListMaxBytes();
    store->installerMaxBytes();
    store->releasePublicKey();
    store->takeSharedImportedBookmark(QStringLiteral("/books/a.epub"));
    BookLimits::fromSettings(store.get());
    store.reset();

    // Files set aside pile up otherwise.
    const QDir folder = QFileInfo(fileName).absoluteDir();
    for (const QString &name : folder.entryList({QFileInfo(fileName).fileName() + QStringLiteral(".damaged-*")}))
        QFile::remove(folder.filePath(name));
    return 0;
}
