/*
 * Exercises FileManagement's on-disk edits of a book's annotations: saving, updating and deleting
 * highlights and notes, and saving bookmarks. init writes a fixed book file before every row, each
 * test makes one or more edits, then reads the result back, either parsed through
 * readBookDataFromDisk or as raw bytes. Most tests check that only the targeted entry changed,
 * that the group's list-changed signal fired once, and that the group's getter returns that group
 * exactly as written. Refusal tests check that a failed edit leaves the bytes, the set of files
 * and the signals untouched. main also serves as a child-process entry point, so twoWriters can
 * run two copies of this binary saving into the same file at once.
 */
#include "filemanagement.h"
#include "singleton.h"
#include "store/bookkey.h"
#include "store/jsonparser.h"
#include "store/jsonserializer.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <limits>

namespace {

// Id of the fixture book: init writes kBookData to dataFile(kBook) before every row, and most
// edits below target it.
const int kBook = 20;

// A synchronised book: service highlights "10" and "9" share the local
// identity 555 ("10" comes first as text), "local" was made here, "8" is
// already deleted, "short" has no identity field.
const QByteArray kBookData = R"({"id":20,"description":{"1":{"title":"T"}},"toc":[{"id":3}],)"
                             R"("bookmarks":{"b1":{"isAdded":true}},"annotations":{"highlights":{)"
                             R"("10":{"id":"10","data":"js3;555;u1_0_5","category":1,"text":"ten"},)"
                             R"("9":{"id":"9","data":"js3;555;u2_0_3","category":2,"text":"nine"},)"
                             R"("local":{"id":"1700","data":"js3;1700;u3_1_2","category":0,"isAdded":true,"isModified":true,"deleted":false},)"
                             R"("8":{"id":"8","data":"js3;888;u4_0_1","deleted":true,"isModified":true,"modified":"2000-01-01 00:00:00"},)"
                             R"("short":{"id":"x","data":"js3"}},)"
                             R"("notes":{"30":{"id":30,"data":"js3;777;u9_0_1","userText":"old","isPublic":false,"category":4}},)"
                             R"("publicNotes":{"p":{"id":5,"data":"js3;777;u9_0_1","userName":"bob"}}}})";

// Path the edits are expected to use: the writable data location, then "/data/", then the book's
// BookFileKey, then ".dat". importedBookFile checks that the int and QString forms of BookFileKey
// agree for a service id.
QString dataFile(int id)
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/data/" + BookFileKey(id) + ".dat";
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty one look
// alike here; refusalsLeaveFileAlone checks QFile::exists separately to tell them apart.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate matters when a shorter fixture replaces a longer file, which would otherwise keep the
// old tail. A failure to open is silently ignored.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A document with no "annotations" or no such group gives an empty map rather than failing, so
// size checks on absent groups yield 0.
QVariantMap group(const QVariantMap &document, const QString &name)
{
    return document.value("annotations").toMap().value(name).toMap();
}

// Only a string of exactly the form "yyyy-MM-dd hh:mm:ss" passes. The stamp already held by
// fixture entry "8" is rejected, so a pass shows that the edit wrote a new stamp.
bool isTimeStamp(const QVariant &value)
{
    static const QRegularExpression form("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
    return value.type() == QVariant::String && form.match(value.toString()).hasMatch()
            && value.toString() != "2000-01-01 00:00:00";
}

} // namespace

class TestAnnotationEdits : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first row. The child process in saveHighlights makes the same call
    // before it touches any file.
    void initTestCase() { TestEnvironment::prepare(); }
    // Runs before every row of every test function.
    void init();

    void updateAndDelete_data();
    void updateAndDelete();
    void saveNew_data();
    void saveNew();
    void saveIntoFileWithoutAnnotations();
    void saveBookmark();
    void refusalsLeaveFileAlone_data();
    void refusalsLeaveFileAlone();
    void writtenFilesUnchanged_data();
    void writtenFilesUnchanged();
    void deepRecords_data();
    void deepRecords();
    void twoWriters();
    void importedBookFile();
    void pendingChangesOwner_data();
    void pendingChangesOwner();

private:
    // Replaced in init before each row, so signal spies and list getters always start from a new
    // instance.
    std::unique_ptr<FileManagement> m_files;
};

void TestAnnotationEdits::init()
{
    m_files = std::make_unique<FileManagement>(nullptr);
    // Restores the fixture, so each row starts from kBookData whatever the previous row wrote.
    writeBytes(dataFile(kBook), kBookData);
}

