/*
 * Tests TmpAppSettings by reading its values back, both from the live store and from a new store
 * built by restart(). restart() imitates the next start of the program: it destroys the store,
 * ages the file's time stamp, runs SettingsPrecheck and builds a fresh store. init() empties the
 * application's QSettings file before every test, and cleanup() destroys the store after it.
 * Several tests write the file directly to plant damaged values, then check that defaults,
 * set-aside copies and one-time warnings follow. The last tests drive SettingsFileSync with a held
 * thread pool, and run the fuzz targets' invariant checker on readings altered by hand.
 */
#include "archive/booklimits.h"
#include "settingsgetters.h"
#include "store/settingsfilesync.h"
#include "store/settingsprecheck.h"
#include "store/sodiumsecretprotector.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Needed so QList<int> can be a test data column in importedBooks_data.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// What the checks of the settings fuzz targets are handed.
enum class SettingsFile { Sound,
                          // Damaged is the file whose myFiles value claims 2^31 - 1 entries;
                          // fuzzChecksReportFaults starts from those bytes and keeps them unless
                          // the row asks for Sound.
                          Damaged };
// What a faulty store would have done with it.
enum class Fault { None,
                   // fuzzChecksReportFaults makes each of these faults by editing one field of an
                   // honest reading, and each one is expected to yield exactly one report line.
                   KeepsUnreadable,
                   SetsAsideReadable,
                   SetsAsideAnother,
                   NotOnDefaults,
                   NoTimeOut,
                   BudgetPastBound,
                   BookLimitBelowOne,
                   CredentialNotText,
                   OtherDeviceId,
                   StoredPasswordOther,
                   PasswordReadOther,
                   PasswordLostAtStart };

} // namespace

// Registered so both enums can serve as test data columns.
Q_DECLARE_METATYPE(SettingsFile)
Q_DECLARE_METATYPE(Fault)

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    void init();
    // The store is destroyed after each test, before the next init clears the file, so no store
    // outlives its test.
    void cleanup() { m_store.reset(); }

    void firstStart();
    void language_data();
    void language();
    void credentialsMergeAndLogOut();
    void passwordProtectedAtRest_data();
    void passwordProtectedAtRest();
    void passwordNeverStoredInClear();
    void importedBooks_data();
    void importedBooks();
    void bookmarksByDecimalId();
    void sharedImportedBookmarkGivenOnce();
    void deviceIdFormat();
    void networkSettings_data();
    void networkSettings();
    void damagedFile_data();
    void damagedFile();
    void limits();
    void unreadableValuesReadAsDefaults_data();
    void unreadableValuesReadAsDefaults();
    void changesWrittenByAWorker();
    void storeWritesItsChanges();
    void fuzzChecksReportFaults_data();
    void fuzzChecksReportFaults();

private:
    // Destroys the store and builds a new one that reads the settings file
    // from disk, as the next start of the program would.
    void restart();
    // The file's raw bytes, or an empty array if it cannot be opened; used to see what actually
    // reached the disk.
    QByteArray settingsFileBytes() const;

    // The store under test. It is rebuilt by init and restart, and null between cleanup and the
    // next init.
    std::unique_ptr<TmpAppSettings> m_store;
    // The path of the application's QSettings file, taken in init.
    QString m_fileName;
};

void TestSettings::init()
{
    // The same organization and application names the store is expected to use, so clearing here
    // empties the file it will read.
    QSettings settings(QCoreApplication::organizationDomain(), QCoreApplication::applicationName());
    settings.clear();
    // sync writes the cleared state to disk before the store is built.
    settings.sync();
    m_fileName = settings.fileName();
    m_store = std::make_unique<TmpAppSettings>(nullptr);
}

void TestSettings::restart()
{
    // The store is destroyed first, so its own changes are in the file before the time stamp
    // changes.
    m_store.reset();
    // The settings of one process share a parsed copy of the file; a changed
    // time stamp makes the next store parse the file itself.
    QFile file(m_fileName);
    // An hour back differs from any stamp the store's last write left; if the file cannot be
    // opened, the stamp stays as it is.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    file.close();
    // As the program does at its start; this test has a single thread.
    SettingsPrecheck::start(m_fileName);
    m_store = std::make_unique<TmpAppSettings>(nullptr);
}

