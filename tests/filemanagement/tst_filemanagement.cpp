/*
 * Unit tests for FileManagement, run with QtTest as a console application. They pin its
 * meta-object layout and file-key derivation, then drive it against real files under the writable
 * data location: per-book and book-list data in "data/", and the ".cow" and ".tvr" files in
 * "books/". QtTest runs the slots in declaration order, and the tests share that folder.
 * freshProfile wipes it first, and later tests mostly use their own book ids (7 to 13), so
 * leftover files do not collide. The exception is the list key (-1), which several tests rewrite
 * or delete.
 */
#include "filemanagement.h"
#include "testenvironment.h"

#include "appglobals.h"

#include <QDir>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCodec>
#include <QtTest>

#include <cstdlib>
#include <ctime>

namespace {

// Path of the "data/" subfolder, with a trailing slash so callers can append a key and an
// extension directly.
QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/data/";
}

QString booksFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/books/";
}

// Returns the file contents, or the marker text "<missing>" when the file cannot be opened, so a
// comparison against expected bytes fails visibly instead of matching an empty array.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Truncates any existing file so each data row starts from exactly the bytes given.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed QVERIFY here returns only from this helper, and the failure is still recorded for
    // the calling test.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Book-list reply with three entries in "result", used wherever a count of 3 is expected.
const QByteArray threeBooks = R"({"status":"OK","result":[{"id":1},{"id":2},{"id":42}]})";

} // namespace

class TestFileManagement : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test slot.
    void initTestCase() { TestEnvironment::prepare(); }

    void metaObjectOrder();
    void propertiesAndEnum();
    void bookFileKey_data();
    void bookFileKey();

    void freshProfile();
    void bookListReloadsOnlyItsOwnObject();
    void bookListCount_data();
    void bookListCount();
    void bookDataReadBack_data();
    void bookDataReadBack();
    void nonAsciiUnderOtherLocale();
    void readCurrentFilePublishesGroups();
    void failedWriteReportsFalse();
    void deleteBook();
    void deleteUserFiles();
    void saveCoverBook();
    void currentDateTimeIsUtc();
    void readImageContentWithoutArchive();
    void injectCustomJS();
};

// Callers reach these through the meta-object by index and by signature.
void TestFileManagement::metaObjectOrder()
{
    // Full method list declared by FileManagement itself (from methodOffset), in meta-object
    // order: signals first, then slots, then invokable methods.
    const QStringList expected = {
            "availableBooksChanged()",
            "downloadStarted()",
            "downloadProgressChanged(int)",
            "downloadCompleted()",
            "booksLocationChanged()",
            "highlightListChanged()",
            "noteListChanged()",
            "bookmarkListChanged()",
            "bookDownloadedNoChanged()",
            "availableBooksNoChanged()",
            "syncStatusChanged()",
            "stopSync()",
            "downloadFinished(QNetworkReply*)",
            "downloadProgress(qlonglong,qlonglong)",
            "downloadError(QNetworkReply::NetworkError)",
            "sslError(QNetworkReply*,QList<QSslError>)",
            "printText()",
            "getAvailableBooks()",
            "saveCurrentFile(int,QString)",
            "saveCoverBook(int,QString)",
            "saveEPubFile(int,QString,QString)",
            "deleteBook(int)",
            "fileExists(int)",
            "readImageContent(QString)",
            "deleteUserFiles()",
            "saveHighlightToDisk(int,QVariantMap,bool)",
            "deleteHighlightFromDisk(int,QString,bool)",
            "updateHighlightToDisk(int,QString,QVariantMap,bool)",
            "getHighlightList()",
            "getNoteList()",
            "getBookmarkList()",
            "getUpdatedData(int)",
            "setAvailableBooksNo(int)",
            "getBookDownloadedNo()",
            "getAvailableBooksNo()",
            "syncStatus(bool)",
            "getSyncStatus()",
            "stopSyncronisation()",
            "saveBookmarkToDisk(int,QVariantMap)",
            "injectCustomJS()",
    };
    const QMetaObject &mo = FileManagement::staticMetaObject;
    QStringList actual;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        actual << QString::fromLatin1(mo.method(i).methodSignature());
    QCOMPARE(actual, expected);
    // Index 11 is "stopSync()", the last signal. Index 12, "downloadFinished", is the first slot,
    // and index 17, "getAvailableBooks()", is the first plain invokable method. So 0–11 are
    // signals, 12–16 slots and 17 onward methods.
    QCOMPARE(mo.method(mo.methodOffset() + 11).methodType(), QMetaMethod::Signal);
    QCOMPARE(mo.method(mo.methodOffset() + 12).methodType(), QMetaMethod::Slot);
    QCOMPARE(mo.method(mo.methodOffset() + 17).methodType(), QMetaMethod::Method);
    QVERIFY(mo.inherits(&QNetworkReply::staticMetaObject));
}

