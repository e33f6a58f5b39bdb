#include "bookservicestandin.h"
#include "filemanagement.h"
#include "pendingevents.h"
#include "singleton.h"
#include "store/bookkey.h"
#include "store/datalocations.h"
#include "store/jsonparser.h"
#include "store/jsonserializer.h"
#include "synchronisebooks.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The session registered for this device in init; ReloginThenOk checks that the settings' guid has
// moved away from this value after the silent re-login.
const QString kDeviceId = QStringLiteral("TVR_11-22-33-44-556677");
const QString kUser = QStringLiteral("reader");
// The password mixes an ampersand, a space, an equals sign and a non-ASCII letter, so the log-in
// is exercised with characters that form and URL encodings treat specially.
const QString kPassword = QStringLiteral("p&ss w=rd\u00e9");

// Each value selects one setup branch in prepare and one row in scenarios_data, and picks the
// final file checks in scenarios.
enum class Scenario {
    TwoBooksWithEdits,
    ReloginThenOk,
    TwoLoginRequired,
    EmptyList,
    WrongIdInBookData,
    RefusedUpload,
    EditDuringUpload,
    NetworkErrorWhileClosing,
    CloseTimeRunCompletes,
    CloseTimeLimit,
    StopDuringDownload,
    HungRequestTimedOut,
    LateReplyOfStoppedRun,
    ButtonStopWhileListAwaited,
    ButtonStopDuringDownload,
    CloseDuringRun,
    BookDataFailsWhileClosing,
    NoArchiveAddress,
    BookIdsOutOfRange,
};

// One local highlight made in the reader and not yet on the service.
QVariantMap localHighlight(const QString &localId, int tocId)
{
    // The id is also the second ';'-separated field of "data", which is the field copiesOnService
    // matches on. bookId is tocId / 100 in integer division: storeBookDataLocally passes id * 100
    // + 1, so book 11 gets tocId 1101 and bookId 11.
    return QVariantMap{{QStringLiteral("id"), localId},
                       {QStringLiteral("data"), QStringLiteral("js3;%1;p1_0_9").arg(localId)},
                       {QStringLiteral("text"), QStringLiteral("The first")},
                       {QStringLiteral("category"), 2},
                       {QStringLiteral("tocId"), tocId},
                       {QStringLiteral("percentage"), 0.25},
                       {QStringLiteral("bookId"), tocId / 100}};
}

// The local identity of the highlight localHighlight makes for a book.
QString localIdentity(int bookId)
{
    // This is text concatenation, not addition: book 11 gives "170000000011", which is the id
    // storeBookDataLocally gives that book's highlight.
    return QStringLiteral("1700000000%1").arg(bookId);
}

// How often the service holds a highlight with that local identity.
int copiesOnService(const QVariantMap &bookData, const QString &identity)
{
    // A "data" value such as "js3;170000000011;p1_0_9" splits into three fields, and field 1 is
    // compared with the identity. A value with fewer fields yields an empty string from value(1).
    int copies = 0;
    // Missing "annotations" or "highlights" keys give an empty map, so the count is 0 rather than
    // an error.
    const QVariantMap highlights = bookData.value("annotations").toMap().value("highlights").toMap();
    for (const QVariant &entry : highlights)
        copies += entry.toMap().value("data").toString().split(';').value(1) == identity ? 1 : 0;
    return copies;
}

// Every file under the folders a run might write to by mistake, with its size
// and time; the data and books folders and the service's own are left out.
QMap<QString, QPair<qint64, QDateTime>> filesOutsideDataFolders(const QString &serviceFolder)
{
    // Each file's size and modification time are kept, so comparing two snapshots catches files
    // that were added, removed, resized or rewritten.
    QMap<QString, QPair<qint64, QDateTime>> files;
    // The service folder gets a trailing slash so that a sibling folder whose name merely starts
    // the same way is still scanned.
    const QStringList left{DataFolderPath(), BooksFolderPath(), serviceFolder + "/"};
    for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        QDirIterator it(qEnvironmentVariable(variable), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A path is recorded only if it starts with none of the excluded prefixes.
            if (std::none_of(left.begin(), left.end(), [&](const QString &folder) { return path.startsWith(folder); }))
                files.insert(path, {it.fileInfo().size(), it.fileInfo().lastModified()});
        }
    }
    return files;
}

} // namespace

// These registrations let the enums and the Fault struct be used as QTest data columns and read
// back with QFETCH.
Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(BookServiceStandIn::Route)
Q_DECLARE_METATYPE(BookServiceStandIn::Fault)

class TestSynchroniseBooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scenarios_data();
    void scenarios();
    void looks_data();
    void looks();
    void retranslation();
    void faultyService_data();
    void faultyService();
    void twoAccounts();
    void importedBooksNeverUploaded();

private:
    // Runs one synchronisation to its end; returns how long it took.
    void runToEnd();
    void prepare(Scenario scenario);
    QStringList recordedRequests() const;
    void watchBoxes();
    // The service's copy of a book as this device last synchronised it.
    void storeBookDataLocally(int id, bool withEdit);
    void placeArchive(int id);
    QByteArray fileBytes(const QString &path) const;
    QString dataFile(int id) const;
    QString archiveFile(int id) const;

    // Recreated in every init, so books, pushed faults and recorded requests never carry over from
    // one test to the next.
    std::unique_ptr<BookServiceStandIn> m_service;
    std::unique_ptr<SynchroniseBooks> m_page;
    std::unique_ptr<FileManagement> m_files;
    // A process-wide singleton that is not owned here. It outlives each test, which is why init
    // resets every value a test may change: timeouts, limits, credentials and the guid.
    TmpAppSettings *m_settings = nullptr;
    // Short names of the page's signals and "box: " entries, in the order they happened; tests
    // compare the whole list, so extra or reordered entries fail.
    QStringList m_signals;
    QTimer m_boxWatcher;
    // Made once per test run; filesOutsideDataFolders is told to skip it.
    QString m_standinFolder;
    // Called with each request as the service reports it. cleanup clears it so that one test's
    // hook never fires in the next test.
    std::function<void(const BookServiceStandIn::Request &)> m_onRequest;
};

