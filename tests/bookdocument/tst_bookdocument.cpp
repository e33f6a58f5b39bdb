/*
 * Checks the static filters of BookDocument that every page, drawing and XML document of a book
 * passes through before the engine shows it: sorting content types into kinds, inserting the
 * policy meta into XHTML and HTML heads, removing scripts from XML, refusing nesting, use
 * expansion and sizes past BookLimits, breaking overlong runs and blocks of text, numbering body
 * elements with uid anchors, clamping extreme values, and serving data: URLs from reader files.
 * Each private slot reads the rows of its _data twin through QFETCH, calls one BookDocument
 * function and compares the bytes or the refusal text it gives. Where exact output bytes would be
 * brittle, helpers in the anonymous namespace read the output again and check properties instead:
 * textOf, longestRuns and lettersOf for runs, linesOf for blocks. MemoryBookFiles holds a book's
 * other files and builds the SvgUseGraph through which references into those files are counted.
 */
#include "archive/booklimits.h"
#include "attackbooks.h"
#include "hostiledocuments.h"
#include "memorybookfiles.h"
#include "page/bookdocument.h"
#include "page/dataurls.h"
#include "page/svgusegraph.h"

#include <QRegularExpression>
#include <QTextCodec>
#include <QtTest>

namespace {

// The policy markup handed to withPolicyXhtml and withPolicyHtml; the expected outputs hold it
// byte for byte right where the head's content begins.
const QByteArray kMeta = "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\"/>";
// What the XHTML rows expect when no XHTML head comes first in the root: a head element in the
// XHTML namespace holding only the policy, inserted before whatever came first.
const QByteArray kMadeHead = "<head xmlns=\"http://www.w3.org/1999/xhtml\">" + kMeta + "</head>";
// XHTML root start tag with the default namespace; most XHTML rows start with it, and the XHTML
// functions take this namespace to mean an XHTML page.
const QByteArray kRoot = "<html xmlns=\"http://www.w3.org/1999/xhtml\">";
// SVG root declaring the xlink prefix, so rows can write xlink:href on use elements and still be
// well-formed.
const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";

using Files = QMap<QString, QByteArray>;

// The documents counted are the book's "Text/c.xhtml".
const QString kChapter = QStringLiteral("Text/c.xhtml");

// Prefixes every key with folder, for example "Images/" and "fan1.svg" give "Images/fan1.svg", so
// the same generated files can sit in different folders and be reached by relative paths from
// Text/c.xhtml.
Files inFolder(const QString &folder, const Files &files)
{
    Files placed;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        placed.insert(folder + it.key(), it.value());
    return placed;
}

// The chapter of a book of AttackBooks.
QByteArray attackChapter(const QMap<QString, QByteArray> &files)
{
    // QMap iterates in key order, so this is the value stored under the smallest key.
    return files.first();
}

// The characters of an XML document's text outside style elements, as its
// reader gives them; of an HTML one, its bytes outside tags, titles and style
// elements as UTF-8.
QVector<uint> textOf(const QByteArray &document, BookDocument::Kind kind)
{
    // HTML is read with regular expressions, not a parser: title and style elements go first so
    // their content is not counted as text, then every tag; the two patterns match only lowercase
    // title and style tags without attributes, as the HTML rows write them.
    if (kind == BookDocument::Kind::HtmlPage) {
        QString text = QString::fromUtf8(document);
        text.remove(QRegularExpression(QStringLiteral("<(title|style)>.*</\\1>")));
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        // Bounded HTML output writes each break as this character reference, so it is turned into
        // U+200B to count as a word break; no other reference is decoded.
        text.replace(QStringLiteral("&#8203;"), QString(QChar(0x200B)));
        return text.toUcs4();
    }
    QVector<uint> text;
    QXmlStreamReader reader(document);
    // Depth inside a style element: a style start tag makes it 1, any start tag inside it adds 1
    // and each end tag takes 1 away, floored at 0 so end tags outside style keep it at 0. For
    // <style><b>x</b></style> it goes 1, 2, 1, 0.
    int style = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            style += style > 0 || reader.name() == QLatin1String("style") ? 1 : 0;
        else if (token == QXmlStreamReader::EndElement)
            style = qMax(0, style - 1);
        else if (token == QXmlStreamReader::Characters && style == 0)
            text += reader.text().toString().toUcs4();
    }
    return text;
}

bool isMark(uint c)
{
    // A combining mark is any character of the three Unicode mark categories.
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
}

// The longest run of combining marks and the longest word (no space, no
// zero width space) of a text.
QPair<int, int> longestRuns(const QVector<uint> &text)
{
    // Current run lengths, reset as the loop walks the text; longest keeps the maximum seen of
    // each.
    int marks = 0;
    int word = 0;
    QPair<int, int> longest{0, 0};
    for (const uint c : text) {
        // Any character that is not a mark ends the run of marks.
        marks = isMark(c) ? marks + 1 : 0;
        // A mark leaves the word count as it is, so a letter with forty accents is a word of
        // length 1; whitespace or U+200B ends the word. For "o" followed by 40 acute accents the
        // result is {40, 1}.
        word = QChar::isSpace(c) || c == 0x200B ? 0 : (isMark(c) ? word : word + 1);
        longest = {qMax(longest.first, marks), qMax(longest.second, word)};
    }
    return longest;
}

// The text without combining marks and zero width spaces.
QVector<uint> lettersOf(const QVector<uint> &text)
{
    // Dropping marks and U+200B leaves only what breaking words must not change, so boundedRuns
    // can compare input and output letters.
    QVector<uint> letters;
    for (const uint c : text)
        if (!isMark(c) && c != 0x200B)
            letters.append(c);
    return letters;
}

// A page's text as lines: its longest block (characters, and changes between
// left-to-right letters, right-to-left ones and embeddings, from one br, p,
// div, body, drawing or formula tag to the next), how many br elements it
// holds and whether each follows a space or a zero width space outside
// drawings and formulas; its text, zero width spaces left out. Pages in
// UTF-8 (else Latin-1), written as XML, naming no entity but the direction marks.
struct Lines {
    // Characters from the last block tag, start or end, to the current character; the largest
    // value over the page.
    int longestBlock = 0;
    // Direction changes counted the same way, reset at the same block tags; the largest value over
    // the page.
    int mostChanges = 0;
    int breaks = 0;
    // Starts true and is only ever and-ed, so a single badly placed br makes it false for the
    // whole page.
    bool breaksBetweenWords = true;
    QString words;
    // False when the reader stopped on an error, in which case the other fields describe only the
    // part read before it.
    bool read = false; // as XML
};

Lines linesOf(const QByteArray &document)
{
    QTextCodec::ConverterState state;
    // MIB 106 is UTF-8; any invalid sequence makes the whole page be read as Latin-1 instead,
    // which is how the Latin-1 rows such as "a\xe9 " are read.
    QString text = QTextCodec::codecForMib(106)->toUnicode(document.constData(), document.size(), &state);
    if (state.invalidChars > 0)
        text = QString::fromLatin1(document);
    // These two named entities are undeclared in XML, so the reader would stop at them; they are
    // replaced by the characters before parsing. Any other named entity still makes the read fail.
    text.replace("&rlm;", QChar(0x200F)).replace("&lrm;", QChar(0x200E));
    // Tags after which the engine starts a new line or a separate piece of text; both their start
    // and end tags reset the counters.
    const QStringList blockTags{"br", "p", "div", "body", "svg", "text", "math", "mtext", "textarea"};
    Lines lines;
    int characters = 0;
    int changes = 0;
    // DirON here means no strong letter seen yet in the block, so the first strong letter of a
    // block is no change.
    QChar::Direction last = QChar::DirON;
    // The last character read, for the br check; 0 until some text has been read.
    uint before = 0;
    // Depth inside svg and math elements, where a br does not count as placed between words.
    int foreign = 0;
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EndElement) {
            const QString name = reader.name().toString();
            const bool start = token == QXmlStreamReader::StartElement;
            if (name == "svg" || name == "math")
                foreign += start ? 1 : -1;
            if (start && name == "br") {
                ++lines.breaks;
                // A br passes only outside drawings and formulas and right after a space or a zero
                // width space, the places a break between words would be put.
                lines.breaksBetweenWords = lines.breaksBetweenWords && foreign == 0 && (before == ' ' || before == 0x200B);
            }
            if (blockTags.contains(name)) {
                characters = 0;
                changes = 0;
                last = QChar::DirON;
            }
        } else if (token == QXmlStreamReader::Characters) {
            for (const uint c : reader.text().toUcs4()) {
                ++characters;
                QChar::Direction direction = QChar::direction(c);
                // Arabic letters count as right-to-left like Hebrew ones. Mapping them first also
                // keeps them out of the next range: in QChar::Direction, DirAL sits between DirLRO
                // and DirRLE.
                direction = direction == QChar::DirAL ? QChar::DirR : direction;
                // Embeddings, overrides and their pop each count as a change, and last becomes
                // DirLRE so the next strong letter, of either direction, counts as another. For
                // bidiWords, "ab" then two Hebrew letters then a space give 2 changes per word
                // after the first word, so 5000 words make 9,999.
                if (direction >= QChar::DirLRE && direction <= QChar::DirPDF) {
                    ++changes;
                    last = QChar::DirLRE;
                } else if (direction == QChar::DirL || direction == QChar::DirR) {
                    // Only a strong letter differing from the previous strong letter, or following
                    // an embedding, counts; digits, spaces and punctuation leave last untouched.
                    changes += last != QChar::DirON && last != direction ? 1 : 0;
                    last = direction;
                }
                lines.longestBlock = qMax(lines.longestBlock, characters);
                lines.mostChanges = qMax(lines.mostChanges, changes);
                // Zero width spaces are kept as before so a br right after one passes, but they
                // are left out of words so input and output can be compared.
                before = c;
                if (c != 0x200B)
                    lines.words += QString::fromUcs4(&c, 1);
            }
        }
    }
    // hasError is false also when the text simply ended, so read means the page parsed to its end.
    lines.read = !reader.hasError();
    return lines;
}

// The ASCII text in UTF-16, little-endian, after a byte order mark.
QByteArray utf16WithMark(const QByteArray &ascii)
{
    // Each ASCII character becomes one UTF-16 unit of two bytes, so "<p>" becomes 6 bytes after
    // the 2-byte mark.
    const QString text = QString::fromLatin1(ascii);
    return "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

// Registers the enum with the meta-type system so QTest columns and QFETCH can carry it.
Q_DECLARE_METATYPE(BookDocument::Kind)

enum class Filter { XhtmlPolicy,
                    HtmlPolicy,
                    WithoutScripts };
Q_DECLARE_METATYPE(Filter)

class TestBookDocument : public QObject
{
    Q_OBJECT

private slots:
    // Each slot with a _data twin runs once per row that its twin adds, with the row's name in the
    // failure output.
    void kinds_data();
    void kinds();
    void xhtmlPolicy_data();
    void xhtmlPolicy();
    void xhtmlInOtherEncodings_data();
    void xhtmlInOtherEncodings();
    void xhtmlNotShown_data();
    void xhtmlNotShown();
    void htmlPolicy_data();
    void htmlPolicy();
    void xmlWithoutScripts_data();
    void xmlWithoutScripts();
    void bounds_data();
    void bounds();
    void htmlBounds_data();
    void htmlBounds();
    void namedFilesReadOnce();
    void sizeBounds_data();
    void sizeBounds();
    void boundedRuns_data();
    void boundedRuns();
    void boundedBlocks_data();
    void boundedBlocks();
    void goldenAnchors_data();
    void goldenAnchors();
    void anchors_data();
    void anchors();
    void anchorsInOtherEncodings();
    void htmlAnchors_data();
    void htmlAnchors();
    void clamps_data();
    void clamps();
    void dataUrls_data();
    void dataUrls();
};

// Parameters after ';' do not change the kind, any type ending in +xml is an XML document, and
// types that are neither pages nor XML, including style sheets, are plain data.
void TestBookDocument::kinds_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<BookDocument::Kind>("kind");
    QTest::newRow("xhtml") << "application/xhtml+xml" << BookDocument::Kind::XhtmlPage;
    QTest::newRow("html with charset") << "text/html; charset=utf-8" << BookDocument::Kind::HtmlPage;
    QTest::newRow("svg") << "image/svg+xml" << BookDocument::Kind::XmlDocument;
    QTest::newRow("xml") << "application/xml" << BookDocument::Kind::XmlDocument;
    QTest::newRow("text xml") << "text/xml" << BookDocument::Kind::XmlDocument;
    QTest::newRow("any +xml") << "application/oebps-package+xml" << BookDocument::Kind::XmlDocument;
    QTest::newRow("unknown") << "application/octet-stream" << BookDocument::Kind::Data;
    QTest::newRow("image") << "image/png" << BookDocument::Kind::Data;
    QTest::newRow("style sheet") << "text/css" << BookDocument::Kind::Data;
}

void TestBookDocument::kinds()
{
    QFETCH(QString, type);
    QFETCH(BookDocument::Kind, kind);
    // kindOf is judged by the media type string alone.
    QCOMPARE(BookDocument::kindOf(type), kind);
}