QByteArray TestSettings::settingsFileBytes() const
{
    QFile file(m_fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A store built on an empty file shows the defaults: language 0, no books, no bookmarks, no
// credentials, no device id, and five highlight colours.
void TestSettings::firstStart()
{
    QCOMPARE(m_store->language(), 0);
    QVERIFY(m_store->getMyBooks().isEmpty());
    QVERIFY(m_store->appBookmark().isEmpty());
    QVERIFY(m_store->credentials().isEmpty());
    QVERIFY(m_store->guid.isEmpty());
    QCOMPARE(m_store->highlightColors,
             QStringList({"#E7676B", "#A865D3", "#53C1E2", "#98B526", "#EFD65D"}));
}

void TestSettings::language_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("German") << 1;
    QTest::newRow("Italian") << 3;
    // Rows 7 and -2 show that setLanguage keeps any int: it returns true and the value reads back
    // unchanged, even after restart.
    QTest::newRow("out of range") << 7;
    QTest::newRow("negative") << -2;
}

void TestSettings::language()
{
    QFETCH(int, value);
    QSignalSpy changed(m_store.get(), &TmpAppSettings::languageChanged);
    QVERIFY(m_store->setLanguage(value));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_store->language(), value);
    restart();
    QCOMPARE(m_store->language(), value);
}

void TestSettings::credentialsMergeAndLogOut()
{
    QSignalSpy changed(m_store.get(), &TmpAppSettings::credentialsChanged);
    const QString guid = m_store->generateGuid();
    // Two calls with different keys merge. Neither call removes the other's keys, and each call
    // emits credentialsChanged once.
    m_store->setCredentials({{"username", "anna"}, {"password", "s3cret"}, {"guid", guid}});
    m_store->setCredentials({{"userId", 1234}, {"email", "anna@example.org"}, {"verified", true}});
    QCOMPARE(changed.count(), 2);

    QVariantMap now = m_store->credentials();
    // QVariantMap keeps its keys sorted, so the union of both calls comes back in alphabetical
    // order.
    QCOMPARE(now.keys(), QStringList({"email", "guid", "password", "userId", "username", "verified"}));
    QCOMPARE(now.value("password"), QVariant("s3cret"));
    QCOMPARE(now.value("userId").toInt(), 1234);

    // Other settings are written here so the test can show logOut leaves them alone.
    m_store->setLanguage(2);
    m_store->addBook({{"Title", "A"}, {"path", "/books/a.epub"}});
    m_store->addToBookmark(7, QVariantMap({{"chapterId", 3}}));
    restart();

    now = m_store->credentials();
    QCOMPARE(now.value("username"), QVariant("anna"));
    QCOMPARE(now.value("password"), QVariant("s3cret"));
    // After a restart, values that were not text come back as text: 1234 reads as "1234" and true
    // reads as "true".
    QCOMPARE(now.value("userId"), QVariant("1234"));
    QCOMPARE(now.value("verified"), QVariant("true"));
    // The device id survives the restart because it was stored together with the credentials.
    QCOMPARE(m_store->guid, guid);

    m_store->logOut();
    QVERIFY(m_store->credentials().isEmpty());
    // logOut empties the credentials but leaves the id in use in memory; it is gone only after the
    // next restart.
    QCOMPARE(m_store->guid, guid);
    restart();
    QVERIFY(m_store->credentials().isEmpty());
    QVERIFY(m_store->guid.isEmpty());
    QCOMPARE(m_store->language(), 2);
    QCOMPARE(m_store->getMyBooks().size(), 1);
    QCOMPARE(m_store->appBookmark().keys(), QStringList({"7"}));
}

void TestSettings::passwordProtectedAtRest_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "correct horse battery";
    // Commas, '=', ';', quotes, backslashes and an "@Variant(" prefix are all characters the ini
    // format gives a meaning to.
    QTest::newRow("ini specials") << "a,b=c;d\"e\\f@Variant(";
    QTest::newRow("non-ASCII") << QString::fromUtf8("P\xc3\xa4ssw\xc3\xb6rt\xe2\x82\xac");
}

void TestSettings::passwordProtectedAtRest()
{
    QFETCH(QString, password);
    m_store->setCredentials({{"username", "anna"}, {"password", password}});
    QCOMPARE(m_store->credentials().value("password").toString(), password);
    restart();
    QCOMPARE(m_store->credentials().value("password").toString(), password);

    const QByteArray onDisk = settingsFileBytes();
    QVERIFY(onDisk.contains("anna"));
    // None of the three plain encodings (UTF-8, Latin-1 or percent-encoded) may show up in the
    // file, even though the username does.
    QVERIFY(!onDisk.contains(password.toUtf8()));
    QVERIFY(!onDisk.contains(password.toLatin1()));
    QVERIFY(!onDisk.contains(QUrl::toPercentEncoding(password)));
}