void TestSynchroniseBooks::initTestCase()
{
    // The environment is prepared before the singleton is first fetched, so the settings object is
    // created in the test environment.
    TestEnvironment::prepare();
    m_settings = Singleton<TmpAppSettings>::instance();
    m_standinFolder = TestEnvironment::makeTempDir(QStringLiteral("standin"));
    connect(&m_boxWatcher, &QTimer::timeout, this, &TestSynchroniseBooks::watchBoxes);
    // Polls for modal boxes every 20 ms for the whole test run.
    m_boxWatcher.start(20);
}

void TestSynchroniseBooks::init()
{
    m_service = std::make_unique<BookServiceStandIn>();
    QVERIFY(m_service->start(m_standinFolder));
    m_service->addAccount(kUser, kPassword);
    m_service->addSession(kDeviceId, kUser);
    m_service->useInSettings(m_settings);
    // Generous defaults: 30 s per transfer, 60 s for a close-time run and 120 s request deadline.
    // Individual tests lower them so that timeouts fire within the QTRY waits.
    m_settings->setTransferTimeout(30000);
    m_settings->setCloseSyncLimit(60000);
    m_settings->setLimit(TmpAppSettings::kRequestDeadlineKey, 120000);
    // Logging out first discards anything a previous test left behind, such as a new guid from a
    // re-login or cleared credentials, before the known account is set again.
    m_settings->logOut();
    m_settings->setCredentials({{QStringLiteral("username"), kUser}, {QStringLiteral("password"), kPassword}, {QStringLiteral("guid"), kDeviceId}});
    // The guid is set both in the credentials and in the field; ReloginThenOk later checks that
    // the two agree.
    m_settings->guid = kDeviceId;
    // The service reports only an index, so the request is looked up in requests() at that
    // position.
    connect(m_service.get(), &BookServiceStandIn::requestReceived, this, [this](int index) {
        if (m_onRequest)
            m_onRequest(m_service->requests().at(index));
    });

    m_files = std::make_unique<FileManagement>(nullptr);
    // Only plain and hidden files are removed, not subfolders. This happens before the page is
    // made, so the page starts with no files from an earlier test.
    for (const QString &folder : {BooksFolderPath(), DataFolderPath()}) {
        QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            QVERIFY(dir.remove(name));
    }
    m_page = std::make_unique<SynchroniseBooks>(nullptr);
    m_signals.clear();
    // Each signal is recorded under a short name, and the expected lists in the tests use these
    // names.
    connect(m_page.get(), &SynchroniseBooks::syncronisationCompleted, this, [this] { m_signals << "completed"; });
    connect(m_page.get(), &SynchroniseBooks::jumpToMyBooks, this, [this] { m_signals << "jump"; });
    connect(m_page.get(), &SynchroniseBooks::appCanBeClose, this, [this] { m_signals << "close"; });
    connect(m_page.get(), &SynchroniseBooks::showLoginScreen, this, [this] { m_signals << "login"; });
}

void TestSynchroniseBooks::cleanup()
{
    // The hook goes first, so nothing that reaches into m_page or m_files runs while they are
    // being destroyed. The page goes before the service that its requests talk to.
    m_onRequest = nullptr;
    m_page.reset();
    m_files.reset();
    m_service.reset();
}

void TestSynchroniseBooks::watchBoxes()
{
    // Only a modal QMessageBox is handled. Its text is recorded with a prefix, so TwoLoginRequired
    // expects "box: Session Expired".
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        m_signals << QStringLiteral("box: ") + box->text();
        // Closing the box with Ok lets the code that opened it go on.
        box->done(QMessageBox::Ok);
    }
}

QString TestSynchroniseBooks::dataFile(int id) const
{
    // Id -1 names the book list's own file. The tests save and read the list through this name.
    return DataFolderPath() + BookFileKey(id) + QStringLiteral(".dat");
}

QString TestSynchroniseBooks::archiveFile(int id) const
{
    return BooksFolderPath() + BookFileKey(id) + QStringLiteral(".tvr");
}

