/*
 * Tests the keys that name a book in the store. importedBookKey derives a "local-" key of 32 hex
 * digits from an identifier and a path. bookKey uses a positive service id and otherwise falls
 * back to that key. serviceBookId accepts a JSON id only when it is a positive integral number
 * that fits an int. Each _data function feeds rows to its paired slot through QFETCH, and
 * initTestCase prepares the environment before any row runs.
 */
#include "store/bookkey.h"
#include "store/jsonparser.h"
#include "testenvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

class TestBookKey : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first slot, so every row below sees the prepared environment.
    void initTestCase() { TestEnvironment::prepare(); }
    void keyForm_data();
    void keyForm();
    void sameBookSameKey();
    void keysApart_data();
    void keysApart();
    void serviceIds_data();
    void serviceIds();
};

void TestBookKey::keyForm_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("path");
    QTest::newRow("identifier and path") << "urn:uuid:0f9d3c3a-1b2c-4d5e-8f90-123456789abc" << "/home/ann/Books/a.epub";
    QTest::newRow("no identifier") << "" << "/home/ann/Books/a.epub";
    QTest::newRow("decimal identifier") << "42" << "/tmp/42";
    // Even with both fields empty the key must still have the local form that keyForm checks.
    QTest::newRow("nothing") << "" << "";
}

// Never a decimal id (a service book's key) nor "-1".
void TestBookKey::keyForm()
{
    QFETCH(QString, identifier);
    QFETCH(QString, path);
    const QString key = importedBookKey(identifier, path);
    // Anchored at both ends, so the key is exactly "local-" followed by 32 lower-case hex digits,
    // nothing before or after.
    QVERIFY2(QRegularExpression("^local-[0-9a-f]{32}$").match(key).hasMatch(), qPrintable(key));
    bool decimal = false;
    // The check runs on the whole key, so it holds even for the row whose identifier is "42".
    key.toLongLong(&decimal);
    QVERIFY(!decimal);
    // An id of -1 or 0 falls back to the imported key. A positive id, as two checks below, wins
    // over identifier and path.
    QCOMPARE(bookKey(-1, identifier, path), key);
    QCOMPARE(bookKey(0, identifier, path), key);
    QCOMPARE(bookKey(42, identifier, path), QString("42"));
}

// The key depends on nothing but the identity: the same in every run and for
// every way of writing the same path.
void TestBookKey::sameBookSameKey()
{
    const QString folder = TestEnvironment::makeTempDir("keys");
    const QString key = importedBookKey("urn:isbn:9780000000000", folder + "/book.epub");
    // Equal keys here require the "." and "sub/.." steps to be cleaned out of the path before it
    // counts toward the key.
    QCOMPARE(importedBookKey("urn:isbn:9780000000000", folder + "/./sub/../book.epub"), key);
    // Changes the working folder for the rest of the process, so the relative "book.epub" below
    // resolves to the same absolute file.
    QVERIFY(QDir::setCurrent(folder));
    QCOMPARE(importedBookKey("urn:isbn:9780000000000", "book.epub"), key);
    // Fixed for good: positions and data files written by earlier runs are found by it.
    QCOMPARE(importedBookKey("urn:uuid:1", "/books/a.epub"), QString("local-de7f0df05583cad179f2739b9a269eb3"));
}

void TestBookKey::keysApart_data()
{
    QTest::addColumn<QString>("identifier1");
    QTest::addColumn<QString>("path1");
    QTest::addColumn<QString>("identifier2");
    QTest::addColumn<QString>("path2");
    // Same identifier, different paths, so the path must take part in the key.
    QTest::newRow("two copies of one book") << "urn:uuid:1" << "/books/a.epub" << "urn:uuid:1" << "/backup/a.epub";
    QTest::newRow("one file, another book written over it") << "urn:uuid:1" << "/books/a.epub" << "urn:uuid:2"
                                                            << "/books/a.epub";
    // Joined around a newline, both rows give "urn:uuid:1\n/books\n/a.epub", so the key must keep
    // the two fields apart rather than simply concatenate them.
    QTest::newRow("identifier and path split elsewhere") << "urn:uuid:1\n/books" << "/a.epub" << "urn:uuid:1"
                                                         << "/books\n/a.epub";
    // The identifier counts with its letter case: upper and lower case give different keys.
    QTest::newRow("letter case of the identifier") << "URN:UUID:ABC" << "/books/a.epub" << "urn:uuid:abc"
                                                   << "/books/a.epub";
}

void TestBookKey::keysApart()
{
    QFETCH(QString, identifier1);
    QFETCH(QString, path1);
    QFETCH(QString, identifier2);
    QFETCH(QString, path2);
    // Only inequality is checked. Each row lists two inputs that a careless combination of the
    // fields would merge.
    QVERIFY(importedBookKey(identifier1, path1) != importedBookKey(identifier2, path2));
}

// Ids as they arrive in a book list, through the JSON layer.
void TestBookKey::serviceIds_data()
{
    // valid says whether serviceBookId must accept the value. id is the int it must then write,
    // and is unused when valid is false.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("id");
    QTest::newRow("ordinary") << QByteArray("11") << true << 11;
    QTest::newRow("largest int") << QByteArray("2147483647") << true << 2147483647;
    // 1.2e1 is 12, an integral value, so only the number's value matters, not how it is written.
    QTest::newRow("integral in exponent form") << QByteArray("1.2e1") << true << 12;
    QTest::newRow("the book list's own -1") << QByteArray("-1") << false << 0;
    QTest::newRow("zero") << QByteArray("0") << false << 0;
    // 4294967307 is 2^32 + 11. A conversion keeping only the low 32 bits would give 11, so the
    // range must be checked before converting.
    QTest::newRow("past int, would wrap to 11") << QByteArray("4294967307") << false << 0;
    // 2147483648 is the largest int plus one, the first value that no longer fits.
    QTest::newRow("just past int") << QByteArray("2147483648") << false << 0;
    QTest::newRow("fraction") << QByteArray("11.5") << false << 0;
    QTest::newRow("text naming a path") << QByteArray("\"../x\"") << false << 0;
    QTest::newRow("text with a separator") << QByteArray("\"1/2\"") << false << 0;
    // Digits inside a string are rejected, because only a JSON number counts as an id.
    QTest::newRow("digits as text") << QByteArray("\"11\"") << false << 0;
    QTest::newRow("true") << QByteArray("true") << false << 0;
    QTest::newRow("null") << QByteArray("null") << false << 0;
    QTest::newRow("object") << QByteArray("{}") << false << 0;
}

void TestBookKey::serviceIds()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QFETCH(int, id);
    // The value is wrapped in an object and read back by key, so it reaches serviceBookId in the
    // form the parser hands over.
    const QVariant value = JsonParser().parseObject("{\"id\":" + json + "}").value(QStringLiteral("id"));
    // -7 is a sentinel that no accepted id can equal. It shows that a rejected value leaves the
    // output untouched.
    int parsed = -7;
    QCOMPARE(serviceBookId(value, &parsed), valid);
    QCOMPARE(parsed, valid ? id : -7);
}

// Runs the tests without a GUI application, since nothing here uses widgets.
QTEST_GUILESS_MAIN(TestBookKey)
#include "tst_bookkey.moc"