// Without a usable key the password is left out rather than written as it is.
void TestSettings::passwordNeverStoredInClear()
{
    const QString keyFile = SodiumSecretProtector::defaultKeyFile();
    // The store is destroyed before its key file is touched.
    m_store.reset();
    QFile::remove(keyFile);
    // With a folder in its place, the key can neither be read nor created.
    QVERIFY(QDir().mkpath(keyFile)); // a folder where the key file belongs
    m_store = std::make_unique<TmpAppSettings>(nullptr);

    m_store->setCredentials({{"username", "anna"}, {"password", "hunter2-clear"}});
    const QVariantMap now = m_store->credentials();
    // The folder is removed at once, so the restart below and later tests find a usable key again.
    QDir(keyFile).removeRecursively();
    QCOMPARE(now.value("username"), QVariant("anna"));
    // The password is dropped even from the credentials held in memory, not only from the file.
    QVERIFY(!now.contains("password"));
    restart();
    QVERIFY(!settingsFileBytes().contains("hunter2-clear"));
    QCOMPARE(m_store->credentials().value("username"), QVariant("anna"));
}

void TestSettings::importedBooks_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one book") << QStringList{"A"} << QList<int>{} << QStringList{"A"};
    // addBook puts the newest book first, and removeBook counts positions in that order: removing
    // 1 from C, B, A drops B.
    QTest::newRow("newest first") << QStringList{"A", "B", "C"} << QList<int>{} << QStringList{"C", "B", "A"};
    QTest::newRow("remove middle") << QStringList{"A", "B", "C"} << QList<int>{1} << QStringList{"C", "A"};
    QTest::newRow("remove down to one") << QStringList{"A", "B"} << QList<int>{0} << QStringList{"A"};
    QTest::newRow("remove the last one") << QStringList{"A"} << QList<int>{0} << QStringList{};
    // Positions -1 and 2 are outside a two-book list; removeBook still returns true and changes
    // nothing, as it does on an empty list.
    QTest::newRow("out of range") << QStringList{"A", "B"} << QList<int>{-1, 2} << QStringList{"B", "A"};
    QTest::newRow("remove from empty") << QStringList{} << QList<int>{0} << QStringList{};
}

void TestSettings::importedBooks()
{
    QFETCH(QStringList, added);
    QFETCH(QList<int>, removed);
    QFETCH(QStringList, expected);
    for (const QString &title : added)
        QVERIFY(m_store->addBook({{"Title", title}, {"Author", "Z\u00fcrich"}, {"path", "/b/" + title + ".epub"}}));
    for (int pos : removed)
        QVERIFY(m_store->removeBook(pos));

    // Round 0 checks the live store and round 1 the store after a restart.
    for (int round = 0; round < 2; ++round) {
        QStringList titles;
        const QVariantList books = m_store->getMyBooks();
        for (const QVariant &book : books) {
            QCOMPARE(book.toMap().value("path").toString(), "/b/" + book.toMap().value("Title").toString() + ".epub");
            QCOMPARE(book.toMap().value("Author").toString(), QString("Z\u00fcrich"));
            titles << book.toMap().value("Title").toString();
        }
        QCOMPARE(titles, expected);
        restart();
    }
}

void TestSettings::bookmarksByDecimalId()
{
    const QVariantMap first{{"chapterId", 0}, {"pageURL", "file:///tmp/-1/a.html"}, {"scrollTo", 10.0}};
    const QVariantMap imported{{"chapterId", 0}, {"pageURL", "file:///tmp/-1/b.html"}, {"scrollTo", 55.0}};
    const QVariantMap book{{"chapterId", 12}, {"pageURL", "file:///tmp/42/OEBPS/c.html"}, {"scrollTo", 100.0}};
    m_store->addToBookmark(-1, first);
    m_store->addToBookmark(42, book);
    // A second bookmark under -1 replaces the first one rather than adding another.
    m_store->addToBookmark(-1, imported);
    for (int round = 0; round < 2; ++round) {
        const QVariantMap all = m_store->appBookmark();
        // Keys are decimal strings and sort as text, so "-1" comes before "42" because '-' sorts
        // before '4'.
        QCOMPARE(all.keys(), QStringList({"-1", "42"}));
        QCOMPARE(all.value("-1").toMap(), imported);
        QCOMPARE(all.value("42").toMap().value("chapterId").toInt(), 12);
        QCOMPARE(all.value("42").toMap().value("pageURL"), book.value("pageURL"));
        QCOMPARE(all.value("42").toMap().value("scrollTo").toDouble(), 100.0);
        restart();
    }
}