QByteArray TestSynchroniseBooks::fileBytes(const QString &path) const
{
    QFile file(path);
    // A missing file and an empty one both give an empty array, so tests that check for absence
    // use QFile::exists instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSynchroniseBooks::storeBookDataLocally(int id, bool withEdit)
{
    // The local copy starts as the service's current book data. With withEdit, a highlight whose
    // id is localIdentity(id) and whose tocId is id * 100 + 1 is added and waits to be uploaded.
    m_files->saveCurrentFile(id, QString::fromUtf8(JsonSerializer().serialize(m_service->bookData(id))));
    if (withEdit)
        QVERIFY(m_files->saveHighlightToDisk(id, localHighlight(QStringLiteral("1700000000%1").arg(id), id * 100 + 1), true));
}

void TestSynchroniseBooks::placeArchive(int id)
{
    // A placeholder archive. Tests expect no archive request for such a book, and
    // TwoBooksWithEdits checks that these bytes survive the run.
    QFile file(archiveFile(id));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("archive already here");
}

QStringList TestSynchroniseBooks::recordedRequests() const
{
    // Each entry is the route name, then the book id if there is one, then for uploads the
    // uploaded highlight id, for example "upload 11".
    QStringList order;
    for (const BookServiceStandIn::Request &r : m_service->requests()) {
        QString entry = BookServiceStandIn::routeName(r.route);
        // A book id of 0 marks requests that name no book, such as the list or the log-in.
        if (r.bookId != 0)
            entry += QLatin1Char(' ') + QString::number(r.bookId);
        if (r.route == BookServiceStandIn::Upload) {
            // The body is percent-encoded. The id is the text after the encoded opening id tag up
            // to the next encoded '<', and 8 is the marker's length: "...%3Cid%3E11%3C/id..."
            // gives "11".
            const int at = r.body.indexOf("%3Cid%3E");
            entry += QLatin1Char(' ') + QString::fromLatin1(r.body.mid(at + 8, r.body.indexOf("%3C", at + 8) - at - 8));
        }
        order << entry;
    }
    return order;
}

// Runs before startSync. It only seeds the service, the local files and the hooks; what the run
// then does is checked in scenarios.
void TestSynchroniseBooks::prepare(Scenario scenario)
{
    using Fault = BookServiceStandIn::Fault;
    using S = BookServiceStandIn;
    // A shared fault for the cases that answer the book list with a log-in demand.
    Fault loginRequired;
    loginRequired.serviceStatus = "LOGIN_REQUIRED";
    switch (scenario) {
    // Both books carry a local edit, but only book 12 already has its archive, so the expected
    // requests fetch the cover and archive for book 11 only.
    case Scenario::TwoBooksWithEdits:
        m_service->addBook(11, QStringLiteral("First"));
        m_service->addBook(12, QStringLiteral("Second"));
        storeBookDataLocally(11, true);
        storeBookDataLocally(12, true);
        placeArchive(12);
        break;
    case Scenario::ReloginThenOk:
        m_service->addBook(11, QStringLiteral("First"));
        placeArchive(11);
        // Expired sessions make the first list request demand a log-in. The expected row is list,
        // login, list, after which the run continues normally.
        m_service->expireSessions();
        break;
    case Scenario::TwoLoginRequired:
        m_service->addBook(11, QStringLiteral("First"));
        // A list file is stored beforehand so that the checks can prove the logged-out run left it
        // byte for byte.
        m_files->saveCurrentFile(-1, QStringLiteral("{\"status\":\"OK\",\"result\":[]}"));
        // Pushed twice: one is used by the first list request and one by the retry after the
        // silent re-login, so the second attempt also fails.
        m_service->pushFault(S::BookList, loginRequired);
        m_service->pushFault(S::BookList, loginRequired);
        break;
    case Scenario::EmptyList:
        break;
    case Scenario::WrongIdInBookData: {
        m_service->addBook(11, QStringLiteral("First"));
        m_service->addBook(12, QStringLiteral("Second"));
        placeArchive(11);
        placeArchive(12);
        // Only book 12 has a local edit. The fault makes the data reply for book 11 name id 12,
        // and that reply must not be stored under 11 or anywhere else.
        storeBookDataLocally(12, true);
        Fault wrongId;
        wrongId.wrongId = 12;
        m_service->pushFault(S::BookData, wrongId);
        break;
    }
    case Scenario::RefusedUpload: {
        m_service->addBook(11, QStringLiteral("First"));
        placeArchive(11);
        storeBookDataLocally(11, true);
        Fault refused;
        // The service refuses the upload. The local file must stay as it was and the edit must
        // still be pending afterwards.
        refused.serviceStatus = "REQUEST_DENIED";
        m_service->pushFault(S::Upload, refused);
        break;
    }
    case Scenario::EditDuringUpload: {
        m_service->addBook(11, QStringLiteral("First"));
        placeArchive(11);
        storeBookDataLocally(11, true);
        Fault slow;
        slow.delayMs = 100;
        m_service->pushFault(S::Upload, slow);
        // While the upload's reply is held back for 100 ms, a second highlight with tocId 1102 is
        // saved for book 11. The run must then not overwrite the file with the service's version.
        m_onRequest = [this](const S::Request &r) {
            if (r.route == S::Upload)
                m_files->saveHighlightToDisk(11, localHighlight(QStringLiteral("1700000000999"), 1102), true);
        };
        break;
    }
    case Scenario::NetworkErrorWhileClosing: {
        Fault unavailable;
        // The list fails with 503 during a close-time run; the expected result is a lone "close"
        // with no completion.
        unavailable.httpStatus = 503;
        m_service->pushFault(S::BookList, unavailable);
        m_page->closeAfterSync = true;
        break;
    }
    case Scenario::CloseTimeRunCompletes:
        m_service->addBook(11, QStringLiteral("First"));
        placeArchive(11);
        m_page->closeAfterSync = true;
        break;
    case Scenario::CloseTimeLimit: {
        m_service->addBook(11, QStringLiteral("First"));
        Fault trickle;
        trickle.hang = true;
        trickle.cutAfter = 300;
        m_service->pushFault(S::Archive, trickle);
        // An 800 ms limit on the close-time run ends it while the archive transfer is stalled.
        // Only "close" is expected, and no partial archive may remain.
        m_settings->setCloseSyncLimit(800);
        m_page->closeAfterSync = true;
        break;
    }
    case Scenario::StopDuringDownload: {
        m_service->addBook(11, QStringLiteral("First"));
        Fault trickle;
        // The archive reply is cut at 300 bytes and left hanging, so the run is still downloading
        // when it is stopped.
        trickle.hang = true;
        trickle.cutAfter = 300;
        m_service->pushFault(S::Archive, trickle);
        m_onRequest = [this](const S::Request &r) {
            // Once the service has sent the archive's first bytes.
            if (r.route == S::Archive)
                QTimer::singleShot(0, m_page.get(), &SynchroniseBooks::stopSync);
        };
        break;
    }
    case Scenario::HungRequestTimedOut: {
        m_service->addBook(11, QStringLiteral("First"));
        Fault hang;
        hang.hang = true;
        m_service->pushFault(S::BookData, hang);
        // A 300 ms transfer timeout ends the hung book-data request well within the test's waits.
        m_settings->setTransferTimeout(300);
        break;
    }
    case Scenario::ButtonStopDuringDownload: {
        // The download in flight completes; the second book is not started.
        m_service->addBook(11, QStringLiteral("First"));
        m_service->addBook(12, QStringLiteral("Second"));
        Fault slow;
        slow.delayMs = 300;
        m_service->pushFault(S::Archive, slow);
        m_onRequest = [this](const S::Request &r) {
            if (r.route == S::Archive)
                m_page->findChild<QPushButton *>(QStringLiteral("btnSync"))->click();
        };
        break;
    }
    case Scenario::CloseDuringRun:
        m_service->addBook(11, QStringLiteral("First"));
        placeArchive(11);
        m_onRequest = [this](const S::Request &r) {
            if (r.route != S::BookList)
                return;
            // A second startSync while the run is in progress, now with closeAfterSync set, must
            // not start another run; only one list and one data request are expected.
            m_page->closeAfterSync = true;
            m_page->startSync();
        };
        break;
    case Scenario::BookDataFailsWhileClosing: {
        m_service->addBook(11, QStringLiteral("First"));
        Fault broken;
        broken.httpStatus = 500;
        // A 500 status with an empty body.
        broken.body = "";
        m_service->pushFault(S::BookData, broken);
        m_page->closeAfterSync = true;
        break;
    }
    case Scenario::NoArchiveAddress: {
        m_service->addBook(11, QStringLiteral("First"));
        m_service->addBook(12, QStringLiteral("Second"));
        placeArchive(12);
        QVariantMap data = m_service->bookData(11);
        // Without the "bookData" entry the data has no archive address. Book 11's data is still
        // saved, no archive is fetched, and the run moves on to book 12.
        data.remove(QStringLiteral("bookData"));
        m_service->setBookData(11, data);
        break;
    }
    case Scenario::BookIdsOutOfRange: {
        // Only 11 names a book; each other entry would name the list's own
        // file, book 0's, or wrap to 11.
        m_service->addBook(11, QStringLiteral("First"));
        placeArchive(11);
        QVariantList entries;
        // 4294967307 is 2^32 + 11, so a conversion that keeps only the low 32 bits would turn it
        // into 11.
        for (const QVariant &id : QVariantList{-1, "../x", "1/2", 4294967307.0, 11}) {
            QVariantMap entry = m_service->bookRecord(11);
            entry.insert(QStringLiteral("id"), id);
            entries << entry;
        }
        Fault list;
        // This body replaces the list reply, so the page sees all five entries, each otherwise
        // identical to book 11's record.
        list.body = JsonSerializer().serialize(QVariantMap{{"status", "OK"}, {"result", entries}});
        m_service->pushFault(S::BookList, list);
        break;
    }
    case Scenario::LateReplyOfStoppedRun:
    case Scenario::ButtonStopWhileListAwaited: {
        // The run is stopped while its list reply waits at the service.
        m_service->addBook(11, QStringLiteral("First"));
        Fault slow;
        slow.delayMs = 300;
        m_service->pushFault(S::BookList, slow);
        // The two scenarios share their setup and differ only in how the stop is triggered.
        const bool byButton = scenario == Scenario::ButtonStopWhileListAwaited;
        m_onRequest = [this, byButton](const S::Request &r) {
            if (r.route != S::BookList)
                return;
            if (byButton)
                m_page->findChild<QPushButton *>(QStringLiteral("btnSync"))->click();
            else
                m_page->stopSync();
        };
        break;
    }
    }
}

void TestSynchroniseBooks::scenarios_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("emitted");

    // The signals of a normal, successful run.
    const QStringList done{"completed", "jump"};
    QTest::newRow("two books with edits, one archive on disk")
            << Scenario::TwoBooksWithEdits
            << QStringList{"list", "upload 11", "data 11", "cover 11", "archive 11", "upload 12", "data 12"} << done;
    QTest::newRow("LOGIN_REQUIRED, then OK after the silent re-login")
            << Scenario::ReloginThenOk << QStringList{"list", "login", "list", "data 11"} << done;
    QTest::newRow("LOGIN_REQUIRED twice: logged out")
            << Scenario::TwoLoginRequired << QStringList{"list", "login", "list"}
            << QStringList{"box: Session Expired", "login"};
    QTest::newRow("empty list") << Scenario::EmptyList << QStringList{"list"} << done;
    QTest::newRow("book data naming another id is refused")
            << Scenario::WrongIdInBookData << QStringList{"list", "data 11", "upload 12", "data 12"} << done;
    QTest::newRow("refused upload keeps the edits")
            << Scenario::RefusedUpload << QStringList{"list", "upload 11", "data 11"} << done;
    QTest::newRow("edit saved while the upload is in flight")
            << Scenario::EditDuringUpload << QStringList{"list", "upload 11", "data 11"} << done;
    QTest::newRow("network error during the close-time run")
            << Scenario::NetworkErrorWhileClosing << QStringList{"list"} << QStringList{"close"};
    QTest::newRow("close-time run completes")
            << Scenario::CloseTimeRunCompletes << QStringList{"list", "data 11"}
            << QStringList{"completed", "jump", "close"};
    QTest::newRow("close-time run cut by its limit")
            << Scenario::CloseTimeLimit << QStringList{"list", "data 11", "cover 11", "archive 11"}
            << QStringList{"close"};
    QTest::newRow("stop during a download")
            << Scenario::StopDuringDownload << QStringList{"list", "data 11", "cover 11", "archive 11"} << QStringList{};
    QTest::newRow("hung request ended by its time-out")
            << Scenario::HungRequestTimedOut << QStringList{"list", "data 11"} << QStringList{"completed"};
    QTest::newRow("late reply of a stopped run dropped")
            << Scenario::LateReplyOfStoppedRun << QStringList{"list"} << QStringList{};
    QTest::newRow("button stop while the list is awaited")
            << Scenario::ButtonStopWhileListAwaited << QStringList{"list"} << QStringList{};
    QTest::newRow("button stop during a download")
            << Scenario::ButtonStopDuringDownload << QStringList{"list", "data 11", "cover 11", "archive 11"} << done;
    QTest::newRow("closing during a run starts no second run")
            << Scenario::CloseDuringRun << QStringList{"list", "data 11"} << QStringList{"completed", "jump", "close"};
    QTest::newRow("book data without an archive address: saved, next book")
            << Scenario::NoArchiveAddress << QStringList{"list", "data 11", "data 12"} << done;
    QTest::newRow("book data failing while closing")
            << Scenario::BookDataFailsWhileClosing << QStringList{"list", "data 11"}
            << QStringList{"completed", "close"};
    QTest::newRow("book list entries without a valid id are skipped")
            << Scenario::BookIdsOutOfRange << QStringList{"list", "data 11"} << done;
}

