// Writes the seed corpus of every fuzz target from the test fixtures, and the
// files of the faults once found in them (the regression corpus under
// tests/fuzz/regressions is made of these):
//
//     fuzz_seeds <folder>     ->  <folder>/seeds/<target>/, <folder>/faults/<target>/
//
// Run through tests/fuzz/make-seeds.sh.

#include "attackbooks.h"
#include "bookservicestandin.h"
#include "bridgefuzzinput.h"
#include "epubbookbuilder.h"
#include "epubfixture.h"
#include "fuzzsecretkey.h"
#include "referencemovie.h"
#include "scriptednetwork.h"
#include "searchindexfixture.h"
#include "store/jsonserializer.h"
#include "testreleasekey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <functional>

namespace {

QString g_root;

// Writes one file to <root>/<kind>/<target>/<name>, where kind is "seeds" or "faults" in every
// call here. mkpath makes any missing folders first, and Truncate lets a second run replace an
// earlier file of the same name. It returns true only when the file opens and every byte is
// written; otherwise it prints the file name to stderr and returns false.
bool put(const QString &kind, const QString &target, const QString &name, const QByteArray &bytes)
{
    const QString folder = g_root + QLatin1Char('/') + kind + QLatin1Char('/') + target;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    return false;
}

// Returns the whole file, or an empty array when the file cannot be opened, so a missing file
// becomes an empty seed rather than an error.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes of an archive, changed on disk by damage when given.
QByteArray archive(const EpubFixture &fixture, const std::function<bool(const QString &)> &damage = nullptr)
{
    // The call counter gives each archive its own file name (seed1.epub, seed2.epub, …), so
    // archives built one after another never overwrite each other. tempPath lies inside main's
    // scratch folder once TMPDIR has been set.
    static int count = 0;
    const QString path = QDir::tempPath() + QStringLiteral("/seed%1.epub").arg(++count);
    // A failed write or a damage callback that returns false yields an empty array, and put then
    // writes an empty seed. The damage callback edits the archive on disk after it is written and
    // before it is read back.
    if (!fixture.write(path) || (damage && !damage(path)))
        return QByteArray();
    return readAll(path);
}

// Forwards to EpubBookBuilder so the nesting below stays short; an empty children string gives a
// navPoint with no sub-points.
QString navPoint(const QString &label, const QString &src, const QString &children = QString())
{
    return EpubBookBuilder::navPoint(label, src, children);
}

void epubXml()
{
    const QByteArray container = "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                                 "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                                 "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
                                 "</rootfiles></container>\n";
    // The first byte picks the kind of document the epubxml target parses. These seeds pair 0 with
    // the container, 1 with package documents, 2 with NCX files and 3 with the nav document.
    put("seeds", "epubxml", "container", '\0' + container);
    put("seeds", "epubxml", "package-ncx",
        '\1' + EpubFixture::package("<item id=\"ncx\" href=\"toc.ncx\"/><item id=\"c1\" href=\"c1.xhtml\" properties=\"svg\"/>",
                                    "<spine toc=\"ncx\"><itemref idref=\"c1\"/></spine>"));
    put("seeds", "epubxml", "package-metadata",
        '\1' + QByteArray("<?xml version=\"1.0\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                          "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>A <b>T</b></dc:title>"
                          "<dc:creator>Ann</dc:creator></metadata><manifest><item id=\"nav\" href=\"nav.xhtml\" "
                          "properties=\"nav scripted\"/><item id=\"c1\" href=\"c%201.xhtml\"/></manifest>"
                          "<spine><itemref idref=\"c1\"/></spine></package>"));
    // Three levels of navPoint nesting, with a fragment, a climbing "../" href and a
    // percent-encoded href in the second entry.
    const QString nested = navPoint("One", "c1.xhtml", navPoint("One A", "c1.xhtml#a", navPoint("One A i", "../c1.xhtml")))
            + navPoint("Two &amp; more", "c%202.xhtml");
    put("seeds", "epubxml", "ncx-nested",
        '\2' + EpubFixture::ncx("<head/><docTitle><text>T</text></docTitle><docAuthor><text>A</text></docAuthor>", nested,
                                "<pageList><pageTarget><navLabel><text>1</text></navLabel></pageTarget></pageList>"));
    // The doctype is written by hand here, and the first 39 bytes of the generated NCX are dropped
    // so that this prolog comes first and is followed by the rest of the generated document.
    put("seeds", "epubxml", "ncx-doctype",
        '\2' + QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
                          "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\n")
                + EpubFixture::ncx("", navPoint("One", "c1.xhtml")).mid(39));
    put("seeds", "epubxml", "nav",
        '\3' + QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><body>"
                          "<nav epub:type=\"landmarks\"><ol><li><a href=\"x\">L</a></li></ol></nav>"
                          "<nav epub:type=\"toc\"><h1>C</h1><ol><li><a href=\"c1.xhtml\">One</a><ol><li>"
                          "<span>Head</span><ol><li><a href=\"sub/c2.xhtml#p\">Two</a></li></ol></li></ol></li>"
                          "</ol></nav></body></html>"));

    // Closes navMap early and reopens it, so two navPoints land inside pageList and a nested
    // navPoint follows in the reopened navMap.
    put("faults", "epubxml", "ncx-navpoint-outside-navmap",
        '\2' + EpubFixture::ncx("", navPoint("One", "1.html") + "</navMap><pageList>" + navPoint("Stray", "s.html")
                                        + navPoint("Stray 2", "s.html") + "</pageList><navMap>"
                                        + navPoint("Two", "2.html", navPoint("Two A", "2a.html"))));
    // Nested entities: b expands to three a references, each four characters long, so the text
    // becomes twelve characters.
    put("faults", "epubxml", "ncx-entities",
        '\2' + QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE ncx [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>\n"
                          "<ncx><navMap><navPoint><navLabel><text>&b;</text></navLabel></navPoint></navMap></ncx>"));
    // Cuts the generated package document at 120 bytes, so the parser meets it partway through.
    put("faults", "epubxml", "package-truncated", '\1' + EpubFixture::package("<item id=\"a\" href=\"a\"/>", "").left(120));
}