// Imported books once shared the record under "-1": the book imported last
// when it is first met takes it, once; a book imported later and any other
// book do not; the record itself stays.
void TestSettings::sharedImportedBookmarkGivenOnce()
{
    const QVariantMap shared{{"chapterId", 0}, {"pageURL", "file:///tmp/t-Old/-1/OEBPS/b.html"}, {"scrollTo", 30.0}};
    m_store->addBook(QVariantMap{{"path", "/books/older.epub"}});
    m_store->addBook(QVariantMap{{"path", "/books/newest.epub"}});
    m_store->addToBookmark(-1, shared);
    QVERIFY(m_store->takeSharedImportedBookmark("/books/newest.epub").isEmpty()); // not met at a start yet
    // The first start at which the record is met; at this point newest.epub is the newest book.
    restart();
    m_store->addBook(QVariantMap{{"path", "/books/imported-after.epub"}});
    restart();
    QVERIFY(m_store->takeSharedImportedBookmark("/books/imported-after.epub").isEmpty());
    QVERIFY(m_store->takeSharedImportedBookmark("/books/older.epub").isEmpty());
    // A path that reaches newest.epub through ".." still matches, so paths are compared in cleaned
    // form.
    QCOMPARE(m_store->takeSharedImportedBookmark("/books/../books/newest.epub"), shared);
    // Taking the record again gives nothing, and after the restart it still gives nothing, so the
    // taking is remembered.
    QVERIFY(m_store->takeSharedImportedBookmark("/books/newest.epub").isEmpty());
    restart();
    QVERIFY(m_store->takeSharedImportedBookmark("/books/newest.epub").isEmpty());
    // The record itself stays in the bookmarks.
    QCOMPARE(m_store->appBookmark().value("-1").toMap(), shared);

    // Ids that are text, not numbers, are also accepted as bookmark keys and kept across restarts.
    m_store->addToBookmark(QString("local-0123456789abcdef0123456789abcdef"), shared);
    restart();
    QCOMPARE(m_store->appBookmark().value("local-0123456789abcdef0123456789abcdef").toMap(), shared);
}