void TestFileManagement::propertiesAndEnum()
{
    const QMetaObject &mo = FileManagement::staticMetaObject;
    const QMetaEnum type = mo.enumerator(mo.indexOfEnumerator("DownloadType"));
    QVERIFY(type.isValid());
    // The enum values are checked as numbers because callers may pass them as plain integers.
    QCOMPARE(type.keyToValue("IMAGE"), 0);
    QCOMPARE(type.keyToValue("EPUB"), 1);

    const QStringList expected = {"availableBooks", "booksLocation", "highlightList", "noteList",
                                  "bookmarkList", "availableBooksNo", "syncInProgress"};
    QStringList names;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        names << QString::fromLatin1(mo.property(i).name());
    QCOMPARE(names, expected);
    QVERIFY(mo.property(mo.indexOfProperty("availableBooksNo")).isWritable());
    QVERIFY(mo.property(mo.indexOfProperty("syncInProgress")).isWritable());
    // "availableBooks" must stay read-only; only the count and the sync flag accept writes.
    QVERIFY(!mo.property(mo.indexOfProperty("availableBooks")).isWritable());
}

void TestFileManagement::bookFileKey_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("key");
    // Fixed expected keys; -1 is the key under which the book list is stored.
    QTest::newRow("book list") << -1 << "6bb61e3b7bce0931da574d19d1d82c88";
    QTest::newRow("1") << 1 << "c4ca4238a0b923820dcc509a6f75849b";
    QTest::newRow("42") << 42 << "a1d0c6e83f027327d8461063f4ac58a6";
}

void TestFileManagement::bookFileKey()
{
    QFETCH(int, id);
    QFETCH(QString, key);
    QCOMPARE(BookFileKey(id), key);
}

void TestFileManagement::freshProfile()
{
    // Removes the whole data location so the constructor itself must recreate both subfolders.
    QDir(QStandardPaths::writableLocation(QStandardPaths::DataLocation)).removeRecursively();
    FileManagement files(nullptr);
    QVERIFY(QFileInfo(dataFolder()).isDir());
    QVERIFY(QFileInfo(booksFolder()).isDir());
    QCOMPARE(files.getBooksLocation(), booksFolder());
    QCOMPARE(files.getAvailableBooks(), QString());
    QCOMPARE(files.getAvailableBooksNo(), 0);
    QVERIFY(!files.getSyncStatus());
    QVERIFY(!files.fileExists(42));
}

void TestFileManagement::bookListReloadsOnlyItsOwnObject()
{
    // Deletes the list file so both objects below start with no books.
    QFile::remove(dataFolder() + BookFileKey(-1) + ".dat");
    // Constructed before the save, to show that saving updates only the object that saved and
    // leaves this one stale until it reloads.
    FileManagement earlier(nullptr);
    FileManagement files(nullptr);
    QSignalSpy countChanged(&files, &FileManagement::availableBooksNoChanged);
    // Set to a nonzero value so the check below proves that saving the list resets it to 0.
    files.bookDownloadedNo = 5;
    QVERIFY(files.saveCurrentFile(-1, QString::fromUtf8(threeBooks)));
    QCOMPARE(countChanged.count(), 1);
    QCOMPARE(files.getAvailableBooks(), QString::fromUtf8(threeBooks));
    QCOMPARE(files.getAvailableBooksNo(), 3);
    QCOMPARE(files.getBookDownloadedNo(), 0);
    QCOMPARE(readBytes(dataFolder() + "6bb61e3b7bce0931da574d19d1d82c88.dat"), threeBooks);

    // Still empty: the save on `files` did not reach this object.
    QCOMPARE(earlier.getAvailableBooks(), QString());
    earlier.loadAvailableBooks();
    QCOMPARE(earlier.getAvailableBooksNo(), 3);
    // A new object reads the list from disk in its constructor.
    QCOMPARE(FileManagement(nullptr).getAvailableBooks(), QString::fromUtf8(threeBooks));
}