// The policy goes right after the start tag of the first element the root holds when that element
// is the XHTML head; what looks like a head inside comments, instructions, CDATA or attribute
// values does not count. When anything else comes first, a new head holding only the policy is
// inserted before it; everything else keeps its exact bytes, the prolog, document type and entity
// references included.
void TestBookDocument::xhtmlPolicy_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = "<head><title>T</title></head><body><p>x</p></body></html>";
    QTest::newRow("head") << kRoot + head << kRoot + "<head>" + kMeta + "<title>T</title></head><body><p>x</p></body></html>";
    QTest::newRow("prolog, doctype and entities kept")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
               "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
                    + kRoot + "\n<head>\n<title>A&nbsp;B</title></head><body>&copy;</body></html>"
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
               "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
                    + kRoot + "\n<head>" + kMeta + "\n<title>A&nbsp;B</title></head><body>&copy;</body></html>";
    QTest::newRow("head in a comment before the real one")
            << kRoot + "<!-- <head> -->" + head << kRoot + "<!-- <head> --><head>" + kMeta + "<title>T</title></head><body><p>x</p></body></html>";
    QTest::newRow("head in a processing instruction")
            << "<?x <head>?>" + kRoot + "<?y <head>?>" + head
            << "<?x <head>?>" + kRoot + "<?y <head>?><head>" + kMeta + "<title>T</title></head><body><p>x</p></body></html>";
    QTest::newRow("head in CDATA") << kRoot + "<![CDATA[<head>]]>" + head
                                   << kRoot + "<![CDATA[<head>]]><head>" + kMeta + "<title>T</title></head><body><p>x</p></body></html>";
    QTest::newRow("head attribute holding a head")
            << kRoot + "<head title=\"&lt;head&gt;\" profile='x>'><title>T</title></head></html>"
            << kRoot + "<head title=\"&lt;head&gt;\" profile='x>'>" + kMeta + "<title>T</title></head></html>";
    // A head of another namespace is not the XHTML head, so a new head is made before it and the
    // real head later in the document is left without the policy.
    QTest::newRow("head of another namespace first")
            << kRoot + "<h:head xmlns:h=\"urn:other\"><h:script/></h:head>" + head
            << kRoot + kMadeHead + "<h:head xmlns:h=\"urn:other\"><h:script/></h:head>" + head;
    QTest::newRow("script before the head") << kRoot + "<script>1</script>" + head << kRoot + kMadeHead + "<script>1</script>" + head;
    QTest::newRow("no head") << kRoot + "\n  <body><p>x</p></body></html>" << kRoot + "\n  " + kMadeHead + "<body><p>x</p></body></html>";
    // A self-closing head is written out with a start and end tag around the policy, keeping the
    // spaces inside its start tag.
    QTest::newRow("empty head") << kRoot + "<head  /><body/></html>" << kRoot + "<head  >" + kMeta + "</head><body/></html>";
    QTest::newRow("empty root") << kRoot + "</html>" << kRoot + kMadeHead + "</html>";
    // The namespace, not the prefix, makes the root and head XHTML, so a prefixed head gets the
    // policy too.
    QTest::newRow("prefixed XHTML") << QByteArray("<x:html xmlns:x=\"http://www.w3.org/1999/xhtml\"><x:head></x:head></x:html>")
                                    << "<x:html xmlns:x=\"http://www.w3.org/1999/xhtml\"><x:head>" + kMeta + "</x:head></x:html>";
    QTest::newRow("UTF-8 text kept") << kRoot + "<head><title>\xc3\xa9t\xc3\xa9</title></head></html>"
                                     << kRoot + "<head>" + kMeta + "<title>\xc3\xa9t\xc3\xa9</title></head></html>";
    // "-epub-" properties the engine knows as "-webkit-" get that name beside them, in styles only.
    QTest::newRow("-epub- in a style element")
            << kRoot + "<head><style>p { -epub-hyphens: auto; color: red }\nem{-EPUB-text-emphasis-style:'\\\\;';x}</style></head></html>"
            << kRoot + "<head>" + kMeta + "<style>p { -webkit-hyphens: auto; -epub-hyphens: auto; color: red }\n"
                                          "em{-webkit-text-emphasis-style:'\\\\;'; -EPUB-text-emphasis-style:'\\\\;';x}</style></head></html>";
    QTest::newRow("-epub- in style attributes, the root's too")
            << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\" style=\"-epub-writing-mode: vertical-rl\"><head/>"
               "<body><p style='-epub-transform: rotate(5deg) !important;-epub-line-break:strict'>x</p></body></html>")
            << "<html xmlns=\"http://www.w3.org/1999/xhtml\" style=\"-webkit-writing-mode: vertical-rl; -epub-writing-mode: vertical-rl\"><head>"
                    + kMeta + "</head><body><p style='-webkit-transform: rotate(5deg) !important; -epub-transform: rotate(5deg) !important;"
                              "-webkit-line-break:strict; -epub-line-break:strict'>x</p></body></html>";
    // rotate-right becomes the engine's sideways keyword, rotate-left has no engine name and so
    // gets no copy, and inherit is copied unchanged.
    QTest::newRow("-epub- text orientation by the engine's keyword, none without one")
            << kRoot + "<head><style>p{-epub-text-orientation: Rotate-Right !important}em{-epub-text-orientation:rotate-left}"
                       "i{-epub-text-orientation:inherit}</style></head></html>"
            << kRoot + "<head>" + kMeta + "<style>p{-webkit-text-orientation: sideways !important; -epub-text-orientation: Rotate-Right !important}"
                                          "em{-epub-text-orientation:rotate-left}"
                                          "i{-webkit-text-orientation:inherit; -epub-text-orientation:inherit}</style></head></html>";
    // Copies are added only for known property names at the start of a declaration in a style
    // element or style attribute; property values, prefixed names such as x-epub-, titles, element
    // text and an empty style attribute are left byte for byte.
    QTest::newRow("-epub- outside styles, unknown or in a value: unchanged")
            << kRoot + "<head><style>p{-epub-word-break:keep-all;x-epub-hyphens:auto;font-family:-epub-hyphens}</style></head>"
                       "<body><p title=\"-epub-hyphens: auto\">-epub-line-break: strict</p><code style=\"\">-epub-hyphens:x</code></body></html>"
            << kRoot + "<head>" + kMeta + "<style>p{-epub-word-break:keep-all;x-epub-hyphens:auto;font-family:-epub-hyphens}</style></head>"
                       "<body><p title=\"-epub-hyphens: auto\">-epub-line-break: strict</p><code style=\"\">-epub-hyphens:x</code></body></html>";
}

void TestBookDocument::xhtmlPolicy()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, expected);
    QByteArray out;
    QString error;
    // The refusal text from error is printed when the call fails.
    QVERIFY2(BookDocument::withPolicyXhtml(document, kMeta, &out, &error), qPrintable(error));
    QCOMPARE(out, expected);
}

// One row per encoding; the declaration is written into the page so the reader knows which
// encoding to use.
void TestBookDocument::xhtmlInOtherEncodings_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QByteArray>("declaration");
    QTest::newRow("UTF-16 with byte order mark") << QByteArray("UTF-16") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    QTest::newRow("Latin-1 declared") << QByteArray("ISO-8859-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
}

// The page stays in the encoding it came in, the policy inserted.
void TestBookDocument::xhtmlInOtherEncodings()
{
    QFETCH(QByteArray, codec);
    QFETCH(QByteArray, declaration);
    QTextCodec *textCodec = QTextCodec::codecForName(codec);
    // Built as a QString so fromUnicode writes the é in the row's encoding, e.g. the single byte
    // 0xE9 for ISO-8859-1.
    const QString text = QString::fromLatin1(declaration + kRoot) + QString::fromUtf8("<head><title>\xc3\xa9</title></head></html>");
    QByteArray out;
    QString error;
    QVERIFY2(BookDocument::withPolicyXhtml(textCodec->fromUnicode(text), kMeta, &out, &error), qPrintable(error));
    const QString expected = QString::fromLatin1(declaration + kRoot + "<head>" + kMeta) + QString::fromUtf8("<title>\xc3\xa9</title></head></html>");
    // The output is decoded with the same codec, so the comparison fails unless the policy was
    // written in the page's own encoding.
    QCOMPARE(textCodec->toUnicode(out), expected);
}

// Each row must be refused: a root not in the XHTML namespace, anything not well-formed anywhere
// in the page, an XSLT sheet, bytes that do not decode, an unknown encoding, or an empty document.
void TestBookDocument::xhtmlNotShown_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("root in no namespace") << QByteArray("<html><head/></html>");
    QTest::newRow("root of another namespace") << QByteArray("<html xmlns=\"urn:other\"><head/></html>");
    QTest::newRow("SVG root") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>1</script></svg>");
    QTest::newRow("not well-formed") << kRoot + "<head><title>T</head></html>";
    QTest::newRow("not well-formed after the head") << kRoot + "<head/><body><p></body></html>";
    QTest::newRow("text after the root") << kRoot + "<head/></html><script>1</script>";
    QTest::newRow("empty html element") << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"/>");
    QTest::newRow("XSLT style sheet") << "<?xml-stylesheet type=\"text/xsl\" href=\"t.xsl\"?>" + kRoot + "<head/></html>";
    QTest::newRow("bytes that are not UTF-8") << kRoot + "<head><title>\xff\xfe</title></head></html>";
    QTest::newRow("unknown encoding") << "<?xml version=\"1.0\" encoding=\"x-none\"?>" + kRoot + "<head/></html>";
    // A processing instruction named xml-something is no XML declaration: the page is UTF-8.
    QTest::newRow("encoding of an instruction that is no declaration")
            << "<?xmlsh version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kRoot + "<head><title>caf\xe9</title></head></html>";
    QTest::newRow("empty") << QByteArray();
}

void TestBookDocument::xhtmlNotShown()
{
    // On refusal the output must keep what the caller put in it and an error must be given.
    QFETCH(QByteArray, document);
    QByteArray out = "untouched";
    QString error;
    QVERIFY(!BookDocument::withPolicyXhtml(document, kMeta, &out, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(out, QByteArray("untouched"));
}

// HTML rows follow the HTML parser, not XML: the policy goes right after a head start tag when
// that is the first tag the parser meets, else before whatever would start the body, or at the
// very start when there is no html element. Upper case tags and attributes holding '>' inside
// quotes are handled.
void TestBookDocument::htmlPolicy_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("head") << QByteArray("<html><head><script>x</script></head></html>")
                          << "<html><head>" + kMeta + "<script>x</script></head></html>";
    QTest::newRow("head with attributes, upper case") << QByteArray("<HTML><HEAD profile=\"p>\"><TITLE/></HEAD>")
                                                      << "<HTML><HEAD profile=\"p>\">" + kMeta + "<TITLE/></HEAD>";
    QTest::newRow("header is not the head") << QByteArray("<html lang=\"en\"><body><header>t</header></body>")
                                            << "<html lang=\"en\">" + kMeta + "<body><header>t</header></body>";
    // With no html element the policy goes first in the page.
    QTest::newRow("no html element") << QByteArray("<p>loose</p>") << kMeta + "<p>loose</p>";
    QTest::newRow("doctype and comments first")
            << QByteArray("\xEF\xBB\xBF<!DOCTYPE html>\n<!-- <head> --><html><!-- <head> -->\n<head>")
            << "\xEF\xBB\xBF<!DOCTYPE html>\n<!-- <head> --><html><!-- <head> -->\n<head>" + kMeta;
    QTest::newRow("processing instruction and CDATA are bogus comments")
            << QByteArray("<?php x ?><![CDATA[x]]><head>") << "<?php x ?><![CDATA[x]]><head>" + kMeta;
    // The HTML parser ends a bogus comment at its first '>': what follows is text, which starts the body.
    QTest::newRow("bogus comment ends at its first >")
            << QByteArray("<?php <head> ?><head>") << "<?php <head> " + kMeta + "?><head>";
    // Inside a raw-text element such as title, "<head>" is text; the title starts the head
    // implicitly, so the policy goes before it, right after <html>.
    QTest::newRow("head in a raw-text element") << QByteArray("<html><title><head></title><head>")
                                                << "<html>" + kMeta + "<title><head></title><head>";
    QTest::newRow("script first") << QByteArray("<script>1</script><head>") << kMeta + "<script>1</script><head>";
    QTest::newRow("headline is no head") << QByteArray("<html><headline><head>") << "<html>" + kMeta + "<headline><head>";
    // An unclosed comment runs to the end of the page, so the policy goes after it at the very
    // end.
    QTest::newRow("comment never closed") << QByteArray("<!-- <head>") << "<!-- <head>" + kMeta;
    // "-epub-" properties get the engine's names in styles, as in XHTML pages, well-formed or not.
    QTest::newRow("-epub- in style elements and style attributes")
            << QByteArray("<html style=\"-epub-writing-mode:vertical-rl\"><head><STYLE type=text/css>p{-epub-hyphens:auto}</Style>"
                          "</head><body><p STYLE='-epub-text-combine: horizontal'>x<br><p/style=\"-epub-line-break:strict\">y</body>")
            << "<html style=\"-webkit-writing-mode:vertical-rl; -epub-writing-mode:vertical-rl\"><head>" + kMeta
                    + "<STYLE type=text/css>p{-webkit-hyphens:auto; -epub-hyphens:auto}</Style></head><body><p STYLE='"
                      "-webkit-text-combine: horizontal; -epub-text-combine: horizontal'>x<br><p/style=\"-webkit-line-break:strict; "
                      "-epub-line-break:strict\">y</body>";
    // Every -epub- here is in a place the HTML parser does not read as a declaration of a style: a
    // comment, script text, title text, CDATA (a bogus comment in HTML), a title attribute, an
    // unquoted style value, a second style attribute on the same element, or textarea text; the
    // last one is a property name with no known engine name.
    const QByteArray notStyles = "<!-- <p style=\"-epub-hyphens:auto\"> --><script>var s = '<p style=\"-epub-hyphens:auto\">';"
                                 "</script><title>-epub-hyphens:auto</title></head><body><![CDATA[<p style=\"-epub-hyphens:x\">]]>"
                                 "<p title=\"-epub-hyphens:auto\" style=-epub-hyphens:auto>-epub-line-break: strict</p>"
                                 "<p style=\"color:red\" style=\"-epub-hyphens:auto\">z</p><textarea><p style=\"-epub-hyphens:auto\">"
                                 "</textarea><p style=\"-epub-word-break:keep-all\">w</p></body>";
    QTest::newRow("-epub- outside styles, unquoted, in a second style attribute or unknown: unchanged")
            << "<head><style>em{-epub-text-emphasis-style:dot}</style>" + notStyles
            << "<head>" + kMeta + "<style>em{-webkit-text-emphasis-style:dot; -epub-text-emphasis-style:dot}</style>" + notStyles;
}

void TestBookDocument::htmlPolicy()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, expected);
    QByteArray out;
    // Passing nullptr for the error is allowed.
    QVERIFY(BookDocument::withPolicyHtml(document, kMeta, &out, nullptr));
    QCOMPARE(out, expected);
}