void TestSynchroniseBooks::scenarios()
{
    QFETCH(Scenario, scenario);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, emitted);

    prepare(scenario);
    const QByteArray dataBefore11 = fileBytes(dataFile(11));
    const QByteArray dataBefore12 = fileBytes(dataFile(12));
    const QByteArray listBefore = fileBytes(dataFile(-1));
    m_page->startSync();

    // First wait for the expected number of requests and signals, up to 10 s each. The exact lists
    // are compared only after pending events have run, so a late extra request or signal still
    // fails the test.
    QTRY_COMPARE_WITH_TIMEOUT(recordedRequests().size(), requests.size(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_signals.size(), emitted.size(), 10000);
    // The stopped run's request let go of its connection: its late answer reaches no one.
    if (scenario == Scenario::LateReplyOfStoppedRun || scenario == Scenario::ButtonStopWhileListAwaited)
        QTRY_COMPARE_WITH_TIMEOUT(m_service->openConnections(), 0, 10000);
    runPendingEvents();
    QCOMPARE(recordedRequests(), requests);
    QCOMPARE(m_signals, emitted);

    // A separate instance reads back what the run left on disk.
    FileManagement files(nullptr);
    const QVariantMap stored11 = files.readBookDataFromDisk(11);
    switch (scenario) {
    case Scenario::TwoBooksWithEdits:
        // The service's version replaced both files: the uploads got service ids.
        QVERIFY(files.getUpdatedData(11).isEmpty());
        QVERIFY(files.getUpdatedData(12).isEmpty());
        QCOMPARE(stored11, m_service->bookData(11));
        QCOMPARE(stored11.value("annotations").toMap().value("highlights").toMap().size(), 1);
        QCOMPARE(fileBytes(archiveFile(11)), m_service->archive(11));
        QCOMPARE(fileBytes(archiveFile(12)), QByteArray("archive already here"));
        // The cover file exists only for book 11, the one whose archive was downloaded in this
        // run.
        QVERIFY(QFile::exists(m_files->getBooksLocation() + BookFileKey(11) + ".cow"));
        QVERIFY(!QFile::exists(m_files->getBooksLocation() + BookFileKey(12) + ".cow"));
        break;
    case Scenario::ReloginThenOk:
        QCOMPARE(m_settings->credentials().value("guid").toString(), m_settings->guid);
        // The silent re-login gave the device a new guid. The third recorded request, the retried
        // list, was already sent with that guid.
        QVERIFY(m_settings->guid != kDeviceId);
        QCOMPARE(m_service->requests().at(2).deviceId, m_settings->guid);
        QCOMPARE(stored11, m_service->bookData(11));
        break;
    case Scenario::TwoLoginRequired:
        // After the second log-in demand the credentials are cleared, meaning the user was logged
        // out.
        QVERIFY(m_settings->credentials().isEmpty());
        QCOMPARE(fileBytes(dataFile(-1)), listBefore);
        break;
    case Scenario::EmptyList: {
        const QVariantMap list = JsonParser().parseObject(fileBytes(dataFile(-1)));
        QCOMPARE(list.value("status").toString(), QStringLiteral("OK"));
        QCOMPARE(m_page->findChild<QProgressBar *>("prgTotal")->maximum(), -100);
        break;
    }
    case Scenario::WrongIdInBookData:
        // The reply that named the wrong id was stored neither under its requested id nor under id
        // 0.
        QVERIFY(!QFile::exists(dataFile(11)));
        QVERIFY(!QFile::exists(dataFile(0)));
        QVERIFY(files.getUpdatedData(12).isEmpty());
        QCOMPARE(files.readBookDataFromDisk(12), m_service->bookData(12));
        // Book 12's file differs from the copy stored before the run, so it was replaced.
        QVERIFY(dataBefore12 != fileBytes(dataFile(12)));
        break;
    case Scenario::RefusedUpload:
        // The refused upload left the file exactly as it was, and its edit stays pending.
        QCOMPARE(fileBytes(dataFile(11)), dataBefore11);
        QVERIFY(!files.getUpdatedData(11).isEmpty());
        break;
    case Scenario::EditDuringUpload: {
        // Both edits wait for the next run; the file was not replaced.
        const QVariantMap highlights = stored11.value("annotations").toMap().value("highlights").toMap();
        QVERIFY(highlights.contains("1700000000999"));
        QVERIFY(highlights.contains("170000000011"));
        // 1102 is the tocId of the highlight saved during the upload, so the pending data still
        // includes it.
        QVERIFY(files.getUpdatedData(11).contains("1102"));
        break;
    }
    case Scenario::StopDuringDownload:
    case Scenario::CloseTimeLimit: {
        // Only the cover arrived; no archive, whole or partial, is left.
        QDir books(m_files->getBooksLocation());
        QCOMPARE(books.entryList(QDir::Files | QDir::Hidden), QStringList{BookFileKey(11) + ".cow"});
        QCOMPARE(stored11, m_service->bookData(11));
        break;
    }
    case Scenario::HungRequestTimedOut:
        // The failed run ends with the library shown as far as it came, and no jump.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->findChild<QPushButton *>("btnSync")->text(), QStringLiteral("Synchronise"), 5000);
        // The hung data request was given up and nothing was stored for the book.
        QVERIFY(!QFile::exists(dataFile(11)));
        QCOMPARE(m_signals, QStringList{"completed"});
        break;
    case Scenario::BookIdsOutOfRange: {
        // The list is stored as it came; no other file was written for its entries.
        QCOMPARE(JsonParser().parseObject(fileBytes(dataFile(-1))).value("result").toList().size(), 5);
        QStringList dataFiles = QDir(DataFolderPath()).entryList(QDir::Files | QDir::Hidden);
        dataFiles.sort();
        QStringList expected{BookFileKey(-1) + ".dat", BookFileKey(11) + ".dat"};
        expected.sort();
        QCOMPARE(dataFiles, expected);
        QCOMPARE(QDir(BooksFolderPath()).entryList(QDir::Files | QDir::Hidden), QStringList{BookFileKey(11) + ".tvr"});
        break;
    }
    case Scenario::LateReplyOfStoppedRun:
    case Scenario::ButtonStopWhileListAwaited:
        // The stopped run wrote neither the list file nor the book's file.
        QVERIFY(!QFile::exists(dataFile(-1)));
        QVERIFY(!QFile::exists(dataFile(11)));
        break;
    case Scenario::ButtonStopDuringDownload:
        // The download already in flight finished in full. Book 12 was never started, and the
        // button is back to its idle text.
        QCOMPARE(fileBytes(archiveFile(11)), m_service->archive(11));
        QVERIFY(!QFile::exists(dataFile(12)));
        QCOMPARE(m_page->findChild<QPushButton *>("btnSync")->text(), QStringLiteral("Synchronise"));
        break;
    case Scenario::BookDataFailsWhileClosing:
        // The failed data request left no file for the book.
        QVERIFY(!QFile::exists(dataFile(11)));
        break;
    case Scenario::NoArchiveAddress:
        QCOMPARE(stored11, m_service->bookData(11));
        QVERIFY(!QFile::exists(archiveFile(11)));
        break;
    case Scenario::NetworkErrorWhileClosing:
    case Scenario::CloseTimeRunCompletes:
    case Scenario::CloseDuringRun:
        break;
    }
}

