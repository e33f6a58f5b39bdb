/*
 * Tests BookMedia::withMediaInside, which takes a page's bytes, its kind, its URL and the book's
 * root folder. It either writes out the page with every media source leading outside the book
 * removed, or refuses it with an error message. initTestCase builds a small book inside a
 * temporary folder, plus a file and a folder link outside it. sources_data then lists XHTML, HTML
 * and SVG markup, each row with the exact output expected, or a null string where the page must
 * not be served.
 */
#include "page/bookmedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each row fills %1 with its body markup. The XHTML namespace is set on the root element.
const QString kXhtml = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>%1</body></html>";
const QString kHtml = "<!DOCTYPE html><html><body>%1</body></html>";

// Kept as plain ints in the test data because QTest columns need a registered type; kindOf turns
// them into BookDocument::Kind.
enum Kind { Xhtml, Html, Xml };

BookDocument::Kind kindOf(int kind)
{
    // Any value other than Xhtml or Html maps to XmlDocument.
    return kind == Xhtml ? BookDocument::Kind::XhtmlPage : kind == Html ? BookDocument::Kind::HtmlPage : BookDocument::Kind::XmlDocument;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when every byte was written; a short write returns false.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestBookMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sources_data();
    void sources();

private:
    // Removed with its contents when the test object is destroyed, which takes every file
    // initTestCase made with it.
    QTemporaryDir scratch;
    // The book's root folder, below scratch. The "out" folder beside it lies outside the book.
    QString root;
    // The chapter URL every row's page claims, so relative sources resolve from OEBPS/Text.
    QUrl page;
};

// A book with a chapter and a sound, a file outside it and a folder link in
// the book that leads to that file's folder.
void TestBookMedia::initTestCase()
{
    QVERIFY(scratch.isValid());
    root = scratch.filePath("7");
    QVERIFY(QDir().mkpath(root + "/OEBPS/Text") && QDir().mkpath(root + "/OEBPS/Audio") && QDir().mkpath(scratch.filePath("out")));
    QVERIFY(writeFile(root + "/OEBPS/Text/c.xhtml", "<html/>") && writeFile(root + "/OEBPS/Audio/a.ogg", "OggS"));
    QVERIFY(writeFile(scratch.filePath("out/secret.ogg"), "OggS"));
    // The link lies inside the book but leads to "out", so a source through it names an outside
    // file although its path looks inside.
    QVERIFY(QFile::link(scratch.filePath("out"), root + "/OEBPS/Text/away"));
    page = QUrl::fromLocalFile(root + "/OEBPS/Text/c.xhtml");
}