void TestSettings::deviceIdFormat()
{
    // "TVR_" followed by five dash-separated groups of digits with the lengths shown.
    const QRegularExpression form(QStringLiteral("^TVR_\\d{2,4}-\\d{1,2}-\\d{1,2}-\\d{1,2}-\\d{3,6}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = m_store->generateGuid();
        QCOMPARE(m_store->guid, id);
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        QVERIFY(id.size() >= 16 && id.size() <= 24);
        seen.insert(id);
    }
    // At least 191 of the 200 ids must differ, which allows a few repeats.
    QVERIFY(seen.size() > 190);
    // generateGuid only sets the id in use; it reaches the store with the credentials.
    restart();
    QVERIFY(m_store->guid.isEmpty());
}

void TestSettings::networkSettings_data()
{
    QTest::addColumn<QVariant>("timeout");
    QTest::addColumn<int>("expected");
    QTest::newRow("absent") << QVariant() << 30000;
    QTest::newRow("set") << QVariant(1500) << 1500;
    // Zero, negative and non-numeric timeouts all fall back to the 30000 default.
    QTest::newRow("zero would wait forever") << QVariant(0) << 30000;
    QTest::newRow("negative") << QVariant(-5) << 30000;
    QTest::newRow("not a number") << QVariant(QStringLiteral("soon")) << 30000;
}

void TestSettings::networkSettings()
{
    QFETCH(QVariant, timeout);
    QFETCH(int, expected);
    QCOMPARE(m_store->servicesHost(), QStringLiteral("services.tarvelloreader.com"));
    QCOMPARE(m_store->bookstoreHost(), QStringLiteral("store.tarvelloreader.com"));
    QCOMPARE(m_store->updateHost(), QStringLiteral("update.tarvelloreader.com"));
    QCOMPARE(m_store->extraCaFile(), QString());
    if (timeout.isValid())
        m_store->settings.setValue(TmpAppSettings::kTransferTimeoutKey, timeout);
    QCOMPARE(m_store->transferTimeout(), expected);

    m_store->setServicesHost(QStringLiteral("127.0.0.1:8443"));
    restart();
    QCOMPARE(m_store->servicesHost(), QStringLiteral("127.0.0.1:8443"));
    // The row's timeout, planted above, also survives the restart.
    QCOMPARE(m_store->transferTimeout(), expected);
    QNetworkRequest request;
    // prepareRequest puts the stored timeout on the request and requires the peer's certificate to
    // be verified.
    m_store->prepareRequest(request);
    QCOMPARE(request.transferTimeout(), expected);
    QCOMPARE(request.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
}

// A settings file whose stored values cannot be read must not stop the start:
// it is kept under another name and the store starts from the defaults.
void TestSettings::damagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("setAside");
    QTest::addColumn<int>("language");

    // A variant list (type 9) claiming 2^31 - 1 entries: 40 bytes on disk.
    QTest::newRow("imported books claiming 2^31 entries")
            << QByteArray("[General]\nmyFiles=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n") << true << 0;
    // The huge count sits one list down. Language 2 is also lost, because setting the file aside
    // drops every value.
    QTest::newRow("a nested list claiming 2^31 entries")
            << QByteArray("[General]\nlanguage=2\nmyFiles=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n")
            << true << 0;
    // Read as far as they go, which is nothing: the rest of the file stays in use.
    QTest::newRow("reading positions claiming 2^31 entries")
            << QByteArray("[General]\nlanguage=2\nbookmark=@Variant(\\0\\0\\0\\b\\x7f\\xff\\xff\\xff)\n") << false << 2;
    // Outside [General] too: every group is read once at the start.
    QTest::newRow("a limit claiming 2^31 entries")
            << QByteArray("[General]\nlanguage=2\n[limits]\nsearchTimeBudgetMs=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n")
            << true << 0;
    // Rows in [network] and [bookLimits] also expect language 0, so damage in any group sets the
    // whole file aside.
    QTest::newRow("the services host claiming 2^31 entries")
            << QByteArray("[General]\nlanguage=2\n[network]\nservicesHost=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n")
            << true << 0;
    QTest::newRow("a book limit claiming 2^31 entries")
            << QByteArray("[General]\nlanguage=2\n[bookLimits]\nmaxXmlItems=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n")
            << true << 0;
    // A stored type (found by fuzzing) whose reader in Qt crashes on these bytes.
    QTest::newRow("a stored type whose reader crashes")
            << QByteArray("language=2\n=@Variant(\\0\\0\\0\xad\x9d" "1\\0relTF-80as\0\0\0\0\0\0\0\0sex0ase0ex0)\n", 63)
            << true << 0;
    // Text that is not an ini file at all is not set aside; it simply yields no values, so every
    // value is its default.
    QTest::newRow("not a settings file at all")
            << QByteArray("\\x00\\xff garbage ==== [[[ \n\n\n") << false << 0;
}

void TestSettings::damagedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, setAside);
    QFETCH(int, language);

    // The store is destroyed first, so it cannot write over the planted file.
    m_store.reset();
    const QDir folder = QFileInfo(m_fileName).absoluteDir();
    const QString asidePattern = QFileInfo(m_fileName).fileName() + QStringLiteral(".damaged-*");
    // Copies set aside by earlier rows are removed, so the count below sees only this row's copy.
    for (const QString &name : folder.entryList({asidePattern}))
        QFile::remove(folder.filePath(name));
    {
        QFile file(m_fileName);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    // Only rows that set the file aside expect this warning; ignoreMessage marks it as expected.
    if (setAside)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The settings file .* cannot be read")));
    restart();

    QCOMPARE(m_store->language(), language);
    QCOMPARE(m_store->servicesHost(), QStringLiteral("services.tarvelloreader.com"));
    QCOMPARE(m_store->searchTimeBudget(), 5000);
    QCOMPARE(BookLimits::fromSettings(m_store.get()).maxXmlItems, BookLimits().maxXmlItems);
    QVERIFY(m_store->getMyBooks().isEmpty());
    QVERIFY(m_store->appBookmark().isEmpty());
    QVERIFY(m_store->credentials().isEmpty());

    const QStringList aside = folder.entryList({asidePattern});
    // Exactly one copy is set aside, and it holds the planted bytes unchanged.
    QCOMPARE(aside.size(), setAside ? 1 : 0);
    if (setAside) {
        QFile kept(folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }

    // The store works on from there, and the next start reads what it wrote.
    QVERIFY(m_store->addBook({{"Title", "After"}, {"path", "/b/after.epub"}}));
    m_store->addToBookmark(7, QVariantMap{{"chapterId", 3}});
    QVERIFY(m_store->setLanguage(1));
    restart();
    QCOMPARE(m_store->language(), 1);
    QCOMPARE(m_store->getMyBooks().size(), 1);
    QCOMPARE(m_store->appBookmark().value("7").toMap().value("chapterId").toInt(), 3);
}

void TestSettings::limits()
{
    QCOMPARE(m_store->searchTimeBudget(), 5000);
    // The index default is 1 << 30 bytes; 5 << 30 is beyond the 32-bit range, so the limit is kept
    // as 64 bits.
    QCOMPARE(m_store->indexMaxBytes(), qint64(1) << 30);
    m_store->setLimit(TmpAppSettings::kSearchTimeBudgetKey, 20);
    m_store->setLimit(TmpAppSettings::kIndexMaxBytesKey, qint64(5) << 30);
    QCOMPARE(m_store->searchTimeBudget(), 20);
    QCOMPARE(m_store->indexMaxBytes(), qint64(5) << 30);
    // Nonsense falls back to the default rather than to no limit.
    m_store->setLimit(TmpAppSettings::kCoverMaxBytesKey, -1);
    // The default is 32 << 20 = 33554432 bytes, not -1.
    QCOMPARE(m_store->coverMaxBytes(), qint64(32) << 20);
    m_store->settings.setValue(TmpAppSettings::kSnippetContextKey, QStringLiteral("many"));
    // A value that is not a number gives the default of 500.
    QCOMPARE(m_store->snippetContextLength(), 500);
}

namespace {

// What every getter of a stored value gives, the book limits included.
QVariantList everyGetter(TmpAppSettings &store)
{
    // All readings are gathered in one list, so two passes can be compared with a single QCOMPARE.
    const BookLimits limits = BookLimits::fromSettings(&store);
    return {store.servicesHost(), store.bookstoreHost(), store.updateHost(), store.extraCaFile(),
            store.transferTimeout(), store.closeSyncLimit(), store.searchTimeBudget(),
            store.snippetContextLength(), store.indexMaxBytes(), store.coverMaxBytes(),
            store.bookDataLockTimeout(), store.releasePublicKey(), limits.maxTotalBytes,
            limits.ratioFloorBytes, limits.maxRatio, limits.maxPathDepth, limits.maxNameLength,
            limits.maxXmlItems, limits.maxTextLength, limits.maxTocDepth};
}

// Warnings collected while recordWarning is the installed handler.
QStringList g_warnings;

void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only warnings are kept; every other message type is dropped.
    if (type == QtWarningMsg)
        g_warnings << message;
}

} // namespace

