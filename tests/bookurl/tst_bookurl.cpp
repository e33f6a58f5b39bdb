/*
 * Tests the BookUrl helpers that turn an unpacked book's hrefs into file URLs and back, and that
 * find a book's root folder below the private temporary folder. It also tests the mapping of
 * container-root URLs onto a book's files, and scriptStringLiteral quoting. Each _data function
 * lists inputs with the exact expected output, an empty string standing for a refusal. The paired
 * slots also check round trips, such as chapterUrl followed by hrefOf giving the href back.
 * containerUrl creates real files first, because its mapping only succeeds for files that exist.
 */
#include "archive/privatetempfolder.h"
#include "book/bookurl.h"
#include "page/scriptliteral.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestBookUrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chapterUrl_data();
    void chapterUrl();
    void hrefOf_data();
    void hrefOf();
    void bookRoot_data();
    void bookRoot();
    void containerUrl_data();
    void containerUrl();
    void scriptLiteral_data();
    void scriptLiteral();
};

void TestBookUrl::initTestCase()
{
    // Runs once before the first slot, so every row sees the prepared environment.
    TestEnvironment::prepare();
}

void TestBookUrl::chapterUrl_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("url");
    // Each row gives the folder, the href as written in the book, and the expected encoded URL. An
    // empty string means chapterUrl must return an empty URL.
    QTest::newRow("linux") << "/tmp/x/7/OEBPS/"
                           << "Text/ch1.xhtml"
                           << "file:///tmp/x/7/OEBPS/Text/ch1.xhtml";
    QTest::newRow("windows") << "C:/T/7/OEBPS/"
                             << "ch02.xhtml"
                             << "file:///C:/T/7/OEBPS/ch02.xhtml";
    // Backslashes in the folder are read as separators, so the result has forward slashes only.
    QTest::newRow("windows backslashes") << "C:\\T\\7\\"
                                         << "ch02.xhtml"
                                         << "file:///C:/T/7/ch02.xhtml";
    // The missing slash is supplied. Without it "/tmp/x/7" and "a.xhtml" would join to the wrong
    // file "/tmp/x/7a.xhtml".
    QTest::newRow("folder without a slash at its end") << "/tmp/x/7"
                                                       << "a.xhtml"
                                                       << "file:///tmp/x/7/a.xhtml";
    QTest::newRow("fragment kept") << "/tmp/x/7/"
                                   << "a.xhtml#part2"
                                   << "file:///tmp/x/7/a.xhtml#part2";
    // The escape stays encoded in the URL, and names the single file "my ch.xhtml".
    QTest::newRow("encoded name") << "/tmp/x/7/"
                                  << "my%20ch.xhtml"
                                  << "file:///tmp/x/7/my%20ch.xhtml";
    // ".." inside the href is resolved, which is allowed while the result stays below the folder.
    QTest::newRow("dots that stay inside") << "/tmp/x/7/"
                                           << "Text/../b.xhtml"
                                           << "file:///tmp/x/7/b.xhtml";
    // From OEBPS two steps up reach /tmp/x, outside the book, so the href is refused.
    QTest::newRow("climbs out") << "/tmp/x/7/OEBPS/"
                                << "../../secret.key"
                                << "";
    // %2e is an encoded dot, so escapes must be decoded before the climb is checked.
    QTest::newRow("encoded climb") << "/tmp/x/7/OEBPS/"
                                   << "%2e%2e/%2e%2e/secret.key"
                                   << "";
    QTest::newRow("absolute path") << "/tmp/x/7/"
                                   << "/etc/passwd"
                                   << "";
    QTest::newRow("other scheme") << "/tmp/x/7/"
                                  << "http://example.org/a.xhtml"
                                  << "";
    QTest::newRow("script scheme") << "/tmp/x/7/"
                                   << "javascript:alert(1)"
                                   << "";
    QTest::newRow("no folder") << ""
                               << "a.xhtml"
                               << "";
    // %2F decodes to a slash, so the encoded separators count as real ones and the path leaves the
    // folder. The next row shows the same for one level.
    QTest::newRow("encoded separators climb out") << "/tmp/x/7/OEBPS/"
                                                  << "..%2F..%2F..%2F..%2F..%2Fetc%2Fpasswd"
                                                  << "";
    QTest::newRow("encoded separators, one level up") << "/tmp/x/7/OEBPS/"
                                                      << "..%2Fsecret.key"
                                                      << "";
    // Decoded separators also work for a path that stays inside: Text%2Fch1.xhtml becomes
    // Text/ch1.xhtml.
    QTest::newRow("encoded separator inside") << "/tmp/x/7/OEBPS/"
                                              << "Text%2Fch1.xhtml"
                                              << "file:///tmp/x/7/OEBPS/Text/ch1.xhtml";
    // Backslashes in the href count as separators too, raw here and encoded as %5C in the next
    // row.
    QTest::newRow("backslashes climb out") << "/tmp/x/7/OEBPS/"
                                           << "..\\..\\secret.key"
                                           << "";
    QTest::newRow("encoded backslashes climb out") << "/tmp/x/7/OEBPS/"
                                                   << "..%5C..%5Csecret.key"
                                                   << "";
    QTest::newRow("encoded absolute path") << "/tmp/x/7/"
                                           << "%2Fetc%2Fpasswd"
                                           << "";
    // The folder itself is no chapter, whether named by ".", by a detour through a subfolder, or
    // encoded.
    QTest::newRow("the folder itself") << "/tmp/x/7/"
                                       << "."
                                       << "";
    QTest::newRow("the folder by a detour") << "/tmp/x/7/"
                                            << "a/.."
                                            << "";
    QTest::newRow("the folder, encoded") << "/tmp/x/7/"
                                         << "a%2F%2E%2E%2F"
                                         << "";
    QTest::newRow("empty href") << "/tmp/x/7/"
                                << ""
                                << "";
    // A fragment alone names no file, so no chapter URL results.
    QTest::newRow("only a fragment") << "/tmp/x/7/"
                                     << "#note"
                                     << "";
    // %00 decodes to a NUL character, so the href is refused.
    QTest::newRow("a NUL in the name") << "/tmp/x/7/"
                                       << "a%00.xhtml"
                                       << "";
    // Query and fragment are carried over unchanged after the path.
    QTest::newRow("query and fragment kept") << "/tmp/x/7/"
                                             << "a.xhtml?x=1#f"
                                             << "file:///tmp/x/7/a.xhtml?x=1#f";
    // %25 is a literal percent sign. It stays encoded exactly once and is not decoded twice.
    QTest::newRow("an encoded percent stays a name") << "/tmp/x/7/"
                                                     << "100%25.xhtml"
                                                     << "file:///tmp/x/7/100%25.xhtml";
    // %252e decodes once to the text "%2e", not to a dot, so this names a folder literally called
    // "%2e%2e" and stays inside.
    QTest::newRow("an encoded dot name stays a name") << "/tmp/x/7/"
                                                      << "%252e%252e/a.xhtml"
                                                      << "file:///tmp/x/7/%252e%252e/a.xhtml";
}