// Each row pairs one edit with the key of the entry it should change; an empty changedKey means
// nothing should match. The expected map lists keys checked on that entry afterwards: an invalid
// QVariant means the key must be absent, a null one means present as JSON null, and any other
// value is compared as a string.
void TestAnnotationEdits::updateAndDelete_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("isHighlight");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("changedKey");
    QTest::addColumn<QVariantMap>("expected"); // keys of the changed entry afterwards; invalid = absent

    const QVariant absent;
    // A QVariant holding nullptr reports userType Nullptr, which the loop in updateAndDelete
    // separates from the invalid "absent" marker.
    const QVariant null = QVariant::fromValue(nullptr);
    // Identity 555 is shared by "10" and "9", and only "10", first as text, is expected to change.
    // userText is not copied into a highlight, and isAdded stays absent because the entry was not
    // made here.
    QTest::newRow("recolour service highlight, first key only")
            << "update" << true << "555" << QVariantMap{{"category", 3}, {"userText", "ignored"}} << "10"
            << QVariantMap{{"category", 3}, {"isModified", true}, {"isAdded", absent}, {"deleted", absent}, {"userText", absent}, {"text", "ten"}};
    QTest::newRow("recolour local highlight keeps isAdded")
            << "update" << true << "1700" << QVariantMap{{"category", 4}} << "local"
            << QVariantMap{{"category", 4}, {"isModified", true}, {"isAdded", true}, {"deleted", false}};
    QTest::newRow("note update copies colour, text and public")
            << "update" << false << "777" << QVariantMap{{"category", 1}, {"userText", "new"}, {"isPublic", true}} << "30"
            << QVariantMap{{"category", 1}, {"userText", "new"}, {"isPublic", true}, {"isModified", true}, {"isAdded", absent}};
    // A note update writes each of the keys category, userText and isPublic, so the two keys the
    // values leave out are stored as null rather than kept.
    QTest::newRow("note update stores null for missing keys")
            << "update" << false << "777" << QVariantMap{{"category", 2}} << "30"
            << QVariantMap{{"category", 2}, {"userText", null}, {"isPublic", null}, {"isModified", true}};
    QTest::newRow("update matching nothing") << "update" << true << "999" << QVariantMap{{"category", 3}} << ""
                                             << QVariantMap();
    // "55" is a prefix of the stored identity "555"; nothing is expected to match, so identities
    // are compared as whole fields.
    QTest::newRow("identity must match whole field") << "update" << true << "55" << QVariantMap{{"category", 3}}
                                                     << "" << QVariantMap();
    // 555 appears only among highlights; with isHighlight false the notes are searched and nothing
    // is found.
    QTest::newRow("highlight identity not searched in notes") << "update" << false << "555"
                                                              << QVariantMap{{"category", 3}} << "" << QVariantMap();
    QTest::newRow("delete service highlight")
            << "delete" << true << "555" << QVariantMap() << "10"
            << QVariantMap{{"deleted", true}, {"isModified", true}, {"isAdded", absent}, {"category", 1}};
    QTest::newRow("delete local highlight keeps it in the file")
            << "delete" << true << "1700" << QVariantMap() << "local"
            << QVariantMap{{"deleted", true}, {"isModified", true}, {"isAdded", true}};
    // Entry "8" is already deleted with an old stamp that isTimeStamp rejects, so this row proves
    // a repeated delete rewrites "modified".
    QTest::newRow("delete again gets a new time stamp")
            << "delete" << true << "888" << QVariantMap() << "8" << QVariantMap{{"deleted", true}};
    QTest::newRow("delete note") << "delete" << false << "777" << QVariantMap() << "30"
                                 << QVariantMap{{"deleted", true}, {"isModified", true}, {"userText", "old"}};
    // "1700" is a highlight identity searched among notes. Like every row, it still expects the
    // call to return true.
    QTest::newRow("delete matching nothing") << "delete" << false << "1700" << QVariantMap() << ""
                                             << QVariantMap();
}

void TestAnnotationEdits::updateAndDelete()
{
    QFETCH(QString, operation);
    QFETCH(bool, isHighlight);
    QFETCH(QString, identity);
    QFETCH(QVariantMap, values);
    QFETCH(QString, changedKey);
    QFETCH(QVariantMap, expected);

    const QString groupName = isHighlight ? "highlights" : "notes";
    // The parsed fixture is the baseline for everything the edit should not touch.
    const QVariantMap before = JsonParser().parseObject(kBookData);
    // Spies on the signal of the edited group only; a change to the other group is not counted
    // here.
    QSignalSpy published(m_files.get(), isHighlight ? &FileManagement::highlightListChanged : &FileManagement::noteListChanged);
    const bool ok = operation == "update"
            ? m_files->updateHighlightToDisk(kBook, identity, values, isHighlight)
            : m_files->deleteHighlightFromDisk(kBook, identity, isHighlight);
    QVERIFY(ok);
    const QVariantMap after = m_files->readBookDataFromDisk(kBook);

    // Everything but the one entry stays as it was.
    const QVariantMap &expectedAfter = before;
    // Puts the old version of the changed entry back into the result. If the edit touched anything
    // else, the serialized comparison with the fixture then fails.
    QVariantMap afterWithoutChange = after;
    if (!changedKey.isEmpty()) {
        QVariantMap annotations = afterWithoutChange.value("annotations").toMap();
        QVariantMap changedGroup = annotations.value(groupName).toMap();
        changedGroup.insert(changedKey, group(before, groupName).value(changedKey));
        annotations.insert(groupName, changedGroup);
        afterWithoutChange.insert("annotations", annotations);
    }
    QCOMPARE(JsonSerializer().serialize(afterWithoutChange), JsonSerializer().serialize(expectedAfter));
    // One signal when an entry changed, none when nothing matched.
    QCOMPARE(published.count(), changedKey.isEmpty() ? 0 : 1);
    if (changedKey.isEmpty())
        return;

    const QVariantMap entry = group(after, groupName).value(changedKey).toMap();
    QVERIFY(isTimeStamp(entry.value("modified")));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Three cases, chosen by the kind of expected value, as set up in updateAndDelete_data.
        if (!it.value().isValid())
            QVERIFY2(!entry.contains(it.key()), qPrintable(it.key()));
        else if (it.value().userType() == QMetaType::Nullptr)
            QVERIFY2(entry.contains(it.key()) && entry.value(it.key()).isNull(), qPrintable(it.key()));
        else
            QCOMPARE(entry.value(it.key()).toString(), it.value().toString());
    }
    // The getter must return the group serialized exactly as it is in the file after the edit.
    QCOMPARE(isHighlight ? m_files->getHighlightList() : m_files->getNoteList(),
             QString::fromUtf8(JsonSerializer().serialize(group(after, groupName))));
}