// Rows list substrings that must stay in the output and substrings that must be gone; the output
// is checked for presence and absence, not compared whole.
void TestBookDocument::xmlWithoutScripts_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("gone");
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
    QTest::newRow("drawing kept") << svg + " viewBox=\"0 0 10 10\"><rect width=\"5\" height=\"5\" style=\"fill:red\"/>"
                                           "<image xlink:href=\"pic.png\"/><text>A &amp; B</text></svg>"
                                  << QStringList{"<rect width=\"5\" height=\"5\" style=\"fill:red\"/>", "xlink:href=\"pic.png\"",
                                                 "A &amp; B", "viewBox=\"0 0 10 10\""}
                                  << QStringList();
    // Script elements of any namespace are removed with their content, while the sibling group
    // stays.
    QTest::newRow("script elements") << svg + "><script>alert(1)</script><s:script xmlns:s=\"urn:x\">2</s:script><g/></svg>"
                                     << QStringList{"<g/>"} << QStringList{"script", "alert"};
    // Event handler attributes go whatever their case or namespace prefix, while the element
    // carrying them stays.
    QTest::newRow("event handlers") << svg + " onload=\"a()\"><rect ONCLICK=\"b()\" x:onfocus=\"c()\" xmlns:x=\"urn:x\"/></svg>"
                                    << QStringList{"<rect"} << QStringList{"a()", "b()", "c()"};
    // A javascript: scheme written with leading space, an embedded newline reference or mixed case
    // is still removed, in links and in the to value of a set element animating href.
    QTest::newRow("script URLs") << svg + "><a xlink:href=\" java&#10;script:d()\"><text>t</text></a>"
                                          "<set attributeName=\"href\" to=\"JavaScript:e()\"/></svg>"
                                 << QStringList{"<text>t</text>"} << QStringList{"d()", "e()"};
    QTest::newRow("HTML in foreignObject") << svg + "><foreignObject><p xmlns=\"http://www.w3.org/1999/xhtml\">"
                                                    "<iframe src=\"data:text/html,x\"/></p></foreignObject></svg>"
                                           << QStringList{"<foreignObject"} << QStringList{"iframe", "data:"};
    // The XSLT processing instruction and the internal subset with its entity are removed; the CSS
    // style sheet instruction stays.
    QTest::newRow("XSLT and internal subset")
            << "<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"t.xsl\"?>"
               "<?xml-stylesheet type=\"text/css\" href=\"s.css\"?><!DOCTYPE svg [<!ENTITY x \"<script>f()</script>\">]>"
                    + svg + ">&x;</svg>"
            << QStringList{"s.css"} << QStringList{"t.xsl", "f()", "ENTITY"};
    // The document type stays with its external identifier but loses its subset; the entity it
    // declared is expanded in the text, while the undeclared reference stays as written.
    QTest::newRow("doctype kept without its internal subset")
            << QByteArray("<!DOCTYPE x SYSTEM \"x.dtd\" [ <!ENTITY e \"v\"> ]><x>&e;&u;</x>")
            << QStringList{"<!DOCTYPE x SYSTEM \"x.dtd\">", "<x>v&u;</x>"} << QStringList{"ENTITY", "["};
    QTest::newRow("XHTML chapter named .xml") << kRoot + "<head><script>g()</script></head><body onload=\"h()\"><p>text</p></body></html>"
                                              << QStringList{"<p>text</p>"} << QStringList{"g()", "h()"};
}

void TestBookDocument::xmlWithoutScripts()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, gone);
    QByteArray out;
    QString error;
    QVERIFY2(BookDocument::withoutScripts(document, &out, &error), qPrintable(error));
    for (const QString &text : kept)
        QVERIFY2(out.contains(text.toUtf8()), qPrintable(text + " missing from " + out));
    for (const QString &text : gone)
        QVERIFY2(!out.contains(text.toUtf8()), qPrintable(text + " left in " + out));
    // What is written is itself well-formed.
    QXmlStreamReader again(out);
    while (!again.atEnd())
        again.readNext();
    QVERIFY2(!again.hasError(), qPrintable(again.errorString()));
}

// Rows give a document, the two limits to apply, the other files of the book, and whether the
// document must be accepted.
void TestBookDocument::bounds_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("maxElementDepth");
    QTest::addColumn<int>("maxSvgUseExpansion");
    QTest::addColumn<Files>("files"); // the other files of the book
    QTest::addColumn<bool>("bounded");
    // Most rows use the default limits; rows at a boundary set maxSvgUseExpansion to the exact
    // count and to one less.
    const BookLimits defaults;
    const int depth = defaults.maxElementDepth;
    const int copies = defaults.maxSvgUseExpansion;
    const QByteArray svg = kSvg;
    // A group of three elements, g and two rects, used four times makes 12 copies, so a limit of
    // 12 passes and 11 refuses.
    const QByteArray symbol = "<defs><g id=\"s\"><rect/><rect/></g></defs>" + QByteArray("<use xlink:href=\"#s\"/>").repeated(4);
    // Uses inside definitions count too: the use inside group a copies b's 3 elements once, and
    // each of the two uses of a copies a's 2 elements plus b's 3, so 3 + 2 x 5 = 13; limit 13
    // passes, 12 refuses. The inner use writes SVG 2 href, the outer ones xlink:href.
    const QByteArray nested = "<defs><g id=\"b\"><rect/><rect/></g><g id=\"a\"><use href=\"#b\"/></g></defs>"
                              "<use xlink:href=\"#a\"/><use xlink:href=\"#a\"/>";
    const QByteArray fanOut = HostileDocuments::useFanOut(10, 5).toUtf8();

    QTest::newRow("plain chapter") << kRoot + "<head><title>T</title></head><body><div><p>x</p></div></body></html>"
                                   << depth << copies << Files() << true;
    // nestedDivs is read at two depths one apart from the limit, the first accepted and the second
    // refused, pinning the boundary.
    QTest::newRow("nested to the limit") << HostileDocuments::nestedDivs(depth - 2) << depth << copies << Files() << true;
    QTest::newRow("nested past the limit") << HostileDocuments::nestedDivs(depth - 1) << depth << copies << Files() << false;
    QTest::newRow("20,000 nested div") << HostileDocuments::nestedDivs(20000) << depth << copies << Files() << false;
    QTest::newRow("symbol used four times") << svg + symbol + "</svg>" << depth << copies << Files() << true;
    QTest::newRow("four uses of three elements, limit 12") << svg + symbol + "</svg>" << depth << 12 << Files() << true;
    QTest::newRow("four uses of three elements, limit 11") << svg + symbol + "</svg>" << depth << 11 << Files() << false;
    QTest::newRow("uses inside a used group, limit 13") << svg + nested + "</svg>" << depth << 13 << Files() << true;
    QTest::newRow("uses inside a used group, limit 12") << svg + nested + "</svg>" << depth << 12 << Files() << false;
    QTest::newRow("use fan-out, 10 per level, 5 levels") << fanOut << depth << copies << Files() << false;
    QTest::newRow("use fan-out with SVG 2 href") << QByteArray(fanOut).replace("xlink:href", "href") << depth << copies << Files() << false;
    QTest::newRow("use fan-out in an XHTML chapter")
            << kRoot + "<head><title>T</title></head><body><p>x</p>" + fanOut + "</body></html>" << depth << copies << Files() << false;
    QTest::newRow("small fan-out, 10 per level, 2 levels") << HostileDocuments::useFanOut(10, 2).toUtf8() << depth << copies << Files() << true;
    // A use copying the group it sits in, or groups copying each other, are refused rather than
    // expanded.
    QTest::newRow("use naming its own group") << svg + "<g id=\"a\"><use xlink:href=\"#a\"/></g></svg>" << depth << copies << Files() << false;
    QTest::newRow("groups naming each other")
            << svg + "<defs><g id=\"a\"><use xlink:href=\"#b\"/></g><g id=\"b\"><rect/><use xlink:href=\"#a\"/></g></defs></svg>"
            << depth << copies << Files() << false;
    // References to an id that is absent or to a file not in the book add nothing.
    QTest::newRow("missing and outside references") << svg + "<use xlink:href=\"#none\"/><use xlink:href=\"other.svg#a\"/></svg>"
                                                    << depth << copies << Files() << true;
    QTest::newRow("not well-formed") << svg + "<g></svg>" << depth << copies << Files() << false;

    // Use elements naming the elements of other files of the book.
    const QByteArray useFan = svg + "<use xlink:href=\"fan1.svg#g\"/></svg>";
    // The same fan-out files placed once under Text/, next to the chapter, and once under Images/,
    // for references climbing with "../".
    const Files fan3 = inFolder("Text/", HostileDocuments::useFanOutFiles(10, 3));
    const Files fan5 = inFolder("Text/", HostileDocuments::useFanOutFiles(10, 5));
    const Files imageFan5 = inFolder("Images/", HostileDocuments::useFanOutFiles(10, 5));
    Files brokenFan5 = fan5;
    // Cuts the closing tags off fan2.svg so the file ends right after its use elements; the row
    // expects refusal still, so a file that is not well-formed does not stop the uses read before
    // its fault from counting.
    brokenFan5["Text/fan2.svg"].chop(int(qstrlen("</g></defs></svg>")));
    const Files cycle{{"Text/a.svg", svg + "<g id=\"a\"><use xlink:href=\"b.svg#b\"/></g></svg>"},
                      {"Text/b.svg", svg + "<g id=\"b\"><rect/><use xlink:href=\"a.svg#a\"/></g></svg>"}};
    // Group a of a.svg holds depth nested g elements, so a copy of it exceeds the element depth
    // limit though no single use does.
    const Files deep{{"Text/a.svg", svg + "<g id=\"a\">" + QByteArray("<g>").repeated(depth) + QByteArray("</g>").repeated(depth) + "</g></svg>"}};
    const Files icons{{"Images/icons.svg", HostileDocuments::useFanOut(10, 5).toUtf8()}};
    // The same leaf group of icons.svg used four times; the rows pass at limit 8 and fail at 7, so
    // each copy counts 2 elements.
    const QByteArray leafUsedFourTimes = svg + QByteArray("<use xlink:href=\"../Images/icons.svg#l5\"/>").repeated(4) + "</svg>";

    // Over three files the count is 321, pinned by the pair of limits 321 and 320.
    QTest::newRow("use fan-out over three files, limit 321") << useFan << depth << 321 << fan3 << true;
    QTest::newRow("use fan-out over three files, limit 320") << useFan << depth << 320 << fan3 << false;
    QTest::newRow("use fan-out over five files") << useFan << depth << copies << fan5 << false;
    QTest::newRow("use fan-out over five files of another folder")
            << svg + "<use xlink:href=\"../Images/fan1.svg#g\"/></svg>" << depth << copies << imageFan5 << false;
    // The base element of the chapter changes what the relative reference resolves to, and the
    // count follows it into Images/.
    QTest::newRow("use fan-out over five files named from a base element")
            << kRoot + "<head><title>T</title><base href=\"../Images/\"/></head><body>" + useFan + "</body></html>" << depth << copies
            << imageFan5 << false;
    // Backslashes and leading whitespace in a reference are read as the engine would, reaching the
    // same file.
    QTest::newRow("use fan-out over five files named with backslashes")
            << svg + "<use xlink:href=\" ..\\Images\\fan1.svg#g\"/></svg>" << depth << copies << imageFan5 << false;
    QTest::newRow("use fan-out over five files, one broken after its uses") << useFan << depth << copies << brokenFan5 << false;
    QTest::newRow("files naming each other") << svg + "<use xlink:href=\"a.svg#a\"/></svg>" << depth << copies << cycle << false;
    QTest::newRow("file nested past the limit") << svg + "<use xlink:href=\"a.svg#a\"/></svg>" << depth << copies << deep << false;
    // References leaving the book, by climbing above its root or by file or http URLs, add nothing
    // even though a file of that name exists in the book.
    QTest::newRow("references outside the book")
            << svg + "<use xlink:href=\"../../fan1.svg#g\"/><use xlink:href=\"file:///elsewhere/Text/fan1.svg#g\"/>"
                     "<use xlink:href=\"http://example.com/book/Text/fan1.svg#g\"/></svg>"
            << depth << copies << fan5 << true;
    QTest::newRow("missing file") << svg + "<use xlink:href=\"missing.svg#g\"/></svg>" << depth << copies << fan5 << true;
    // A reference with no fragment or an empty fragment names no element and adds nothing.
    QTest::newRow("references naming no element")
            << svg + "<use xlink:href=\"fan1.svg#none\"/><use xlink:href=\"fan1.svg\"/><use xlink:href=\"fan1.svg#\"/></svg>" << depth
            << copies << fan5 << true;
    QTest::newRow("group of another file used four times, limit 8") << leafUsedFourTimes << depth << 8 << icons << true;
    QTest::newRow("group of another file used four times, limit 7") << leafUsedFourTimes << depth << 7 << icons << false;

    // The engine resolves a file's references against the URL it loaded it by:
    // through doubled slashes, "../a.svg" climbs back into a.svg twice more,
    // 1 + 3 x 12 copies, whichever URL named the file first.
    const Files climbing{{"Text/a.svg", svg + "<rect id=\"x\"/><g id=\"g\">" + QByteArray("<rect/>").repeated(10)
                                           + "<use xlink:href=\"../a.svg#g\"/></g></svg>"}};
    // plainFirst names a.svg plainly for #x, 1 copy, before the doubled-slash URL; plainLast swaps
    // the order. The 37 and 36 limits pin the count 1 + 3 x 12 stated above, g being the group
    // element, its ten rects and its use.
    const QByteArray plainFirst = svg + "<use xlink:href=\"a.svg#x\"/><use xlink:href=\".///a.svg#g\"/></svg>";
    const QByteArray plainLast = svg + "<use xlink:href=\".///a.svg#g\"/><use xlink:href=\"a.svg#x\"/></svg>";
    QTest::newRow("file named plainly, then through doubled slashes, limit 37") << plainFirst << depth << 37 << climbing << true;
    QTest::newRow("file named plainly, then through doubled slashes, limit 36") << plainFirst << depth << 36 << climbing << false;
    QTest::newRow("file named through doubled slashes, then plainly, limit 36") << plainLast << depth << 36 << climbing << false;
    // The page is served one file under four URLs at most.
    const auto spellings = [&](int count) {
        QByteArray uses;
        for (int slashes = 1; slashes <= count; ++slashes)
            uses += "<use xlink:href=\"." + QByteArray(slashes, '/') + "a.svg#x\"/>";
        return svg + uses + "</svg>";
    };
    // Four URLs for a file are accepted, five refused.
    QTest::newRow("file named by four URLs") << spellings(4) << depth << copies << climbing << true;
    QTest::newRow("file named by five URLs") << spellings(5) << depth << copies << climbing << false;
}

