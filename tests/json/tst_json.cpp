/*
 * Data-driven Qt tests of JsonParser and JsonSerializer. Each `_data` function fills named columns
 * and rows, and QtTest runs the matching test function once per row with that row's values. The
 * parser tests check which variant type each JSON scalar becomes, that parseObject accepts only an
 * object, and that a key repeated in one object keeps its last value. The serializer tests check
 * the exact bytes written, that parsing those bytes and writing them again gives the same bytes,
 * and that a non-finite number anywhere in the document refuses all of it.
 */
#include "store/jsonparser.h"
#include "store/jsonserializer.h"
#include "testenvironment.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestJson : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }

    void parseTypes_data();
    void parseTypes();
    void parseObjectOnly_data();
    void parseObjectOnly();
    void repeatedKeys_data();
    void repeatedKeys();
    void serializeRoundTrip_data();
    void serializeRoundTrip();
    void serializeRefusesNonFinite_data();
    void serializeRefusesNonFinite();
};

void TestJson::parseTypes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    // Every integer row expects LongLong rather than int, whatever the size of the number.
    QTest::newRow("small integer") << QByteArray("42") << int(QMetaType::LongLong) << QVariant(qlonglong(42));
    QTest::newRow("negative integer") << QByteArray("-7") << int(QMetaType::LongLong) << QVariant(qlonglong(-7));
    // 1765432100123 is beyond the int maximum of 2147483647, so this row checks that a value too
    // large for int still arrives exactly, and as LongLong.
    QTest::newRow("milliseconds id") << QByteArray("1765432100123") << int(QMetaType::LongLong)
                                     << QVariant(qlonglong(1765432100123));
    QTest::newRow("fraction") << QByteArray("0.25") << int(QMetaType::Double) << QVariant(0.25);
    // The JSON escape is decoded, so the string holds the two characters a and é.
    QTest::newRow("text") << QByteArray("\"a\\u00e9\"") << int(QMetaType::QString) << QVariant(QStringLiteral("a\u00e9"));
    QTest::newRow("true") << QByteArray("true") << int(QMetaType::Bool) << QVariant(true);
    QTest::newRow("null") << QByteArray("null") << int(QMetaType::Nullptr) << QVariant::fromValue(nullptr);
}

void TestJson::parseTypes()
{
    QFETCH(QByteArray, json);
    QFETCH(int, type);
    QFETCH(QVariant, value);
    // ok starts false, so the check passes only if parse sets it true.
    bool ok = false;
    const QVariant parsed = JsonParser().parse(json, &ok);
    QVERIFY(ok);
    QCOMPARE(parsed.userType(), type);
    // A null result is judged by its type alone.
    if (type != QMetaType::Nullptr)
        QCOMPARE(parsed, value);
}

void TestJson::parseObjectOnly_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("isObject");
    QTest::addColumn<int>("keys");
    // Only the two top-level keys a and b count; the nested c adds nothing to the size.
    QTest::newRow("object") << QByteArray("{\"a\":1,\"b\":{\"c\":[1,2]}}") << true << 2;
    QTest::newRow("array") << QByteArray("[1,2,3]") << false << 0;
    QTest::newRow("number") << QByteArray("3") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("garbage") << QByteArray("{\"a\":") << false << 0;
    QTest::newRow("two values") << QByteArray("1],[2") << false << 0;
}

void TestJson::parseObjectOnly()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, isObject);
    QFETCH(int, keys);
    // The flag starts opposite to the expected result, so a parseObject that never writes it fails
    // the comparison.
    bool ok = !isObject;
    const QVariantMap map = JsonParser().parseObject(json, &ok);
    QCOMPARE(ok, isObject);
    QCOMPARE(map.size(), keys);
}