// The id may arrive as text or as a number, and key is the map key the entry is expected under.
// For example, the double 1765432100123.0 must be keyed "1765432100123", not in exponent form or
// with ".0". The third row reuses key "10" to check replacement.
void TestAnnotationEdits::saveNew_data()
{
    QTest::addColumn<bool>("isHighlight");
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QString>("key");
    QTest::newRow("highlight with text id") << true << QVariant("1765432100123") << "1765432100123";
    QTest::newRow("note with number id from the page") << false << QVariant(1765432100123.0) << "1765432100123";
    QTest::newRow("replaces the entry under the same key") << true << QVariant(10) << "10";
}

void TestAnnotationEdits::saveNew()
{
    QFETCH(bool, isHighlight);
    QFETCH(QVariant, id);
    QFETCH(QString, key);
    const QString groupName = isHighlight ? "highlights" : "notes";
    // The record has no "type", "isAdded", "isModified" or "modified"; the save is expected to add
    // all four.
    const QVariantMap record{{"id", id}, {"data", "js3;" + key + ";u7_0_4"}, {"category", 2}, {"percentage", 0.25}, {"text", "new"}};
    QSignalSpy published(m_files.get(), isHighlight ? &FileManagement::highlightListChanged : &FileManagement::noteListChanged);
    QVERIFY(m_files->saveHighlightToDisk(kBook, record, isHighlight));
    QCOMPARE(published.count(), 1);

    const QVariantMap after = m_files->readBookDataFromDisk(kBook);
    const QVariantMap before = JsonParser().parseObject(kBookData);
    const QVariantMap entry = group(after, groupName).value(key).toMap();
    // "type" follows the group: "highlight" or "note".
    QCOMPARE(entry.value("type").toString(), isHighlight ? QString("highlight") : QString("note"));
    QCOMPARE(entry.value("isAdded"), QVariant(true));
    QCOMPARE(entry.value("isModified"), QVariant(true));
    QVERIFY(isTimeStamp(entry.value("modified")));
    QCOMPARE(entry.value("text").toString(), QString("new"));
    QVERIFY(!entry.contains("deleted")); // replaced whole, nothing of the old entry left
    // The group grows by one, except in the replacement row, where key "10" already exists and the
    // count stays the same.
    QCOMPARE(group(after, groupName).size(), group(before, groupName).size() + (key == "10" ? 0 : 1));
    // The other group, "toc" and the top-level "bookmarks" object must all be unchanged.
    QCOMPARE(group(after, "publicNotes"), group(before, "publicNotes"));
    QCOMPARE(after.value("toc"), before.value("toc"));
    QCOMPARE(after.value("bookmarks"), before.value("bookmarks"));
}

// A file with no "annotations" gets one holding only the edited group. The key lists compare in
// sorted order because QVariantMap keeps its keys sorted. The numeric id 5 is stored as note key
// "5".
void TestAnnotationEdits::saveIntoFileWithoutAnnotations()
{
    writeBytes(dataFile(21), R"({"id":21,"toc":[],"description":{"1":{"title":"x"}}})");
    QVERIFY(m_files->saveHighlightToDisk(21, {{"id", 5}, {"data", "js3;5;u1_0_1"}}, false));
    const QVariantMap after = m_files->readBookDataFromDisk(21);
    QCOMPARE(after.keys(), QStringList({"annotations", "description", "id", "toc"}));
    QCOMPARE(after.value("annotations").toMap().keys(), QStringList({"notes"}));
    QCOMPARE(group(after, "notes").keys(), QStringList({"5"}));
    QCOMPARE(m_files->getNoteList(), QString::fromUtf8(JsonSerializer().serialize(group(after, "notes"))));
}

// Bookmarks go into a list under "annotations", not a keyed map. Two saves give two items in call
// order, each with isAdded and a new stamp but no isModified. The top-level "bookmarks" object of
// the fixture is not touched.
void TestAnnotationEdits::saveBookmark()
{
    QSignalSpy published(m_files.get(), &FileManagement::bookmarkListChanged);
    QVERIFY(m_files->saveBookmarkToDisk(kBook, {{"chapterId", 3}, {"destination", "c.html"}}));
    QVERIFY(m_files->saveBookmarkToDisk(kBook, {{"chapterId", 4}}));
    QCOMPARE(published.count(), 2);
    const QVariantMap after = m_files->readBookDataFromDisk(kBook);
    const QVariantList list = after.value("annotations").toMap().value("bookmarks").toList();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toMap().value("destination").toString(), QString("c.html"));
    QCOMPARE(list.at(1).toMap().value("chapterId").toInt(), 4);
    for (const QVariant &item : list) {
        QCOMPARE(item.toMap().value("isAdded"), QVariant(true));
        QVERIFY(!item.toMap().contains("isModified"));
        QVERIFY(isTimeStamp(item.toMap().value("modified")));
    }
    QCOMPARE(after.value("bookmarks"), JsonParser().parseObject(kBookData).value("bookmarks"));
    QCOMPARE(m_files->getBookmarkList(), QString::fromUtf8(JsonSerializer().serialize(list)));
}