// Nesting and the copies use elements make are counted before the engine
// sees a document; the count follows references through copied groups, into
// the other files of the book too, where only the element named counts.
void TestBookDocument::bounds()
{
    QFETCH(QByteArray, document);
    QFETCH(int, maxElementDepth);
    QFETCH(int, maxSvgUseExpansion);
    QFETCH(Files, files);
    QFETCH(bool, bounded);
    // The two limits of the row override the defaults; every other limit keeps its default.
    BookLimits limits;
    limits.maxElementDepth = maxElementDepth;
    limits.maxSvgUseExpansion = maxSvgUseExpansion;
    MemoryBookFiles book(files);
    // The graph comes from the book, so references into files of the row's Files can be read and
    // counted.
    SvgUseGraph uses = book.graph();
    QString error;
    // The chapter's URL is the base against which relative references in the document are
    // resolved.
    QVERIFY2(BookDocument::withinBounds(document, MemoryBookFiles::urlOf(kChapter), &uses, limits, &error) == bounded,
             qPrintable(error));
    // An error text is expected exactly when the document is refused.
    QCOMPARE(error.isEmpty(), bounded);
}

// Same columns as bounds_data without a depth: HTML pages are checked for use expansion only, read
// with HTML parsing rules.
void TestBookDocument::htmlBounds_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("maxSvgUseExpansion");
    QTest::addColumn<Files>("files");
    QTest::addColumn<bool>("bounded");
    const int copies = BookLimits().maxSvgUseExpansion;
    const QByteArray fanOut = HostileDocuments::useFanOut(10, 5).toUtf8();
    const QByteArray page = "<!DOCTYPE html><html><head><title>T</title></head><body><p>x";
    // Mixed-case SVG and USE tags, an unquoted id, an implied close and both href spellings; three
    // elements copied by two uses make 6, so limit 6 passes and 5 refuses.
    const QByteArray symbol = "<SVG><defs><g id=s><rect/><rect></rect></g></defs><use href='#s'/><USE xlink:href=\"#s\"></use></svg>";

    QTest::newRow("plain page") << page + "<p id=a>y<div>z</body></html>" << copies << Files() << true;
    QTest::newRow("use fan-out") << page + fanOut + "</body></html>" << copies << Files() << false;
    // An end tag of the script in capitals still ends it, so the fan-out after it is markup and is
    // counted.
    QTest::newRow("use fan-out after a script ended in capitals")
            << page + "<script>var s = '<svg>';</SCRIPT>" + fanOut + "</body></html>" << copies << Files() << false;
    // Inside a script or a comment the fan-out is text and is not counted.
    QTest::newRow("fan-out only as text of a script") << page + "<script>" + fanOut + "</script></body></html>" << copies << Files() << true;
    // Book pages are parsed with scripts off: what a noscript holds is markup.
    QTest::newRow("use fan-out in a noscript") << page + "<noscript>" + fanOut + "</noscript></body></html>" << copies << Files() << false;
    QTest::newRow("fan-out only in a comment") << page + "<!--" + fanOut + "--></body></html>" << copies << Files() << true;
    QTest::newRow("two uses of three elements, limit 6") << page + symbol + "</body></html>" << 6 << Files() << true;
    QTest::newRow("two uses of three elements, limit 5") << page + symbol + "</body></html>" << 5 << Files() << false;
    // UTF-16 with a leading FF FE mark; page and fan-out are ASCII, so twice the byte count is the
    // UTF-16 length.
    QTest::newRow("use fan-out in UTF-16")
            << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(QString::fromUtf8(page + fanOut).utf16()),
                                                   (page + fanOut).size() * 2)
            << copies << Files() << false;
    const Files imageFan5 = inFolder("Images/", HostileDocuments::useFanOutFiles(10, 5));
    QTest::newRow("use fan-out over five files")
            << page + "<svg><use xlink:href='../Images/fan1.svg#g'/></svg></body></html>" << copies << imageFan5 << false;
    // The base href is unquoted, and still resolves the reference into Images/.
    QTest::newRow("use fan-out over five files named from a base element")
            << QByteArray("<!DOCTYPE html><html><head><base href=../Images/><title>T</title></head><body><svg><use href=fan1.svg#g></svg>")
            << copies << imageFan5 << false;
}

// In an HTML page only the inline drawings count, read as written.
void TestBookDocument::htmlBounds()
{
    QFETCH(QByteArray, document);
    QFETCH(int, maxSvgUseExpansion);
    QFETCH(Files, files);
    QFETCH(bool, bounded);
    BookLimits limits;
    limits.maxSvgUseExpansion = maxSvgUseExpansion;
    MemoryBookFiles book(files);
    SvgUseGraph uses = book.graph();
    QString error;
    QVERIFY2(BookDocument::htmlWithinBounds(document, MemoryBookFiles::urlOf(kChapter), &uses, limits, &error) == bounded,
             qPrintable(error));
    QCOMPARE(error.isEmpty(), bounded);
}

// The refusal column holds the exact error text expected, or an empty string for a document that
// must pass.
void TestBookDocument::sizeBounds_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<BookDocument::Kind>("kind");
    QTest::addColumn<QString>("refusal"); // empty: within the bounds
    using AttackBooks::Values;
    const BookDocument::Kind xhtml = BookDocument::Kind::XhtmlPage;
    const BookDocument::Kind html = BookDocument::Kind::HtmlPage;
    const BookDocument::Kind svg = BookDocument::Kind::XmlDocument;
    // 2,001 circles is one past the limit on dashed shapes; whether they count depends on how each
    // row dashes them.
    const QByteArray circles = QByteArray("<circle r=\"9\" class=\"d\"/>").repeated(2001);
    const QByteArray htmlPage = "<!DOCTYPE html><html><head><title>T</title></head><body>";
    // Each entity repeats the one before 100 times: a is 300 bytes, b 30,000, c 3,000,000 and d
    // 300,000,000, far past 16,777,216.
    const QByteArray laughs = "<!ENTITY a \"" + QByteArray("lol").repeated(100) + "\">" + "<!ENTITY b \"" + QByteArray("&a;").repeated(100)
            + "\"><!ENTITY c \"" + QByteArray("&b;").repeated(100) + "\"><!ENTITY d \"" + QByteArray("&c;").repeated(100) + "\">";
    // Wraps a body in an XHTML page whose document type carries the given internal subset.
    const auto withSubset = [](const QByteArray &subset, const QByteArray &body) {
        return "<!DOCTYPE html [" + subset + "]>" + kRoot + "<head><title>T</title></head><body>" + body + "</body></html>";
    };

    // 4,000 characters repeated 150,000 times would be 600,000,000 bytes; the modest version of
    // the same chapter must pass.
    QTest::newRow("entity of 4,000 characters 150,000 times") << attackChapter(AttackBooks::entities()) << xhtml
                                                              << "entities expanding it past 16777216 bytes";
    QTest::newRow("entity of a no-break space") << attackChapter(AttackBooks::entities(Values::Modest)) << xhtml << QString();
    QTest::newRow("entities expanding each other") << withSubset(laughs, "<p>&d;</p>") << xhtml << "entities expanding it past 16777216 bytes";
    // Entities that name each other never finish expanding, and the row expects the same refusal
    // as for too large an expansion.
    QTest::newRow("entities naming each other") << withSubset("<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">", "<p>&a;</p>") << xhtml
                                                << "entities expanding it past 16777216 bytes";
    // A parameter entity is refused with the same message though it expands to one character, so
    // any parameter entity counts as refused here.
    QTest::newRow("parameter entities") << withSubset("<!ENTITY % p \"x\">", "<p>x</p>") << xhtml << "entities expanding it past 16777216 bytes";
    // A default attribute value is copied to every element of that type: 4,000 characters on
    // 150,000 b elements is also 600,000,000 bytes and gets the same refusal.
    QTest::newRow("default attribute of 4,000 characters on 150,000 elements")
            << withSubset("<!ATTLIST b title CDATA \"" + QByteArray("Expanded. ").repeated(400) + "\">", QByteArray("<b/>").repeated(150000))
            << xhtml << "entities expanding it past 16777216 bytes";
    QTest::newRow("entities of a drawing") << "<!DOCTYPE svg [<!ENTITY e \"" + QByteArray("x").repeated(4000) + "\">]>" + kSvg
                    + "<text>" + QByteArray("&e;").repeated(150000) + "</text></svg>"
                                           << svg << "entities expanding it past 16777216 bytes";
    // An HTML page with an internal subset is refused by the same entity rule, with the kind given
    // as HtmlPage.
    QTest::newRow("entities of an HTML page read as XML")
            << "<!DOCTYPE html [<!ENTITY e \"" + QByteArray("x").repeated(4000) + "\">]><html><body>" + QByteArray("&e;").repeated(150000)
                    + "</body></html>"
            << html << "entities expanding it past 16777216 bytes";
    QTest::newRow("700,000 elements") << attackChapter(AttackBooks::elements()) << xhtml << "more than 200000 elements";
    QTest::newRow("2,000 elements") << attackChapter(AttackBooks::elements(Values::Modest)) << xhtml << QString();
    // 700,000 b start tags never closed still count as elements in HTML.
    QTest::newRow("700,000 elements of an HTML page") << htmlPage + QByteArray("<b>").repeated(700000) << html << "more than 200000 elements";
    QTest::newRow("table of 100,000 cells") << attackChapter(AttackBooks::tableCells()) << xhtml << "a table of more than 30000 cells";
    QTest::newRow("table of 200 cells") << attackChapter(AttackBooks::tableCells(Values::Modest)) << xhtml << QString();
    // Replacing every such row with the end of a table and the start of a new one spreads the
    // cells over several tables; the row expects no refusal, so the cell limit applies to each
    // table, not to the page.
    QTest::newRow("tables of 20,000 cells each") << attackChapter(AttackBooks::tableCells()).replace("</tr><tr><td>c</td><td>c</td><td>c</td>"
                                                                                                   "<td>c</td><td>c</td><td>c</td><td>c</td>"
                                                                                                   "<td>c</td><td>c</td><td>c</td></tr><tr>",
                                                                                                   "</tr></table><table><tr>")
                                                 << xhtml << QString();
    // HTML rows and cells closed by implication: ten cells per row, 10,000 rows, 100,000 cells.
    QTest::newRow("table of 100,000 cells in an HTML page")
            << htmlPage + "<table>" + QByteArray("<tr><td>c<td>c<td>c<td>c<td>c<td>c<td>c<td>c<td>c<td>c").repeated(10000) << html
            << "a table of more than 30000 cells";
    QTest::newRow("convolution of order 50") << attackChapter(AttackBooks::convolution()) << xhtml << "a convolution of order more than 10";
    QTest::newRow("convolution of order 3") << attackChapter(AttackBooks::convolution(Values::Modest)) << xhtml << QString();
    QTest::newRow("300 chained primitives") << attackChapter(AttackBooks::chainedFilter()) << xhtml << "a filter of more than 32 primitives";
    QTest::newRow("4 chained primitives") << attackChapter(AttackBooks::chainedFilter(Values::Modest)) << xhtml << QString();
    // mid cuts the chapter from its first "<svg", putting the drawing of the XHTML chapter inline
    // in an HTML page.
    QTest::newRow("300 chained primitives in an HTML page") << htmlPage + attackChapter(AttackBooks::chainedFilter()).mid(
                                                                                  attackChapter(AttackBooks::chainedFilter()).indexOf("<svg"))
                                                            << html << "a filter of more than 32 primitives";
    QTest::newRow("path of 600,000 segments") << attackChapter(AttackBooks::longPath()) << xhtml << "a path of more than 50000 segments";
    QTest::newRow("path of 400 segments") << attackChapter(AttackBooks::longPath(Values::Modest)) << xhtml << QString();
    // 60,000 points of a polyline count as segments against the same limit as a path.
    QTest::newRow("polyline of 60,000 points") << kSvg + "<polyline points=\"" + QByteArray("1,2 ").repeated(60000) + "\"/></svg>" << svg
                                               << "a path of more than 50000 segments";
    // The moveto counts one segment and each coordinate pair repeated after L one more: 1 + 49,999
    // = 50,000 passes, and 1 + 50,000 is refused.
    QTest::newRow("path of 50,000 segments as repeated arguments") << kSvg + "<path d=\"M0 0L" + QByteArray("1 2 ").repeated(49999) + "\"/></svg>"
                                                                   << svg << QString();
    QTest::newRow("path of 50,001 segments as repeated arguments") << kSvg + "<path d=\"M0 0L" + QByteArray("1 2 ").repeated(50000) + "\"/></svg>"
                                                                   << svg << "a path of more than 50000 segments";
    QTest::newRow("20,000 dashed circles") << attackChapter(AttackBooks::dashedCircles()) << xhtml << "more than 2000 shapes drawn dashed";
    QTest::newRow("20 dashed circles") << attackChapter(AttackBooks::dashedCircles(Values::Modest)) << xhtml << QString();
    // Dashing given by a class rule in a style element, or in each style attribute, counts the
    // same; the same circles without dashing pass.
    QTest::newRow("2,001 circles dashed by a style element")
            << kSvg + "<style>.d { stroke-dasharray: 0.1 }</style>" + circles + "</svg>" << svg << "more than 2000 shapes drawn dashed";
    QTest::newRow("2,001 circles dashed in style attributes")
            << kSvg + QByteArray(circles).replace("class=\"d\"", "style=\"stroke-dasharray: 0.1\"") + "</svg>" << svg
            << "more than 2000 shapes drawn dashed";
    QTest::newRow("2,001 circles, none dashed") << kSvg + circles + "</svg>" << svg << QString();
}