void unpacker()
{
    // The same book with its package under OEBPS/ and at the archive root.
    put("seeds", "unpacker", "book-oebps", archive(EpubFixture::book("OEBPS/")));
    put("seeds", "unpacker", "book-root", archive(EpubFixture::book("")));
    // A book laid out in EPUB/ with a nav document in its own folder, whose link climbs back into
    // Text/.
    EpubBookBuilder builder(QStringLiteral("EPUB/package.opf"));
    builder.metadata(QStringLiteral("Nav"), QStringLiteral("Ann"))
            .chapter(QStringLiteral("Text/c1.xhtml"))
            .nav(QStringLiteral("nav/toc.xhtml"), EpubBookBuilder::navList(EpubBookBuilder::navItem("One", "../Text/c1.xhtml")));
    put("seeds", "unpacker", "book-nav", archive(builder.build()));
    // A hand-built archive with a directory entry and a symbolic link whose target is an absolute
    // path outside the archive.
    put("seeds", "unpacker", "book-stored", archive(EpubFixture().addFile("mimetype", "application/epub+zip", 0)
                                                         .addContainer("content.opf")
                                                         .addFile("content.opf", EpubFixture::package("", "<spine/>"), 0)
                                                         .addDirectory("Images")
                                                         .addSymlink("Images/link", "/etc/passwd")));
    put("seeds", "unpacker", "shared-data", EpubFixture::sharedDataArchive({"a.txt", "b.txt"}, QByteArray(64, 'x')));

    // Each helper returns a damage callback for archive(). The entry name is captured by value
    // because the returned lambda is called after the helper has returned.
    const auto spoiled = [](const QString &entry) {
        return [entry](const QString &path) { return EpubFixture::spoilEntryData(path, entry); };
    };
    const auto method = [](const QString &entry, quint16 value) {
        return [entry, value](const QString &path) { return EpubFixture::setEntryMethod(path, entry, value); };
    };
    const auto extra = [](const QString &entry) {
        // Sets the central directory extra-field length of the named entry to 0xffff (65535), a
        // length that runs past the end of the archive.
        return [entry](const QString &path) { return EpubFixture::setCentralExtraLength(path, entry, 0xffff); };
    };
    // One book is reused by the damaged-archive faults, so each of them differs from the plain
    // book only in the entry its callback changes.
    const EpubFixture book = EpubFixture::book("OEBPS/");
    put("faults", "unpacker", "container-does-not-inflate", archive(book, spoiled("META-INF/container.xml")));
    put("faults", "unpacker", "package-does-not-inflate", archive(book, spoiled("OEBPS/content.opf")));
    put("faults", "unpacker", "ncx-does-not-inflate", archive(book, spoiled("OEBPS/toc.ncx")));
    put("faults", "unpacker", "package-stored-with-bzip2", archive(book, method("OEBPS/content.opf", 12)));
    put("faults", "unpacker", "ncx-stored-with-lzma", archive(book, method("OEBPS/toc.ncx", 14)));
    // The mimetype entry and the stylesheet entry, which the fault names call the first and the
    // last entry of the directory.
    put("faults", "unpacker", "directory-extra-field-past-the-end-first", archive(book, extra("mimetype")));
    put("faults", "unpacker", "directory-extra-field-past-the-end-last", archive(book, extra("OEBPS/Styles/book.css")));
    // Entry names that climb with "../", are absolute, climb after a folder, use a drive-letter
    // path, or pass through a symbolic link that points at /tmp.
    EpubFixture names = EpubFixture::book("OEBPS/");
    names.addFile("../outside/up.txt", "x").addFile("/tmp/absolute.txt", "x").addFile("OEBPS/../../outside/b.txt", "x")
            .addFile("C:\\outside\\c.txt", "x").addSymlink("OEBPS/Text", "/tmp").addFile("OEBPS/Text/through-link.txt", "x");
    put("faults", "unpacker", "names-leaving-the-folder", archive(names));
}

void json()
{
    put("seeds", "json", "book-data",
        R"({"id":20,"title":"T","annotations":{"highlights":{"h1":{"id":"h1","text":"a","signature":"x;p1;0;1","category":2,)"
        R"("isModified":true}},"notes":{"n1":{"id":"n1","note":"b","isAdded":true,"deleted":false}},)"
        R"("publicNotes":{"p":{"isAdded":true,"userName":"ann"}}},"bookmarks":{"a":{"isAdded":true,"chapterId":5}},)"
        R"("pendingChangesOwner":"ann"})");
    // A list whose second entry has only an id, and a size written in exponent form.
    put("seeds", "json", "book-list", R"({"result":[{"id":1,"title":"A","cover":"c.jpg","size":1.5e3},{"id":2}],"status":"ok"})");
    put("seeds", "json", "login", R"({"status":"success","result":{"userName":"ann","key":"k\u00e9\ud83d\ude00"}})");
    // One array holding every JSON value kind: null, both booleans, negative zero, a fraction, a
    // number near the double limit, the lowest 64-bit integer, every short escape, and an empty
    // array and object.
    put("seeds", "json", "values", R"([null,true,false,-0,0.1,1e308,-9223372036854775808,"\"\\\/\b\f\n\r\t",[],{}])");

    // Brackets nested 1100 deep and closed again, so the text is well formed and only its depth is
    // at issue.
    put("faults", "json", "nested-past-the-depth", QByteArray(1100, '[') + QByteArray(1100, ']'));
    // A complete object followed by a NUL byte and trailing bytes.
    put("faults", "json", "nul-inside", QByteArray(R"({"annotations":{"notes":{}}})") + '\0' + "garbage");
    // The three annotation members hold an array, a string and a number where the book-data seed
    // has objects.
    put("faults", "json", "annotations-of-other-types", R"({"annotations":{"highlights":[1],"notes":"x","bookmarks":7}})");
}