// For each of the four operations there are five broken file states, plus a NaN row for those that
// take values; delete passes no value and gets no NaN row. A null QByteArray means no file, while
// QByteArray("") is empty but not null, so the "no file" and "empty file" rows differ.
void TestAnnotationEdits::refusalsLeaveFileAlone_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("bytes"); // null: no file at all
    QTest::addColumn<bool>("withNaN");

    // A book-list response written under id -1: valid JSON, but not a book's data, and every edit
    // on it must fail.
    const QByteArray bookList = R"({"status":"OK","result":[{"id":20}]})";
    const QByteArray garbage = R"({"id":20,"annotations":{"highlights":)";
    for (const char *op : {"save", "update", "delete", "bookmark"}) {
        QTest::addRow("%s: book list id -1", op) << op << -1 << bookList << false;
        QTest::addRow("%s: unparsable file", op) << op << kBook << garbage << false;
        QTest::addRow("%s: JSON array", op) << op << kBook << QByteArray("[1,2]") << false;
        QTest::addRow("%s: empty file", op) << op << kBook << QByteArray("") << false;
        // Uses a separate id, 22; refusalsLeaveFileAlone removes that path before the row anyway.
        QTest::addRow("%s: no file", op) << op << 22 << QByteArray() << false;
        if (QByteArray(op) != "delete")
            QTest::addRow("%s: NaN value", op) << op << kBook << kBookData << true;
    }
}

void TestAnnotationEdits::refusalsLeaveFileAlone()
{
    QFETCH(QString, operation);
    QFETCH(int, id);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, withNaN);

    const QString path = dataFile(id);
    // Clears any earlier file at the path, so only the row's bytes, or no file at all, are there.
    QFile::remove(path);
    if (!bytes.isNull())
        writeBytes(path, bytes);
    // JSON has no NaN, so a record carrying one cannot be written and must be refused. The 0.5
    // rows fail because of the file alone.
    const QVariant value = withNaN ? QVariant(std::numeric_limits<double>::quiet_NaN()) : QVariant(0.5);
    const QVariantMap record{{"id", 1}, {"data", "js3;555;u1_0_1"}, {"percentage", value}, {"category", value}};

    QSignalSpy highlights(m_files.get(), &FileManagement::highlightListChanged);
    QSignalSpy bookmarks(m_files.get(), &FileManagement::bookmarkListChanged);
    // The pattern "." matches any message. The row fails unless the refusal logs a warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("."));
    bool ok = true;
    if (operation == "save")
        ok = m_files->saveHighlightToDisk(id, record, true);
    else if (operation == "update")
        ok = m_files->updateHighlightToDisk(id, "555", record, true);
    else if (operation == "delete")
        ok = m_files->deleteHighlightFromDisk(id, "555", true);
    else
        ok = m_files->saveBookmarkToDisk(id, {{"chapterId", value}});
    QVERIFY(!ok);
    // After a refusal the file exists exactly when it did before, with the same bytes, and neither
    // list signal has fired.
    QCOMPARE(QFile::exists(path), !bytes.isNull());
    QCOMPARE(readBytes(path), bytes.isNull() ? QByteArray() : bytes);
    QCOMPARE(highlights.count() + bookmarks.count(), 0);
    // No other file whose name begins with the book's key is left in the folder, just the original
    // ".dat" or nothing.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files).filter(QRegularExpression("^" + BookFileKey(id))),
             bytes.isNull() ? QStringList() : QStringList(BookFileKey(id) + ".dat"));
}