// Sizes no real book has are refused, saying which; the same markup of
// modest sizes passes.
void TestBookDocument::sizeBounds()
{
    QFETCH(QByteArray, document);
    QFETCH(BookDocument::Kind, kind);
    QFETCH(QString, refusal);
    MemoryBookFiles book{Files()};
    SvgUseGraph uses = book.graph();
    QString error;
    const QUrl url = MemoryBookFiles::urlOf(kChapter);
    // HTML pages go through htmlWithinBounds and every other kind through withinBounds, both with
    // default limits.
    const bool within = kind == BookDocument::Kind::HtmlPage
            ? BookDocument::htmlWithinBounds(document, url, &uses, BookLimits(), &error)
            : BookDocument::withinBounds(document, url, &uses, BookLimits(), &error);
    QCOMPARE(within, refusal.isEmpty());
    // Both the result and the exact refusal text are compared, so changing the wording of a
    // refusal changes these rows.
    QCOMPARE(error, refusal);
}

// changes lists what withBoundedRuns reports having done, in order; piece is a fragment the output
// must contain.
void TestBookDocument::boundedRuns_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<BookDocument::Kind>("kind");
    QTest::addColumn<QStringList>("changes"); // none: the document stays as it is
    QTest::addColumn<QByteArray>("piece"); // of what it becomes
    using AttackBooks::Values;
    const BookDocument::Kind xhtml = BookDocument::Kind::XhtmlPage;
    const BookDocument::Kind html = BookDocument::Kind::HtmlPage;
    const BookDocument::Kind svg = BookDocument::Kind::XmlDocument;
    // 999,970 is the million marks less the 30 kept after the letter.
    const QString marks = "999970 combining marks dropped, past 30 after one character";
    const QString words = "400 words broken, longer than 10000 characters";
    // The 4,000,000-letter word also makes blocks past 100,000 characters, so that row expects
    // both messages.
    const QString blocks = "44 blocks of text broken, past 100000 characters";
    const QByteArray acute = "\xcc\x81";
    const QByteArray htmlPage = "<!DOCTYPE html><html><head><title>T</title></head><body><p>";
    // A 20,000-character data URL, longer than a word may be, placed in a style element and later
    // an HTML style element where it must not count as a word.
    const QByteArray longName = "data:font/woff;base64," + QByteArray("A").repeated(20000);

    QTest::newRow("letter with 1,000,000 combining marks") << attackChapter(AttackBooks::combiningMarks()) << xhtml << QStringList{marks}
                                                           << QByteArray("Vie" + acute.repeated(30) + "t.");
    QTest::newRow("letter with two combining marks") << attackChapter(AttackBooks::combiningMarks(Values::Modest)) << xhtml << QStringList()
                                                     << QByteArray();
    // 20 marks as references, 20 in CDATA and one more after make 41; the first 30 stay, the 20
    // references as written and 10 of the CDATA ones, so 11 are dropped and the reference after
    // the CDATA goes.
    QTest::newRow("combining marks as references and in CDATA")
            << kRoot + "<body><p>e" + QByteArray("&#x301;").repeated(20) + "<![CDATA[" + acute.repeated(20) + "]]>&#769;</p></body></html>"
            << xhtml << QStringList{"11 combining marks dropped, past 30 after one character"}
            << QByteArray("<p>e" + QByteArray("&#x301;").repeated(20) + "<![CDATA[" + acute.repeated(10) + "]]></p>");
    QTest::newRow("combining marks of a drawing") << kSvg + "<text>o" + acute.repeated(40) + "</text></svg>" << svg
                                                  << QStringList{"10 combining marks dropped, past 30 after one character"}
                                                  << QByteArray("<text>o" + acute.repeated(30) + "</text>");
    QTest::newRow("combining marks of an HTML page") << htmlPage + "o" + acute.repeated(40) + "</p>" << html
                                                     << QStringList{"10 combining marks dropped, past 30 after one character"}
                                                     << QByteArray("<p>o" + acute.repeated(30) + "</p>");
    // Marks that entities bring are not rewritten; boundedRuns expects this one row to be refused
    // with its own error.
    QTest::newRow("combining marks an entity brings")
            << "<!DOCTYPE html [<!ENTITY m \"" + acute.repeated(20) + "\">]>" + kRoot + "<body><p>e&m;&m;</p></body></html>" << xhtml
            << QStringList() << QByteArray();
    // The expected piece shows a break written as a zero width space reference between two
    // 10,000-letter parts.
    QTest::newRow("word of 4,000,000 letters") << attackChapter(AttackBooks::longWord()) << xhtml << QStringList{words, blocks}
                                               << QByteArray("a").repeated(10000) + "&#8203;" + QByteArray("a").repeated(10000);
    QTest::newRow("words of 30 letters") << attackChapter(AttackBooks::longWord(Values::Modest)) << xhtml << QStringList() << QByteArray();
    // Words run across inline elements: 5,000 + 5,000 letters pass, while 5,000 + 5,001 get one
    // break inside the b element after its first 5,000.
    QTest::newRow("word of 10,000 letters across elements") << kRoot + "<body><p>" + QByteArray("a").repeated(5000) + "<b>"
                    + QByteArray("a").repeated(5000) + "</b></p></body></html>"
                                                            << xhtml << QStringList() << QByteArray();
    QTest::newRow("word of 10,001 letters across elements")
            << kRoot + "<body><p>" + QByteArray("a").repeated(5000) + "<b>" + QByteArray("a").repeated(5001) + "</b></p></body></html>" << xhtml
            << QStringList{"1 words broken, longer than 10000 characters"} << QByteArray("a").repeated(5000) + "&#8203;a</b>";
    // In CDATA the section is ended, the reference written, and a new section opened around the
    // rest.
    QTest::newRow("long word in CDATA") << kRoot + "<body><p><![CDATA[" + QByteArray("a").repeated(10001) + "]]></p></body></html>" << xhtml
                                        << QStringList{"1 words broken, longer than 10000 characters"}
                                        << QByteArray("a]]>&#8203;<![CDATA[a]]>");
    // Text of style elements and attribute values are not words, so nothing is broken.
    QTest::newRow("long values in styles and attributes stay")
            << kRoot + "<head><style>@font-face { src: url(" + longName + ") }</style></head><body><p title=\"" + QByteArray("a").repeated(20000)
                    + "\">x</p></body></html>"
            << xhtml << QStringList() << QByteArray();
    QTest::newRow("long word of an HTML page") << htmlPage + QByteArray("a").repeated(10001) + "<style>" + longName + "</style>" << html
                                               << QStringList{"1 words broken, longer than 10000 characters"}
                                               << QByteArray("a&#8203;a<style>");
    // The \xe9 byte is not valid UTF-8; the row expects the word broken just as in the UTF-8 page.
    QTest::newRow("long word of an HTML page in Latin-1") << htmlPage + "\xe9" + QByteArray("a").repeated(10001) << html
                                                          << QStringList{"1 words broken, longer than 10000 characters"}
                                                          << QByteArray("a&#8203;a");
    // The two animations start each other in a loop; each gets repeatCount 3 and restart never, so
    // the loop ends.
    QTest::newRow("blur animated in a loop without end") << attackChapter(AttackBooks::animatedFilter()) << xhtml
                                                         << QStringList{"2 animations of filters run at most 3 times"}
                                                         << QByteArray("begin=\"0s;a2.end\" repeatCount=\"3\" restart=\"never\"/>"
                                                                       "<animate id=\"a2\" attributeName=\"stdDeviation\" values=\"0;10;0\" "
                                                                       "dur=\"0.05s\" begin=\"a1.end\" restart=\"never\"/>");
    QTest::newRow("blur animated once") << attackChapter(AttackBooks::animatedFilter(Values::Modest)) << xhtml << QStringList() << QByteArray();
    // A set animating the filter attribute counts as an animation of filters: repeatCount 100
    // becomes 3 and restart always becomes never, begin left as written.
    QTest::newRow("filter of an element animated") << kSvg + "<rect><set attributeName=\"filter\" to=\"url(#f)\" repeatCount=\"100\" "
                                                              "restart=\"always\" begin=\"0s;1s\"/></rect></svg>"
                                                    << svg << QStringList{"1 animations of filters run at most 3 times"}
                                                    << QByteArray("repeatCount=\"3\" restart=\"never\" begin=\"0s;1s\"/>");
    // An animation of a filter primitive targeted through xlink:href is bounded like one inside
    // it.
    QTest::newRow("filter primitive animated from outside")
            << kSvg + "<filter id=\"f\"><feOffset id=\"o\"/></filter><animate xlink:href=\"#o\" attributeName=\"dx\" "
                      "repeatCount=\"indefinite\"/></svg>"
            << svg << QStringList{"1 animations of filters run at most 3 times"} << QByteArray("attributeName=\"dx\" repeatCount=\"3\"/>");
    // Anything moving inside a filtered group counts, both an animation within it and one
    // targeting a descendant from outside.
    QTest::newRow("child of a blurred group moved without end")
            << kSvg + "<g filter=\"url(#f)\"><g id=\"r\"><rect><animate attributeName=\"x\" repeatCount=\"indefinite\"/></rect></g></g>"
                      "<animateTransform xlink:href=\"#r\" attributeName=\"transform\" repeatCount=\"9\"/></svg>"
            << svg << QStringList{"2 animations of filters run at most 3 times"}
            << QByteArray("<animate attributeName=\"x\" repeatCount=\"3\"/></rect></g></g>"
                          "<animateTransform xlink:href=\"#r\" attributeName=\"transform\" repeatCount=\"3\"/>");
    // A text shadow counts as a filter; restart is added, in double quotes, after the unquoted
    // HTML attributes.
    QTest::newRow("shadowed text animated in an HTML page")
            << htmlPage + "<svg><text style='text-shadow: 0 0 4px red'><set attributeName=x to=9 begin='0s;1s'/>T</text></svg>"
            << html << QStringList{"1 animations of filters run at most 3 times"}
            << QByteArray("<set attributeName=x to=9 begin='0s;1s' restart=\"never\"/>");
    // Animations not touching a filtered element stay unbounded.
    QTest::newRow("position animated without end") << kSvg + "<rect><animate attributeName=\"x\" repeatCount=\"indefinite\"/></rect></svg>"
                                                    << svg << QStringList() << QByteArray();
    // The upper case attribute is rewritten in place, keeping its name and quotes, and the piece
    // shows repeatDur removed.
    QTest::newRow("blur animated in an HTML page")
            << htmlPage + "<svg><filter id=f><feGaussianBlur><animate attributeName=stdDeviation repeatDur=indefinite "
                          "REPEATCOUNT='indefinite'></feGaussianBlur></filter></svg>"
            << html << QStringList{"1 animations of filters run at most 3 times"}
            << QByteArray("<animate attributeName=stdDeviation REPEATCOUNT='3'>");
}