void TestBookUrl::chapterUrl()
{
    QFETCH(QString, folder);
    QFETCH(QString, href);
    QFETCH(QString, url);
    const QUrl result = BookUrl::chapterUrl(href, folder);
    // toEncoded gives the percent-encoded form that the rows list; an empty URL gives an empty
    // string.
    QCOMPARE(QString::fromUtf8(result.toEncoded()), url);
    // Refused rows end here, because the checks below need a real URL.
    if (url.isEmpty())
        return;
    // A valid chapter URL names a file below the folder, and reads back as one.
    QVERIFY(BookUrl::isInside(result, folder));
    // The fully decoded path must already be clean, with no "." or ".." step or doubled slash left
    // in it.
    const QString path = result.path(QUrl::FullyDecoded);
    QCOMPARE(QDir::cleanPath(path), path);
    // folderPath and hrefOf together must rebuild the decoded path exactly, so the two split it
    // with no separator lost or added.
    QCOMPARE(BookUrl::folderPath(folder) + BookUrl::hrefOf(result, folder), path);
}

void TestBookUrl::hrefOf_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("href");
    QTest::newRow("linux") << "/tmp/x/7/OEBPS/"
                           << "file:///tmp/x/7/OEBPS/Text/ch1.xhtml"
                           << "Text/ch1.xhtml";
    QTest::newRow("windows") << "C:/T/7/OEBPS/"
                             << "file:///C:/T/7/OEBPS/ch02.xhtml"
                             << "ch02.xhtml";
    // hrefOf drops the fragment and decodes escapes, returning a plain relative path.
    QTest::newRow("fragment dropped") << "/tmp/x/7/"
                                      << "file:///tmp/x/7/a.xhtml#p"
                                      << "a.xhtml";
    QTest::newRow("decoded") << "/tmp/x/7/"
                             << "file:///tmp/x/7/my%20ch.xhtml"
                             << "my ch.xhtml";
    QTest::newRow("another book") << "/tmp/x/7/"
                                  << "file:///tmp/x/8/a.xhtml"
                                  << "";
    // /tmp/x/70 begins with the same characters as /tmp/x/7 but is another folder, so a bare
    // string-prefix test would accept it wrongly.
    QTest::newRow("a folder beginning alike") << "/tmp/x/7/"
                                              << "file:///tmp/x/70/a.xhtml"
                                              << "";
    // Unresolved, this string begins with the folder, so ".." must be resolved before containment
    // is tested.
    QTest::newRow("climbs out") << "/tmp/x/7/"
                                << "file:///tmp/x/7/../8/a.xhtml"
                                << "";
    QTest::newRow("web address") << "/tmp/x/7/"
                                 << "http://host/tmp/x/7/a.xhtml"
                                 << "";
    // A file URL with a host is not taken as a local file of the book.
    QTest::newRow("file on a host") << "/tmp/x/7/"
                                    << "file://host/tmp/x/7/a.xhtml"
                                    << "";
}