// A password in the form the store keeps it, under the settings targets' key.
QString protectedPassword(const QString &password)
{
    // The temporary folder, and with it the key file, is deleted when the function returns, which
    // is after protect() has read the key.
    QTemporaryDir folder;
    const QString keyFile = folder.filePath(QStringLiteral("secret.key"));
    QFile file(keyFile);
    // The key file must receive exactly the 32 bytes of fuzzSecretKey(); if not, an empty string
    // is returned and then stored as the password.
    if (!file.open(QIODevice::WriteOnly) || file.write(fuzzSecretKey()) != 32)
        return QString();
    file.close();
    return SodiumSecretProtector(keyFile).protect(password);
}

void settings()
{
    // The store is filled inside its own block so that the QSettings object is destroyed, and its
    // values flushed to the file, before readAll reads the file back.
    const QString path = QDir::tempPath() + QStringLiteral("/seed-settings.ini");
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue("language", 2);
        // Lists and maps are stored as @Variant values in the INI file, which gives the parser
        // serialized variant data to read.
        store.setValue("myFiles", QVariantList{QVariantMap{{"Title", "A"}, {"path", "/b/a.epub"}}});
        store.setValue("bookmark", QVariantMap{{"7", QVariantMap{{"chapterId", 3}, {"scrollTo", 50}}}});
        store.setValue("credentials/userName", "ann");
        store.setValue("credentials/guid", "TVR_12-34");
        store.setValue("credentials/password", protectedPassword("reader's password"));
        store.setValue("network/servicesHost", "localhost:8443");
        store.setValue("network/transferTimeoutMs", 1000);
        store.setValue("limits/searchTimeBudgetMs", 200);
        store.setValue("limits/searchMaxHits", 50);
        store.setValue("bookLimits/maxXmlItems", 10);
        store.setValue("releasePublicKey", "AAAA");
    }
    // Both settings targets get the same seeds, both the generated store and the hand-written one.
    for (const char *target : {"settings", "settingsprecheck"}) {
        put("seeds", target, "store", readAll(path));
        // A hand-written @Variant list, and an unquoted value with a comma, which QSettings reads
        // as a list of two strings.
        put("seeds", target, "lists", "[General]\nmyFiles=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\b\\0\\0\\0\\0)\n"
                                     "[network]\nservicesHost=a, b\n");
    }

    // One serialized list value whose claimed entry count is the one the fault names give; the
    // same text is put under a key of each settings group in turn.
    const QByteArray huge = "@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)";
    put("faults", "settings", "general-list-claiming-2-31-entries", "[General]\nmyFiles=" + huge + "\n");
    put("faults", "settings", "limits-list-claiming-2-31-entries", "[limits]\nsearchTimeBudgetMs=" + huge + "\n");
    put("faults", "settings", "network-list-claiming-2-31-entries", "[network]\nservicesHost=" + huge + "\n");
    put("faults", "settings", "booklimits-list-claiming-2-31-entries", "[bookLimits]\nmaxXmlItems=" + huge + "\n");
    put("faults", "settings", "credentials-list-claiming-2-31-entries", "[credentials]\nuserName=" + huge + "\n");
}

void search()
{
    // The search seeds put the query word on the first line and the rows to search after it; this
    // row set mixes cases, markup, an entity and UTF-8 text.
    put("seeds", "search", "rows", "tree\nA tree, a <b>tree</b> &amp; TREE.\nNo hit here\n\xc3\xa9t\xc3\xa9 tree \xe2\x98\xba");
    put("seeds", "search", "index", SearchIndexFixture::database(SearchIndexFixture::chapters({"a hit here", "hit hit"})));
    // One row of "a " repeated 1,048,576 times, that is 2,097,152 bytes, searched for "a".
    put("faults", "search", "one-row-of-2-mb-of-a", "a\n" + QByteArray("a ").repeated(1024 * 1024));
    // One row of 40,003 bytes with no space in it, with the word only in the middle.
    put("faults", "search", "long-row-without-spaces", "hit\n" + QByteArray(20000, 'x') + "hit" + QByteArray(20000, 'x'));
}