// Runs no real book writes are bounded in the text, and so are animations of
// filters; the letters stay, and so does a document within the bounds.
void TestBookDocument::boundedRuns()
{
    QFETCH(QByteArray, document);
    QFETCH(BookDocument::Kind, kind);
    QFETCH(QStringList, changes);
    QFETCH(QByteArray, piece);
    QByteArray bounded;
    QStringList made;
    QString error;
    // The one row of marks that entities bring is expected to be refused; it is picked by its data
    // tag.
    const bool entityRuns = QTest::currentDataTag() == QLatin1String("combining marks an entity brings");
    QCOMPARE(BookDocument::withBoundedRuns(document, kind, BookLimits(), &bounded, &made, &error), !entityRuns);
    if (entityRuns) {
        QCOMPARE(error, QString("combining marks or a word that entities bring past their bounds"));
        return;
    }
    QCOMPARE(made, changes);
    if (changes.isEmpty()) {
        // With no changes reported the output must be the input byte for byte.
        QVERIFY(bounded == document);
        return;
    }
    QVERIFY2(bounded.contains(piece), bounded.left(2000).constData());
    // The output is read again with the same helpers: no run of more than 30 marks and no word
    // over 10,000 characters may remain.
    const QVector<uint> text = textOf(bounded, kind);
    const QPair<int, int> runs = longestRuns(text);
    QVERIFY2(runs.first <= 30, qPrintable(QString::number(runs.first)));
    QVERIFY2(runs.second <= 10000, qPrintable(QString::number(runs.second)));
    // When no marks were dropped, only breaks were inserted, so the letters must be the same as in
    // the input.
    if (!made.first().contains("combining marks"))
        QCOMPARE(lettersOf(text), lettersOf(textOf(document, kind)));
}

// maxBlockLength overrides the default when above 0; breaks is the number of br elements the
// output must hold; a refusal text means the document must not be shown.
void TestBookDocument::boundedBlocks_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<BookDocument::Kind>("kind");
    QTest::addColumn<int>("maxBlockLength"); // 0: as the reader has it
    QTest::addColumn<int>("breaks"); // line breaks the document gets
    QTest::addColumn<QString>("refusal"); // none: shown
    using AttackBooks::Values;
    const BookDocument::Kind xhtml = BookDocument::Kind::XhtmlPage;
    const BookDocument::Kind html = BookDocument::Kind::HtmlPage;
    const BookDocument::Kind svg = BookDocument::Kind::XmlDocument;
    // Words of ten characters, a space after each; words that change direction twice.
    const auto words = [](int count) { return QByteArray("abcdefghi ").repeated(count); };
    const auto bidiWords = [](int count) { return QByteArray("ab\xd7\x90\xd7\x91 ").repeated(count); };
    const auto page = [](const QByteArray &body) { return kRoot + "<head><title>T</title></head><body>" + body + "</body></html>"; };
    const QByteArray htmlPage = "<!DOCTYPE html><html><head><title>T</title></head><body>";
    const QString stuck = "a block of text past 100000 characters with no place to break it";
    const QString turning = "a block of text changing direction more than 10000 times";

    // Exactly at the bound no break is made; one more character makes one.
    QTest::newRow("paragraph of 100,000 characters") << page("<p>" + words(10000) + "</p>") << xhtml << 0 << 0 << QString();
    QTest::newRow("paragraph of 100,001 characters") << page("<p>" + words(10000) + "x</p>") << xhtml << 0 << 1 << QString();
    // 300,000 characters through em and span make one block, since inline elements do not start
    // new ones: two breaks.
    QTest::newRow("paragraph of 300,000 characters, through its inline elements")
            << page("<p>" + words(10000) + "<em>" + words(10000) + "</em><span uid=\"s\">" + words(10000) + "</span></p>") << xhtml << 0
            << 2 << QString();
    QTest::newRow("paragraphs of 100,000 characters each") << page(("<p>" + words(10000) + "</p>").repeated(3)) << xhtml << 0 << 0
                                                           << QString();
    QTest::newRow("paragraph past the bound in CDATA") << page("<p><![CDATA[" + words(10000) + "x]]></p>") << xhtml << 0 << 1 << QString();
    QTest::newRow("9,999 changes of direction") << page("<p>" + bidiWords(5000) + "</p>") << xhtml << 0 << 0 << QString();
    // 5,000 words make 9,999 changes and pass, 5,001 make 10,001 and are refused.
    QTest::newRow("10,001 changes of direction") << page("<p>" + bidiWords(5001) + "</p>") << xhtml << 0 << 0 << turning;
    QTest::newRow("9,999 changes of direction in each of three paragraphs")
            << page(("<p>" + bidiWords(5000) + "</p>").repeated(3)) << xhtml << 0 << 0 << QString();
    QTest::newRow("word of 4,000,000 letters by turns left-to-right and right-to-left")
            << attackChapter(AttackBooks::bidiParagraph()) << xhtml << 0 << 0 << turning;
    QTest::newRow("Hebrew paragraph with Latin words") << attackChapter(AttackBooks::bidiParagraph(Values::Modest)) << xhtml << 0 << 0
                                                       << QString();
    // Each Hebrew letter followed by a digit and space; the row expects this to be refused as
    // changing direction too often.
    QTest::newRow("numbers among Hebrew letters") << page("<p>" + (QByteArray("\xd7\x90") + "1 ").repeated(5001) + "</p>") << xhtml << 0
                                                  << 0 << turning;
    // Each embedding and its pop count as changes, as linesOf counts them; 2,501 repetitions pass
    // the bound.
    QTest::newRow("embeddings by turns") << page("<p>" + QByteArray("a&#x202B;b&#x202C; ").repeated(2501) + "</p>") << xhtml << 0 << 0
                                         << turning;
    QTest::newRow("HTML paragraph of 100,001 characters") << htmlPage + "<p>" + words(10000) + "x</p></body></html>" << html << 0 << 1
                                                          << QString();
    QTest::newRow("direction marks by name in an HTML page") << htmlPage + "<p>" + QByteArray("a&rlm; ").repeated(5001) + "</p></body></html>"
                                                             << html << 0 << 0 << turning;
    QTest::newRow("HTML page in Latin-1, its letters by turns with ASCII ones")
            << htmlPage + "<p>" + QByteArray("a\xe9 ").repeated(5001) + "</p></body></html>" << html << 0 << 0 << turning;
    // Text of a drawing, a formula or a form field cannot take a line break, so such a block past
    // the bound is refused instead.
    QTest::newRow("text of a drawing past the bound")
            << page("<p><svg xmlns=\"http://www.w3.org/2000/svg\"><text>" + words(10001) + "</text></svg></p>") << xhtml << 0 << 0 << stuck;
    QTest::newRow("drawing's own text past the bound") << kSvg + "<text>" + words(10001) + "</text></svg>" << svg << 0 << 0 << stuck;
    QTest::newRow("drawing's text just under the bound") << kSvg + "<text>" + words(10000) + "</text></svg>" << svg << 0 << 0 << QString();
    QTest::newRow("formula past the bound")
            << page("<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mtext>" + words(10001) + "</mtext></math>") << xhtml << 0 << 0
            << stuck;
    QTest::newRow("form field past the bound") << page("<p><textarea>" + words(10001) + "</textarea></p>") << xhtml << 0 << 0 << stuck;
    // 5,000 characters of words then a 16,000-letter word, with the bound set to 15,000; the row
    // expects two breaks.
    QTest::newRow("word broken where its block passes the bound a setting gives")
            << page("<p>" + words(500) + QByteArray("a").repeated(16000) + "</p>") << xhtml << 15000 << 2 << QString();
    // A single word longer than the bound leaves no place to break, and the message names the
    // bound from the setting.
    QTest::newRow("word longer than the bound a setting gives")
            << page("<p>" + QByteArray("a").repeated(6000) + "</p>") << xhtml << 5000 << 0
            << "a block of text past 5000 characters with no place to break it";
    // 26 uses of an entity of 400 words bring 104,000 characters; what entities bring is not
    // rewritten, so the page is refused.
    QTest::newRow("block that entities bring past the bound")
            << "<!DOCTYPE html [<!ENTITY w \"" + words(400) + "\">]>" + page("<p>" + QByteArray("&w;").repeated(26) + "</p>") << xhtml << 0
            << 0 << "a block of text that entities bring past its bounds";
}

// A block of text no real book has gets line breaks between its words, each
// block then within the bounds, the words as they were; a block that allows
// none is not shown. Blocks within the bounds stay exactly as they are.
void TestBookDocument::boundedBlocks()
{
    QFETCH(QByteArray, document);
    QFETCH(BookDocument::Kind, kind);
    QFETCH(int, maxBlockLength);
    QFETCH(int, breaks);
    QFETCH(QString, refusal);
    BookLimits limits;
    // Rows with 0 keep the default bound of BookLimits.
    if (maxBlockLength > 0)
        limits.maxBlockLength = maxBlockLength;
    QByteArray bounded;
    QStringList made;
    QString error;
    QCOMPARE(BookDocument::withBoundedRuns(document, kind, limits, &bounded, &made, &error), refusal.isEmpty());
    QCOMPARE(error, refusal);
    if (!refusal.isEmpty())
        return;
    if (breaks == 0) {
        QVERIFY(bounded == document);
        return;
    }
    // The message is built from the row's count and the bound in force, so it must match what
    // withBoundedRuns reports.
    const QString broken = QString("%1 blocks of text broken, past %2 characters").arg(breaks).arg(limits.maxBlockLength);
    QVERIFY2(made.contains(broken), qPrintable(made.join("; ")));
    // The output is read again independently: it must parse, hold the expected br elements, each
    // placed between words, keep every block and its direction changes within the limits, and keep
    // the same text.
    const Lines lines = linesOf(bounded);
    QVERIFY(lines.read);
    QCOMPARE(lines.breaks, breaks);
    QVERIFY(lines.breaksBetweenWords);
    QVERIFY2(lines.longestBlock <= limits.maxBlockLength, qPrintable(QString::number(lines.longestBlock)));
    QVERIFY2(lines.mostChanges <= limits.maxBlockDirectionChanges, qPrintable(QString::number(lines.mostChanges)));
    QVERIFY(lines.words == linesOf(document).words);
    QByteArray again;
    QStringList more;
    // Running the filter on its own output must change nothing, so the breaks it writes already
    // satisfy it.
    QVERIFY(BookDocument::withBoundedRuns(bounded, kind, limits, &again, &more, nullptr));
    QCOMPARE(more, QStringList());
}

// The page's graph reads each file its documents name once, by whatever URL,
// and what the elements of a file copy counts alike for every document of the
// page, the files served by themselves included.
void TestBookDocument::namedFilesReadOnce()
{
    // Three levels of fan-out files, ten uses per level, all under Text/.
    const Files fan = inFolder("Text/", HostileDocuments::useFanOutFiles(10, 3));
    MemoryBookFiles book(fan);
    // One graph is shared by every call below, so what it reads of a file stays cached across the
    // documents checked.
    SvgUseGraph uses = book.graph();
    BookLimits limits;
    // 300 sits between the 62 copies of the two spellings and the 321 of fan1.svg#g.
    limits.maxSvgUseExpansion = 300;
    const QUrl chapter = MemoryBookFiles::urlOf(kChapter);
    // Two uses of fan2.svg#g: 2 x (11 + 10 x 2) elements.
    const QByteArray twoSpellings = kSvg + "<use xlink:href=\"fan2.svg#g\"/><use xlink:href=\"../Text//fan2.svg#g\"/></svg>";
    QVERIFY(BookDocument::withinBounds(twoSpellings, chapter, &uses, limits, nullptr));
    // fan1.svg#g: 11 + 10 x 31.
    QVERIFY(!BookDocument::withinBounds(kSvg + "<use xlink:href=\"fan1.svg#g\"/></svg>", chapter, &uses, limits, nullptr));
    // fan1.svg served by itself exceeds the limit like a use of its group, and fan2.svg by itself
    // stays within it.
    QVERIFY(!BookDocument::withinBounds(fan.value("Text/fan1.svg"), MemoryBookFiles::urlOf("Text/fan1.svg"), &uses, limits, nullptr));
    QVERIFY(BookDocument::withinBounds(fan.value("Text/fan2.svg"), MemoryBookFiles::urlOf("Text/fan2.svg"), &uses, limits, nullptr));
    QVERIFY(BookDocument::withinBounds(twoSpellings, chapter, &uses, limits, nullptr));
    // After all the calls, through two spellings and by being served directly, each file was read
    // exactly once.
    for (const QString &file : fan.keys())
        QVERIFY2(book.reads(file) == 1, qPrintable(QString("%1 read %2 times").arg(file).arg(book.reads(file))));
}

