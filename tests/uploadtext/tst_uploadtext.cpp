/*
 * Checks how book annotation data stored as JSON becomes the percent-encoded XML upload text, and
 * how upload flags are cleared afterwards. document_data builds JSON book data from small
 * builders, together with the exact XML expected. Both document (through a written data file and
 * FileManagement::getUpdatedData) and builder (through UploadText and HasUploadChanges directly)
 * run the same rows, and an empty expected XML means no upload at all. clearsWhatWasSent checks
 * ClearUploadedFlags against the data that was sent and the data present when the upload was
 * accepted.
 */
#include "filemanagement.h"
#include "store/jsonparser.h"
#include "store/uploadtext.h"
#include "testenvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Path of a book's data file; the file-based tests write book data here before they call
// getUpdatedData.
QString dataFile(int id)
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/data/" + BookFileKey(id) + ".dat";
}

// Creates the parent folders first, since the data folder may not exist yet; if the file cannot be
// opened, nothing is written and no error is reported.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// XML envelope around the annotations of book 20, the id that highlights() and notes() use; rows
// for other ids spell out their own head.
const QByteArray kHead = "<request><books><book><id>20</id><annotations>";
const QByteArray kTail = "</annotations></book></books></request>";

// Common values of an entry, so the rows show only what they are about.
QByteArray entry(const QByteArray &flags, const QByteArray &more = QByteArray())
{
    // Flags come first and get a separating comma only when given, and extra fields are appended
    // the same way, so entry("") yields an object with only the common fields and no flags.
    return "{" + flags + (flags.isEmpty() ? "" : ",")
            + R"("id":"77","data":"js3;77;u1_0_5","tocId":12,"modified":"2026-01-02 03:04:05",)"
              R"("text":"word","category":3,"percentage":0.25,"userText":"mine")"
            + (more.isEmpty() ? "" : "," + more) + "}";
}

QByteArray highlights(const QByteArray &entries)
{
    // Wraps keyed entries as the only group of book 20; notes() below does the same for the notes
    // group.
    return R"({"id":20,"annotations":{"highlights":{)" + entries + "}}}";
}

QByteArray notes(const QByteArray &entries)
{
    return R"({"id":20,"annotations":{"notes":{)" + entries + "}}}";
}

// The element expected when entry()'s values are sent as a new highlight: the id is 0 instead of
// the entry's id, no userText appears and public is false.
const QByteArray kNewHighlight =
        "<highlight><id>0</id><deleted>false</deleted><tocId>12</tocId><data>js3;77;u1_0_5</data>"
        "<modified>2026-01-02 03:04:05</modified><text>word</text><category>3</category>"
        "<percentage>0.25</percentage><public>false</public></highlight>";

} // namespace

// QtTest runs the private slots as test functions, and each *_data slot supplies the rows for the
// slot of the same name without the suffix.
class TestUploadText : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test function.
    void initTestCase() { TestEnvironment::prepare(); }

    void document_data();
    void document();
    // Reuses every row of document_data, so the builder on its own must give the same XML as the
    // file-based path.
    void builder_data() { document_data(); }
    void builder();
    void percentEncoding();
    void changesNothing();
    void clearsWhatWasSent_data();
    void clearsWhatWasSent();
};