void bookDocument()
{
    const QByteArray root = "<html xmlns=\"http://www.w3.org/1999/xhtml\">";
    // The same page as XHTML with a declaration and as HTML with a quoted ">" inside an attribute
    // value.
    put("seeds", "bookdocument", "xhtml-page", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n" + root
                + "<head><title>T</title></head><body><p>x</p></body></html>");
    put("seeds", "bookdocument", "html-page", "<!DOCTYPE html><html lang=\"en\"><head title='a>b'><title>T</title></head><body/></html>");
    // Script in an event attribute, a script element and a javascript: link, plus an XHTML
    // paragraph inside foreignObject.
    put("seeds", "bookdocument", "svg-drawing",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" onload=\"f()\">"
        "<script>f()</script><a xlink:href=\"javascript:f()\"><text>t</text></a><foreignObject>"
        "<p xmlns=\"http://www.w3.org/1999/xhtml\">p</p></foreignObject></svg>");
    // use elements through both href forms, one group that refers to itself, and a reference to
    // another file.
    put("seeds", "bookdocument", "svg-uses",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><defs>"
        "<g id=\"b\"><rect/><rect/></g><g id=\"a\"><use href=\"#b\"/><use xlink:href=\"#b\"/></g>"
        "<g id=\"c\"><use xlink:href=\"#c\"/></g></defs><use xlink:href=\"#a\"/><use xlink:href=\"other.svg#a\"/></svg>");
    // A chapter and the files beside it, split at 0x01: fan-out, a cycle and a
    // base element across files.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
    // The chapter's base href points into Text/. 1.svg uses 2.svg#g twice and a local group,
    // 2.svg#g uses 3.svg#g, 2.svg#h leads back to 1.svg, and 3.svg refers with backslashes.
    put("seeds", "bookdocument", "svg-uses-across-files",
        root + "<head><base href=\"../Text/\"/></head><body>" + svg + "<use xlink:href=\"1.svg#g\"/><use href=\"2.svg#h\"/></svg>"
                "</body></html>\x01"
                + svg + "<g id=\"g\"><use xlink:href=\"2.svg#g\"/><use xlink:href=\"2.svg#g\"/><use xlink:href=\"#k\"/></g><g id=\"k\"/></svg>\x01"
                + svg + "<g id=\"g\"><use xlink:href=\"3.svg#g\"/><rect/></g><g id=\"h\"><use xlink:href=\"1.svg#g\"/></g></svg>\x01"
                + svg + "<defs><g id=\"g\"><use xlink:href=\"..\\Text\\2.svg#h\"/></g></defs>");
    // CDATA and a comment that hold tag text, an SVG inside a section, and loose text after the
    // section.
    put("seeds", "bookdocument", "published-chapter",
        root + "<head/><body><section><h1>T</h1><p>a <em>b</em><br/>c<![CDATA[<i>]]></p><!-- <p> -->"
               "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>t</text></svg></section>loose</body></html>");
    // An internal entity whose replacement text is an element.
    put("seeds", "bookdocument", "element-from-an-entity",
        "<!DOCTYPE html [<!ENTITY e \"<i>x</i>\">]>" + root + "<body><p>&e;</p><p>b</p></body></html>");
    // Chapters named .html: XHTML in the encodings books use, and HTML with styles.
    put("seeds", "bookdocument", "xhtml-named-html",
        "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n" + root
                + "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"/>"
                  "<style>p{-epub-hyphens:auto}</style></head><body><p style=\"-epub-writing-mode:vertical-rl\">\xc3\xa9</p>"
                  "<div/><table><tr><td>t</td></tr></table></body></html>");
    put("seeds", "bookdocument", "xhtml-in-latin-1",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + root + "<body><p>caf\xe9</p></body></html>");
    put("seeds", "bookdocument", "xhtml-in-shift-jis",
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + root + "<body><p>\x82\xa0\x87\x90</p></body></html>");
    // Upper-case names, styles in a comment, in a script string, in CDATA, in a textarea, with an
    // unquoted value and after a slash, so only some of them are real style attributes.
    put("seeds", "bookdocument", "html-with-styles",
        "<HTML STYLE='-epub-text-combine:horizontal'><head><Style>em{-EPUB-text-emphasis:dot}</STYLE><!-- <style> -->"
        "<script>'<p style=\"-epub-hyphens:x\">'</script></head><body><p style=-epub-hyphens:auto><![CDATA[<i>]]>"
        "<textarea><b style=\"-epub-hyphens:a\"></textarea><p/style=\"-epub-line-break:strict\">x</body>");
    // Heads the policy once went to instead of the real one.
    put("faults", "bookdocument", "head-in-a-comment", "<!-- <head> -->" + root + "<!-- <head> --><head/></html>");
    // A <head> text inside a processing instruction placed before the root element.
    put("faults", "bookdocument", "head-in-a-processing-instruction", "<?x <head>?>" + root + "<head/></html>");
    // A head element of another namespace placed before the XHTML head.
    put("faults", "bookdocument", "head-of-another-namespace", root + "<h:head xmlns:h=\"urn:x\"/><head/></html>");
    // Entities the document names but its internal subset does not declare.
    put("faults", "bookdocument", "internal-subset-and-undeclared-entity",
        "<!DOCTYPE x SYSTEM \"x.dtd\" [ <!ENTITY e \"v\"> ]><x>&e;&u;</x>");
}

void bookUrl()
{
    // A relative path with a fragment, and a file URL with an encoded space and a query.
    put("seeds", "bookurl", "chapter", "Text/ch1.xhtml#part2");
    put("seeds", "bookurl", "page-url", "file:///EPUB/text/my%20notes.xhtml?x=1");
    // Hrefs that once gave a valid URL outside the package folder or naming it.
    put("faults", "bookurl", "encoded-separators", "..%2F..%2F..%2F..%2F..%2F..%2Fetc%2Fpasswd");
    put("faults", "bookurl", "encoded-backslashes", "..%5C..%5C..%5Cetc%5Cpasswd");
    // Hrefs that name the package folder itself, directly or by going down into a folder and back
    // up.
    put("faults", "bookurl", "the-folder-itself", ".");
    put("faults", "bookurl", "the-folder-by-a-detour", "a/..");
}