namespace {

// An empty result stands for a resource that could not be opened, which goldenAnchors rejects.
QByteArray resource(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Chapters and their expected anchored bytes come from Qt resources under :/golden.
void TestBookDocument::goldenAnchors_data()
{
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<QString>("anchored");
    QTest::newRow("XHTML chapter") << ":/golden/chapter.xhtml" << ":/golden/chapter-anchored.xhtml";
    QTest::newRow("XHTML chapter named .html") << ":/golden/chapter.html" << ":/golden/chapter-anchored.html";
}

// The anchors are kept in the data files of books: the same chapter gets
// exactly these, now and in every later version of the reader, whether it is
// served as XHTML or as HTML.
void TestBookDocument::goldenAnchors()
{
    QFETCH(QString, chapter);
    QFETCH(QString, anchored);
    const QByteArray document = resource(chapter);
    const QByteArray expected = resource(anchored);
    // Fails early when a resource is missing, instead of comparing two empty arrays.
    QVERIFY(!document.isEmpty() && !expected.isEmpty());
    QByteArray out;
    QString error;
    QVERIFY2(BookDocument::withAnchors(document, &out, &error), qPrintable(error));
    QCOMPARE(out, expected);
    QByteArray again;
    // A second run on the same input must give the same bytes, so numbering does not depend on
    // state left from earlier calls.
    QVERIFY(BookDocument::withAnchors(document, &again, nullptr));
    QCOMPARE(again, out);
    QByteArray html;
    // The HTML variant must give the same bytes as the XHTML one for the same chapter.
    QVERIFY2(BookDocument::withHtmlAnchors(document, &html, &error), qPrintable(error));
    QCOMPARE(html, expected);
    QByteArray page;
    // The anchored chapter must still be accepted by the policy filter.
    QVERIFY2(BookDocument::withPolicyXhtml(out, kMeta, &page, &error), qPrintable(error));
}

// Every element inside the first body gets uid="tvr-N", N counting from 1 in document order, as
// its first attribute; the head and body themselves are not numbered and the rest keeps its bytes,
// a newline inside a start tag included.
void TestBookDocument::anchors_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = "<head><title>T</title></head>";
    QTest::newRow("body elements numbered, head and body left")
            << kRoot + head + "<body class=\"c\"><p>a<em>b</em></p><hr/><p\n>c</p></body></html>"
            << kRoot + head + "<body class=\"c\"><p uid=\"tvr-1\">a<em uid=\"tvr-2\">b</em></p><hr uid=\"tvr-3\"/>"
                              "<p uid=\"tvr-4\"\n>c</p></body></html>";
    const QByteArray own = kRoot + head + "<body><p uid=\"a1\">a</p><p>b</p></body></html>";
    // A uid the book already has anywhere, even in the head or after the body, leaves the whole
    // document unchanged.
    QTest::newRow("own uid kept as it is") << own << own;
    const QByteArray ownInHead = kRoot + "<head uid=\"h\"/><body><p>b</p></body></html>";
    QTest::newRow("own uid in the head") << ownInHead << ownInHead;
    const QByteArray ownLast = kRoot + head + "<body><p>a</p><p>b</p></body><x uid=\"z\" xmlns=\"urn:x\"/></html>";
    QTest::newRow("own uid after the body") << ownLast << ownLast;
    // A uid attribute in another namespace is not the book's own, so numbering goes ahead and the
    // new uid comes before it.
    QTest::newRow("uid of a namespace is not the book's own")
            << kRoot + "<body><p x:uid=\"1\" xmlns:x=\"urn:x\">a</p></body></html>"
            << kRoot + "<body><p uid=\"tvr-1\" x:uid=\"1\" xmlns:x=\"urn:x\">a</p></body></html>";
    // Elements of other namespaces inside the body are numbered too.
    QTest::newRow("prefixed names and other namespaces")
            << QByteArray("<x:html xmlns:x=\"http://www.w3.org/1999/xhtml\"><x:body><x:p>a</x:p>"
                          "<m:math xmlns:m=\"http://www.w3.org/1998/Math/MathML\"><m:mi>x</m:mi></m:math></x:body></x:html>")
            << QByteArray("<x:html xmlns:x=\"http://www.w3.org/1999/xhtml\"><x:body><x:p uid=\"tvr-1\">a</x:p>"
                          "<m:math uid=\"tvr-2\" xmlns:m=\"http://www.w3.org/1998/Math/MathML\"><m:mi uid=\"tvr-3\">x</m:mi>"
                          "</m:math></x:body></x:html>");
    QTest::newRow("only the first body")
            << kRoot + "<body><p>a</p></body><body><p>b</p></body></html>"
            << kRoot + "<body><p uid=\"tvr-1\">a</p></body><body><p>b</p></body></html>";
    // Only a body in the XHTML namespace that is a child of the root counts; otherwise nothing is
    // numbered.
    QTest::newRow("a body of another namespace is no body")
            << kRoot + "<b:body xmlns:b=\"urn:b\"><p>a</p></b:body></html>"
            << kRoot + "<b:body xmlns:b=\"urn:b\"><p>a</p></b:body></html>";
    QTest::newRow("a body deeper down is no body")
            << kRoot + "<div><body><p>a</p></body></div></html>" << kRoot + "<div><body><p>a</p></body></div></html>";
    QTest::newRow("tags in comments, CDATA and attributes are no elements")
            << kRoot + "<body><!-- <p> --><p title=\"&lt;q>\"><![CDATA[<r>]]></p><?pi <s>?></body></html>"
            << kRoot + "<body><!-- <p> --><p uid=\"tvr-1\" title=\"&lt;q>\"><![CDATA[<r>]]></p><?pi <s>?></body></html>";
    // The i element that the entity brings takes number 2 without getting an attribute, so the
    // next p is tvr-3, the numbers the expanded document would have.
    QTest::newRow("an element an entity brings keeps its number")
            << "<!DOCTYPE html [<!ENTITY e \"<i>x</i>\">]>" + kRoot + "<body><p>&e;</p><p>b</p></body></html>"
            << "<!DOCTYPE html [<!ENTITY e \"<i>x</i>\">]>" + kRoot
                    + "<body><p uid=\"tvr-1\">&e;</p><p uid=\"tvr-3\">b</p></body></html>";
    const QByteArray svgRoot = "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>a</text></svg>";
    // A document with no XHTML root comes back unchanged, and the call still succeeds.
    QTest::newRow("no XHTML root") << svgRoot << svgRoot;
    const QByteArray empty = kRoot + "<body/></html>";
    QTest::newRow("empty body") << empty << empty;
}

void TestBookDocument::anchors()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, expected);
    QByteArray out;
    QString error;
    QVERIFY2(BookDocument::withAnchors(document, &out, &error), qPrintable(error));
    QCOMPARE(out, expected);
}

// The page stays in the encoding it came in; what is not well-formed is not
// shown.
void TestBookDocument::anchorsInOtherEncodings()
{
    // Qt's UTF-16 codec writes a byte order mark in fromUnicode, so the page arrives with one.
    QTextCodec *utf16 = QTextCodec::codecForName("UTF-16");
    const QString text = QString::fromLatin1(kRoot) + QString::fromUtf8("<body><p>\xc3\xa9</p></body></html>");
    QByteArray out;
    QVERIFY(BookDocument::withAnchors(utf16->fromUnicode(text), &out, nullptr));
    QCOMPARE(utf16->toUnicode(out), QString::fromLatin1(kRoot) + QString::fromUtf8("<body><p uid=\"tvr-1\">\xc3\xa9</p></body></html>"));

    out = "untouched";
    QString error;
    // The unclosed p makes the page not well-formed: refused, error given and output untouched.
    QVERIFY(!BookDocument::withAnchors(kRoot + "<body><p></body></html>", &out, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(out, QByteArray("untouched"));
}

void TestBookDocument::htmlAnchors_data()
{
    QTest::addColumn<QByteArray>("document");
    // When the call fails the page is served as it came, so the expected column holds the input
    // unchanged.
    QTest::addColumn<QByteArray>("expected"); // what the page is served
    QTest::addColumn<bool>("succeeds");
    const QByteArray body = "<body><p>a<em>b</em></p></body></html>";
    const QByteArray anchored = "<body><p uid=\"tvr-1\">a<em uid=\"tvr-2\">b</em></p></body></html>";
    const QByteArray cp1252 = "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"/></head>";
    // Declared Latin-1 in both the XML declaration and the meta, so XML rules and the HTML parser
    // agree on the bytes.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kRoot + "<head><meta charset=\"iso-8859-1\"/></head>";

    QTest::newRow("XHTML with an XML declaration")
            << "<?xml version='1.0' encoding='utf-8'?>\n" + kRoot + "<head><title>T</title></head>" + body
            << "<?xml version='1.0' encoding='utf-8'?>\n" + kRoot + "<head><title>T</title></head>" + anchored << true;
    // Without its mark the HTML parser would read the page in another encoding.
    QTest::newRow("UTF-8 byte order mark kept") << "\xEF\xBB\xBF" + kRoot + body << "\xEF\xBB\xBF" + kRoot + anchored << true;
    QTest::newRow("UTF-16 with byte order mark") << utf16WithMark(kRoot + body) << utf16WithMark(kRoot + anchored) << true;
    QTest::newRow("Latin-1 declared") << latin1 + "<body><p>caf\xe9</p></body></html>"
                                      << latin1 + "<body><p uid=\"tvr-1\">caf\xe9</p></body></html>" << true;
    // The XML rules read UTF-8 where the HTML parser reads windows-1252: the same bytes either way.
    QTest::newRow("windows-1252 in a meta, bytes that are UTF-8 too")
            << kRoot + cp1252 + "<body><p>\xc3\xa9t\xc3\xa9</p></body></html>"
            << kRoot + cp1252 + "<body><p uid=\"tvr-1\">\xc3\xa9t\xc3\xa9</p></body></html>" << true;
    // 0xE9 and the curly quote bytes are not valid UTF-8, so the XML rules and the HTML parser
    // would read different text and the page gets no anchors.
    const QByteArray notUtf8 = kRoot + cp1252 + "<body><p>caf\xe9 \x93quoted\x94</p></body></html>";
    QTest::newRow("windows-1252 in a meta, bytes that are not UTF-8") << notUtf8 << notUtf8 << false;
    // Shift_JIS reads 87 90 as a character it writes as 81 E0.
    const QByteArray shiftJis = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + kRoot + "<body><p>\x82\xa0\x87\x90</p></body></html>";
    QTest::newRow("Shift_JIS declared, a character written back as other bytes") << shiftJis << shiftJis << false;
    const QByteArray notXml = kRoot + "<body><p>a<br></p></body></html>";
    // A br left unclosed is HTML but not XML, so no anchors.
    QTest::newRow("not well-formed") << notXml << notXml << false;
    const QByteArray plainHtml = "<html><body><p>a</p></body></html>";
    // Plain HTML without the XHTML root gets no anchors, yet the call succeeds.
    QTest::newRow("HTML without the XHTML root") << plainHtml << plainHtml << true;
}

// An HTML page gets anchors only in the bytes it came in, or none: what the
// HTML parser reads of it stays as it was.
void TestBookDocument::htmlAnchors()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, expected);
    QFETCH(bool, succeeds);
    QByteArray out = "untouched";
    QString error;
    QCOMPARE(BookDocument::withHtmlAnchors(document, &out, &error), succeeds);
    QCOMPARE(error.isEmpty(), succeeds);
    // On success the output must match; on failure the input itself must be what is expected.
    QCOMPARE(succeeds ? out : document, expected);
    if (!succeeds)
        QCOMPARE(out, QByteArray("untouched"));
}