void TestUploadText::document_data()
{
    QTest::addColumn<int>("bookId");
    QTest::addColumn<QByteArray>("bookData");
    QTest::addColumn<QByteArray>("xml"); // empty: nothing to upload

    // Element forms.
    QTest::newRow("new highlight") << 20 << highlights(R"("1":)" + entry(R"("isAdded":true,"isModified":true)"))
                                   << kHead + "<highlights>" + kNewHighlight + "</highlights>" + kTail;
    // The row expects the new form whenever isAdded is present, even when it is false and
    // isModified is absent.
    QTest::newRow("isAdded false still new") << 20 << highlights(R"("1":)" + entry(R"("isAdded":false)"))
                                             << kHead + "<highlights>" + kNewHighlight + "</highlights>" + kTail;
    // A modified entry keeps its own id, uses a different element order from the new form, and
    // leaves out percentage and public.
    QTest::newRow("modified highlight") << 20 << highlights(R"("1":)" + entry(R"("isModified":true,"deleted":false)"))
                                        << kHead + "<highlights><highlight><id>77</id><data>js3;77;u1_0_5</data><deleted>false</deleted>"
                                                   "<tocId>12</tocId><modified>2026-01-02 03:04:05</modified><text>word</text>"
                                                   "<category>3</category></highlight></highlights>"
                    + kTail;
    // A deleted highlight also carries id and deleted as attributes, and keeps only id, deleted
    // and modified as children.
    QTest::newRow("deleted highlight") << 20 << highlights(R"("1":)" + entry(R"("isModified":false,"deleted":true)"))
                                       << kHead + "<highlights><highlight id=\"77\" deleted=\"true\"><id>77</id><deleted>true</deleted>"
                                                  "<modified>2026-01-02 03:04:05</modified></highlight></highlights>"
                    + kTail;
    // Notes, unlike highlights, carry userText, and isPublic true becomes public true.
    QTest::newRow("new note") << 20 << notes(R"("1":)" + entry(R"("isAdded":true,"isModified":true,"isPublic":true)"))
                              << kHead + "<notes><note><id>0</id><tocId>12</tocId><data>js3;77;u1_0_5</data><public>true</public>"
                                         "<modified>2026-01-02 03:04:05</modified><text>word</text><userText>mine</userText>"
                                         "<category>3</category><percentage>0.25</percentage></note></notes>"
                    + kTail;
    // A null isPublic is sent as false.
    QTest::newRow("modified note, null isPublic") << 20 << notes(R"("1":)" + entry(R"("isModified":true,"isPublic":null)"))
                                                  << kHead + "<notes><note><id>77</id><deleted>false</deleted><data>js3;77;u1_0_5</data><public>false</public>"
                                                             "<modified>2026-01-02 03:04:05</modified><text>word</text><userText>mine</userText>"
                                                             "<category>3</category><tocId>12</tocId></note></notes>"
                    + kTail;
    // The string "true" for deleted counts as deleted, which gives the short form with only id,
    // deleted and modified.
    QTest::newRow("deleted note, deleted as text") << 20 << notes(R"("1":)" + entry(R"("isModified":true,"deleted":"true")"))
                                                   << kHead + "<notes><note><id>77</id><deleted>true</deleted><modified>2026-01-02 03:04:05</modified>"
                                                              "</note></notes>"
                    + kTail;
    // Only bookmark a is sent: b is added but deleted, and c is only modified. The empty
    // highlights group still appears as an empty element, and destination has type 1.
    QTest::newRow("bookmark")
            << 20 << QByteArray(R"({"annotations":{"highlights":{}},"bookmarks":{"a":{"isAdded":true,"chapterId":5,)"
                                R"("destination":"c.html#p","modified":"2026-01-02 03:04:05","text":"sel"},)"
                                R"("b":{"isAdded":true,"deleted":true},"c":{"isModified":true}}})")
            << kHead + "<highlights></highlights><bookmarks><bookmark id=\"0\" deleted=\"false\" chapter_id=\"5\">"
                       "<destination type=\"1\">c.html#p</destination><last_modification>2026-01-02 03:04:05"
                       "</last_modification><selected_text>sel</selected_text></bookmark></bookmarks>"
                    + kTail;
    // isAdded given as the number 1 counts as set, and missing bookmark values become empty texts;
    // an empty annotations map adds no group element.
    QTest::newRow("empty bookmark values")
            << 20 << QByteArray(R"({"annotations":{},"bookmarks":{"a":{"isAdded":1}}})")
            << kHead + "<bookmarks><bookmark id=\"0\" deleted=\"false\" chapter_id=\"\"><destination type=\"1\">"
                       "</destination><last_modification></last_modification><selected_text></selected_text>"
                       "</bookmark></bookmarks>"
                    + kTail;

    // Groups and selection.
    QTest::newRow("key 10 before key 9")
            << 20 << highlights(R"("9":{"isModified":true,"id":9},"10":{"isModified":true,"id":10})")
            << kHead + "<highlights><highlight><id>10</id><data></data><deleted>false</deleted><tocId></tocId>"
                       "<modified></modified><text></text><category></category></highlight>"
                       "<highlight><id>9</id><data></data><deleted>false</deleted><tocId></tocId>"
                       "<modified></modified><text></text><category></category></highlight></highlights>"
                    + kTail;
    // The empty highlights group is written, while the publicNotes group is left out even though
    // its entry is added; missing note values become empty elements.
    QTest::newRow("empty highlights, one modified note")
            << 20 << QByteArray(R"({"annotations":{"highlights":{},"notes":{"n":{"isModified":true,"id":3}},"publicNotes":{"p":{"isAdded":true}}}})")
            << kHead + "<highlights></highlights><notes><note><id>3</id><deleted>false</deleted><data></data>"
                       "<public>false</public><modified></modified><text></text><userText></userText>"
                       "<category></category><tocId></tocId></note></notes>"
                    + kTail;
    // A group that is a list still writes an empty element, and the note entry x, which is not a
    // map, is skipped.
    QTest::newRow("groups that are no maps")
            << 20 << QByteArray(R"({"annotations":{"highlights":[1],"notes":{"x":5,"y":)" + entry(R"("isModified":true,"deleted":true)") + "}}}")
            << kHead + "<highlights></highlights><notes><note><id>77</id><deleted>true</deleted>"
                       "<modified>2026-01-02 03:04:05</modified></note></notes>"
                    + kTail;
    // Annotations that are not a map write no group, yet bookmarks are still read; the negative
    // book id is written as it is, so this row spells out its own head.
    QTest::newRow("annotations no map, bookmarks still read")
            << -5 << QByteArray(R"({"annotations":"none","bookmarks":{"a":{"isAdded":true,"chapterId":"7"}}})")
            << QByteArray("<request><books><book><id>-5</id><annotations><bookmarks><bookmark id=\"0\" deleted=\"false\" "
                          "chapter_id=\"7\"><destination type=\"1\"></destination><last_modification></last_modification>"
                          "<selected_text></selected_text></bookmark></bookmarks>")
                    + kTail;

    // Value texts: escaping and number forms.
    QTest::newRow("five escapes in content and attribute")
            << 20 << highlights(R"("1":{"isModified":true,"deleted":true,"id":"a&b<c>\"d'e","modified":"<&>"})")
            << kHead + "<highlights><highlight id=\"a&amp;b&lt;c&gt;&quot;d&apos;e\" deleted=\"true\">"
                       "<id>a&amp;b&lt;c&gt;&quot;d&apos;e</id><deleted>true</deleted><modified>&lt;&amp;&gt;</modified>"
                       "</highlight></highlights>"
                    + kTail;
    // These values show number forms: integers are written in full without an exponent, true stays
    // true, and lists or maps become empty text.
    const QByteArray numbers = R"("tocId":-3,"data":1765432100123,"modified":true,"text":[1],"category":{"a":1},)";
    QTest::newRow("numbers, truth values, lists and maps")
            << 20 << highlights(R"("1":{"isAdded":true,)" + numbers + R"("percentage":0.30000000000000004})")
            << kHead + "<highlights><highlight><id>0</id><deleted>false</deleted><tocId>-3</tocId>"
                       "<data>1765432100123</data><modified>true</modified><text></text><category></category>"
                       "<percentage>0.3</percentage><public>false</public></highlight></highlights>"
                    + kTail;
    // Each pair is a percentage as JSON and as expected in the XML. The expected texts follow the
    // %.15g form: 0.3333333333333333, with 16 significant digits, is cut to 15, 100.0 loses its
    // fraction, 1e-7 gets a two-digit exponent, and null gives empty text.
    const QList<QPair<QByteArray, QByteArray>> fractions = {
            {"0.3333333333333333", "0.333333333333333"}, {"0.5", "0.5"}, {"1", "1"}, {"100.0", "100"}, {"1e-7", "1e-07"}, {"123456789012.25", "123456789012.25"}, {"-0.125", "-0.125"}, {"null", ""}};
    // addRow formats the row name from the JSON text, so each row is named after its input.
    for (const auto &f : fractions)
        QTest::addRow("percentage %s", f.first.constData())
                << 20 << highlights(R"("1":{"isAdded":true,"percentage":)" + f.first + "}")
                << kHead + "<highlights><highlight><id>0</id><deleted>false</deleted><tocId></tocId><data></data>"
                           "<modified></modified><text></text><category></category><percentage>"
                        + f.second
                        + "</percentage><public>false</public></highlight></highlights>" + kTail;

    // Nothing to upload.
    QTest::newRow("no file") << 23 << QByteArray() << QByteArray();
    // Top-level JSON that is not an object gives nothing to upload.
    QTest::newRow("not an object") << 20 << QByteArray("[1]") << QByteArray();
    // Without an annotations key nothing is sent, even though a bookmark is flagged as added.
    QTest::newRow("no annotations, flagged bookmarks")
            << 20 << QByteArray(R"({"bookmarks":{"a":{"isAdded":true}}})") << QByteArray();
    // Groups with no entries give no upload at all, unlike an empty group next to a group that has
    // a change.
    QTest::newRow("empty groups") << 20 << QByteArray(R"({"annotations":{"highlights":{},"notes":{}}})") << QByteArray();
    // An entry that was added and then deleted before any upload is never sent.
    QTest::newRow("made and deleted here") << 20 << highlights(R"("1":)" + entry(R"("isAdded":true,"isModified":true,"deleted":true)"))
                                           << QByteArray();
    // A deleted entry with neither isAdded nor isModified is not sent.
    QTest::newRow("no flags") << 20 << notes(R"("1":)" + entry(R"("deleted":true)")) << QByteArray();
    // A bookmark is sent only when isAdded is set; isModified alone does not count.
    QTest::newRow("bookmark without isAdded")
            << 20 << QByteArray(R"({"annotations":{},"bookmarks":{"a":{"isModified":true}}})") << QByteArray();
}