// A value damaged after the start (another process wrote the file) or of the
// wrong type reads as its default, and its key is logged once.
void TestSettings::unreadableValuesReadAsDefaults_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("stored");

    const QByteArray hugeList("@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)");
    // Without quotes, QSettings reads the comma-separated text as a list, which is the wrong type
    // for every key here.
    const QByteArray list("one, two"); // read back as a list of two strings
    const QStringList keys{TmpAppSettings::kServicesHostKey, TmpAppSettings::kBookstoreHostKey,
                           TmpAppSettings::kUpdateHostKey, TmpAppSettings::kExtraCaFileKey,
                           TmpAppSettings::kTransferTimeoutKey, TmpAppSettings::kCloseSyncLimitKey,
                           TmpAppSettings::kSearchTimeBudgetKey, TmpAppSettings::kSnippetContextKey,
                           TmpAppSettings::kIndexMaxBytesKey, TmpAppSettings::kCoverMaxBytesKey,
                           TmpAppSettings::kBookDataLockTimeoutKey, "releasePublicKey",
                           "bookLimits/maxTotalBytes", "bookLimits/maxXmlItems", "bookLimits/maxTocDepth"};
    for (const QString &path : keys) {
        // For "bookLimits/maxXmlItems" the slash is at 10, giving group "bookLimits" and key
        // "maxXmlItems". For "releasePublicKey" it is -1, giving "General" and mid(0), the whole
        // name.
        const int slash = path.indexOf('/');
        const QString group = slash < 0 ? QStringLiteral("General") : path.left(slash);
        const QString key = path.mid(slash + 1);
        QTest::newRow(qPrintable(path + " claiming 2^31 entries")) << group << key << hugeList;
        QTest::newRow(qPrintable(path + " holding a list")) << group << key << list;
    }
}

void TestSettings::unreadableValuesReadAsDefaults()
{
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QByteArray, stored);
    // The defaults are taken before the file is damaged.
    const QVariantList defaults = everyGetter(*m_store);
    {
        QVERIFY(QDir().mkpath(QFileInfo(m_fileName).absolutePath()));
        QFile file(m_fileName);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file now holds only the one damaged key, as if another process had written it after
        // the start.
        file.write("[" + group.toUtf8() + "]\n" + key.toUtf8() + "=" + stored + "\n");
    }
    // sync makes the live settings reread the file, so the getters meet the damaged value.
    m_store->settings.sync();

    g_warnings.clear();
    // The handler is installed only around the two passes, so only their warnings are counted.
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    const QVariantList first = everyGetter(*m_store);
    const QVariantList second = everyGetter(*m_store);
    qInstallMessageHandler(previous);
    QCOMPARE(first, defaults);
    QCOMPARE(second, defaults);
    const QString path = group == QLatin1String("General") ? key : group + '/' + key;
    // Both passes read the key, but exactly one warning names it: the key is logged once. Keys in
    // General appear without a group prefix.
    QCOMPARE(g_warnings.filter(QRegularExpression("^The setting " + QRegularExpression::escape(path) + " ")).size(), 1);

    // The store's own write-back at its end would parse the damaged value again.
    {
        // Emptying the file and syncing leaves nothing damaged for that write-back to meet.
        QFile file(m_fileName);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    m_store->settings.sync();
}