// The files an edit writes, byte for byte as they have always been written
// (time stamps aside): numbers, escapes, non-ASCII text, key order.
void TestAnnotationEdits::writtenFilesUnchanged_data()
{
    // Expected bytes have every time stamp replaced by "TIME", as writtenFilesUnchanged does
    // before comparing.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("save highlight") << QString("save highlight")
                                    << QByteArray(R"json({"annotations":{"highlights":{"10":{"category":1,"data":"js3;555;u1_0_5","id":"10","percentage":0.125,"text":"ten"},"1800":{"category":3,"data":"js3;1800;u5_0_9","id":"1800","isAdded":true,"isModified":true,"modified":"TIME","percentage":0.1,"text":"ünï \"quoted\"\n\t","tocId":12,"type":"highlight"},"local":{"category":0,"data":"js3;1700;u3_1_2","deleted":false,"id":"1700","isAdded":true,"isModified":true,"percentage":0.3333333333333333}},"notes":{"30":{"category":4,"data":"js3;777;u9_0_1","id":30,"isPublic":false,"tocId":9007199254740992,"userText":"old 😀 & \\ /"}},"publicNotes":{"p":{"data":"js3;777;u9_0_1","id":5,"userName":"bob"}}},"bookmarks":{"b1":{"isAdded":true}},"description":{"1":{"title":"Té \"q\" <b>"}},"id":20,"toc":[{"children":[],"id":3}]})json");
    // percentage 1e-7 is expected as "1e-07", and the note's numeric id 1900 is keyed "1900". It
    // has no "category" because the record gives none.
    QTest::newRow("save note") << QString("save note")
                               << QByteArray(R"json({"annotations":{"highlights":{"10":{"category":1,"data":"js3;555;u1_0_5","id":"10","percentage":0.125,"text":"ten"},"local":{"category":0,"data":"js3;1700;u3_1_2","deleted":false,"id":"1700","isAdded":true,"isModified":true,"percentage":0.3333333333333333}},"notes":{"1900":{"data":"js3;1900;u6_0_9","id":1900,"isAdded":true,"isModified":true,"isPublic":true,"modified":"TIME","percentage":1e-07,"type":"note","userText":"mine"},"30":{"category":4,"data":"js3;777;u9_0_1","id":30,"isPublic":false,"tocId":9007199254740992,"userText":"old 😀 & \\ /"}},"publicNotes":{"p":{"data":"js3;777;u9_0_1","id":5,"userName":"bob"}}},"bookmarks":{"b1":{"isAdded":true}},"description":{"1":{"title":"Té \"q\" <b>"}},"id":20,"toc":[{"children":[],"id":3}]})json");
    QTest::newRow("update highlight") << QString("update highlight")
                                      << QByteArray(R"json({"annotations":{"highlights":{"10":{"category":4,"data":"js3;555;u1_0_5","id":"10","isModified":true,"modified":"TIME","percentage":0.125,"text":"ten"},"local":{"category":0,"data":"js3;1700;u3_1_2","deleted":false,"id":"1700","isAdded":true,"isModified":true,"percentage":0.3333333333333333}},"notes":{"30":{"category":4,"data":"js3;777;u9_0_1","id":30,"isPublic":false,"tocId":9007199254740992,"userText":"old 😀 & \\ /"}},"publicNotes":{"p":{"data":"js3;777;u9_0_1","id":5,"userName":"bob"}}},"bookmarks":{"b1":{"isAdded":true}},"description":{"1":{"title":"Té \"q\" <b>"}},"id":20,"toc":[{"children":[],"id":3}]})json");
    // The update gave no isPublic, so the expected file holds "isPublic":null, as in
    // updateAndDelete.
    QTest::newRow("update note") << QString("update note")
                                 << QByteArray(R"json({"annotations":{"highlights":{"10":{"category":1,"data":"js3;555;u1_0_5","id":"10","percentage":0.125,"text":"ten"},"local":{"category":0,"data":"js3;1700;u3_1_2","deleted":false,"id":"1700","isAdded":true,"isModified":true,"percentage":0.3333333333333333}},"notes":{"30":{"category":2,"data":"js3;777;u9_0_1","id":30,"isModified":true,"isPublic":null,"modified":"TIME","tocId":9007199254740992,"userText":"new"}},"publicNotes":{"p":{"data":"js3;777;u9_0_1","id":5,"userName":"bob"}}},"bookmarks":{"b1":{"isAdded":true}},"description":{"1":{"title":"Té \"q\" <b>"}},"id":20,"toc":[{"children":[],"id":3}]})json");
    QTest::newRow("delete highlight") << QString("delete highlight")
                                      << QByteArray(R"json({"annotations":{"highlights":{"10":{"category":1,"data":"js3;555;u1_0_5","id":"10","percentage":0.125,"text":"ten"},"local":{"category":0,"data":"js3;1700;u3_1_2","deleted":true,"id":"1700","isAdded":true,"isModified":true,"modified":"TIME","percentage":0.3333333333333333}},"notes":{"30":{"category":4,"data":"js3;777;u9_0_1","id":30,"isPublic":false,"tocId":9007199254740992,"userText":"old 😀 & \\ /"}},"publicNotes":{"p":{"data":"js3;777;u9_0_1","id":5,"userName":"bob"}}},"bookmarks":{"b1":{"isAdded":true}},"description":{"1":{"title":"Té \"q\" <b>"}},"id":20,"toc":[{"children":[],"id":3}]})json");
    QTest::newRow("bookmark") << QString("bookmark")
                              << QByteArray(R"json({"annotations":{"bookmarks":[{"chapterId":3,"destination":"ch3.xhtml#p","isAdded":true,"modified":"TIME"}],"highlights":{"10":{"category":1,"data":"js3;555;u1_0_5","id":"10","percentage":0.125,"text":"ten"},"local":{"category":0,"data":"js3;1700;u3_1_2","deleted":false,"id":"1700","isAdded":true,"isModified":true,"percentage":0.3333333333333333}},"notes":{"30":{"category":4,"data":"js3;777;u9_0_1","id":30,"isPublic":false,"tocId":9007199254740992,"userText":"old 😀 & \\ /"}},"publicNotes":{"p":{"data":"js3;777;u9_0_1","id":5,"userName":"bob"}}},"bookmarks":{"b1":{"isAdded":true}},"description":{"1":{"title":"Té \"q\" <b>"}},"id":20,"toc":[{"children":[],"id":3}]})json");
}