void TestUploadText::document()
{
    QFETCH(int, bookId);
    QFETCH(QByteArray, bookData);
    QFETCH(QByteArray, xml);
    // Removes any file left by an earlier row with the same book id, so that a row without data
    // really has no file.
    QFile::remove(dataFile(bookId));
    // The QByteArray() in the no-file row is null, so nothing is written; any other data, even
    // JSON that is not an object, is written.
    if (!bookData.isNull())
        writeBytes(dataFile(bookId), bookData);

    FileManagement files(nullptr);
    const QString upload = files.getUpdatedData(bookId);
    // An empty expected XML means getUpdatedData must return no upload text.
    if (xml.isEmpty()) {
        QCOMPARE(upload, QString());
        return;
    }
    // The upload may hold only letters, digits, . _ ~ - and percent triples in uppercase hex, so
    // the whole XML is percent-encoded; the failure message shows the text.
    QVERIFY2(QRegularExpression("^([A-Za-z0-9._~-]|%[0-9A-F]{2})*$").match(upload).hasMatch(), qPrintable(upload));
    // Decoding the Latin-1 bytes gives back the UTF-8 XML bytes, which are compared exactly with
    // the row's XML.
    QCOMPARE(QByteArray::fromPercentEncoding(upload.toLatin1()), xml);
}