void TestFileManagement::bookListCount_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("three") << threeBooks << 3;
    // Each of these rows keeps the raw text unchanged (see the first check in bookListCount) but
    // yields a count of 0, whether "result" is empty, absent, not an array or unparsable.
    QTest::newRow("empty result") << QByteArray(R"({"status":"OK","result":[]})") << 0;
    QTest::newRow("no result") << QByteArray(R"({"status":"LOGIN_REQUIRED"})") << 0;
    QTest::newRow("result not a list") << QByteArray(R"({"result":{"a":1}})") << 0;
    QTest::newRow("garbage") << QByteArray("{\"result\":[1,2") << 0;
}

void TestFileManagement::bookListCount()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    writeBytes(dataFolder() + BookFileKey(-1) + ".dat", text);
    FileManagement files(nullptr);
    QCOMPARE(files.getAvailableBooks(), QString::fromUtf8(text));
    QCOMPARE(files.getAvailableBooksNo(), count);
}

void TestFileManagement::bookDataReadBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("missing") << QByteArray() << QVariantMap();
    QTest::newRow("empty") << QByteArray("") << QVariantMap();
    QTest::newRow("garbage") << QByteArray("{\"id\": 7, ") << QVariantMap();
    QTest::newRow("array") << QByteArray("[{\"id\":7}]") << QVariantMap();
    QTest::newRow("object") << QByteArray(R"({"id":7,"toc":[]})") << QVariantMap{{"id", 7}, {"toc", QVariantList()}};
    // Explicit length 16 = 8 bytes of `{"id":7}` + 1 NUL + 7 bytes of "garbage", so the NUL and
    // trailing text really are in the file; the reader must stop at the NUL.
    QTest::newRow("text after NUL ignored") << QByteArray(R"({"id":7})"
                                                          "\0garbage",
                                                          16)
                                            << QVariantMap{{"id", 7}};
}

void TestFileManagement::bookDataReadBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVariantMap, expected);
    const QString path = dataFolder() + BookFileKey(7) + ".dat";
    QFile::remove(path);
    // A null array means "no file at all", unlike the "empty" row, which writes a zero-length
    // file.
    if (!bytes.isNull())
        writeBytes(path, bytes);
    FileManagement files(nullptr);
    const QVariantMap actual = files.readBookDataFromDisk(7);
    // Keys are compared first, then each value as a string, which also lets the empty "toc" list
    // compare equal on both sides.
    QCOMPARE(actual.keys(), expected.keys());
    for (const QString &key : expected.keys())
        QCOMPARE(actual.value(key).toString(), expected.value(key).toString());
}

void TestFileManagement::nonAsciiUnderOtherLocale()
{
    QTextCodec *previous = QTextCodec::codecForLocale();
    // With the locale codec set to Latin-1, any step that decodes or encodes through the locale
    // would corrupt the non-ASCII title.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    const QString title = QString::fromUtf8("Caf\xc3\xa9 \xe2\x80\x94 \xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0 \xf0\x9f\x93\x96");
    const QString text = "{\"id\":8,\"description\":{\"1\":{\"title\":\"" + title + "\"}}}";

    // As the synchronisation stores it, and as written by hand in UTF-8.
    FileManagement files(nullptr);
    QVERIFY(files.saveCurrentFile(8, text));
    // The bytes on disk must be UTF-8 whatever the locale codec is.
    QCOMPARE(readBytes(dataFolder() + BookFileKey(8) + ".dat"), text.toUtf8());
    QCOMPARE(files.readCurrentFile(8), text);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    // Id 9 is written directly as UTF-8 bytes, so reading is checked on a file that
    // saveCurrentFile did not produce.
    writeBytes(dataFolder() + BookFileKey(9) + ".dat", text.toUtf8());
    for (int id : {8, 9}) {
        const QVariantMap data = files.readBookDataFromDisk(id);
        QCOMPARE(data.value("description").toMap().value("1").toMap().value("title").toString(), title);
    }
    // Restores the codec so later tests see the original locale.
    QTextCodec::setCodecForLocale(previous);
}