void TestBookUrl::hrefOf()
{
    QFETCH(QString, folder);
    QFETCH(QString, url);
    QFETCH(QString, href);
    QCOMPARE(BookUrl::hrefOf(QUrl(url), folder), href);
    // Round trip: the decoded href, percent-encoded again while keeping "/", goes through
    // chapterUrl and back to the same href. For example "my ch.xhtml" goes out as "my%20ch.xhtml"
    // and returns decoded.
    if (!href.isEmpty())
        QCOMPARE(BookUrl::hrefOf(BookUrl::chapterUrl(QString(QUrl::toPercentEncoding(href, "/")), folder), folder),
                 href);
}

void TestBookUrl::bookRoot_data()
{
    QTest::addColumn<QString>("below"); // below the private temporary folder; "!" for a folder outside it
    QTest::addColumn<QString>("root");
    // Each row gives the folder's part below the private temporary folder and the expected root,
    // which is the first folder below it, or empty for none.
    QTest::newRow("package folder") << "/7/OEBPS/"
                                    << "/7";
    QTest::newRow("package at the root") << "/7/"
                                         << "/7";
    // The id folder may be "-1", and the root is still the first folder below the temporary
    // folder.
    QTest::newRow("imported book") << "/-1/EPUB/"
                                   << "/-1";
    // No book folder lies below the temporary folder itself here, so the root is empty.
    QTest::newRow("the temporary folder itself") << "/"
                                                 << "";
    QTest::newRow("outside") << "!"
                             << "";
}

void TestBookUrl::bookRoot()
{
    QFETCH(QString, below);
    QFETCH(QString, root);
    const QString base = PrivateTempFolder::path();
    QVERIFY(!base.isEmpty());
    // "!" puts an OEBPS folder below the system temporary path instead, outside the private
    // folder, so no root may be found.
    const QString folder = below == "!" ? QDir::tempPath() + "/7/OEBPS/" : base + below;
    QCOMPARE(BookUrl::bookRoot(folder), root.isEmpty() ? QString() : base + root);
    // An empty folder never yields a root.
    QCOMPARE(BookUrl::bookRoot(QString()), QString());
}