// The page's looks: what the bar, the button and the label show at a moment
// of a run. "running" is read while the list request waits at the service.
void TestSynchroniseBooks::looks_data()
{
    // "moment" selects the fault and the point at which the widgets are read.
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<int>>("total"); // minimum, maximum, value

    const QString idle = QStringLiteral("In order to download your eBooks and to synchronize your annotations, please press the Synchronize button.");
    const QString busy = QStringLiteral("Synchronisation in progress...");
    QTest::newRow("initial") << "initial"
                             << "Synchronise" << idle << QList<int>{0, 100, 0};
    // A 0..0 range shows QProgressBar's busy indicator. -1 is the value a reset bar holds for a
    // minimum of 0.
    QTest::newRow("running") << "running"
                             << "Stop Synchronisation" << busy << QList<int>{0, 0, -1};
    QTest::newRow("finished, two books") << "finished"
                                         << "Synchronise" << idle << QList<int>{0, 100, 100};
    QTest::newRow("failed book data") << "failed"
                                      << "Synchronise" << idle << QList<int>{0, 100, 0};
    QTest::newRow("expired log-in") << "expired"
                                    << "Synchronise" << idle << QList<int>{0, 0, 0};
    QTest::newRow("offline keeps the running label and bar") << "offline"
                                                             << "Synchronise" << busy << QList<int>{0, 0, -1};
}