void bridge()
{
    using BridgeFuzzInput::answer;
    using BridgeFuzzInput::Button;
    using BridgeFuzzInput::Call;
    // make appears to take the call, up to two button answers and the record text; 0 is passed
    // where a call has no second answer.
    const auto input = BridgeFuzzInput::make;
    put("seeds", "bridge", "new-highlight",
        input(Call::NewHighlight, answer(Button::Save, 2), 0,
              "{\"category\": 0, \"name\": \"Words\", \"id\": 1700000000001, \"addedType\": 1, "
              "\"data\": \"js3;1700000000001;p2_0_5\"}"));
    put("seeds", "bridge", "stored-highlight-converted",
        input(Call::HighlightWindow, answer(Button::ConvertOrPublic), answer(Button::Save, 3),
              "{\"data\": \"js3;1700000000555;p2_0_6\", \"cType\": \"js3\", \"id\": 1700000000555, "
              "\"type\": \"highlight\", \"text\": \"Second\", \"category\": 0, \"isPublic\": false}"));
    put("seeds", "bridge", "new-note",
        input(Call::NoteWindow, answer(Button::ConvertOrPublic, 1), 0,
              "{\"isNew\": true, \"isPublic\": false, \"text\": \"Fifth\", \"id\": 1700000000002, "
              "\"category\": 0, \"fromEditing\": false, \"addedType\": 1, \"data\": \"js3;1700000000002;p5_0_5\"}"));
    put("seeds", "bridge", "note-window",
        input(Call::NoteWindowFromEditing, answer(Button::Save, 4), 0,
              "{\"isNew\": false, \"category\": 1, \"userText\": \"mine\", \"isPublic\": false, "
              "\"noteId\": 1700000000777, \"user\": \"alice\", \"userName\": \"alice\", \"name\": \"\", "
              "\"text\": \"Third\", \"id\": 1700000000777, \"data\": \"js3;1700000000777;p3_0_5\"}"));
    put("seeds", "bridge", "other-users-note-window",
        input(Call::NoteWindowFromEditing, answer(Button::Delete), 0,
              "{\"isNew\": false, \"category\": 2, \"userText\": \"theirs\", \"isPublic\": true, "
              "\"noteId\": 1700000000888, \"userName\": \"bob\", \"text\": \"Fourth\", "
              "\"id\": 1700000000888, \"data\": \"js3;1700000000888;p4_0_6\"}"));
    // Records the bridge once took although they hold too much.
    put("faults", "bridge", "text-over-the-limit",
        input(Call::NewHighlight, 0, 0, "{\"id\": 5, \"name\": \"" + QByteArray(65, 'x') + "\"}"));
    // Ten fields, keys a to j, each with a 60-character value, so each field is small but the
    // record as a whole is large.
    QByteArray fields = "\"id\": 5";
    for (char key = 'a'; key < 'k'; ++key)
        fields += QByteArray(", \"") + key + "\": \"" + QByteArray(60, 'x') + "\"";
    put("faults", "bridge", "record-over-the-limit", input(Call::NewHighlight, 0, 0, "{" + fields + "}"));
}

void bookMedia()
{
    const QByteArray root = "<html xmlns=\"http://www.w3.org/1999/xhtml\">";
    // These seeds put a location on the line before the page; the page uses audio, video, source
    // and track with relative sources and a fragment.
    put("seeds", "bookmedia", "xhtml-page", "../Audio/a.ogg\n<?xml version=\"1.0\"?>\n" + root
                + "<head><title>T</title></head><body><audio src=\"../Audio/a.ogg\"/><video poster=\"p.png\">"
                  "<source src=\"sub/v.ogg#t=1\" type=\"video/ogg\"/><track src=\"t.vtt\"/></video></body></html>");
    // Upper-case tags, an unquoted source, a base element and a file URL source.
    put("seeds", "bookmedia", "html-page", "away/outside.ogg\n<!DOCTYPE html><html><base href=\"sub/\"><body>"
                                           "<VIDEO SRC=../c.xhtml><source src='file:///etc/passwd'></VIDEO></body></html>");
    // Sources the media back end once opened outside the book.
    put("faults", "bookmedia", "absolute-file-url", root + "<body><video src=\"file:///etc/passwd\"/></body></html>");
    // Forty "../" steps, more than any book folder is deep.
    put("faults", "bookmedia", "relative-climb", root + "<body><audio src=\"" + QByteArray("../").repeated(40) + "etc/passwd\"/></body></html>");
    put("faults", "bookmedia", "root-relative-climb", root + "<body><audio><source src=\"/../../etc/passwd\"/></audio></body></html>");
    put("faults", "bookmedia", "base-outside", root + "<head><base href=\"file:///etc/\"/></head><body><audio src=\"passwd\"/></body></html>");
    put("faults", "bookmedia", "folder-link-outside", root + "<body><audio src=\"away/outside.ogg\"/></body></html>");
    // An element written through an entity whose text is a character reference to "<".
    put("faults", "bookmedia", "entity-writes-media",
        "<!DOCTYPE html [<!ENTITY v '&#60;video src=\"file:///etc/passwd\"/>'>]>" + root + "<body>&v;</body></html>");
    // A src attribute given only as a DTD default, so the video element itself has none.
    put("faults", "bookmedia", "default-attribute",
        "<!DOCTYPE html [<!ATTLIST video src CDATA \"file:///etc/passwd\">]>" + root + "<body><video/></body></html>");
    // A comment that looks like the start of a tag, followed by the real element.
    put("faults", "bookmedia", "tag-hidden-in-a-comment", "<!-- <video a=\" --><video src=\"file:///etc/passwd\" x=\"\"/>");
    // Locations a reference movie of the book once sent the media back end to.
    put("faults", "bookmedia", "redirect-file-url", "file:///etc/passwd\n");
    put("faults", "bookmedia", "redirect-relative-climb", QByteArray("../").repeated(40) + "etc/passwd\n");
    put("faults", "bookmedia", "redirect-absolute-path", "/etc/passwd\n");
}