// The settings' thread hands the write of their file to a worker and goes on:
// while the worker is held the file is unchanged, then it holds every change,
// and a change after that is written again.
void TestSettings::changesWrittenByAWorker()
{
    // A file of its own, so the store's file is not touched.
    const QString fileName = QFileInfo(m_fileName).dir().filePath(QStringLiteral("sync-test.ini"));
    QFile::remove(fileName);
    const auto fileText = [&] {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QSettings settings(fileName, QSettings::IniFormat);
    QThreadPool pool;
    // With one thread, whose first task waits on the semaphore, any write handed to the pool waits
    // until release.
    pool.setMaxThreadCount(1);
    QSemaphore held;
    pool.start([&held] { held.acquire(); });
    {
        SettingsFileSync sync(&settings, &pool);
        QSignalSpy written(&sync, &SettingsFileSync::written);
        settings.setValue(QStringLiteral("bookmark"), QStringLiteral("first place"));
        settings.setValue(QStringLiteral("language"), 2);
        // The UpdateRequest is delivered now. The file still lacks the value after it, so the
        // write went to the held worker instead of running on this thread.
        QCoreApplication::sendPostedEvents(&settings, QEvent::UpdateRequest);
        QVERIFY(!fileText().contains(QLatin1String("first place")));
        held.release();
        // Waiting spins the event loop until the worker reports the write.
        QVERIFY(written.wait(30000));
        QVERIFY(fileText().contains(QLatin1String("first place")));
        QVERIFY(fileText().contains(QLatin1String("language=2")));

        // No event is sent by hand this time; the event loop run by wait delivers it, and a second
        // write follows.
        settings.setValue(QStringLiteral("bookmark"), QStringLiteral("second place"));
        QVERIFY(written.wait(30000));
        QVERIFY(fileText().contains(QLatin1String("second place")));
        // The worker must finish before the sync object and the settings it writes go out of
        // scope.
        pool.waitForDone();
    }
}

// The store's own changes reach the file without an explicit sync, and the
// store made at the next start reads them.
void TestSettings::storeWritesItsChanges()
{
    m_store->addToBookmark(42, QVariantMap{{QStringLiteral("chapterId"), 3}, {QStringLiteral("scrollTo"), 25}});
    // No sync is called; the file is polled for up to 30 s until the change appears.
    QTRY_VERIFY_WITH_TIMEOUT(settingsFileBytes().contains("bookmark="), 30000);
    restart();
    QCOMPARE(m_store->appBookmark().value(QStringLiteral("42")).toMap().value(QStringLiteral("scrollTo")).toInt(), 25);
}

void TestSettings::fuzzChecksReportFaults_data()
{
    QTest::addColumn<SettingsFile>("file");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("report");

    QTest::newRow("sound file") << SettingsFile::Sound << Fault::None << "";
    QTest::newRow("damaged file") << SettingsFile::Damaged << Fault::None << "";
    QTest::newRow("an unreadable file kept")
            << SettingsFile::Damaged << Fault::KeepsUnreadable << "a settings file that cannot be read was kept";
    QTest::newRow("a readable file set aside")
            << SettingsFile::Sound << Fault::SetsAsideReadable << "a settings file that reads was set aside";
    QTest::newRow("another copy set aside")
            << SettingsFile::Damaged << Fault::SetsAsideAnother << "the copy set aside is not the file the store was given";
    QTest::newRow("a file set aside, a value of it kept")
            << SettingsFile::Damaged << Fault::NotOnDefaults
            << "a store whose file was set aside does not start on the defaults: language";
    // The report gives each bound in full; 2147483647 is the largest int.
    QTest::newRow("no time-out") << SettingsFile::Sound << Fault::NoTimeOut
                                 << "transferTimeout is 0, outside 1 to 2147483647";
    QTest::newRow("a search budget past its bound") << SettingsFile::Sound << Fault::BudgetPastBound
                                                    << "searchTimeBudget is 3600001, outside 1 to 3600000";
    // 9223372036854775807 is the largest qint64.
    QTest::newRow("a book limit below 1") << SettingsFile::Sound << Fault::BookLimitBelowOne
                                          << "bookLimits/maxEntries is -1, outside 1 to 9223372036854775807";
    QTest::newRow("a credential not text")
            << SettingsFile::Sound << Fault::CredentialNotText << "the credential userId does not read as text";
    QTest::newRow("another device id")
            << SettingsFile::Sound << Fault::OtherDeviceId << "the device id is not the one stored with the credentials";
    QTest::newRow("the stored password read as another")
            << SettingsFile::Sound << Fault::StoredPasswordOther << "the password the file keeps reads as another";
    QTest::newRow("a password stored, read back as another")
            << SettingsFile::Sound << Fault::PasswordReadOther << "a password stored reads back as another";
    QTest::newRow("a password stored, lost at the next start")
            << SettingsFile::Sound << Fault::PasswordLostAtStart
            << "a password stored reads as another at the next start";
}

// The checks of the settings fuzz targets pass what the store makes of a
// sound and of a damaged file, and report each promise a faulty store breaks.
void TestSettings::fuzzChecksReportFaults()
{
    QFETCH(SettingsFile, file);
    QFETCH(Fault, fault);
    QFETCH(QString, report);
    // The checks work from bytes and files of their own, so the test's store is not needed.
    m_store.reset();
    const SettingsGetters::Reading &defaults = SettingsGetters::defaultReading(); // writes the targets' key file
    // These are the Damaged file's bytes, kept unless the row asks for a sound file.
    QByteArray bytes("[General]\nmyFiles=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
    if (file == SettingsFile::Sound) {
        QTemporaryDir folder;
        {
            // The QSettings is destroyed when the inner block ends, which writes sound.ini before
            // it is read back.
            QSettings sound(folder.filePath("sound.ini"), QSettings::IniFormat);
            sound.setValue("language", 2);
            sound.setValue("credentials/username", "ann");
            sound.setValue("credentials/guid", "TVR_12-34");
            // The password is stored only in the protected form.
            sound.setValue("credentials/password", SodiumSecretProtector().protect("reader's password"));
        }
        QFile written(folder.filePath("sound.ini"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        bytes = written.readAll();
    }
    QString fileName;
    QVERIFY(SettingsGetters::writeSettingsFile(bytes, &fileName));
    SettingsGetters::Reading reading = SettingsGetters::readEverySetting(bytes);
    // The unaltered reading is the baseline: a damaged file is set aside, and a sound file yields
    // its password in clear.
    QCOMPARE(reading.setAside, file == SettingsFile::Damaged);
    QCOMPARE(reading.storedPassword, file == SettingsFile::Sound ? QString("reader's password") : QString());

    // value() returns a copy, so the credentials map is taken out, changed and put back.
    const auto setCredential = [&reading](const QString &key, const QVariant &value) {
        QVariantMap credentials = reading.values.value("credentials").toMap();
        credentials[key] = value;
        reading.values["credentials"] = credentials;
    };
    switch (fault) {
    case Fault::None:
        break;
    case Fault::KeepsUnreadable:
        reading.setAside = false;
        break;
    case Fault::SetsAsideReadable:
        // Values are also put on the defaults and the password cleared, so that setting aside a
        // readable file is the only broken promise.
        reading.setAside = reading.asideWhole = true;
        reading.values = defaults.values;
        reading.storedPassword.clear();
        break;
    case Fault::SetsAsideAnother:
        reading.asideWhole = false;
        break;
    case Fault::NotOnDefaults:
        reading.values["language"] = 2;
        break;
    case Fault::NoTimeOut:
        reading.values["transferTimeout"] = 0;
        break;
    case Fault::BudgetPastBound:
        reading.values["searchTimeBudget"] = 3600001;
        break;
    case Fault::BookLimitBelowOne:
        reading.values["bookLimits/maxEntries"] = -1;
        break;
    case Fault::CredentialNotText:
        setCredential("userId", 1234);
        break;
    case Fault::OtherDeviceId:
        reading.values["guid"] = "TVR_56-78";
        break;
    case Fault::StoredPasswordOther:
        setCredential("password", "another password");
        break;
    case Fault::PasswordReadOther:
        reading.passwordRead = "another password";
        break;
    case Fault::PasswordLostAtStart:
        reading.passwordAfterRestart.clear();
        break;
    }
    // Each broken promise yields one report line; the faultless rows expect none.
    QCOMPARE(SettingsGetters::brokenInvariants(reading, defaults), report.isEmpty() ? QStringList() : QStringList{report});
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
