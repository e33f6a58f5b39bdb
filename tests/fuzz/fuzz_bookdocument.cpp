// What the reader's page is served of a book's file: the input is a chapter,
// frame or drawing of a book. A page given the policy is still well-formed
// XHTML with the policy in it; an XML document written without scripts reads
// back with no script element and no event handler, and stays so when
// written again. Anchors keep a well-formed page well-formed, each is given
// once, and a page anchored once is left as it is. An HTML page keeps every
// byte it came with around its anchors, gets the anchors an XHTML page gets
// when both are UTF-8, and keeps every byte through the policy and the
// engine's names of its styles. Counting nesting and use copies ends on every
// input, and a document within small bounds is within larger ones. A style
// sheet given the engine's names keeps all it held, unless values in it were
// clamped. Clamping a sheet, declarations or attributes ends on every input,
// leaves nothing more to clamp when done again, and a served page, drawing or
// sheet is clamped once and for all: serving it again changes nothing. A
// document's runs of combining marks and words and its animations of
// filters, once bounded, stay so, and a well-formed one stays well-formed.
//
// Use copies are also counted into the other files of a book: the input, split
// at bytes 0x01 (which no XML holds), is the chapter and then the files
// "1.svg", "2.svg" and "3.svg" beside it; the parts after the first are also
// the attributes of an element named by the last part (name, value, ...). A
// graph kept from one document to the next, as the page keeps it, takes none
// of them that a graph of its own refuses (it refuses more only once the page
// has named a file by more URLs than it is served), and reads each file once.
//
// The data: URLs a document or sheet names are served by URLs of the reader's
// own: a well-formed document stays so, nothing is left to serve when done
// again, and what is held stays within its bound.

#include "archive/booklimits.h"
#include "fuzzsupport.h"
#include "memorybookfiles.h"
#include "page/bookdocument.h"
#include "page/dataurls.h"
#include "css/cssclamps.h"
#include "css/epubcss.h"
#include "page/svgusegraph.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <QTextCodec>
#include <QXmlStreamReader>

namespace {

const QString kChapter = QStringLiteral("Text/c.xhtml");

const QByteArray kMeta = "<meta xmlns=\"http://www.w3.org/1999/xhtml\" http-equiv=\"Content-Security-Policy\" "
                         "content=\"script-src 'none'\"/>";

bool hasScripts(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name().compare(QLatin1String("script"), Qt::CaseInsensitive) == 0)
            return true;
        for (const QXmlStreamAttribute &attribute : reader.attributes())
            if (attribute.name().startsWith(QLatin1String("on"), Qt::CaseInsensitive))
                return true;
    }
    return reader.hasError();
}

// Whether every uid of the document is a different one; false when it is
// not well-formed.
bool uidsDiffer(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    QSet<QString> seen;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString uid = reader.attributes().value(QLatin1String("uid")).toString();
        if (uid.isEmpty())
            continue;
        if (seen.contains(uid))
            return false;
        seen.insert(uid);
    }
    return !reader.hasError();
}

using Files = QMap<QString, QByteArray>;

Files filesOf(const QList<QByteArray> &parts)
{
    Files files;
    for (int i = 1; i < parts.size() && i <= 3; ++i)
        files.insert(QStringLiteral("Text/%1.svg").arg(i), parts.at(i));
    return files;
}

bool within(const QByteArray &document, const QString &path, const Files &files, const BookLimits &limits, bool html)
{
    MemoryBookFiles book(files);
    SvgUseGraph uses = book.graph();
    const QUrl url = MemoryBookFiles::urlOf(path);
    return html ? BookDocument::htmlWithinBounds(document, url, &uses, limits, nullptr)
                : BookDocument::withinBounds(document, url, &uses, limits, nullptr);
}

void checkBounds(const QByteArray &document, const Files &files)
{
    BookLimits small;
    small.maxElementDepth = 8;
    small.maxSvgUseExpansion = 40;
    if (within(document, kChapter, files, small, false))
        FuzzSupport::check(within(document, kChapter, files, BookLimits(), false),
                           "a document within small bounds passes the default ones");
    if (within(document, kChapter, files, small, true))
        FuzzSupport::check(within(document, kChapter, files, BookLimits(), true),
                           "an HTML page within small bounds passes the default ones");

    MemoryBookFiles book(files);
    SvgUseGraph page = book.graph();
    const auto sameCount = [&](const QByteArray &served, const QString &path, bool html) {
        const QUrl url = MemoryBookFiles::urlOf(path);
        const bool kept = html ? BookDocument::htmlWithinBounds(served, url, &page, small, nullptr)
                               : BookDocument::withinBounds(served, url, &page, small, nullptr);
        FuzzSupport::check(!kept || within(served, path, files, small, html),
                           "a graph kept for the page takes a document a graph of its own refuses");
    };
    sameCount(document, kChapter, false);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        sameCount(it.value(), it.key(), false);
    sameCount(document, kChapter, true);
    sameCount(document, kChapter, false);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        FuzzSupport::check(book.reads(it.key()) <= 1, "a graph kept for the page read a file twice");
}