void imageFrames()
{
    // The Attack values go to faults and the Modest values to seeds, under the same three file
    // names; value() gives an empty seed for any name lyingImages does not return.
    for (const AttackBooks::Values values : {AttackBooks::Values::Attack, AttackBooks::Values::Modest}) {
        const QString kind = values == AttackBooks::Values::Attack ? QStringLiteral("faults") : QStringLiteral("seeds");
        const QMap<QString, QByteArray> images = AttackBooks::lyingImages(values);
        for (const QString &name : {QStringLiteral("frame.gif"), QStringLiteral("frames.png"), QStringLiteral("frames.webp")})
            put(kind, "imageframes", name, images.value(name));
    }
    // JPEG and BMP headers given as hex, so the target also meets formats other than the three
    // above.
    put("seeds", "imageframes", "jpeg-header",
        QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffc000110800300040030122000211010311"
                            "01ffd9"));
    put("seeds", "imageframes", "bmp-header", QByteArray::fromHex("424d00000000000000003600000028000000210000000efffffff"));
}

void movieReferences()
{
    using ReferenceMovie::atom;
    using ReferenceMovie::referenceList;
    // The first byte says what file the rest makes: 0 the rest itself, 1 | e << 2 the rest repeated 2^e times,
    // 2 | e << 2 the rest with a size claimed 2^e bytes beyond it.
    const auto repeated = [](int exponent) { return char(1 | exponent << 2); };
    const auto beyond = [](int exponent) { return char(2 | exponent << 2); };
    // The reference list and the movie header are reused by the seeds and faults below.
    const QByteArray list = referenceList({"a.mov"});
    const QByteArray header = atom("mvhd", QByteArray(100, '\0'));
    put("seeds", "moviereferences", "reference-movie", '\0' + ReferenceMovie::pointingAt({"b.mov", "http://h.invalid/a.mp4"}));
    put("seeds", "moviereferences", "movie-that-plays",
        '\0' + atom("ftyp", "qt  ") + atom("moov", header) + atom("mdat", QByteArray(64, 'x')));
    // The same atoms written with 64-bit sizes, as the last argument to atom() asks.
    put("seeds", "moviereferences", "atoms-of-64-bit-sizes",
        '\0' + atom("mdat", QByteArray(300, 'x'), true) + atom("moov", list, true));
    // A size of zero followed by the type. The explicit length of 8 keeps the NUL bytes, which the
    // plain literal would stop at.
    put("seeds", "moviereferences", "movie-atom-up-to-the-end", '\0' + QByteArray("\0\0\0\0moov", 8) + header + list);
    const QByteArray alias = atom("rmda", atom("rdrf", QByteArray(4, '\0') + "alis" + QByteArray(4, '\0')));
    // The first eight bytes of the list are dropped, so its contents sit beside the alias data
    // inside rmra.
    put("seeds", "moviereferences", "alias-and-location", '\0' + atom("moov", atom("rmra", alias + list.mid(8))));
    put("seeds", "moviereferences", "movie-atoms-repeated", repeated(5) + atom("moov", header + list));
    // A reference movie missing its last three bytes and claiming a size 4096 bytes beyond what
    // remains.
    put("seeds", "moviereferences", "cut-while-read", beyond(12) + ReferenceMovie::pointingAt({"a.mov"}).chopped(3));
    // Files the reader must refuse: compressed movie atoms, and files beyond its bounds.
    put("faults", "moviereferences", "compressed-movie-atom", '\0' + atom("moov", atom("cmov", atom("dcom", "zlib"))));
    // One location of 5000 characters.
    put("faults", "moviereferences", "location-beyond-4-kb", '\0' + ReferenceMovie::pointingAt({QString(5000, 'a')}));
    // A movie with one reference list, repeated 128 times.
    put("faults", "moviereferences", "more-locations-than-a-movie-has", repeated(7) + atom("moov", list));
    // Five empty free atoms, repeated 16,384 times, giving 81,920 atoms in all.
    put("faults", "moviereferences", "more-atoms-than-a-movie-has", repeated(14) + atom("free", QByteArray()).repeated(5));
    // 300 empty free atoms inside one movie atom, repeated 512 times.
    put("faults", "moviereferences", "more-atoms-in-movie-atoms", repeated(9) + atom("moov", atom("free", QByteArray()).repeated(300)));
    put("faults", "moviereferences", "largest-sizes",
        beyond(63) + QByteArray("\0\0\0\1moov\xff\xff\xff\xff\xff\xff\xff\xff", 16) + list);
}