void TestAnnotationEdits::writtenFilesUnchanged()
{
    QFETCH(QString, edit);
    QFETCH(QByteArray, expected);

    // Fixture with escapes, a surrogate pair, an empty children list and a number beyond 2^53, so
    // reading and writing back show how each is written.
    const QByteArray bookData = R"({"id":20,"description":{"1":{"title":"T\u00e9 \"q\" <b>"}},"toc":[{"id":3,"children":[]}],)"
                                R"("bookmarks":{"b1":{"isAdded":true}},"annotations":{"highlights":{)"
                                R"("10":{"id":"10","data":"js3;555;u1_0_5","category":1,"text":"ten","percentage":0.125},)"
                                R"("local":{"id":"1700","data":"js3;1700;u3_1_2","category":0,"isAdded":true,"isModified":true,"deleted":false,"percentage":0.3333333333333333}},)"
                                R"("notes":{"30":{"id":30,"data":"js3;777;u9_0_1","userText":"old \ud83d\ude00 & \\ /","isPublic":false,"category":4,"tocId":9007199254740993}},)"
                                R"("publicNotes":{"p":{"id":5,"data":"js3;777;u9_0_1","userName":"bob"}}}})";
    // Replaces the file init wrote; the fixture's entries "9", "8" and "short" are therefore not
    // in this file.
    writeBytes(dataFile(kBook), bookData);
    FileManagement &files = *m_files;
    bool ok = false;
    QString published;
    if (edit == "save highlight") {
        // The text holds UTF-8 non-ASCII letters, quotes, a newline and a tab. The expected output
        // escapes the quotes, \n and \t but writes the letters as they are.
        ok = files.saveHighlightToDisk(kBook, {{"id", "1800"}, {"data", "js3;1800;u5_0_9"}, {"text", QString::fromUtf8("\xc3\xbcn\xc3\xaf \"quoted\"\n\t")}, {"category", 3}, {"percentage", 0.1}, {"tocId", 12}}, true);
        published = "\"highlights\":" + files.getHighlightList();
    } else if (edit == "save note") {
        ok = files.saveHighlightToDisk(kBook, {{"id", 1900}, {"data", "js3;1900;u6_0_9"}, {"userText", "mine"}, {"isPublic", true}, {"percentage", 1e-7}}, false);
        published = "\"notes\":" + files.getNoteList();
    } else if (edit == "update highlight") {
        ok = files.updateHighlightToDisk(kBook, "555", {{"category", 4}}, true);
        published = "\"highlights\":" + files.getHighlightList();
    } else if (edit == "update note") {
        ok = files.updateHighlightToDisk(kBook, "777", {{"category", 2}, {"userText", "new"}}, false);
        published = "\"notes\":" + files.getNoteList();
    } else if (edit == "delete highlight") {
        ok = files.deleteHighlightFromDisk(kBook, "1700", true);
        published = "\"highlights\":" + files.getHighlightList();
    } else {
        ok = files.saveBookmarkToDisk(kBook, {{"chapterId", 3}, {"destination", "ch3.xhtml#p"}});
        published = "\"bookmarks\":" + files.getBookmarkList();
    }
    QVERIFY(ok);
    // The containment check runs before stamps are masked, so the published group must match the
    // written one, real stamp included.
    QString written = QString::fromUtf8(readBytes(dataFile(kBook)));
    // What the reader was handed is the group as written.
    QVERIFY(written.contains(published));
    // Masks every stamp so the rest can be compared byte for byte.
    written.replace(QRegularExpression("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"), "TIME");
    QCOMPARE(written, QString::fromUtf8(expected));
}

namespace {

// levels containers, one inside the other, around a number.
QVariant nested(int levels, bool lists)
{
    // Wraps the number levels times: nested(2, false) gives {"x":{"x":1}}, nested(2, true) gives
    // [[1]], and levels 0 gives the plain 1.
    QVariant value = 1;
    for (int i = 0; i < levels; ++i)
        value = lists ? QVariant(QVariantList{value}) : QVariant(QVariantMap{{"x", value}});
    return value;
}

// Takes a deep value apart level by level: its destructor would recurse.
void dismantle(QVariant &value)
{
    // Each pass keeps a copy of the single child and then assigns it to value, which frees the
    // outer container one level at a time. This relies on every level holding exactly one element,
    // as nested builds it.
    while (value.userType() == QMetaType::QVariantMap || value.userType() == QMetaType::QVariantList) {
        const QVariant inner = value.userType() == QMetaType::QVariantMap ? value.toMap().first()
                                                                          : value.toList().first();
        value = inner;
    }
}

} // namespace

// A record deeper than the parser reads would make the file unreadable, and
// every later edit and upload with it: it is refused, at any depth.
void TestAnnotationEdits::deepRecords_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("lists");
    QTest::addColumn<bool>("stored");

    // The record stands four levels down: document, "annotations", "highlights", record.
    const int deepestReadable = JsonParser::maxDepth - 4;
    // deepestReadable levels of record plus the four outer levels reach JsonParser::maxDepth
    // exactly; one more level exceeds it.
    QTest::newRow("the deepest record the file can hold") << deepestReadable << false << true;
    QTest::newRow("one level deeper") << deepestReadable + 1 << false << false;
    QTest::newRow("lists, one level deeper") << deepestReadable + 1 << true << false;
    // Far past maxDepth, with both container kinds; the save must still refuse and log the warning
    // rather than write the record.
    QTest::newRow("200,000 levels of objects") << 200000 << false << false;
    QTest::newRow("200,000 levels of lists") << 200000 << true << false;
}

