/*
 * Table-driven checks that CssImports::importsOf finds the leading @import rules of a style
 * sheet's raw bytes and resolves each against the sheet's address, and that CssImports::without
 * cuts exactly the first one found. Each row gives the sheet bytes, the fully encoded URLs
 * expected, and the bytes expected once only the first found import is removed. The removal check
 * runs only for rows where something was found.
 */
#include "css/cssimports.h"

#include <QTextCodec>
#include <QtTest>

namespace {

// Base address the relative imports resolve against: "a.css" becomes .../Styles/a.css and
// "../Fonts/b.css" climbs out to .../OEBPS/Fonts/b.css.
const QUrl kSheet(QStringLiteral("file:///book/OEBPS/Styles/main.css"));

// Encodes text as UTF-16 in the chosen byte order, optionally led by the matching byte order mark,
// so rows can feed sheets in both orders with and without a mark.
QByteArray utf16(const QString &text, bool bigEndian, bool byteOrderMark)
{
    QTextCodec *codec = QTextCodec::codecForName(bigEndian ? "UTF-16BE" : "UTF-16LE");
    // IgnoreHeader keeps the codec from writing a mark of its own, so the only mark in the result
    // is the one added here.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray mark = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    return (byteOrderMark ? mark : QByteArray()) + codec->fromUnicode(text.constData(), text.size(), &state);
}

} // namespace

class TestCssImports : public QObject
{
    Q_OBJECT

private slots:
    void importsOf_data();
    void importsOf();
};

void TestCssImports::importsOf_data()
{
    QTest::addColumn<QByteArray>("css");
    QTest::addColumn<QStringList>("imports"); // resolved, as the page would ask for them
    // Sheet bytes expected after cutting the first found import; empty when that import was the
    // whole sheet.
    QTest::addColumn<QByteArray>("withoutFirst");
    const QString a = QStringLiteral("file:///book/OEBPS/Styles/a.css");
    const QString b = QStringLiteral("file:///book/OEBPS/Fonts/b.css");
    const QByteArray two = "@charset \"utf-8\";\n@import \"a.css\";\n@import url( '../Fonts/b.css' ) screen;\np { }";
    // Only the first import goes: the newline after it stays, and the charset rule and the second
    // import are kept byte for byte.
    QTest::newRow("string and url") << two << QStringList{a, b}
                                    << QByteArray("@charset \"utf-8\";\n\n@import url( '../Fonts/b.css' ) screen;\np { }");
    QTest::newRow("bare url") << QByteArray("@import url(a.css);") << QStringList{a} << QByteArray();
    QTest::newRow("upper case") << QByteArray("@IMPORT 'a.css';") << QStringList{a} << QByteArray();
    // CSS hex escapes in the at-keyword and in the string must be undone before matching, so this
    // row resolves to the same a.css.
    QTest::newRow("escaped name and URL") << QByteArray("@\\69mport \"\\61 .css\"; p {}") << QStringList{a} << QByteArray(" p {}");
    QTest::newRow("escaped url function") << QByteArray("@import u\\72l(a.css);") << QStringList{a} << QByteArray();
    // A string cut off by the end of the sheet still counts as a finished import.
    QTest::newRow("no end") << QByteArray("@import \"a.css") << QStringList{a} << QByteArray();
    QTest::newRow("comment in between") << QByteArray("@import/* x */url(/* y */a.css);") << QStringList{a} << QByteArray();
    QTest::newRow("in a comment") << QByteArray("/* @import \"a.css\"; */") << QStringList() << QByteArray();
    QTest::newRow("in a string") << QByteArray("p::after { content: '@import \"a.css\";' }") << QStringList() << QByteArray();
    QTest::newRow("in a block") << QByteArray("@media print { @import \"a.css\"; }") << QStringList() << QByteArray();
    QTest::newRow("after a rule") << QByteArray("p { } @import \"a.css\";") << QStringList() << QByteArray();
    // Markup comment delimiters do not hide the rule; cutting it leaves the two spaces that
    // surrounded it between the delimiters.
    QTest::newRow("after markup comments") << QByteArray("<!-- @import \"a.css\"; -->") << QStringList{a} << QByteArray("<!--  -->");
    QTest::newRow("after a byte order mark") << QByteArray("\xEF\xBB\xBF@import \"a.css\";") << QStringList{a}
                                             << QByteArray("\xEF\xBB\xBF");
    // A block after the import ends the rule and is removed with it, leaving only the following
    // rule.
    QTest::newRow("with a block") << QByteArray("@import \"a.css\" { p { } } p { }") << QStringList{a} << QByteArray(" p { }");
    QTest::newRow("name in UTF-8") << QByteArray("@import \"\xC3\x9C.css\";")
                                   << QStringList{QStringLiteral("file:///book/OEBPS/Styles/%C3%9C.css")} << QByteArray();
    QTest::newRow("UTF-16 with a byte order mark") << utf16(QStringLiteral("@import \"a.css\";p{}"), false, true) << QStringList{a}
                                                   << utf16(QStringLiteral("p{}"), false, true);
    QTest::newRow("UTF-16 without one") << utf16(QStringLiteral("@import \"a.css\";p{}"), true, false) << QStringList{a}
                                        << utf16(QStringLiteral("p{}"), true, false);
}

// Every @import the engine's tokenizer would follow is found, and a cut one
// leaves the rest of the sheet as it was.
void TestCssImports::importsOf()
{
    QFETCH(QByteArray, css);
    QFETCH(QStringList, imports);
    QFETCH(QByteArray, withoutFirst);
    const QVector<CssImports::Import> found = CssImports::importsOf(css, kSheet);
    QStringList urls;
    for (const CssImports::Import &import : found)
        urls << import.url.toString(QUrl::FullyEncoded);
    QCOMPARE(urls, imports);
    if (!found.isEmpty())
        QCOMPARE(CssImports::without(css, {found.first()}), withoutFirst);
}

QTEST_GUILESS_MAIN(TestCssImports)
#include "tst_cssimports.moc"