// A key given twice in one object keeps its last value, as Qt's parser has it;
// the earlier values, whose memory that parser loses when they are objects or
// arrays, are left out before it reads the text.
void TestJson::repeatedKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("objects") << QByteArray(R"({"a":{"x":1},"a":{"y":2}})") << true << QByteArray(R"({"a":{"y":2}})");
    // Keys are written in sorted order, as QVariantMap holds them, so b follows a even though the
    // kept a came last.
    QTest::newRow("arrays around another key") << QByteArray(R"({"a":[1],"b":2,"a":[3]})") << true
                                               << QByteArray(R"({"a":[3],"b":2})");
    QTest::newRow("three times, last a text") << QByteArray(R"({"a":1,"a":{"z":[1]},"a":"last"})") << true
                                              << QByteArray(R"({"a":"last"})");
    // The inner repeats resolve inside the surviving second o, which leaves k as [4].
    QTest::newRow("repeated inside repeated") << QByteArray(R"({"o":{"k":[1],"k":[2]},"o":{"k":[3],"k":[4]}})") << true
                                              << QByteArray(R"({"o":{"k":[4]}})");
    // The escape decodes to the same key a, so it counts as a repeat.
    QTest::newRow("same key, one escaped") << QByteArray(R"({"a":[1],"\u0061":[2]})") << true << QByteArray(R"({"a":[2]})");
    // Braces, quotes and brackets inside strings are text, not structure: the string value of s is
    // replaced as a whole by [0], and t keeps "]".
    QTest::newRow("braces and quotes in a text")
            << QByteArray(R"({"s":"{\"s\":1,\"s\":2}","s":[0],"t":"]"})") << true << QByteArray(R"({"s":[0],"t":"]"})");
    QTest::newRow("in an array of objects") << QByteArray(R"([{"a":[1],"a":[2]},{"a":[3]}])") << true
                                            << QByteArray(R"([{"a":[2]},{"a":[3]}])");
    // Dropping the earlier values of a repeated key does not hide an error inside them.
    QTest::newRow("malformed earlier value stays malformed") << QByteArray(R"({"a":[1 2],"a":1})") << false << QByteArray();
    QTest::newRow("malformed earlier key stays malformed") << QByteArray(R"({"a\u00":[1],"a\u00":1})") << false
                                                           << QByteArray();
    QTest::newRow("missing last value") << QByteArray(R"({"a":[1],"a":})") << false << QByteArray();
}

void TestJson::repeatedKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QByteArray, written);
    bool parsed = false;
    const QVariant value = JsonParser().parse(json, &parsed);
    QCOMPARE(parsed, ok);
    // A failed parse returns an invalid variant, not a partial one.
    if (ok)
        QCOMPARE(JsonSerializer().serialize(value), written);
    else
        QVERIFY(!value.isValid());
}

void TestJson::serializeRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("json");
    QVariantMap record;
    record["id"] = qlonglong(1765432100123);
    record["category"] = 3;
    record["percentage"] = 0.5;
    record["deleted"] = false;
    record["text"] = QStringLiteral("\"<&>\" \u00e9");
    // é is written as raw UTF-8 bytes, the quotes are escaped, and <, & and > pass unchanged.
    QTest::newRow("record") << QVariant(record)
                            << QByteArray("{\"category\":3,\"deleted\":false,\"id\":1765432100123,"
                                          "\"percentage\":0.5,\"text\":\"\\\"<&>\\\" \xc3\xa9\"}");
    QTest::newRow("invalid is null") << QVariant() << QByteArray("null");
    QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("x")}) << QByteArray("[1,\"x\"]");
    // A double with no fraction is written without a decimal point.
    QTest::newRow("whole double") << QVariant(2.0) << QByteArray("2");
}

void TestJson::serializeRoundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, json);
    bool ok = false;
    const QByteArray text = JsonSerializer().serialize(value, &ok);
    QVERIFY(ok);
    QCOMPARE(text, json);
    // Reparsing "2" gives LongLong 2, which writes "2" again, so the whole-double row still
    // round-trips; the invalid row is not reparsed.
    if (value.isValid())
        QCOMPARE(JsonSerializer().serialize(JsonParser().parse(text)), json);
}

void TestJson::serializeRefusesNonFinite_data()
{
    QTest::addColumn<double>("number");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
}

void TestJson::serializeRefusesNonFinite()
{
    QFETCH(double, number);
    QVariantMap inner{{QStringLiteral("percentage"), number}};
    // The bad number sits in a map held by a list held by two maps, so the check must reach
    // through both kinds of container.
    QVariantMap document{{QStringLiteral("annotations"), QVariantMap{{QStringLiteral("notes"), QVariantList{inner}}}}};
    // ok starts true so that only the serializer can turn it false; the output must be empty, not
    // a partial document.
    bool ok = true;
    QVERIFY(JsonSerializer().serialize(document, &ok).isEmpty());
    QVERIFY(!ok);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