void TestAnnotationEdits::deepRecords()
{
    QFETCH(int, levels);
    QFETCH(bool, lists);
    QFETCH(bool, stored);

    QVariant deep = nested(levels, lists);
    const QByteArray before = readBytes(dataFile(kBook));
    QSignalSpy published(m_files.get(), &FileManagement::highlightListChanged);
    // Each refused row must log this warning; the \d+ takes whatever limit the message names.
    if (!stored)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be written as JSON: value nests deeper than \\d+ levels"));
    const bool saved = m_files->saveHighlightToDisk(kBook, {{"id", "4242"}, {"data", "js3;4242;u1_0_1"}, {"text", deep}},
                                                    true);
    QCOMPARE(saved, stored);
    const QByteArray after = readBytes(dataFile(kBook));
    if (stored) {
        bool isObject = false;
        QVariant text = JsonParser().parseObject(after, &isObject).value("annotations").toMap().value("highlights").toMap().value("4242").toMap().value("text");
        QVERIFY(isObject);
        // The stored text must have kept every level, none cut off.
        QCOMPARE(JsonSerializer::nestingDepth(text), levels);
    } else {
        // A refused save must leave the file's bytes exactly as before.
        QCOMPARE(after, before);
    }
    // Taken apart before it goes out of scope, so its destruction does not recurse through 200,000
    // levels.
    dismantle(deep);

    // The file stays readable: the next edit goes through.
    QVERIFY(m_files->deleteHighlightFromDisk(kBook, "1700", true));
    QVERIFY(group(JsonParser().parseObject(readBytes(dataFile(kBook))), "highlights").value("local").toMap().value("deleted").toBool());
}