void TestFileManagement::readCurrentFilePublishesGroups()
{
    FileManagement files(nullptr);
    QSignalSpy highlights(&files, &FileManagement::highlightListChanged);
    QSignalSpy notes(&files, &FileManagement::noteListChanged);
    // Only a "highlights" group is present; there is no "notes" group.
    writeBytes(dataFolder() + BookFileKey(10) + ".dat", R"({"highlights":{"1":{"category":2}}})");
    files.readCurrentFile(10);
    QCOMPARE(files.getHighlightList(), QString(R"({"1":{"category":2}})"));
    // A missing group is published as the text "null", and its change signal still fires once.
    QCOMPARE(files.getNoteList(), QString("null"));
    QCOMPARE(highlights.count(), 1);
    QCOMPARE(notes.count(), 1);
}

// A file that cannot be replaced is reported, and nothing half-written is left.
void TestFileManagement::failedWriteReportsFalse()
{
    FileManagement files(nullptr);
    const QString blocked = dataFolder() + BookFileKey(11) + ".dat";
    // Directories named like the target files make opening them for writing fail.
    QDir().mkpath(blocked + "/inside");
    QDir().mkpath(dataFolder() + BookFileKey(11) + ".cov");
    // Snapshot of the regular files, used to prove that the failed saves leave no temporary or
    // partial file behind.
    const QStringList before = QDir(dataFolder()).entryList(QDir::Files);
    // Each failed save must log exactly one warning matching this pattern.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot (open|write)"));
    QVERIFY(!files.saveCurrentFile(11, "{}"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot (open|write)"));
    QVERIFY(!files.saveCoverBook(11, "cover"));
    // Removes the blocking directory before the comparison; the ".dat" one is checked and removed
    // below.
    QDir(dataFolder()).rmdir(BookFileKey(11) + ".cov");
    QCOMPARE(QDir(dataFolder()).entryList(QDir::Files), before);
    QVERIFY(QFileInfo(blocked + "/inside").isDir());
    QDir(blocked).removeRecursively();
}

void TestFileManagement::deleteBook()
{
    FileManagement files(nullptr);
    const QString key = BookFileKey(12);
    writeBytes(dataFolder() + key + ".dat", "{}");
    writeBytes(dataFolder() + key + ".cov", "cover text");
    // The ".cow" file lives in the books folder, not in the data folder.
    writeBytes(booksFolder() + key + ".cow", "image");
    QTest::ignoreMessage(QtDebugMsg, "In delete file");
    // The log lines below are the exact sequence deleteBook must emit. Status 2 false matches the
    // ".cov" file surviving, as checked after the call.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Deleting file: /.*/data/" + key + "\\.dat$"));
    QTest::ignoreMessage(QtDebugMsg, "Delete Status 1 : true");
    QTest::ignoreMessage(QtDebugMsg, "Delete Status 2 : false");
    QTest::ignoreMessage(QtDebugMsg, "Delete Status 3 : true");
    QVERIFY(files.deleteBook(12));
    QVERIFY(!QFile::exists(dataFolder() + key + ".dat"));
    QVERIFY(!QFile::exists(booksFolder() + key + ".cow"));
    QVERIFY(QFile::exists(dataFolder() + key + ".cov"));

    // A ".tvr" file in the books folder is what makes fileExists report the book as present.
    writeBytes(booksFolder() + key + ".tvr", "PK");
    QVERIFY(files.fileExists(12));
    QVERIFY(files.deleteBook(12));
    QVERIFY(!files.fileExists(12));
}

void TestFileManagement::deleteUserFiles()
{
    const QString list = dataFolder() + BookFileKey(-1) + ".dat";
    writeBytes(list, threeBooks);
    writeBytes(dataFolder() + BookFileKey(1) + ".dat", "{}");
    FileManagement files(nullptr);
    QCOMPARE(files.getAvailableBooksNo(), 3);
    // Deleting twice checks that a missing list file still logs the same line and leaves the list
    // empty.
    for (int round = 0; round < 2; ++round) { // the second time without a file
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Deleteing: /.*/data/6bb61e3b7bce0931da574d19d1d82c88\\.dat$"));
        files.deleteUserFiles();
        QVERIFY(!QFile::exists(list));
        QCOMPARE(files.getAvailableBooks(), QString());
    }
    // Only the list file is removed; per-book data survives.
    QVERIFY(QFile::exists(dataFolder() + BookFileKey(1) + ".dat"));
}

void TestFileManagement::saveCoverBook()
{
    FileManagement files(nullptr);
    QVERIFY(files.saveCoverBook(13, "http://127.0.0.1/c.jpg"));
    // The cover argument itself is stored as the file contents; nothing is downloaded.
    QCOMPARE(readBytes(dataFolder() + BookFileKey(13) + ".cov"), QByteArray("http://127.0.0.1/c.jpg"));
}

void TestFileManagement::currentDateTimeIsUtc()
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "ABC-9"); // nine hours ahead of UTC
    tzset();
    FileManagement files(nullptr);
    // One-second margins on both sides absorb the time taken by the call.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const QString stamp = files.getCurrentDateTime();
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    qputenv("TZ", zone);
    tzset();

    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(stamp).hasMatch(), qPrintable(stamp));
    QDateTime parsed = QDateTime::fromString(stamp, "yyyy-MM-dd hh:mm:ss");
    parsed.setTimeSpec(Qt::UTC);
    // The stamp has whole seconds only, so before is truncated: 12:00:00.700 becomes 12:00:00.000,
    // and a stamp of 12:00:00 still passes.
    QVERIFY2(parsed >= before.addMSecs(-before.time().msec()) && parsed <= after, qPrintable(stamp));
}