// Clamped values the rows show: font sizes to 1000, columns to 32, colspan to 1000, blur and
// stdDeviation to 100, numOctaves to 8, feMorphology radius to 25. An empty expected value means
// the document must be refused.
void TestBookDocument::clamps_data()
{
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("expected"); // empty: not shown
    const QByteArray head = "<head><title>T</title></head>";
    const QByteArray policed = "<head>" + kMeta + "<title>T</title></head>";
    const QByteArray svgNs = "xmlns=\"http://www.w3.org/2000/svg\"";

    QTest::newRow("XHTML style element and attributes")
            << Filter::XhtmlPolicy
            << kRoot + "<head><title>T</title><style>p { font-size: 1e6px }\nh1 { color: red }</style></head>"
                       "<body style=\"column-count:100000\"><table><tr><td colspan='100000' rowspan=\"2\">x</td></tr></table></body></html>"
            << kRoot + "<head>" + kMeta + "<title>T</title><style>p { font-size: 1000px }\nh1 { color: red }</style></head>"
                       "<body style=\"column-count:32\"><table><tr><td colspan='1000' rowspan=\"2\">x</td></tr></table></body></html>";
    QTest::newRow("XHTML drawing inside a page")
            << Filter::XhtmlPolicy
            << kRoot + head + "<body><svg " + svgNs + "><filter id=\"f\"><feGaussianBlur stdDeviation=\"1e6\"/>"
                              "<feTurbulence numOctaves=\"100\"/></filter><style>rect{filter:blur(1e6px)}</style>"
                              "<text font-size=\"99999\" filter=\"url(#f)\">x</text></svg></body></html>"
            << kRoot + policed + "<body><svg " + svgNs + "><filter id=\"f\"><feGaussianBlur stdDeviation=\"100\"/>"
                                 "<feTurbulence numOctaves=\"8\"/></filter><style>rect{filter:blur(100px)}</style>"
                                 "<text font-size=\"1000\" filter=\"url(#f)\">x</text></svg></body></html>";
    // What the parser reads through references and sections is clamped as read, and written anew.
    QTest::newRow("XHTML references and CDATA")
            << Filter::XhtmlPolicy
            << kRoot + "<head><style><![CDATA[p{font-size:1e6px}]]></style></head>"
                       "<body><p style=\"font-size&#58;&#49;e6px\">x</p><td colspan=\"&#49;00000\"/></body></html>"
            << kRoot + "<head>" + kMeta + "<style>p{font-size:1000px}</style></head>"
                       "<body><p style=\"font-size:1000px\">x</p><td colspan=\"1000\"/></body></html>";
    // An element inside a style element is dropped with its text, leaving the clamped declaration.
    QTest::newRow("XHTML style holding an element")
            << Filter::XhtmlPolicy << kRoot + "<head><style>p{font-size:1e6px<b>x</b>}</style></head></html>"
            << kRoot + "<head>" + kMeta + "<style>p{font-size:1000px}</style></head></html>";
    // A rule whose selector holds 20 sibling combinators is dropped whole; the next rule stays.
    QTest::newRow("XHTML overlong selector in a style element")
            << Filter::XhtmlPolicy << kRoot + "<head><style>" + QByteArray("p ~ ").repeated(20) + "p { color: red } q { x: y }</style></head></html>"
            << kRoot + "<head>" + kMeta + "<style> q { x: y }</style></head></html>";
    const QByteArray entity = "<!DOCTYPE html [<!ENTITY big \"<td colspan='100000'>x</td>\">]>";
    // An element that an entity brings cannot be rewritten, so a value to clamp there refuses the
    // page.
    QTest::newRow("XHTML element an entity brings, to clamp: not shown")
            << Filter::XhtmlPolicy << entity + kRoot + "<body><table><tr>&big;</tr></table></body></html>" << QByteArray();
    const QByteArray small = "<!DOCTYPE html [<!ENTITY e \"<b>x</b>\">]>" + kRoot + "<head><style>p{color:red}</style></head><body>&e;</body></html>";
    QTest::newRow("XHTML entities bringing nothing to clamp") << Filter::XhtmlPolicy << small << QByteArray(small).replace("<head>", "<head>" + kMeta);

    // In HTML, named references such as &colon; are decoded before clamping; a rowspan with no
    // table around it is expected at 65534.
    QTest::newRow("HTML style element and attributes")
            << Filter::HtmlPolicy
            << QByteArray("<html><head><STYLE>p{font-size:1e6px}</STYLE></head><body style=filter:blur(1e6px)>"
                          "<TD COLSPAN=100000 ROWSPAN='70000'><p style=\"font-size&colon;1e6px\">")
            << "<html><head>" + kMeta + "<STYLE>p{font-size:1000px}</STYLE></head><body style=filter:blur(100px)>"
                                        "<TD COLSPAN=1000 ROWSPAN='65534'><p style=\"font-size:1000px\">";
    QTest::newRow("HTML drawing with references in its style element")
            << Filter::HtmlPolicy << QByteArray("<svg><style>p{font-size&colon;1e6px}</style><feMorphology radius=1e6 /></svg>")
            << kMeta + "<svg><style>p{font-size:1000px}</style><feMorphology radius=25 /></svg>";
    const QByteArray plainHtml = "<html><head><style>p { font-size: 1.2em; columns: 2 }</style></head>"
                                 "<body><td colspan=3 style=\"text-shadow: 1px 1px 2px #999\">x</td></body></html>";
    QTest::newRow("HTML with nothing to clamp") << Filter::HtmlPolicy << plainHtml << QByteArray(plainHtml).replace("<head>", "<head>" + kMeta);

    // A rowspan reaches a little past its row group at most: the engine makes every row it reaches.
    QTest::newRow("XHTML rowspans within their groups")
            << Filter::XhtmlPolicy
            << kRoot + head + "<body><table><tbody><tr><td rowspan=\"70000\">a</td><td rowspan=\"3\">b</td></tr>"
                              "<tr><td rowspan=\"100\">c</td></tr></tbody><tr><td rowspan=\"66\">d</td></tr></table></body></html>"
            << kRoot + policed + "<body><table><tbody><tr><td rowspan=\"66\">a</td><td rowspan=\"3\">b</td></tr>"
                                 "<tr><td rowspan=\"65\">c</td></tr></tbody><tr><td rowspan=\"65\">d</td></tr></table></body></html>";
    // HTML tables as the tree builder groups them: a nested table and a thead form their own
    // groups, so n and h get 65, while x, with two rows in its group, keeps 66.
    QTest::newRow("HTML rowspans, groups as the tree builder makes them")
            << Filter::HtmlPolicy
            << QByteArray("<table><tr><td rowspan=70000>a<tr><td rowspan=100>b<table><td rowspan=99>n</table><td rowspan=80>c</table>"
                          "<table><thead><tr><th rowspan=99>h</thead><tr><td rowspan=66>x<tr><td>y</table>")
            << kMeta + "<table><tr><td rowspan=66>a<tr><td rowspan=65>b<table><td rowspan=65>n</table><td rowspan=65>c</table>"
                       "<table><thead><tr><th rowspan=65>h</thead><tr><td rowspan=66>x<tr><td>y</table>";
    // SVG drawings in data URLs become the empty "data:," even behind a character reference, while
    // a PNG data URL stays.
    QTest::newRow("XHTML data: drawings")
            << Filter::XhtmlPolicy
            << kRoot + head + "<body><img src=\"data:image/svg+xml,%3Csvg/%3E\" alt=\"\"/><svg " + svgNs
                    + " xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image xlink:href=\"&#100;ata:image/svg+xml,x\"/></svg>"
                      "<img src=\"data:image/png;base64,AAAA\" alt=\"\"/></body></html>"
            << kRoot + policed + "<body><img src=\"data:,\" alt=\"\"/><svg " + svgNs
                    + " xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image xlink:href=\"data:,\"/></svg>"
                      "<img src=\"data:image/png;base64,AAAA\" alt=\"\"/></body></html>";
    // A default attribute from the document type cannot be rewritten in place, so one needing a
    // clamp refuses the page; the next row shows a harmless default kept.
    QTest::newRow("XHTML attribute defaulted by the document type, to clamp: not shown")
            << Filter::XhtmlPolicy
            << "<!DOCTYPE html [<!ATTLIST img src CDATA \"data:image/svg+xml,x\">]>" + kRoot + head + "<body><img alt=\"\"/></body></html>"
            << QByteArray();
    const QByteArray defaulted = "<!DOCTYPE html [<!ATTLIST img src CDATA \"a.png\">]>" + kRoot + head + "<body><img alt=\"\"/></body></html>";
    QTest::newRow("XHTML attribute defaulted, nothing to clamp")
            << Filter::XhtmlPolicy << defaulted << QByteArray(defaulted).replace("<head>", "<head>" + kMeta);
    QTest::newRow("HTML data: drawings")
            << Filter::HtmlPolicy
            << QByteArray("<img src=data:image/svg+xml;base64,PHN2Zy8+><table><td background=\"&#100;ata:image/svg+xml,x\">")
            << kMeta + "<img src=data:,><table><td background=\"data:,\">";
    // Written anew by withoutScripts, so the output ends with a newline; accumulate="sum" becomes
    // none and each number of the stdDeviation pair is clamped.
    QTest::newRow("SVG drawing")
            << Filter::WithoutScripts
            << "<svg " + svgNs + "><style>g{-webkit-filter:blur(1e6px)}</style>"
                                 "<filter id=\"f\"><feGaussianBlur stdDeviation=\"1e6 1e6\"><animate attributeName=\"stdDeviation\" "
                                 "to=\"1e6\" accumulate=\"sum\"/></feGaussianBlur></filter><g style=\"font-size:1e6px\"/></svg>"
            << "<svg " + svgNs + "><style>g{-webkit-filter:blur(100px)}</style>"
                                 "<filter id=\"f\"><feGaussianBlur stdDeviation=\"100 100\"><animate attributeName=\"stdDeviation\" "
                                 "to=\"100\" accumulate=\"none\"/></feGaussianBlur></filter><g style=\"font-size:1000px\"/></svg>\n";
    // CDATA sections and a comment in one style element are read together, clamped and written as
    // plain text; the other style element, with nothing to clamp, keeps its CDATA.
    QTest::newRow("SVG style in CDATA with a comment")
            << Filter::WithoutScripts
            << "<svg " + svgNs + "><style><![CDATA[text{font-size:1e6px}]]><!-- x --></style><style><![CDATA[g{x:y}]]></style></svg>"
            << "<svg " + svgNs + "><style>text{font-size:1000px}</style><style><![CDATA[g{x:y}]]></style></svg>\n";
    QTest::newRow("XML document of XHTML elements, rowspan")
            << Filter::WithoutScripts
            << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><table><tr><td rowspan=\"100\">x</td></tr></table></body></html>")
            << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><table><tr><td rowspan=\"65\">x</td></tr></table></body></html>\n");
}

// Values no book uses are clamped in every kind of document, as the engine
// reads them; a document with nothing to clamp is served as before.
void TestBookDocument::clamps()
{
    QFETCH(Filter, filter);
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, expected);
    QByteArray out;
    QString error;
    bool served = false;
    // Rows name the filter; the three calls share one output and error so the checks after the
    // switch apply to any of them.
    switch (filter) {
    case Filter::XhtmlPolicy:
        served = BookDocument::withPolicyXhtml(document, kMeta, &out, &error);
        break;
    case Filter::HtmlPolicy:
        served = BookDocument::withPolicyHtml(document, kMeta, &out, &error);
        break;
    case Filter::WithoutScripts:
        served = BookDocument::withoutScripts(document, &out, &error);
        break;
    }
    // A row with empty expected output must be refused with an error.
    QCOMPARE(served, !expected.isEmpty());
    if (served)
        QCOMPARE(out, expected);
    else
        QVERIFY(!error.isEmpty());
}

void TestBookDocument::dataUrls_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<qint64>("bound");
    // R stands for each reader URL after the regular expression in dataUrls() replaces it.
    QTest::addColumn<QByteArray>("expected"); // each reader's URL written R
    QTest::addColumn<QStringList>("held"); // type: bytes
    // One mebibyte, far above every payload in these rows.
    const qint64 any = 1 << 20;
    const QByteArray png = "data:image/png;base64,iVBORw0KGgo=";
    const QStringList pngHeld{QString::fromLatin1("image/png: \x89PNG\r\n\x1a\n")};
    // Values are rewritten in double quotes, the leading space dropped, the #v fragment kept after
    // the reader URL, and the unquoted poster quoted.
    QTest::newRow("img, SVG image, link, poster")
            << "<img src=\"" + png + "\"/><svg:image xlink:href=' data:image/svg+xml,%3Csvg/%3E#v'/>"
               "<link rel=\"stylesheet\" href=\"data:text/css,p%7Bcolor:red%7D\"/><video poster=" + png + "></video>"
            << any << QByteArray("<img src=\"R\"/><svg:image xlink:href=\"R#v\"/><link rel=\"stylesheet\" href=\"R\"/><video poster=\"R\"></video>")
            << (pngHeld + QStringList{"image/svg+xml: <svg/>", "text/css: p{color:red}"});
    QTest::newRow("references in a value")
            << QByteArray("<img src=\"&#100;ata:image/svg+xml,&lt;svg/&gt;\"/>") << any << QByteArray("<img src=\"R\"/>")
            << QStringList{"image/svg+xml: <svg/>"};
    // Inside a srcset only the data URL candidate is replaced; the others and their descriptors
    // keep their bytes.
    QTest::newRow("srcset")
            << "<img srcset=\"a.png 1x, " + png + " 2x,b.png 3x\"/>" << any << QByteArray("<img srcset=\"a.png 1x, R 2x,b.png 3x\"/>")
            << pngHeld;
    // The style attribute is rewritten in double quotes, keeping its entity references as written;
    // @import and a font url in the style element are replaced too.
    QTest::newRow("style attribute and element")
            << "<p style='background: url(" + png + ") &amp; &#233;'>x</p><style>@import \"data:text/css,q{}\";"
               "@font-face{src:url( 'data:font/woff2;base64,d09GMg==' )}</style>"
            << any << QByteArray("<p style=\"background: url(R) &amp; &#233;\">x</p><style>@import \"R\";@font-face{src:url( \"R\" )}</style>")
            << (pngHeld + QStringList{"text/css: q{}", "font/woff2: wOF2"});
    // Links, frames, objects, audio and use elements keep their data URLs, and nothing is held.
    QTest::newRow("links, frames, objects, media and uses keep theirs")
            << QByteArray("<a href=\"data:image/png,x\">a</a><iframe src=\"data:image/png,x\"></iframe><object data=\"data:image/png,x\"/>"
                          "<audio src=\"data:image/png,x\"/><use xlink:href=\"data:image/svg+xml,x#a\"/>")
            << any
            << QByteArray("<a href=\"data:image/png,x\">a</a><iframe src=\"data:image/png,x\"></iframe><object data=\"data:image/png,x\"/>"
                          "<audio src=\"data:image/png,x\"/><use xlink:href=\"data:image/svg+xml,x#a\"/>")
            << QStringList();
    // An HTML data URL, a data URL in text and one with invalid base64 stay as they are.
    QTest::newRow("pages, text and broken base64 keep theirs")
            << QByteArray("<img src=\"data:text/html,x\"/><p>\"data:image/png,x\"</p><img src=\"data:image/png;base64,*\"/>") << any
            << QByteArray("<img src=\"data:text/html,x\"/><p>\"data:image/png,x\"</p><img src=\"data:image/png;base64,*\"/>")
            << QStringList();
    // With a bound of 8 bytes the first 5 bytes are held; the next 4 would make 9, so that URL
    // stays; the third is the same data as the first, reuses its held entry, and so only one entry
    // is listed.
    QTest::newRow("past the bound")
            << QByteArray("<img src=\"data:image/png,12345\"/><img src=\"data:image/png,6789\"/><img src=\"data:image/png,12345\"/>")
            << qint64(8) << QByteArray("<img src=\"R\"/><img src=\"data:image/png,6789\"/><img src=\"R\"/>")
            << QStringList{"image/png: 12345"};
}

// A document's data: URLs of images, drawings, fonts and sheets become the
// reader's own, their bytes held for the page within a bound; any other stays.
void TestBookDocument::dataUrls()
{
    QFETCH(QByteArray, document);
    QFETCH(qint64, bound);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, held);
    // The reader's data files go under /book/7, and the bound is the total of bytes held for the
    // page.
    DataUrls urls(QStringLiteral("/book/7"), bound);
    QString written = QString::fromUtf8(BookDocument::withDataUrlsServed(document, &urls));
    // The 40 hex digits of each file name are replaced so rows need not know them.
    written.replace(QRegularExpression(QStringLiteral("file:///book/7/\\.tarvello-data/[0-9a-f]{40}")), QStringLiteral("R"));
    QCOMPARE(written.toUtf8(), expected);
    QStringList found;
    for (const DataUrls::Held &one : urls.held()) {
        found << one.type + QStringLiteral(": ") + QString::fromLatin1(one.bytes);
        // Each held file's path must be recognised as a reader URL under the same book root.
        QVERIFY(DataUrls::isReaderUrl(QUrl::fromLocalFile(one.path), QStringLiteral("/book/7")));
    }
    QCOMPARE(found, held);
}

// Runs the tests with a core application, no GUI.
QTEST_GUILESS_MAIN(TestBookDocument)
#include "tst_bookdocument.moc"
