/*
 * Writes a fuzz input as the program's settings file, builds the settings store from it as at a
 * start of the program, and records what every getter and book limit gives and whether the store
 * set the file aside. It then has the store keep a probe password, reads it back at once and from
 * a second store after the file gets a new time stamp, and separately reads the given bytes with a
 * plain QSettings, in a forked child when the store set the file aside. brokenInvariants checks
 * such a Reading against ranges and against the reading of an empty file. defaultReading must be
 * made before an input's file is written, since it rewrites that same file.
 */
#include "settingsgetters.h"

#include "archive/booklimits.h"
#include "fuzzsecretkey.h"
#include "store/savefile.h"
#include "tmpappsettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <climits>
#include <csignal>
#include <limits>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace SettingsGetters {

namespace {

// Used both as the credential's key in the store's map and as the key under "credentials/" in the
// file itself.
const QString kPassword = QStringLiteral("password");
// Of the characters a settings file gives a meaning to.
const QString kProbePassword = QString::fromUtf8("probe p\xc3\xa4ssword, \"quoted\" = ; @Variant(\\0");

// Computed on the first call and cached, so every later call names the same file.
QString settingsFileName()
{
    static const QString path = QSettings(QCoreApplication::organizationDomain(), QCoreApplication::applicationName())
                                        .fileName();
    return path;
}

// Files beside the settings file named "<settings name>.damaged-<anything>". readEverySetting
// takes their count and content to tell whether, and how, the store set the input aside.
QStringList asideCopies()
{
    const QFileInfo file(settingsFileName());
    const QDir folder = file.absoluteDir();
    QStringList copies;
    for (const QString &name : folder.entryList({file.fileName() + QStringLiteral(".damaged-*")}, QDir::Files))
        copies << folder.filePath(name);
    return copies;
}

// A file that cannot be opened reads as empty, so it matches only an empty input.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A time stamp no earlier write of this process gave a file.
bool stamp(const QString &path)
{
    // The n-th call in the process sets 1000000 + n seconds, e.g. 1000001 and then 1000002, so no
    // two stamped files share a time.
    static int round = 0;
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
            && file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000 + ++round), QFileDevice::FileModificationTime);
}

bool writeStamped(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure, like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    // Closed first so the buffered bytes reach the file before its time is set; a flush after
    // stamping would give it the current time instead.
    file.close();
    return stamp(path);
}