void TestFileManagement::readImageContentWithoutArchive()
{
    FileManagement files(nullptr);
    // The test relies on the global archive path being empty; with no archive, reading an image
    // returns an empty string.
    QVERIFY(currentEpubArchive.isEmpty());
    QCOMPARE(files.readImageContent("../images/cover.svg"), QString());
}

void TestFileManagement::injectCustomJS()
{
    FileManagement files(nullptr);
    QTest::ignoreMessage(QtDebugMsg, "Prepare injection");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Plugin List: 01jquery.js - 06rangy_core.js - "
                                                        "(.* - )?alpha.js - (.* - )?Mid.js - (.* - )?Zeta.js( - .*)?$"));
    const QStringList scripts = files.injectCustomJS();
    // One entry per ".js" file in the resource folder, so no script is dropped or repeated.
    QCOMPARE(scripts.size(), QDir(":/autoload/epubjs/").entryList({"*.js"}, QDir::Files).size());
    const int alpha = scripts.indexOf("// fixture alpha\n");
    const int mid = scripts.indexOf("// fixture Mid\n");
    const int zeta = scripts.indexOf("// fixture Zeta\n");
    // At least 2, because the logged order puts the jQuery and rangy files first. Mid and Zeta
    // after alpha means case-insensitive ordering: plain byte order would place uppercase "Mid"
    // and "Zeta" before "alpha".
    QVERIFY(alpha >= 2 && alpha < mid && mid < zeta);
    QVERIFY(scripts.at(0).contains("jQuery"));
    // No returned entry may equal "not a script\n".
    QVERIFY(!scripts.contains("not a script\n"));
}

QTEST_GUILESS_MAIN(TestFileManagement)
#include "tst_filemanagement.moc"