// Two processes saving at once (the synchronisation and the reader, or two
// readers) keep every save.
void TestAnnotationEdits::twoWriters()
{
    // Each child saves this many highlights, so the file must end with the fixture's 5 highlights
    // plus 2 × 300 = 605.
    const int saves = 300;
    QList<QProcess *> writers;
    for (const char *name : {"a", "b"}) {
        auto *writer = new QProcess(this);
        // The children's stderr goes to this test's own output, so their warnings stay visible.
        writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same binary with the three arguments that main routes to saveHighlights
        // instead of the tests.
        writer->start(QCoreApplication::applicationFilePath(),
                      {"--save-highlights", QString::fromLatin1(name), QString::number(saves)});
        writers << writer;
    }
    for (QProcess *writer : writers) {
        // Allows each child up to 120 seconds.
        QVERIFY(writer->waitForFinished(120000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }
    const QVariantMap highlights = group(JsonParser().parseObject(readBytes(dataFile(kBook))), "highlights");
    // 605 entries with every "a" and "b" key present shows that no save overwrote another's
    // result.
    QCOMPARE(highlights.size(), 5 + 2 * saves);
    for (int i = 0; i < saves; ++i) {
        QVERIFY(highlights.contains(QStringLiteral("a%1").arg(i)));
        QVERIFY(highlights.contains(QStringLiteral("b%1").arg(i)));
    }
    // Once both children finish, no ".lock" file is left beside the data file.
    QVERIFY(!QFile::exists(dataFile(kBook) + ".lock"));
}

// Child process of twoWriters: saves count highlights named prefix + number.
static int saveHighlights(const QString &prefix, int count)
{
    // Returns 1 at the first failed save, which the parent sees as a non-zero exit code.
    TestEnvironment::prepare();
    // Turns off debug output of the default category, so 300 saves do not flood the forwarded
    // output.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    FileManagement files(nullptr);
    for (int i = 0; i < count; ++i) {
        const QString id = prefix + QString::number(i);
        if (!files.saveHighlightToDisk(kBook, {{"id", id}, {"data", "js3;" + id + ";u1_0_1"}}, true))
            return 1;
    }
    return 0;
}

// An imported book's data file is its own, under its key, made by its first
// annotation and edited as a service book's; a service book's never is.
void TestAnnotationEdits::importedBookFile()
{
    // Same identifier, different path: the two keys, and so their files, must differ. Neither may
    // equal the key of id -1.
    const QString key = importedBookKey(QStringLiteral("urn:isbn:1"), QStringLiteral("/books/a.epub"));
    const QString other = importedBookKey(QStringLiteral("urn:isbn:1"), QStringLiteral("/books/copy of a.epub"));
    const QString folder = QFileInfo(dataFile(kBook)).path() + "/";
    const QString path = folder + BookFileKey(key) + ".dat";
    QFile::remove(path);
    QCOMPARE(BookFileKey(QString::number(kBook)), BookFileKey(kBook));
    QVERIFY(BookFileKey(key) != BookFileKey(other) && BookFileKey(key) != BookFileKey(-1));

    // No file exists for the imported key; the first save is expected to create one.
    QVERIFY(m_files->saveHighlightToDisk(key, {{"id", "1700"}, {"data", "js3;1700;u1_0_5"}, {"category", 2}, {"tocId", 1}}, true));
    QVERIFY(m_files->saveHighlightToDisk(key, {{"id", "1800"}, {"data", "js3;1800;u2_0_5"}, {"userText", "mine"}, {"tocId", 2}}, false));
    QVERIFY(m_files->updateHighlightToDisk(key, "1700", {{"category", 4}}, true));
    QVERIFY(m_files->deleteHighlightFromDisk(key, "1800", false));
    const QVariantMap document = JsonParser().parseObject(readBytes(path));
    // The created file holds only "annotations", with none of the keys a service book's file has,
    // such as "id", "toc" or "description".
    QCOMPARE(document.keys(), QStringList{"annotations"});
    QCOMPARE(group(document, "highlights").value("1700").toMap().value("category").toInt(), 4);
    QCOMPARE(group(document, "highlights").value("1700").toMap().value("type").toString(), QString("highlight"));
    QVERIFY(group(document, "notes").value("1800").toMap().value("deleted").toBool());
    // Reading through FileManagement gives the same document as parsing the file directly.
    QCOMPARE(m_files->readBookDataFromDisk(key), document);
    QVERIFY(!QFile::exists(folder + BookFileKey(other) + ".dat"));

    // A service book's file comes from the synchronisation only.
    QFile::remove(dataFile(23));
    // For a service id given as a string, with no file present, the save must fail with a "Cannot
    // read" warning and create no file.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot read"));
    QVERIFY(!m_files->saveHighlightToDisk(QStringLiteral("23"), {{"id", "1"}, {"data", "js3;1;u1_0_1"}}, true));
    QVERIFY(!QFile::exists(dataFile(23)));
}

// The account the waiting changes belong to, as the edit leaves it: taken
// from the user who makes the first of them, kept while any wait, dropped
// once none does.
void TestAnnotationEdits::pendingChangesOwner_data()
{
    // flags are spliced into entry "10" in the written file: none, changed only, or added here and
    // changed.
    QTest::addColumn<QByteArray>("flags"); // of highlight "10" before the edit
    QTest::addColumn<QString>("recorded"); // owner in the file before; empty: none
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("owner"); // afterwards; empty: no key

    const QByteArray none;
    const QByteArray local = R"(,"isAdded":true,"isModified":true)";
    const QByteArray changed = R"(,"isModified":true)";
    // No recorded owner and nothing waiting: the edit makes bert the owner.
    QTest::newRow("first change: the user") << none << "" << "update" << "555" << "bert";
    QTest::newRow("waiting changes keep their owner") << changed << "ann" << "update" << "555" << "ann";
    QTest::newRow("waiting changes keep their owner, edit elsewhere") << changed << "ann" << "delete" << "777" << "ann";
    QTest::newRow("owner of nothing waiting is replaced") << none << "ann" << "update" << "555" << "bert";
    QTest::newRow("changes without owner get the user") << changed << "" << "update" << "555" << "bert";
    // Deleting "10", the only waiting entry, which was added here, is expected to leave no owner
    // key at all.
    QTest::newRow("last waiting change gone: no owner") << local << "ann" << "delete" << "555" << "";
    // An edit that matches nothing leaves the recorded owner as it was, even though nothing waits.
    QTest::newRow("nothing matched: left as it was") << none << "ann" << "update" << "999" << "ann";
}

void TestAnnotationEdits::pendingChangesOwner()
{
    QFETCH(QByteArray, flags);
    QFETCH(QString, recorded);
    QFETCH(QString, operation);
    QFETCH(QString, identity);
    QFETCH(QString, owner);

    // The owner key, when there is one, is spliced in as the first key of the document.
    const QByteArray owned = recorded.isEmpty() ? QByteArray() : R"("pendingChangesOwner":")" + recorded.toUtf8() + R"(",)";
    writeBytes(dataFile(kBook), "{" + owned + R"("id":20,"annotations":{"highlights":{"10":{"id":"10","data":"js3;555;u1_0_5")"
                       + flags + R"(}},"notes":{"30":{"id":30,"data":"js3;777;u9_0_1"}}}})");
    // bert is logged in for the edit only; logOut afterwards keeps the credentials from reaching
    // later rows.
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    settings->setCredentials({{"username", "bert"}});
    const bool ok = operation == "update" ? m_files->updateHighlightToDisk(kBook, identity, {{"category", 2}}, true)
                                          : m_files->deleteHighlightFromDisk(kBook, identity, identity == "555");
    settings->logOut();
    QVERIFY(ok);
    const QVariantMap after = m_files->readBookDataFromDisk(kBook);
    QCOMPARE(after.contains("pendingChangesOwner"), !owner.isEmpty());
    // pendingChangesOwner is expected to return an empty string when the key is absent, matching
    // the empty owner column.
    QCOMPARE(FileManagement::pendingChangesOwner(after), owner);
}

// With exactly three arguments, the first being "--save-highlights", runs as twoWriters' child and
// returns its exit code without running any test. Otherwise it runs the test functions with the
// given arguments.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--save-highlights") == 0)
        return saveHighlights(QString::fromLatin1(argv[2]), QString::fromLatin1(argv[3]).toInt());
    TestAnnotationEdits test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_annotationedits.moc"