// One row per moment. The page is driven through its button and the texts and the total bar are
// then read.
void TestSynchroniseBooks::looks()
{
    QFETCH(QString, moment);
    QFETCH(QString, button);
    QFETCH(QString, label);
    QFETCH(QList<int>, total);

    using Fault = BookServiceStandIn::Fault;
    using S = BookServiceStandIn;
    m_service->addBook(11, QStringLiteral("First"));
    m_service->addBook(12, QStringLiteral("Second"));
    // Both archives are on disk, so a successful run needs no downloads.
    placeArchive(11);
    placeArchive(12);
    auto *btn = m_page->findChild<QPushButton *>("btnSync");
    auto *info = m_page->findChild<QLabel *>("lblSyncInfo");
    auto *bar = m_page->findChild<QProgressBar *>("prgTotal");
    QStringList seen;
    Fault fault;
    // The list reply is held back for 200 ms, and the widgets are read as the request arrives,
    // while the run is waiting for it.
    if (moment == "running") {
        fault.delayMs = 200;
        m_service->pushFault(S::BookList, fault);
        m_onRequest = [&](const S::Request &) {
            seen << btn->text() << info->text() << QString::number(bar->minimum()) << QString::number(bar->maximum())
                 << QString::number(bar->value());
        };
    } else if (moment == "failed") {
        // The service answers the book data with an error status.
        fault.serviceStatus = "ERROR";
        m_service->pushFault(S::BookData, fault);
    } else if (moment == "expired") {
        // Two log-in demands, one for the first list request and one for the retry.
        fault.serviceStatus = "LOGIN_REQUIRED";
        m_service->pushFault(S::BookList, fault);
        m_service->pushFault(S::BookList, fault);
    } else if (moment == "offline") {
        // A 500 on the list.
        fault.httpStatus = 500;
        m_service->pushFault(S::BookList, fault);
    }
    if (moment != "initial") {
        btn->click();
        // The wait ends on the first emitted signal, or for "failed" once the list and the first
        // data request have arrived, or for "running" once the hook has read the widgets.
        QTRY_VERIFY_WITH_TIMEOUT(!m_signals.isEmpty() || (moment == "failed" && m_service->requests().size() == 2)
                                         || (moment == "running" && !seen.isEmpty()),
                                 10000);
        // Then the end of the run, which gives the button back.
        if (moment != "running")
            QTRY_COMPARE_WITH_TIMEOUT(btn->text(), QStringLiteral("Synchronise"), 10000);
        // Any late updates are applied before the final reading.
        runPendingEvents();
    }
    if (moment == "running") {
        // The running reading is compared as one list in the same order the hook filled it.
        QCOMPARE(seen, (QStringList{button, label, QString::number(total[0]), QString::number(total[1]), QString::number(total[2])}));
        return;
    }
    QCOMPARE(btn->text(), button);
    QCOMPARE(info->text(), label);
    QCOMPARE((QList<int>{bar->minimum(), bar->maximum(), bar->value()}), total);
}

// The English catalogue rewords the button: the start, a language change
// during the run and the normal end each show their own text.
void TestSynchroniseBooks::retranslation()
{
    QTranslator english;
    // Loaded from the application's resources; the test fails at once if the catalogue is missing.
    QVERIFY(english.load(QStringLiteral(":/translation/tarvello_en")));
    QCoreApplication::installTranslator(&english);
    QCoreApplication::processEvents(); // the change reaches the idle page first
    m_service->addBook(11, QStringLiteral("First"));
    placeArchive(11);
    BookServiceStandIn::Fault slow;
    slow.delayMs = 300;
    // The list reply is held back so that the language change arrives while the run is in
    // progress.
    m_service->pushFault(BookServiceStandIn::BookList, slow);
    auto *btn = m_page->findChild<QPushButton *>("btnSync");
    auto *info = m_page->findChild<QLabel *>("lblSyncInfo");
    QStringList shown;
    // Records the button's text before the change, then the button and the label after it.
    m_onRequest = [&](const BookServiceStandIn::Request &r) {
        if (r.route != BookServiceStandIn::BookList)
            return;
        shown << btn->text();
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(m_page.get(), &change);
        shown << btn->text() << info->text();
    };
    m_page->startSync();
    // The run has ended once "completed" and "jump" have both arrived.
    QTRY_COMPARE_WITH_TIMEOUT(m_signals.size(), 2, 10000);
    shown << btn->text();
    // The same readings are taken on the idle page after the run.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(m_page.get(), &change);
    shown << btn->text() << info->text();
    QCoreApplication::removeTranslator(&english);

    const char *idle = "In order to download your eBooks and to synchronize your annotations, please press the Synchronize button.";
    // Expected in the order collected: the in-run button before and after the change, the in-run
    // label, then the idle button before and after, and the idle label.
    QCOMPARE(shown, (QStringList{"Stop the synchronization", "Stop the synchronisation", english.translate("SynchroniseBooks", "Synchronisation in progress..."), "Synchronise", "Synchronize", english.translate("SynchroniseBooks", idle)}));
}

void TestSynchroniseBooks::runToEnd()
{
    // Waits up to 20 s for the button to return to its idle text, which marks the end of the run.
    auto *button = m_page->findChild<QPushButton *>("btnSync");
    m_page->startSync();
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("Synchronise"), 20000);
    runPendingEvents(); // nothing late may follow
}