// Four bytes in big-endian order; the uninitialized buffer is safe to use because qToBigEndian
// writes all four bytes.
QByteArray lengthOf(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

void instanceMessage()
{
    // The first byte says in how many parts the rest is written.
    const auto framed = [](const QByteArray &text) { return lengthOf(quint32(text.size())) + text; };
    // The text is 27 bytes, so the frame is four length bytes holding 27 followed by those 27
    // bytes.
    put("seeds", "instancemessage", "whole", '\0' + framed("open /home/ann/books/a.epub"));
    put("seeds", "instancemessage", "split", '\3' + framed("Gr\xc3\xbc\xc3\x9f dich, \xe2\x98\xba"));
    // A zero length and no text.
    put("seeds", "instancemessage", "empty", '\1' + framed(""));
    // The length of 12 is given so the NUL between "before" and "after" stays part of the text.
    put("seeds", "instancemessage", "nul-inside", '\2' + framed(QByteArray("before\0after", 12)));
    // A message cut short (the receiver once gave out what one read brought), a length over the
    // limit, and a sender of the old form, without a length.
    put("faults", "instancemessage", "cut-message", '\1' + lengthOf(100) + "only part of it");
    // The largest length that four bytes can hold, followed by one byte.
    put("faults", "instancemessage", "oversized-length", '\0' + lengthOf(0xffffffff) + "x");
    // Text with no length in front, written in one part; the explicit length of 10 keeps the
    // leading NUL byte.
    put("faults", "instancemessage", "old-form-without-length", QByteArray("\0open book", 10));
}

void pageNetwork()
{
    // Each line a reference a page of the book asks for, from Text/c1.xhtml.
    put("seeds", "pagenetwork", "book-files",
        "c1.xhtml\n../Styles/s.css\n../Images/p.png\n../Images/d.svg\nc2.html\n../Fonts/f.otf#x\n"
        "with%20space.xhtml\n%C3%BCn%C3%AF.xhtml\n../Misc/notes.txt");
    // Root-relative paths, and relative paths that climb higher than the package folder is deep.
    put("seeds", "pagenetwork", "from-the-root",
        "/OEBPS/Text/c1.xhtml\n/META-INF/container.xml\n../../mimetype\n../../../../../../OEBPS/Styles/s.css");
    // Other schemes, a loopback address, and lines with a method word in front.
    put("seeds", "pagenetwork", "elsewhere",
        "https://example.org/page.html\nhttp://127.0.0.1/\nftp://example.org/a\nqrc:/images/app_logo.png\n"
        "data:text/plain,abc\nPOST c1.xhtml\nHEAD c2.html");
    // The same files with and without queries, and two queries for one file.
    put("seeds", "pagenetwork", "queries", "c1.xhtml?a=1\nc1.xhtml?a=2\n../Images/p.png?x\n../Images/p.png");
    // Files outside the book, through links and from another book's folder, and files over their limits.
    put("faults", "pagenetwork", "folder-link-outside", "away/secret.xhtml\naway/secret.svg\nd.svg");
    put("faults", "pagenetwork", "file-link-outside", "../Styles/leak.css");
    put("faults", "pagenetwork", "another-book", "../../../8/OEBPS/Text/c1.xhtml\n/8/OEBPS/Text/c1.xhtml");
    put("faults", "pagenetwork", "over-the-limits", "big.xhtml\n../Images/big.png\n../Fonts/big.otf");
}

// This overload serializes a variant; the no-argument json() above writes the JSON seeds.
QByteArray json(const QVariant &value)
{
    return JsonSerializer().serialize(value);
}

// The result member is added only for a valid variant, so serviceReply("OK") holds the status
// alone.
QByteArray serviceReply(const QString &status, const QVariant &result = QVariant())
{
    QVariantMap reply{{QStringLiteral("status"), status}};
    if (result.isValid())
        reply.insert(QStringLiteral("result"), result);
    return json(reply);
}

// Joins replies with the ScriptedNetwork separator between them and none before the first; an
// empty list gives an empty array.
QByteArray replies(const QList<QByteArray> &each)
{
    QByteArray text;
    for (const QByteArray &reply : each)
        text += (text.isEmpty() ? QByteArray() : ScriptedNetwork::separator()) + reply;
    return text;
}

void synchronisation()
{
    // Two books under one account; their records, data and cover come from the same service
    // object, so the replies agree with each other.
    BookServiceStandIn service;
    service.addAccount(QStringLiteral("reader"), QStringLiteral("reader"));
    service.addBook(7, QStringLiteral("Seven"));
    service.addBook(8, QStringLiteral("Eight"));
    const QByteArray list = serviceReply("OK", QVariantList{service.bookRecord(7), service.bookRecord(8)});
    const QByteArray book = archive(EpubFixture::book("OEBPS/"));
    const QByteArray ok = "HTTP 200\n" + serviceReply("OK");
    // Captures service by reference and builds each book's data reply when called.
    const auto data = [&](int id) { return "HTTP 200 pieces=2\n" + serviceReply("OK", service.bookData(id)); };
    const QByteArray cover = "HTTP 200 pieces=2\n" + service.cover(7);
    const QByteArray epub = "HTTP 200 pieces=3\n" + book;
    // Book 7 holds a change: its upload comes before its data.
    put("seeds", "synchronisation", "two-books", replies({list, ok, data(7), cover, epub, data(8), cover, epub}));
    put("seeds", "synchronisation", "upload-refused",
        replies({list, "HTTP 200\n" + serviceReply("REQUEST_DENIED"), data(7), cover, epub}));
    // A reply that asks for a login, the login reply with an empty contact, and a second reply
    // that asks for a login.
    put("seeds", "synchronisation", "login-required",
        replies({serviceReply("LOGIN_REQUIRED"), serviceReply("OK", QVariantMap{{"contact", QVariantMap()}}),
                 serviceReply("LOGIN_REQUIRED")}));
    // A status line with no body, a 404 with text, and a 200 marked refused.
    put("seeds", "synchronisation", "errors",
        replies({list, "HTTP 503\n", data(7), "HTTP 404\nnot found", "HTTP 200 refused\n"}));
    // Replies beyond their limits, book data naming another book, and archives that are no book.
    put("faults", "synchronisation", "list-claiming-a-huge-size", "HTTP 200 length=1099511627776\n" + list);
    // Book 8's data sent where book 7's data is awaited, followed by the rest of book 8's turn.
    put("faults", "synchronisation", "book-data-naming-another-book",
        replies({list, ok, "HTTP 200\n" + serviceReply("OK", service.bookData(8)), data(8), cover, epub}));
    // A 5000-byte cover in place of the service's cover.
    put("faults", "synchronisation", "cover-over-its-limit",
        replies({list, ok, data(7), "HTTP 200\n" + QByteArray(5000, 'c'), epub}));
    // Only the first half of the archive, with the reply marked as cut.
    put("faults", "synchronisation", "archive-cut-short",
        replies({list, ok, data(7), cover, "HTTP 200 cut\n" + book.left(book.size() / 2)}));
    put("faults", "synchronisation", "archive-that-is-an-error-page",
        replies({list, ok, data(7), cover, "HTTP 200\n<html><body>Service unavailable</body></html>"}));
}

void login()
{
    const QVariantMap contact{{"firstName", "Ann"}, {"email", "ann@example.org"}};
    // A contact with a name and an address, sent whole; the denied and refused replies follow the
    // same status-line form.
    put("seeds", "login", "ok", "HTTP 200\n" + serviceReply("OK", QVariantMap{{"contact", contact}}));
    put("seeds", "login", "denied", "HTTP 200 pieces=2\n" + serviceReply("REQUEST_DENIED"));
    put("seeds", "login", "no-answer", "HTTP 200 refused\n");
    // Replies that must log nobody in, or must not change what the device stored.
    put("faults", "login", "reply-claiming-a-huge-size", "HTTP 200 length=1099511627776\n" + serviceReply("OK"));
    put("faults", "login", "reply-over-its-limit",
        "HTTP 200 length=none pieces=3\n" + serviceReply("OK", QVariantMap{{"padding", QString(5000, 'x')}}));
    // A body that says OK under a 500 status.
    put("faults", "login", "error-page-saying-ok", "HTTP 500\n" + serviceReply("OK"));
    // A contact whose members are named after stored credential keys.
    const QVariantMap storedKeys{{"username", "mallory"}, {"password", "x"}, {"guid", "TVR_1"}};
    put("faults", "login", "contact-naming-stored-keys", serviceReply("OK", QVariantMap{{"contact", storedKeys}}));
}

QByteArray versionList(const QString &version, const QString &path, const QByteArray &signature)
{
    // Only the Windows entry carries a path and a signature; the Linux entry has a version alone.
    // The base64 signature is ASCII, so fromLatin1 keeps it unchanged.
    const QVariantMap windows{{"version", version}, {"path", path}, {"signature", QString::fromLatin1(signature)}};
    return json(QVariantMap{{"Windows", windows}, {"Linux", QVariantMap{{"version", "9.9.9"}}}});
}

void versionListSeeds()
{
    // The signature is made over exactly these bytes, so any other installer bytes fail against
    // it.
    const QByteArray installer = "MZ\x90\x00 a release installer";
    const QByteArray signature = TestReleaseKey::sign(installer).toBase64();
    const QString path = QStringLiteral("https://updates.example/tarvello/installer");
    const QByteArray served = "HTTP 200 pieces=2\n" + installer;
    const QByteArray newer = versionList("3.0.0", path, signature);
    put("seeds", "versionlist", "newer-signed", replies({"HTTP 200\n" + newer, served}));
    put("seeds", "versionlist", "same-version", versionList("2.2.1", path, signature));
    // A version whose last part is 10, where comparing the versions as text and as numbers orders
    // them differently.
    put("seeds", "versionlist", "numbers-not-texts", replies({versionList("2.2.10", path, signature), served}));
    // A list beyond its limit, and installers that must never be started.
    put("faults", "versionlist", "list-claiming-a-huge-size", "HTTP 200 length=1099511627776\n" + newer);
    // The same signature, but the installer path uses http.
    put("faults", "versionlist", "installer-over-http",
        replies({versionList("3.0.0", "http://updates.example/tarvello/installer", signature), served}));
    // The list, then an installer cut to its first 8 bytes and marked as cut.
    put("faults", "versionlist", "installer-cut-short", replies({newer, "HTTP 200 cut\n" + installer.left(8)}));
    // The list, then installer bytes other than the ones the signature was made over.
    put("faults", "versionlist", "another-installer", replies({newer, "HTTP 200\nMZ another one"}));
}

void installerSignature()
{
    // A line with the signature, one with the key, then the installer.
    put("seeds", "installersignature", "honest", "sign\nkey\nMZ\x90\x00 a release installer");
    put("seeds", "installersignature", "honest-empty", "sign\nkey\n");
    // A signature line with a prefix and 82 characters of digits, in place of the placeholder.
    put("seeds", "installersignature", "masked", "sign:" + QByteArray(80, '0') + "01\nkey\nMZ");
    const QByteArray key = TestReleaseKey::publicKeyBase64();
    // A real signature over "MZ" and the real public key, both base64, followed by the installer
    // "MZ".
    put("seeds", "installersignature", "given", TestReleaseKey::sign("MZ").toBase64() + "\n" + key + "\nMZ");
    // Signatures and keys a check of the curve equation alone would take.
    put("faults", "installersignature", "scalar-with-the-order-added", "sign+L\nkey\nMZ\x90\x00 a release installer");
    // The neutral point as key and as R, and a zero scalar: [0]B - [h]A is R for any installer.
    const QByteArray neutral = QByteArray::fromHex("01") + QByteArray(31, '\0');
    // The signature is 64 bytes: the neutral point as R followed by 32 zero bytes as the scalar.
    // The key is the neutral point as well.
    put("faults", "installersignature", "key-of-small-order",
        (neutral + QByteArray(32, '\0')).toBase64() + "\n" + neutral.toBase64() + "\nany installer at all");
    // A valid signature over "MZ other", given with the installer "MZ".
    put("faults", "installersignature", "signature-of-other-bytes",
        TestReleaseKey::sign("MZ other").toBase64() + "\nkey\nMZ");
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the output folder, is accepted; any other count prints the usage and
    // exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // The archives and indexes are built in a folder of their own.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    // Setting TMPDIR before the generators run points QDir::tempPath, and the temporary folders
    // made in the generators, into scratch where the platform reads TMPDIR. The scratch folder is
    // removed when main returns.
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    QCoreApplication app(argc, argv);
    // The root must be set before any generator runs, because put builds every path from it.
    g_root = QString::fromLocal8Bit(argv[1]);
    epubXml();
    unpacker();
    json();
    settings();
    search();
    bookDocument();
    bookUrl();
    bridge();
    bookMedia();
    movieReferences();
    imageFrames();
    instanceMessage();
    pageNetwork();
    synchronisation();
    login();
    versionListSeeds();
    installerSignature();
    return 0;
}