// Every value of the settings file at path, read as the store reads them;
// *storedPassword gets what the file keeps as the password.
bool everyValueReads(const QString &path, QString *storedPassword)
{
    // Asking for each key makes every value be parsed; an exception while parsing counts as a file
    // that does not read.
    try {
        QSettings settings(path, QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        for (const QString &key : keys)
            settings.value(key);
        // This is the protected form the file keeps, not the plain password; openedPassword turns
        // it into text.
        if (storedPassword)
            *storedPassword = settings.value(QStringLiteral("credentials/") + kPassword).toString();
    } catch (...) {
        return false;
    }
    return true;
}

// The same in a child, for a file whose values may make their reader crash.
bool everyValueReadsInChild(const QString &path)
{
    const pid_t child = fork();
    if (child == 0) {
        // Default actions come back in the child, so a crash ends it by the signal. WIFEXITED then
        // rejects it, whatever handlers the process had set.
        for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            std::signal(signalNumber, SIG_DFL);
        // _exit leaves the child without running the exit handlers and static destructors of its
        // copy of the process.
        _exit(everyValueReads(path, nullptr) ? 0 : 1);
    }
    int status = 0;
    // A failed fork (child < 0) or a failed wait counts as a file that does not read.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives a null QString when the stored form does not open; checkCredentials skips the password
// comparison on that null.
QString openedPassword(const QString &storedForm)
{
    bool ok = false;
    const QString password = SodiumSecretProtector().unprotect(storedForm, &ok);
    return ok ? password : QString();
}

// clang-format off
#define LIMIT(member) {#member, &BookLimits::member}
// Pairs each member pointer with its name, stringized by LIMIT, so maxTotalBytes becomes the key
// "bookLimits/maxTotalBytes". Wide and int members need separate tables because their
// pointer-to-member types differ.
const QPair<const char *, qint64 BookLimits::*> kWideLimits[] = {
        LIMIT(maxTotalBytes), LIMIT(ratioFloorBytes), LIMIT(maxResourceBytes), LIMIT(maxFontBytes),
        LIMIT(maxImageBytes), LIMIT(maxDocumentBytes), LIMIT(maxPageFontBytes), LIMIT(maxImagePixels),
        LIMIT(maxPagePixels), LIMIT(maxUnansweredMs), LIMIT(maxResidentBytes), LIMIT(maxPreparationMs)};
const QPair<const char *, int BookLimits::*> kLimits[] = {
        LIMIT(maxRatio), LIMIT(maxPathDepth), LIMIT(maxNameLength), LIMIT(maxXmlItems), LIMIT(maxTextLength),
        LIMIT(maxTocDepth), LIMIT(maxFallbackChain), LIMIT(maxEntries), LIMIT(maxElementDepth),
        LIMIT(maxSvgUseExpansion), LIMIT(maxElements), LIMIT(maxTableCells), LIMIT(maxFilterPrimitives),
        LIMIT(maxFilterOrder), LIMIT(maxPathSegments), LIMIT(maxDashedShapes), LIMIT(maxCombiningMarks),
        LIMIT(maxWordLength), LIMIT(maxBlockLength), LIMIT(maxBlockDirectionChanges), LIMIT(maxAnimationRepeats),
        LIMIT(maxImportDepth), LIMIT(maxPageStyleSheets), LIMIT(maxPageFrames), LIMIT(maxFrameNesting),
        LIMIT(maxGeneratedContentLength), LIMIT(maxAnimationIterations), LIMIT(maxBridgeTextLength),
        LIMIT(maxBridgeRecordBytes), LIMIT(maxBridgeCallsPerSecond)};
#undef LIMIT
// clang-format on

const QString kBookLimits = QStringLiteral("bookLimits/");

// One entry per getter, keyed by name. The whole map is compared with the defaults' map, so both
// readings must come from this same function.
QVariantMap everyGetter(TmpAppSettings &store)
{
    QVariantMap values{{"language", store.language()},
                       {"credentials", store.credentials()},
                       {"guid", store.guid},
                       {"myBooks", store.getMyBooks()},
                       {"bookmark", store.appBookmark()},
                       {"servicesHost", store.servicesHost()},
                       {"bookstoreHost", store.bookstoreHost()},
                       {"updateHost", store.updateHost()},
                       {"extraCaFile", store.extraCaFile()},
                       {"transferTimeout", store.transferTimeout()},
                       {"closeSyncLimit", store.closeSyncLimit()},
                       {"searchTimeBudget", store.searchTimeBudget()},
                       {"searchHitCap", store.searchHitCap()},
                       {"snippetContextLength", store.snippetContextLength()},
                       {"indexMaxBytes", store.indexMaxBytes()},
                       {"coverMaxBytes", store.coverMaxBytes()},
                       {"bookDataLockTimeout", store.bookDataLockTimeout()},
                       {"instanceMessageMaxBytes", store.instanceMessageMaxBytes()},
                       {"instanceMessageDeadline", store.instanceMessageDeadline()},
                       {"requestDeadline", store.requestDeadline()},
                       {"downloadMinRate", store.downloadMinRate()},
                       {"bookListMaxBytes", store.bookListMaxBytes()},
                       {"bookDataMaxBytes", store.bookDataMaxBytes()},
                       {"loginReplyMaxBytes", store.loginReplyMaxBytes()},
                       {"uploadReplyMaxBytes", store.uploadReplyMaxBytes()},
                       {"versionListMaxBytes", store.versionListMaxBytes()},
                       {"installerMaxBytes", store.installerMaxBytes()},
                       {"releasePublicKey", store.releasePublicKey()},
                       {"sharedImportedBookmark", store.takeSharedImportedBookmark(QStringLiteral("/books/a.epub"))}};
    // The limits are read from the store under test, not from fixed values, so a damaged file
    // shows up in them too.
    const BookLimits limits = BookLimits::fromSettings(&store);
    for (const auto &limit : kWideLimits)
        values.insert(kBookLimits + QLatin1String(limit.first), limits.*limit.second);
    for (const auto &limit : kLimits)
        values.insert(kBookLimits + QLatin1String(limit.first), limits.*limit.second);
    return values;
}

// What the store promises its callers of each limit: a positive number (none
// of them means "no limit"), at most what the caller can wait for or hold.
struct Range {
    // The key of the getter in the map everyGetter builds.
    const char *getter;
    // The inclusive upper bound; 1 is always the lower one.
    qint64 most;
};
// Leaves only the lower bound of 1 in force.
const qint64 kAny = std::numeric_limits<qint64>::max();
// clang-format off
const Range kRanges[] = {
        {"transferTimeout", INT_MAX}, {"closeSyncLimit", INT_MAX}, {"searchTimeBudget", 3600000},
        {"searchHitCap", 1000000}, {"snippetContextLength", 1 << 20}, {"indexMaxBytes", kAny},
        {"coverMaxBytes", kAny}, {"bookDataLockTimeout", 3600000}, {"instanceMessageMaxBytes", qint64(1) << 30},
        {"instanceMessageDeadline", 3600000}, {"requestDeadline", qint64(24) * 3600000}, {"downloadMinRate", kAny},
        {"bookListMaxBytes", kAny}, {"bookDataMaxBytes", kAny}, {"loginReplyMaxBytes", kAny},
        {"uploadReplyMaxBytes", kAny}, {"versionListMaxBytes", kAny}, {"installerMaxBytes", kAny}};
// clang-format on

void checkRange(const QVariantMap &values, const QString &getter, qint64 most, QStringList *broken)
{
    bool number = false;
    // A missing key or a non-numeric value fails toLongLong, so it is reported like an
    // out-of-range one. For example, searchTimeBudget at 3600001 gives "searchTimeBudget is
    // 3600001, outside 1 to 3600000".
    const qint64 value = values.value(getter).toLongLong(&number);
    if (!number || value < 1 || value > most)
        *broken << QStringLiteral("%1 is %2, outside 1 to %3").arg(getter, values.value(getter).toString()).arg(most);
}

// Each credential must be a QString, the device id must equal the guid kept with the credentials
// (or be empty when there are none), and a password that opened must read back unchanged.
void checkCredentials(const Reading &reading, QStringList *broken)
{
    const QVariantMap credentials = reading.values.value(QStringLiteral("credentials")).toMap();
    for (auto it = credentials.cbegin(); it != credentials.cend(); ++it) {
        if (it.value().userType() != QMetaType::QString)
            *broken << QStringLiteral("the credential %1 does not read as text").arg(it.key());
    }
    const QString guid = credentials.isEmpty() ? QString() : credentials.value(QStringLiteral("guid")).toString();
    if (reading.values.value(QStringLiteral("guid")).toString() != guid)
        *broken << QStringLiteral("the device id is not the one stored with the credentials");
    // Skipped when the file was set aside, as the store then does not use its password, and when
    // the stored form did not open.
    if (!reading.setAside && !reading.storedPassword.isNull()
        && credentials.value(kPassword).toString() != reading.storedPassword)
        *broken << QStringLiteral("the password the file keeps reads as another");
}

} // namespace

bool writeSettingsFile(const QByteArray &bytes, QString *fileName)
{
    *fileName = settingsFileName();
    // mkpath succeeds when the folder already exists, so repeated calls are fine.
    QDir().mkpath(QFileInfo(*fileName).absolutePath());
    // Cleared so that afterwards asideCopies sees only what the store makes of this input.
    for (const QString &copy : asideCopies())
        QFile::remove(copy);
    const QString keyFile = SodiumSecretProtector::defaultKeyFile();
    QDir().mkpath(QFileInfo(keyFile).absolutePath());
    // The key file is written only when the settings file was, and only its owner may read or
    // write it.
    return writeStamped(*fileName, bytes)
            && WriteFileAtomically(keyFile, fuzzSecretKey(), nullptr, QIODevice::NotOpen,
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

Reading readEverySetting(const QByteArray &bytes)
{
    Reading reading;
    reading.passwordGiven = kProbePassword;
    {
        auto store = std::make_unique<TmpAppSettings>(nullptr);
        reading.values = everyGetter(*store);
        const QStringList aside = asideCopies();
        reading.setAside = !aside.isEmpty();
        // True only for exactly one copy, byte for byte the input.
        reading.asideWhole = aside.size() == 1 && contents(aside.first()) == bytes;
        store->setCredentials({{kPassword, kProbePassword}});
        reading.passwordRead = store->credentials().value(kPassword).toString();
    }
    // The new time stamp makes the next store parse the file anew rather than reuse the process's
    // parsed copy. If stamping fails, passwordAfterRestart stays empty, and brokenInvariants
    // reports it.
    if (stamp(settingsFileName())) {
        TmpAppSettings again(nullptr);
        reading.passwordAfterRestart = again.credentials().value(kPassword).toString();
    }

    // The file as it was given, read apart from the store: in this process
    // when the store read it whole, else in a child, as its values may make
    // their reader crash.
    const QString copy = settingsFileName() + QStringLiteral(".as-given");
    // On failure fileReads keeps its default true and storedPassword stays null.
    if (!writeStamped(copy, bytes))
        return reading;
    // A set-aside file may crash its reader, so it is read only in a child, and its password is
    // not opened.
    if (reading.setAside) {
        reading.fileReads = everyValueReadsInChild(copy);
    } else {
        QString storedForm;
        reading.fileReads = everyValueReads(copy, &storedForm);
        reading.storedPassword = openedPassword(storedForm);
    }
    QFile::remove(copy);
    return reading;
}

const Reading &defaultReading()
{
    // Made once per process; a failed write yields a default Reading with no values.
    static const Reading reading = [] {
        QString fileName;
        return writeSettingsFile(QByteArray(), &fileName) ? readEverySetting(QByteArray()) : Reading();
    }();
    return reading;
}

QStringList brokenInvariants(const Reading &reading, const Reading &defaults)
{
    QStringList broken;
    // A file must be kept exactly when it reads: these two checks cover both mismatches.
    if (!reading.fileReads && !reading.setAside)
        broken << QStringLiteral("a settings file that cannot be read was kept");
    if (reading.fileReads && reading.setAside)
        broken << QStringLiteral("a settings file that reads was set aside");
    if (reading.setAside && !reading.asideWhole)
        broken << QStringLiteral("the copy set aside is not the file the store was given");
    if (reading.setAside && reading.values != defaults.values) {
        QStringList differing;
        // Only keys of the defaults are walked, so a getter present only in the reading is not
        // named.
        for (auto it = defaults.values.cbegin(); it != defaults.values.cend(); ++it) {
            if (reading.values.value(it.key()) != it.value())
                differing << it.key();
        }
        broken << QStringLiteral("a store whose file was set aside does not start on the defaults: ")
                        + differing.join(QStringLiteral(", "));
    }
    for (const Range &range : kRanges)
        checkRange(reading.values, QLatin1String(range.getter), range.most, &broken);
    // Every book limit must be at least 1; none has an upper bound.
    for (auto it = reading.values.cbegin(); it != reading.values.cend(); ++it) {
        if (it.key().startsWith(kBookLimits))
            checkRange(reading.values, it.key(), kAny, &broken);
    }
    checkCredentials(reading, &broken);
    if (reading.passwordRead != reading.passwordGiven)
        broken << QStringLiteral("a password stored reads back as another");
    if (reading.passwordAfterRestart != reading.passwordGiven)
        broken << QStringLiteral("a password stored reads as another at the next start");
    return broken;
}

QByteArray text(const Reading &reading)
{
    QString text;
    // QDebug writes into text when the temporary ends at the end of this statement, which is why
    // text is returned only after it. passwordGiven is left out, as it never changes.
    QDebug(&text) << reading.fileReads << reading.setAside << reading.asideWhole << reading.values
                  << reading.storedPassword << reading.passwordRead << reading.passwordAfterRestart;
    return text.toUtf8();
}

} // namespace SettingsGetters