// One fault per row against a book with a local highlight waiting: the faulty
// run, a good run, a third run. Every reply is bounded in time and size.
void TestSynchroniseBooks::faultyService_data()
{
    using S = BookServiceStandIn;
    QTest::addColumn<S::Route>("route");
    QTest::addColumn<S::Fault>("fault");
    QTest::addColumn<QString>("capKey"); // the route's size limit, lowered for the faulty run
    QTest::addColumn<bool>("uploadTaken"); // the faulty run's upload reaches the service

    // The malformed body is a JSON object cut off partway through.
    const QByteArray ok = "{\"status\":\"OK\"}";
    const QByteArray malformed = "{\"status\":\"OK\",\"result\":{\"id\":11,";
    // Builds a default Fault and lets the row's lambda set the fields it needs.
    const auto fault = [](const std::function<void(S::Fault &)> &set) {
        S::Fault f;
        set(f);
        return f;
    };
    QTest::newRow("upload 500 with an OK body")
            << S::Upload << fault([&](S::Fault &f) { f.httpStatus = 500; f.body = ok; }) << QString() << false;
    QTest::newRow("upload OK body, then the connection cut")
            << S::Upload << fault([&](S::Fault &f) { f.body = ok; f.extraLength = 20; }) << QString() << false;
    QTest::newRow("upload cut mid-reply")
            << S::Upload << fault([](S::Fault &f) { f.cutAfter = 5; }) << QString() << false;
    QTest::newRow("upload never answers")
            << S::Upload << fault([](S::Fault &f) { f.hang = true; }) << QString() << false;
    QTest::newRow("upload 302 with an OK body")
            << S::Upload << fault([&](S::Fault &f) { f.httpStatus = 302; f.body = ok; }) << QString() << false;
    QTest::newRow("upload malformed JSON")
            << S::Upload << fault([&](S::Fault &f) { f.body = malformed; }) << QString() << false;
    QTest::newRow("book list 500")
            << S::BookList << fault([](S::Fault &f) { f.httpStatus = 500; }) << QString() << false;
    QTest::newRow("book list never answers")
            << S::BookList << fault([](S::Fault &f) { f.hang = true; }) << QString() << false;
    QTest::newRow("book list drip-fed")
            << S::BookList << fault([](S::Fault &f) { f.dripMs = 40; }) << QString() << false;
    QTest::newRow("book list over its cap")
            << S::BookList << S::Fault() << TmpAppSettings::kBookListMaxBytesKey << false;
    QTest::newRow("book list malformed JSON")
            << S::BookList << fault([&](S::Fault &f) { f.body = malformed; }) << QString() << false;
    QTest::newRow("book data 500 with a valid-looking body")
            << S::BookData << fault([](S::Fault &f) { f.httpStatus = 500; }) << QString() << true;
    QTest::newRow("book data never answers after an accepted upload")
            << S::BookData << fault([](S::Fault &f) { f.hang = true; }) << QString() << true;
    QTest::newRow("book data over its cap")
            << S::BookData << S::Fault() << TmpAppSettings::kBookDataMaxBytesKey << true;
    QTest::newRow("book data malformed JSON")
            << S::BookData << fault([&](S::Fault &f) { f.body = malformed; }) << QString() << true;
}

void TestSynchroniseBooks::faultyService()
{
    using S = BookServiceStandIn;
    QFETCH(S::Route, route);
    QFETCH(S::Fault, fault);
    QFETCH(QString, capKey);
    QFETCH(bool, uploadTaken);

    // One second, against the 120 s that init sets, so a hanging request is given up long before
    // runToEnd's 20 s wait.
    const int deadline = 1000;
    m_settings->setLimit(TmpAppSettings::kRequestDeadlineKey, deadline);
    m_service->addBook(11, QStringLiteral("First"));
    placeArchive(11);
    storeBookDataLocally(11, true);
    const QString identity = localIdentity(11);
    // The 500 reply carries a body that would read as success, so only the status code can reject
    // it.
    if (route == S::BookData && fault.httpStatus == 500)
        fault.body = JsonSerializer().serialize(QVariantMap{{"status", "OK"}, {"result", m_service->bookData(11)}});
    if (!capKey.isEmpty()) {
        // A well-formed answer one byte over the lowered limit.
        const int cap = 4096;
        // The limit is lowered only for the faulty run and raised again after it.
        m_settings->setLimit(capKey, cap);
        QVariantMap result = route == S::BookList ? QVariantMap() : m_service->bookData(11);
        // 4096 characters of padding alone exceed the 4096-byte cap once serialised.
        result.insert("padding", QString(cap, QLatin1Char('x')));
        // For the list, the real record for book 11 sits beside the padded entry, so the whole
        // reply is over its cap.
        const QVariant payload = route == S::BookList ? QVariant(QVariantList{m_service->bookRecord(11), result})
                                                      : QVariant(result);
        fault.body = JsonSerializer().serialize(QVariantMap{{"status", "OK"}, {"result", payload}});
    }
    m_service->pushFault(route, fault);
    // Snapshot of files outside the data folders, compared again after the faulty run.
    const auto outsideBefore = filesOutsideDataFolders(m_standinFolder);

    // The faulty run ends by the deadlines of its requests: runToEnd waits far
    // less than the default deadline would take.
    runToEnd();
    // A failed QTRY inside runToEnd returns from runToEnd only, so the test checks here whether it
    // failed and stops if so.
    QVERIFY2(!QTest::currentTestFailed(), "the faulty run ends by its deadlines");
    if (!capKey.isEmpty())
        m_settings->setLimit(capKey, qint64(16) << 20);
    QCOMPARE(filesOutsideDataFolders(m_standinFolder), outsideBefore);
    QStringList dataFiles = QDir(DataFolderPath()).entryList(QDir::Files | QDir::Hidden);
    // Whether the list file exists depends on the fault, so it is left out of the comparison.
    dataFiles.removeAll(BookFileKey(-1) + ".dat");
    QCOMPARE(dataFiles, QStringList{BookFileKey(11) + ".dat"});
    QCOMPARE(QDir(BooksFolderPath()).entryList(QDir::Files | QDir::Hidden), QStringList{BookFileKey(11) + ".tvr"});
    FileManagement files(nullptr);
    const QVariantMap highlights = files.readBookDataFromDisk(11).value("annotations").toMap().value("highlights").toMap();
    QVERIFY2(highlights.contains(identity), "the highlight stays in the book data file");
    // Pending data is empty exactly when the faulty run's upload was accepted by the service.
    QCOMPARE(files.getUpdatedData(11).isEmpty(), uploadTaken);
    QCOMPARE(copiesOnService(m_service->bookData(11), identity), uploadTaken ? 1 : 0);

    // The good run takes it, once.
    m_service->clearRequests();
    runToEnd();
    // Uploaded again only if the faulty run's upload did not arrive. Either way, the service ends
    // with one copy.
    QCOMPARE(m_service->requests(S::Upload).size(), uploadTaken ? 0 : 1);
    QCOMPARE(copiesOnService(m_service->bookData(11), identity), 1);
    QCOMPARE(files.readBookDataFromDisk(11), m_service->bookData(11));
    QVERIFY(files.getUpdatedData(11).isEmpty());

    // The third has nothing to send.
    m_service->clearRequests();
    // The third run must send no upload and must not duplicate the highlight.
    runToEnd();
    QCOMPARE(m_service->requests(S::Upload).size(), 0);
    QCOMPARE(copiesOnService(m_service->bookData(11), identity), 1);
}

