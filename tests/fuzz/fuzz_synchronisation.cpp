// A synchronisation run as the synchronisation page makes it, against the
// service's replies: the input is the replies in the order the run asks for
// them, in the text form of ScriptedNetwork ("%%" lines between them, each
// opened by an optional "HTTP <status> ..." line): the book list first, then
// for each book its upload (when its data file holds changes, as book 7's
// does), its book data, cover and archive; a request beyond them finds no
// server. Every input starts from the same files: a data folder holding only
// book 7's data file with a new highlight. The run ends; it asks for https
// addresses with a host and no credentials only, and for no more than the
// replies allow; it leaves only files named by a book's key: book data naming
// the book it is filed under, covers within their limit, archives that are
// zip archives with a container file, and nothing half written.

#include "filemanagement.h"
#include "fuzzgui.h"
#include "fuzzsupport.h"
#include "scriptednetwork.h"
#include "singleton.h"
#include "store/datalocations.h"
#include "store/jsonparser.h"
#include "synchronisebooks.h"
#include "tmpappsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <quazip/quazip.h>

#include <memory>

namespace {

const bool kApplication = FuzzSupport::setApplicationMaker(&FuzzGui::makeApplication);

const qint64 kCoverLimit = 4096;
// Past a cover that fails, the run still asks for the archive and the next book's data.
const int kRequestsBeyondTheReplies = 3;

const QByteArray kPendingBook = R"({"id":7,"annotations":{"highlights":{"1700000000001":{"id":"1700000000001",)"
                                R"("text":"words","data":"js3;1700000000001;p1_0_5","category":2,"tocId":701,)"
                                R"("isAdded":true}},"notes":{},"publicNotes":{}}})";

void prepareOnce()
{
    static const bool prepared = [] {
        TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
        settings->setServicesHost(QStringLiteral("service.example"));
        for (const QString &key : {TmpAppSettings::kBookListMaxBytesKey, TmpAppSettings::kBookDataMaxBytesKey,
                                   TmpAppSettings::kUploadReplyMaxBytesKey, TmpAppSettings::kLoginReplyMaxBytesKey})
            settings->setLimit(key, 32768);
        settings->setLimit(TmpAppSettings::kCoverMaxBytesKey, kCoverLimit);
        return true;
    }();
    Q_UNUSED(prepared)
}

void freshFolders()
{
    for (const QString &folder : {DataFolderPath(), BooksFolderPath()}) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    FuzzSupport::writeFile(DataFolderPath() + BookFileKey(7) + QStringLiteral(".dat"), kPendingBook);
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    settings->logOut();
    settings->guid.clear();
}

bool isSafeAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool isBookArchive(const QString &path)
{
    QuaZip zip(path);
    return zip.open(QuaZip::mdUnzip) && zip.setCurrentFile(QStringLiteral("META-INF/container.xml"));
}

bool isBookData(const QString &path, const QString &key)
{
    QFile file(path);
    bool ok = false;
    const QVariantMap book = file.open(QIODevice::ReadOnly) ? JsonParser().parseObject(file.readAll(), &ok) : QVariantMap();
    bool idOk = false;
    const int id = book.value(QStringLiteral("id")).toInt(&idOk);
    return ok && idOk && BookFileKey(id) == key;
}

// Every file the run left in folder, by what its name says it is.
bool filesAreWhole(const QString &folder, const QStringList &kinds)
{
    static const QRegularExpression named(QStringLiteral("^([0-9a-f]{32})\\.([a-z]+)$"));
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = named.match(file.fileName());
        const QString key = match.captured(1);
        const QString kind = match.captured(2);
        if (!match.hasMatch() || !kinds.contains(kind) || !file.isFile())
            return false;
        if (kind == QLatin1String("cow") && (file.size() == 0 || file.size() > kCoverLimit))
            return false;
        if (kind == QLatin1String("tvr") && !isBookArchive(file.filePath()))
            return false;
        if (kind == QLatin1String("dat") && key != BookFileKey(-1) && !isBookData(file.filePath(), key))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    FuzzSupport::check(kApplication, "no application");
    prepareOnce();
    freshFolders();

    const QList<ReplyScript> replies = ScriptedNetwork::parse(FuzzSupport::bytes(data, size));
    ScriptedNetwork network(replies);
    auto page = std::make_unique<SynchroniseBooks>();
    bool ended = false;
    QObject::connect(page.get(), &SynchroniseBooks::appCanBeClose, [&ended] { ended = true; });
    // Nothing waits for the user then: what would be a message box is logged.
    page->closeAfterSync = true;
    page->startSync();
    FuzzSupport::check(FuzzSupport::runEventsUntil([&ended] { return ended; }), "the run does not end");
    page.reset();
    FuzzSupport::runEventsUntil([&network] { return network.running() == 0; });

    const QList<ScriptedNetwork::Request> requests = network.requests();
    for (const ScriptedNetwork::Request &request : requests)
        FuzzSupport::check(isSafeAddress(request.url), "the run asks for an address that is not plain https");
    FuzzSupport::check(requests.size() <= replies.size() + kRequestsBeyondTheReplies,
                       "the run asks on and on where no server answers");
    FuzzSupport::check(filesAreWhole(DataFolderPath(), {QStringLiteral("dat")})
                               && filesAreWhole(BooksFolderPath(), {QStringLiteral("tvr"), QStringLiteral("cow")}),
                       "the run leaves a file it should not");
    return 0;
}