void TestBookUrl::containerUrl_data()
{
    QTest::addColumn<QString>("url"); // "BASE" stands for the private temporary folder
    QTest::addColumn<QString>("mapped"); // below the book's id folder; empty for none
    // The book's files live at BASE/7, and a URL from the container root "/" is mapped onto that
    // id folder with its fragment kept.
    QTest::newRow("a path from the container root") << "file:///EPUB/text/c2.xhtml#top"
                                                    << "EPUB/text/c2.xhtml#top";
    QTest::newRow("climbing back in") << "file:///EPUB/../EPUB/text/./c2.xhtml"
                                      << "EPUB/text/c2.xhtml";
    // Stopping ".." at the root leaves 7/EPUB/text/c2.xhtml, which is not a file of the book, so
    // nothing is mapped.
    QTest::newRow("climbing above the root") << "file:///../../7/EPUB/text/c2.xhtml"
                                             << "";
    // A URL starting at the folder that holds the id folders, one level above the book's root, is
    // mapped too.
    QTest::newRow("one folder above the root") << "file://BASE/EPUB/text/c2.xhtml#top"
                                               << "EPUB/text/c2.xhtml#top";
    QTest::newRow("two folders above the root") << "file://BASE/../EPUB/text/my%20notes.xhtml"
                                                << "EPUB/text/my notes.xhtml";
    // Mapping needs an existing file, so a missing one gives an invalid URL even from the folder
    // above the root.
    QTest::newRow("above the root, nothing there") << "file://BASE/EPUB/text/gone.xhtml"
                                                   << "";
    QTest::newRow("percent-encoded") << "file:///EPUB/text/my%20notes.xhtml"
                                     << "EPUB/text/my notes.xhtml";
    QTest::newRow("nothing there") << "file:///EPUB/text/gone.xhtml"
                                   << "";
    // EPUB/text exists but is a folder, not a file, so it is refused.
    QTest::newRow("a folder, no file") << "file:///EPUB/text"
                                       << "";
    // A URL that already names the book's own file is not remapped, and containerUrl returns an
    // invalid URL for it.
    QTest::newRow("already inside the book") << "file://BASE/7/EPUB/text/c2.xhtml"
                                             << "";
    QTest::newRow("a file on a host") << "file://host/EPUB/text/c2.xhtml"
                                      << "";
    QTest::newRow("a web address") << "http://host/EPUB/text/c2.xhtml"
                                   << "";
}

// A book's absolute path is taken from its container root, and "../" that
// climbed above the root stop at it, only when the path names a file of the
// book.
void TestBookUrl::containerUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, mapped);
    // The book's id folder 7 below the private temporary folder. Each row recreates the two files
    // inside it.
    const QString root = PrivateTempFolder::path() + "/7";
    for (const QString name : {"EPUB/text/c2.xhtml", "EPUB/text/my notes.xhtml"}) {
        QVERIFY(QDir().mkpath(QFileInfo(root + "/" + name).path()));
        QFile file(root + "/" + name);
        // Opening for writing creates the file empty. Only its existence matters to the mapping.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString folder = root + "/EPUB/";
    // replace changes the fetched url in place, putting the real private folder where "BASE"
    // stands.
    const QUrl result = BookUrl::containerUrl(QUrl(url.replace("BASE", PrivateTempFolder::path())), folder);
    if (mapped.isEmpty()) {
        QVERIFY2(!result.isValid(), qPrintable(result.toString()));
        return;
    }
    QCOMPARE(result.scheme(), QString("file"));
    // containerPath gives the path below the id folder without the fragment, which the row lists
    // after "#".
    QCOMPARE(BookUrl::containerPath(result, folder), mapped.section('#', 0, 0));
    // For rows without "#" the section is empty, matching a URL that has no fragment.
    QCOMPARE(result.fragment(), mapped.section('#', 1));
    QVERIFY(BookUrl::isInside(result, folder));
}

void TestBookUrl::scriptLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    // Each row gives a text and the single-quoted script literal expected for it.
    QTest::newRow("plain") << "abc"
                           << "'abc'";
    QTest::newRow("quotes") << "it's \"so\""
                            << "'it\\'s \\\"so\\\"'";
    QTest::newRow("backslash") << "a\\b"
                               << "'a\\\\b'";
    QTest::newRow("line terminators") << QString("a\nb\rc") + QChar(0x2028) + "d" + QChar(0x2029)
                                      << "'a\\nb\\rc\\u2028d\\u2029'";
    // Escaping the quotes keeps the whole text inside one literal, so the ")" and the call after
    // it stay characters of the string.
    QTest::newRow("closing the call") << "'); evil('"
                                      << "'\\'); evil(\\''";
    // Empty text still gives a pair of quotes.
    QTest::newRow("empty") << ""
                           << "''";
}

void TestBookUrl::scriptLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(scriptStringLiteral(text), literal);
}

// Needs no widgets or window system, so no GUI application is created.
QTEST_GUILESS_MAIN(TestBookUrl)
#include "tst_bookurl.moc"