void TestBookMedia::sources_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("served"); // null: the page is not served
    // File URL of a real file outside the book, from which rows build absolute sources.
    const QString outside = QUrl::fromLocalFile(scratch.filePath("out/secret.ogg")).toString();
    // later.ogg does not exist and is wrapped in spaces with a fragment, yet the output equals the
    // input: a not-yet-present file below the book is kept.
    const QString kept = kXhtml.arg("<audio src=\"../Audio/a.ogg\"/><video poster=\"data:image/png;base64,AA\">"
                                    "<source src=\" ../Audio/later.ogg#t=1 \"/></video>");
    QTest::newRow("inside, data: and a file still to come") << int(Xhtml) << kept << kept;
    // Each attribute naming the outside file is cut out with its value while the spaces around it
    // stay, so removing src and poster leaves "<video  >" with two spaces.
    QTest::newRow("absolute, poster and track") << int(Xhtml) << kXhtml.arg("<video src=\"" + outside + "\" poster='" + outside + "'><track src=\"" + outside + "\"/></video>")
                                                << kXhtml.arg("<video  ><track /></video>");
    // Forty steps up climb far above the book's root, to a path outside the book.
    QTest::newRow("climbing out") << int(Xhtml) << kXhtml.arg("<audio src=\"" + QString("../").repeated(40) + "etc/passwd\"/>") << kXhtml.arg("<audio />");
    QTest::newRow("from the root") << int(Xhtml) << kXhtml.arg("<audio src=\"/../../etc/passwd\"/>") << kXhtml.arg("<audio />");
    // Judged without following links the path would lie inside the book, so the expected removal
    // needs the link resolved.
    QTest::newRow("through a folder link") << int(Xhtml) << kXhtml.arg("<audio src=\"away/secret.ogg\"/>") << kXhtml.arg("<audio />");
    QTest::newRow("prefixed element") << int(Xhtml) << kXhtml.arg("<h:video xmlns:h=\"http://www.w3.org/1999/xhtml\" src=\"" + outside + "\"/>")
                                      << kXhtml.arg("<h:video xmlns:h=\"http://www.w3.org/1999/xhtml\" />");
    // The value reads as a file URL only after its character reference is expanded, so the check
    // must use the expanded value.
    QTest::newRow("character reference") << int(Xhtml) << kXhtml.arg("<audio src=\"file&#58;///etc/passwd\"/>") << kXhtml.arg("<audio />");
    // The base points outside the book, so the relative source resolved against it is removed,
    // while the base element itself stays.
    QTest::newRow("base outside") << int(Xhtml) << kXhtml.arg("<base href=\"file:///etc/\"/><audio src=\"../Audio/a.ogg\"/>")
                                  << kXhtml.arg("<base href=\"file:///etc/\"/><audio />");
    QTest::newRow("drive letter and backslash") << int(Xhtml) << kXhtml.arg("<audio src=\"C:/x.ogg\"/><audio src=\"..\\..\\x.ogg\"/>")
                                                << kXhtml.arg("<audio /><audio />");
    // Markup that comes from a DTD entity, a default attribute or any parameter entity cannot be
    // checked where it stands. These pages are refused, and served is null.
    QTest::newRow("written by an entity") << int(Xhtml)
                                          << "<!DOCTYPE html [<!ENTITY v '&#60;video src=\"" + outside + "\"/>'>]>" + kXhtml.arg("&v;") << QString();
    QTest::newRow("default attribute") << int(Xhtml) << "<!DOCTYPE html [<!ATTLIST audio src CDATA \"" + outside + "\">]>" + kXhtml.arg("<audio/>") << QString();
    QTest::newRow("parameter entity") << int(Xhtml) << "<!DOCTYPE html [<!ENTITY % p \"\">]>" + kXhtml.arg("<audio/>") << QString();
    // An XHTML element inside an SVG document is still checked and its outside source removed.
    QTest::newRow("drawing") << int(Xml) << "<svg xmlns=\"http://www.w3.org/2000/svg\"><audio xmlns=\"http://www.w3.org/1999/xhtml\" src=\"" + outside + "\"/></svg>"
                             << "<svg xmlns=\"http://www.w3.org/2000/svg\"><audio xmlns=\"http://www.w3.org/1999/xhtml\" /></svg>";
    // Attribute names are matched without regard to case, and each of the two src attributes is
    // judged on its own: the inside one stays, the outside one goes.
    QTest::newRow("HTML: unquoted, upper case, duplicated") << int(Html) << kHtml.arg("<VIDEO SRC=../Audio/a.ogg src=" + outside + ">")
                                                            << kHtml.arg("<VIDEO SRC=../Audio/a.ogg >");
    // The quote inside the comment must not open an attribute value. Otherwise the real tag after
    // the comment would be read as part of it and its source kept.
    QTest::newRow("HTML: a tag behind a quote in a comment") << int(Html) << kHtml.arg("<!-- <video a=\" --><video src=\"" + outside + "\" b=\"\">")
                                                             << kHtml.arg("<!-- <video a=\" --><video  b=\"\">");
    // "&colon;" is an HTML named reference, expanded before the value is judged.
    QTest::newRow("HTML: named character reference") << int(Html) << kHtml.arg("<audio src=\"file&colon;///etc/passwd\">") << kHtml.arg("<audio >");
    // Non-ASCII bytes in a file name inside the book pass through unchanged.
    QTest::newRow("HTML: UTF-8 name inside") << int(Html) << kHtml.arg("<audio src=\"../Audio/caf\xc3\xa9.ogg\">")
                                             << kHtml.arg("<audio src=\"../Audio/caf\xc3\xa9.ogg\">");
    // A page declaring an encoding that does not keep ASCII bytes as ASCII is refused, so served
    // is null.
    QTest::newRow("HTML: encoding that leaves ASCII") << int(Html) << "<meta charset=\"iso-2022-jp\">\x1b$B\x1b(B" + kHtml.arg("<audio src=\"a.ogg\">") << QString();
}

// A page keeps the media sources that name files of the book and loses the
// others; a page whose sources cannot be told is not served.
void TestBookMedia::sources()
{
    QFETCH(int, kind);
    QFETCH(QString, document);
    QFETCH(QString, served);
    QByteArray out;
    QString error;
    // out and error are written by the call. A refused page must leave an error message, and an
    // accepted one none.
    const bool ok = BookMedia::withMediaInside(document.toUtf8(), kindOf(kind), page, root, &out, &error);
    // When ok is false the compared value is a null QString, which matches only the rows whose
    // served is null.
    QCOMPARE(ok ? QString::fromUtf8(out) : QString(), served);
    QCOMPARE(error.isEmpty(), ok);
}

QTEST_GUILESS_MAIN(TestBookMedia)
#include "tst_bookmedia.moc"