// A's highlight, made and not synchronised before A logged out, waits through
// B's log-in and run and reaches A's account at A's next run.
void TestSynchroniseBooks::twoAccounts()
{
    // The first account is the one init logged in.
    const QString anna = kUser;
    const QString bert = QStringLiteral("bert");
    const QString bertsDevice = QStringLiteral("TVR_55-66-77-88-990011");
    m_service->addAccount(bert, QStringLiteral("bert's password"));
    m_service->addSession(bertsDevice, bert);
    m_service->addBook(11, QStringLiteral("First"));
    m_service->addBook(12, QStringLiteral("Second"));
    placeArchive(11);
    placeArchive(12);
    storeBookDataLocally(11, true);
    // Book 12 has no local edit, so only book 11 has something to upload.
    storeBookDataLocally(12, false);
    const QByteArray annasFile = fileBytes(dataFile(11));
    const QString identity = localIdentity(11);

    // Switches the logged-in account and clears the recorded requests, so each run's requests are
    // checked on their own.
    const auto logInAs = [this](const QString &user, const QString &password, const QString &device) {
        m_settings->logOut();
        m_settings->setCredentials({{"username", user}, {"password", password}, {"guid", device}});
        m_settings->guid = device;
        m_service->clearRequests();
    };
    // The second account runs first, while the first account's edit is still pending.
    logInAs(bert, QStringLiteral("bert's password"), bertsDevice);
    runToEnd();
    QCOMPARE(m_signals, (QStringList{"completed", "jump"}));
    // B's run leaves the book alone and goes on with the next.
    QCOMPARE(recordedRequests(), (QStringList{"list", "data 12"}));
    QCOMPARE(fileBytes(dataFile(11)), annasFile);
    // The service keeps book data per account; the first account's highlight has reached neither
    // account yet.
    QCOMPARE(copiesOnService(m_service->bookData(11, bert), identity), 0);
    QCOMPARE(copiesOnService(m_service->bookData(11, anna), identity), 0);

    logInAs(anna, kPassword, kDeviceId);
    runToEnd();
    // The first account's next run uploads the waiting edit for book 11 before fetching both
    // books' data.
    QCOMPARE(recordedRequests(), (QStringList{"list", "upload 11", "data 11", "data 12"}));
    QCOMPARE(copiesOnService(m_service->bookData(11, anna), identity), 1);
    QCOMPARE(copiesOnService(m_service->bookData(11, bert), identity), 0);
    FileManagement files(nullptr);
    QVERIFY(files.getUpdatedData(11).isEmpty());
    // The local file now matches the first account's copy on the service.
    QCOMPARE(files.readBookDataFromDisk(11), m_service->bookData(11, anna));
}

// Imported books' annotations stay on this machine: a run uploads the
// service books' changes only and leaves the imported books' files alone.
void TestSynchroniseBooks::importedBooksNeverUploaded()
{
    m_service->addBook(11, QStringLiteral("First"));
    m_service->addBook(12, QStringLiteral("Second"));
    placeArchive(11);
    placeArchive(12);
    storeBookDataLocally(11, true);
    storeBookDataLocally(12, false);
    // Two imported books, each keyed by an identifier and a file path; no service request is
    // expected for either of them.
    const QStringList keys{importedBookKey(QStringLiteral("urn:uuid:one"), QStringLiteral("/books/one.epub")),
                           importedBookKey(QStringLiteral("urn:uuid:two"), QStringLiteral("/books/two.epub"))};
    const QStringList identities{QStringLiteral("1700000000901"), QStringLiteral("1700000000902")};
    QMap<QString, QByteArray> before;
    for (int i = 0; i < keys.size(); ++i) {
        // Each imported book gets a highlight and a public note with a text, saved through the key
        // overload of saveHighlightToDisk.
        QVERIFY(m_files->saveHighlightToDisk(keys.at(i), localHighlight(identities.at(i), 1), true));
        // The note's id is the highlight's id with "5" appended, so it too contains the identity
        // that is searched for in request bodies.
        QVariantMap note = localHighlight(identities.at(i) + QStringLiteral("5"), 2);
        note.insert(QStringLiteral("userText"), QStringLiteral("kept here"));
        note.insert(QStringLiteral("isPublic"), true);
        QVERIFY(m_files->saveHighlightToDisk(keys.at(i), note, false));
        // The exact file bytes are kept, so that any rewrite of the file after the run is caught.
        before.insert(keys.at(i), fileBytes(DataFolderPath() + BookFileKey(keys.at(i)) + QStringLiteral(".dat")));
        QVERIFY(!before.value(keys.at(i)).isEmpty());
    }

    runToEnd();
    QCOMPARE(m_signals, (QStringList{"completed", "jump"}));
    // Only the service books appear, and only book 11 has an upload.
    QCOMPARE(recordedRequests(), (QStringList{"list", "upload 11", "data 11", "data 12"}));
    // Every recorded request body is searched for each imported identity. On failure, the first
    // 200 bytes of the offending body are shown.
    for (const BookServiceStandIn::Request &request : m_service->requests())
        for (const QString &identity : identities)
            QVERIFY2(!request.body.contains(identity.toLatin1()), qPrintable(request.body.left(200)));
    // The imported books' files are unchanged byte for byte.
    for (const QString &key : keys)
        QCOMPARE(fileBytes(DataFolderPath() + BookFileKey(key) + QStringLiteral(".dat")), before.value(key));
}

QTEST_MAIN(TestSynchroniseBooks)
#include "tst_synchronisebooks.moc"