// The builder on its own, from the book data without any file, and the
// question whether it has anything to send.
void TestUploadText::builder()
{
    QFETCH(int, bookId);
    QFETCH(QByteArray, bookData);
    QFETCH(QByteArray, xml);
    // Parses the same bytes without writing a file; for the no-file row the data is empty.
    const QVariantMap document = JsonParser().parseObject(bookData);
    const QString upload = UploadText(bookId, document);
    QCOMPARE(QByteArray::fromPercentEncoding(upload.toLatin1()), xml);
    // UploadText marks nothing to send with a null string, not merely an empty one.
    QCOMPARE(upload.isNull(), xml.isEmpty());
    // HasUploadChanges must agree with whether any XML was produced.
    QCOMPARE(HasUploadChanges(document), !xml.isEmpty());
}

// The whole field value, byte for byte, including text outside ASCII.
void TestUploadText::percentEncoding()
{
    writeBytes(dataFile(24), QString::fromUtf8(R"({"annotations":{"notes":{"1":{"isModified":true,"deleted":true,)"
                                               R"("id":"\u00e9 ~-_.!*'()/+:","modified":"x y"}}}})")
                                     .toUtf8());
    FileManagement files(nullptr);
    // The expected text shows é encoded as its two UTF-8 bytes and space as %20 rather than +.
    // Only ~ - _ . are kept, while ! * ( ) / + : are all encoded, and the apostrophe is first
    // XML-escaped to &apos; and then encoded.
    QCOMPARE(files.getUpdatedData(24),
             QString("%3Crequest%3E%3Cbooks%3E%3Cbook%3E%3Cid%3E24%3C%2Fid%3E%3Cannotations%3E%3Cnotes%3E"
                     "%3Cnote%3E%3Cid%3E%C3%A9%20~-_.%21%2A%26apos%3B%28%29%2F%2B%3A%3C%2Fid%3E"
                     "%3Cdeleted%3Etrue%3C%2Fdeleted%3E%3Cmodified%3Ex%20y%3C%2Fmodified%3E%3C%2Fnote%3E"
                     "%3C%2Fnotes%3E%3C%2Fannotations%3E%3C%2Fbook%3E%3C%2Fbooks%3E%3C%2Frequest%3E"));
}

void TestUploadText::changesNothing()
{
    // A newly added highlight, so the upload is not empty.
    const QByteArray bookData = highlights(R"("1":)" + entry(R"("isAdded":true)"));
    writeBytes(dataFile(25), bookData);
    FileManagement files(nullptr);
    // Counts only highlightListChanged emissions, which must stay at zero.
    QSignalSpy anySignal(&files, &FileManagement::highlightListChanged);
    const QString first = files.getUpdatedData(25);
    QVERIFY(!first.isEmpty());
    // A second call gives the same text, so building the upload leaves the flags in place.
    QCOMPARE(files.getUpdatedData(25), first);
    QFile file(dataFile(25));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file on disk is byte for byte the same afterwards.
    QCOMPARE(file.readAll(), bookData);
    QCOMPARE(anySignal.count(), 0);
}

// After an accepted upload: `sent` is the book data the upload was made from,
// `now` the file at acceptance; only entries still as sent lose their flags.
void TestUploadText::clearsWhatWasSent_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("now");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("cleared");

    // Flags of a new entry; entry("") below is the same entry with every flag removed.
    const QByteArray added = R"("isAdded":true,"isModified":true)";
    // A second highlight, key 88, with few fields; it stands for an entry added after the upload
    // was built.
    const QByteArray other = R"("88":{"isAdded":true,"id":"88","data":"js3;88;u1_0_5"})";
    // The sent entry and the current entry match, so both flags go and the count is 1.
    QTest::newRow("new highlight, unchanged since")
            << highlights("\"77\":" + entry(added)) << highlights("\"77\":" + entry(added))
            << highlights("\"77\":" + entry("")) << 1;
    // The entry gained deleted after it was sent, so it no longer matches what was sent and keeps
    // its flags.
    QTest::newRow("edited while in flight: stays pending")
            << highlights("\"77\":" + entry(added)) << highlights("\"77\":" + entry(added, R"("deleted":true)"))
            << highlights("\"77\":" + entry(added, R"("deleted":true)")) << 0;
    // Entry 77 is cleared as sent, while 88, which is absent from the sent data, keeps isAdded;
    // only 77 is counted.
    QTest::newRow("added while in flight: stays pending")
            << highlights("\"77\":" + entry(added)) << highlights("\"77\":" + entry(added) + "," + other)
            << highlights("\"77\":" + entry("") + "," + other) << 1;
    // After an uploaded deletion isModified is cleared, but deleted stays.
    QTest::newRow("uploaded deletion of a note")
            << notes("\"77\":" + entry(R"("isModified":true)", R"("deleted":true)"))
            << notes("\"77\":" + entry(R"("isModified":true)", R"("deleted":true)"))
            << notes("\"77\":" + entry("", R"("deleted":true)")) << 1;
    // An entry added and deleted before the upload is not part of any upload, as the
    // made-and-deleted-here row shows, so its flags stay and nothing is counted.
    QTest::newRow("added and deleted before the upload: never sent")
            << highlights("\"77\":" + entry(R"("isAdded":true)", R"("deleted":true)"))
            << highlights("\"77\":" + entry(R"("isAdded":true)", R"("deleted":true)"))
            << highlights("\"77\":" + entry(R"("isAdded":true)", R"("deleted":true)")) << 0;
}

void TestUploadText::clearsWhatWasSent()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, now);
    QFETCH(QByteArray, expected);
    QFETCH(int, cleared);

    // The current data is parsed into a mutable map because ClearUploadedFlags changes it in place
    // and returns how many entries it cleared.
    QVariantMap document = JsonParser().parseObject(now);
    QCOMPARE(ClearUploadedFlags(document, JsonParser().parseObject(sent)), cleared);
    QCOMPARE(document, JsonParser().parseObject(expected));
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestUploadText)
#include "tst_uploadtext.moc"
