#include "settingsgetters.h"

#include "archive/booklimits.h"
#include "fuzzsecretkey.h"
#include "fuzzsupport.h"
#include "store/savefile.h"
#include "tmpappsettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace SettingsGetters {

bool writeSettingsFile(const QByteArray &bytes, QString *fileName)
{
    static const QString path = QSettings(QCoreApplication::organizationDomain(),
                                          QCoreApplication::applicationName())
                                        .fileName();
    static int round = 0;
    const QDir folder = QFileInfo(path).absoluteDir();
    folder.mkpath(QStringLiteral("."));
    for (const QString &name : folder.entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")}))
        QFile::remove(folder.filePath(name));
    *fileName = path;
    const QString keyFile = SodiumSecretProtector::defaultKeyFile();
    QDir().mkpath(QFileInfo(keyFile).absolutePath());
    if (!FuzzSupport::writeFile(path, bytes)
        || !WriteFileAtomically(keyFile, fuzzSecretKey(), nullptr, QIODevice::NotOpen,
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
            && file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000 + ++round), QFileDevice::FileModificationTime);
}

QByteArray readEverySetting()
{
    auto store = std::make_unique<TmpAppSettings>(nullptr);
    QString text;
    QDebug(&text) << store->language() << store->credentials() << store->getMyBooks() << store->appBookmark()
                  << store->servicesHost() << store->bookstoreHost() << store->updateHost() << store->extraCaFile()
                  << store->transferTimeout() << store->closeSyncLimit() << store->searchTimeBudget()
                  << store->searchHitCap() << store->snippetContextLength() << store->indexMaxBytes()
                  << store->coverMaxBytes() << store->bookDataLockTimeout() << store->instanceMessageMaxBytes()
                  << store->instanceMessageDeadline() << store->requestDeadline()
                  << store->downloadMinRate() << store->bookListMaxBytes() << store->bookDataMaxBytes()
                  << store->loginReplyMaxBytes() << store->uploadReplyMaxBytes() << store->versionListMaxBytes()
                  << store->installerMaxBytes() << store->releasePublicKey()
                  << store->takeSharedImportedBookmark(QStringLiteral("/books/a.epub"));
    const BookLimits limits = BookLimits::fromSettings(store.get());
    QDebug(&text) << limits.maxTotalBytes << limits.ratioFloorBytes << limits.maxRatio << limits.maxPathDepth
                  << limits.maxNameLength << limits.maxXmlItems << limits.maxTextLength << limits.maxTocDepth
                  << limits.maxEntries << limits.maxElementDepth << limits.maxSvgUseExpansion
                  << limits.maxResourceBytes << limits.maxFontBytes << limits.maxImageBytes
                  << limits.maxBridgeTextLength << limits.maxBridgeRecordBytes << limits.maxBridgeCallsPerSecond;
    return text.toUtf8();
}

} // namespace SettingsGetters