bool isWellFormed(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// Bounding the runs and blocks of a text and the animations of filters
// changes a document only where it says so, leaves nothing more to bound when done
// again, and keeps a well-formed document well-formed. An XML document that is
// not well-formed is read up to its fault, and its bytes that its encoding does
// not read are written back as others: bounded again it may be read further.
void checkBoundedRuns(const QByteArray &document)
{
    BookLimits small;
    small.maxCombiningMarks = 2;
    small.maxWordLength = 8;
    small.maxBlockLength = 40;
    small.maxBlockDirectionChanges = 6;
    small.maxAnimationRepeats = 1;
    for (const BookDocument::Kind kind : {BookDocument::Kind::XhtmlPage, BookDocument::Kind::HtmlPage, BookDocument::Kind::XmlDocument}) {
        QByteArray bounded;
        QStringList changes;
        if (!BookDocument::withBoundedRuns(document, kind, small, &bounded, &changes, nullptr))
            continue;
        FuzzSupport::check(!changes.isEmpty() || bounded == document, "a document with nothing bounded changed");
        const bool wellFormed = isWellFormed(document);
        if (kind != BookDocument::Kind::HtmlPage && !wellFormed)
            continue;
        QByteArray twice;
        QStringList again;
        FuzzSupport::check(BookDocument::withBoundedRuns(bounded, kind, small, &twice, &again, nullptr) && again.isEmpty()
                                   && twice == bounded,
                           "a document with its runs bounded changes when bounded again");
        if (kind != BookDocument::Kind::HtmlPage)
            FuzzSupport::check(isWellFormed(bounded), "bounding runs made a well-formed document one that is not");
    }
}

// Whether every byte of part is in whole, in the same order.
bool holdsInOrder(const QByteArray &whole, const QByteArray &part)
{
    int at = 0;
    for (const char c : part) {
        at = whole.indexOf(c, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

// Whether the document is read as UTF-8, without a byte order mark, to its
// last byte (an XHTML page drops a character its end cuts off).
bool isWholeUtf8WithoutMark(const QByteArray &document)
{
    const QTextCodec *codec = BookDocument::xmlCodec(document);
    if (QTextCodec::codecForUtfText(document, nullptr) || !codec || codec->mibEnum() != 106)
        return false;
    QTextCodec::ConverterState state;
    codec->toUnicode(document.constData(), document.size(), &state);
    return state.remainingChars == 0;
}

void checkHtmlAnchors(const QByteArray &document, bool anchoredAsXhtml, const QByteArray &asXhtml)
{
    QByteArray anchored;
    const bool given = BookDocument::withHtmlAnchors(document, &anchored, nullptr);
    if (isWholeUtf8WithoutMark(document))
        FuzzSupport::check(given == anchoredAsXhtml && (!given || anchored == asXhtml),
                           "an HTML page in UTF-8 gets other anchors than an XHTML page");
    if (!given || anchored == document)
        return;
    FuzzSupport::check(holdsInOrder(anchored, document), "anchors changed bytes of an HTML page");
    QByteArray twice;
    FuzzSupport::check(BookDocument::withHtmlAnchors(anchored, &twice, nullptr) && twice == anchored,
                       "an anchored HTML page changes when anchored again");
    QByteArray page;
    BookDocument::withPolicyHtml(anchored, kMeta, &page, nullptr);
}

void checkDataUrls(const QByteArray &document)
{
    const QString root = QStringLiteral("/book/7");
    const qint64 bound = 4096;
    DataUrls urls(root, bound);
    const QByteArray served = BookDocument::withDataUrlsServed(document, &urls);
    qint64 held = 0;
    for (const DataUrls::Held &one : urls.held()) {
        held += one.bytes.size();
        FuzzSupport::check(DataUrls::isReaderUrl(QUrl::fromLocalFile(one.path), root), "a data: URL is held outside its folder");
    }
    FuzzSupport::check(held <= bound, "the data: URLs of a document hold more than their bound");
    QByteArray inert;
    if (BookDocument::withoutScripts(document, &inert, nullptr))
        FuzzSupport::check(BookDocument::withoutScripts(served, &inert, nullptr),
                           "serving its data: URLs made a document one that is not well-formed");
    DataUrls again(root, qint64(1) << 40);
    BookDocument::withDataUrlsServed(served, &again);
    FuzzSupport::check(urls.passed() > 0 || again.held().isEmpty(), "a document's data: URLs are served again");
    DataUrls sheet(root, qint64(1) << 40);
    const QString css = sheet.inStyleSheet(QString::fromLatin1(document));
    DataUrls sheetAgain(root, qint64(1) << 40);
    sheetAgain.inStyleSheet(css);
    FuzzSupport::check(sheetAgain.held().isEmpty(), "a sheet's data: URLs are served again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QList<QByteArray> parts = input.split('\x01');
    const QByteArray document = parts.first();

    QByteArray page;
    if (BookDocument::withPolicyXhtml(document, kMeta, &page, nullptr)) {
        QByteArray again;
        FuzzSupport::check(BookDocument::withPolicyXhtml(page, kMeta, &again, nullptr),
                           "an XHTML page given the policy is no longer well-formed XHTML");
    }

    QByteArray anchored;
    const bool anchoredAsXhtml = BookDocument::withAnchors(document, &anchored, nullptr);
    if (anchoredAsXhtml && anchored != document) {
        QByteArray policed;
        FuzzSupport::check(BookDocument::withPolicyXhtml(anchored, kMeta, &policed, nullptr) || page.isEmpty(),
                           "anchors made an XHTML page one that is not shown");
        FuzzSupport::check(uidsDiffer(anchored), "an anchored page holds a uid twice or is not well-formed");
        QByteArray twice;
        FuzzSupport::check(BookDocument::withAnchors(anchored, &twice, nullptr) && twice == anchored,
                           "an anchored page changes when anchored again");
    }

    checkHtmlAnchors(document, anchoredAsXhtml, anchored);
    checkBoundedRuns(document);

    QByteArray html;
    BookDocument::withPolicyHtml(document, kMeta, &html, nullptr);
    const QTextCodec *utf16 = QTextCodec::codecForUtfText(document, nullptr);
    // Clamps rewrite numbers and drop rules: only a page without either keeps every byte.
    const bool mayClamp = std::any_of(document.cbegin(), document.cend(), [](char c) { return (c >= '0' && c <= '9') || c == '{'; });
    if ((!utf16 || utf16->mibEnum() == 106) && !mayClamp)
        FuzzSupport::check(holdsInOrder(html, document), "the policy or the engine's names lost bytes of an HTML page");

    checkBounds(document, filesOf(parts));
    checkDataUrls(document);

    QByteArray inert;
    if (BookDocument::withoutScripts(document, &inert, nullptr)) {
        FuzzSupport::check(!hasScripts(inert), "an XML document written without scripts still holds one");
        QByteArray twice;
        FuzzSupport::check(BookDocument::withoutScripts(inert, &twice, nullptr) && twice == inert,
                           "an XML document written without scripts changes when written again");
    }

    const QByteArray sheet = EpubCss::withEngineNames(document);
    const QString text = QString::fromLatin1(document);
    const QString clampedSheet = CssClamps::clampedSheet(text);
    if (clampedSheet == text && !QTextCodec::codecForUtfText(document, nullptr) && !document.contains('\0'))
        FuzzSupport::check(sheet.size() >= document.size() && (sheet.size() == document.size()) == (sheet == document),
                           "a style sheet given the engine's names lost some of its text");
    FuzzSupport::check(CssClamps::clampedSheet(clampedSheet) == clampedSheet, "a clamped sheet is clamped again");
    const QString declarations = CssClamps::clampedDeclarations(text);
    FuzzSupport::check(CssClamps::clampedDeclarations(declarations) == declarations, "clamped declarations are clamped again");
    FuzzSupport::check(EpubCss::withEngineNames(sheet) == EpubCss::withEngineNames(CssClamps::clampedSheet(QString::fromLatin1(sheet)).toLatin1())
                               || document.contains('\0') || QTextCodec::codecForUtfText(document, nullptr),
                       "a served sheet is clamped again");

    // The parts after the document as an element's attributes: name, value, name, value.
    QVector<CssClamps::Attribute> attributes;
    for (int i = 1; i + 1 < parts.size(); i += 2)
        attributes.append({QString::fromUtf8(parts.at(i)), QString::fromUtf8(parts.at(i + 1))});
    if (!attributes.isEmpty()) {
        const QString element = QString::fromUtf8(parts.last()).left(16);
        CssClamps::clampAttributes(element, &attributes);
        QVector<CssClamps::Attribute> again = attributes;
        FuzzSupport::check(!CssClamps::clampAttributes(element, &again), "clamped attributes are clamped again");
    }

    if (!page.isEmpty()) {
        QByteArray once;
        BookDocument::withPolicyXhtml(document, QByteArray(), &once, nullptr);
        QByteArray onceMore;
        BookDocument::withPolicyXhtml(once, QByteArray(), &onceMore, nullptr);
        FuzzSupport::check(onceMore == once || EpubCss::mayNeedEngineNames(document), "a served page is clamped again");
    }
    if (!html.isEmpty() && (!utf16 || utf16->mibEnum() == 106)) {
        QByteArray once;
        BookDocument::withPolicyHtml(document, QByteArray(), &once, nullptr);
        QByteArray onceMore;
        BookDocument::withPolicyHtml(once, QByteArray(), &onceMore, nullptr);
        FuzzSupport::check(onceMore == once || EpubCss::mayNeedEngineNames(document), "a served HTML page is clamped again");
    }
    return 0;
}
