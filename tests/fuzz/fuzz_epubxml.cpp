// The container, package, navigation and encryption readers. The first byte
// of the input picks the file its rest stands for (container, package, NCX,
// navigation document; with its high bit set META-INF/encryption.xml too) in
// an otherwise sound small book, stored uncompressed. The book is
// read as the window reads it (EPUBModel: open, contents, details, the tree
// of contents as the window and as the book preparer make it) and as the
// unpacker reads it (EpubReader on a mapped archive).

#include "EPUBModel.h"
#include "archive/mappedarchive.h"
#include "book/readingorder.h"
#include "bookencryption.h"
#include "contentstree.h"
#include "epubfixture.h"
#include "epubreader.h"
#include "epubrendition.h"
#include "fuzzsupport.h"
#include "page/resourcefallbacks.h"
#include "store/jsonparser.h"
#include "treemodel.h"

#include <quazip.h>

namespace {

const QByteArray kContainer = "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                              "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                              "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
                              "</rootfiles></container>\n";
const QByteArray kNcxPackage = EpubFixture::package("<item id=\"ncx\" href=\"toc.ncx\"/><item id=\"c1\" href=\"c1.xhtml\"/>",
                                                    "<spine toc=\"ncx\"><itemref idref=\"c1\"/></spine>");
const QByteArray kNavPackage = EpubFixture::package("<item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\"/>"
                                                    "<item id=\"c1\" href=\"c1.xhtml\"/>",
                                                    "<spine><itemref idref=\"c1\"/></spine>");
const QByteArray kNcx = EpubFixture::ncx("<docTitle><text>T</text></docTitle>",
                                         "<navPoint><navLabel><text>One</text></navLabel><content src=\"c1.xhtml\"/></navPoint>");
const QByteArray kEncryption = "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                               "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                               "<enc:EncryptionMethod Algorithm=\"http://www.idpf.org/2008/embedding\"/><enc:CipherData>"
                               "<enc:CipherReference URI=\"OEBPS/c1.xhtml\"/></enc:CipherData></enc:EncryptedData></encryption>";
const QByteArray kNav = "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><body>"
                        "<nav epub:type=\"toc\"><ol><li><a href=\"c1.xhtml\">One</a></li></ol></nav></body></html>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    if (size < 1)
        return 0;
    // Only the low two bits choose the file, so the high bit acts on its own. For example, 0x83
    // gives 131 % 4 = 3, which puts the input in nav.xhtml and in META-INF/encryption.xml.
    const int which = data[0] % 4;
    const QByteArray text = FuzzSupport::bytes(data + 1, size - 1);

    EpubFixture book;
    book.addFile(QStringLiteral("mimetype"), "application/epub+zip", 0);
    book.addFile(QStringLiteral("META-INF/container.xml"), which == 0 ? text : kContainer, 0);
    // The fuzzed package replaces both packages. A fuzzed navigation document only gets read under
    // the package that names it as nav, so choice 3 switches to kNavPackage. Choices 0 and 2 keep
    // the NCX package.
    book.addFile(QStringLiteral("OEBPS/content.opf"), which == 1 ? text : which == 3 ? kNavPackage : kNcxPackage, 0);
    book.addFile(QStringLiteral("OEBPS/toc.ncx"), which == 2 ? text : kNcx, 0);
    book.addFile(QStringLiteral("OEBPS/nav.xhtml"), which == 3 ? text : kNav, 0);
    book.addFile(QStringLiteral("OEBPS/c1.xhtml"), "<html><body><p>c</p></body></html>", 0);
    book.addFile(QStringLiteral("META-INF/encryption.xml"), (data[0] & 0x80) ? text : kEncryption, 0);
    const QString archive = FuzzSupport::scratchPath(QStringLiteral("book.epub"));
    // A book that cannot be written has nothing to read, so the input ends without a check.
    if (!book.write(archive))
        return 0;

    {
        // The braces end the model's life, and close it, before the archive is opened a second
        // time for the unpacker's reading below.
        EPUBModel model;
        // Only a model whose open returns 0 is read further.
        if (model.open(archive) == 0) {
            // The contents entries are the "data" list of the JSON text getIOC returns. The
            // window's tree and the preparer's ContentsTree both build from this same list.
            const QVariantList entries = JsonParser().parseObject(model.getIOC().toUtf8()).value("data").toList();
            // These results are dropped, because the reading itself is what is exercised here.
            model.getBookDetails();
            model.getTOC();
            TreeModel tree;
            tree.setModelData(entries);
            const ContentsTree contents = ContentsTree::build(entries);
            // ContentsTree keeps three parallel lists, and each row must have its own file and
            // fragment at the same index.
            FuzzSupport::check(contents.files.size() == contents.rows.size()
                                       && contents.fragments.size() == contents.rows.size(),
                               "a contents row has no file or fragment");
            const EpubPackage package = model.package();
            const EpubRendition rendition(package);
            rendition.layoutOf(QStringLiteral("OEBPS/c1.xhtml"));
            rendition.itemFlow(QStringLiteral("OEBPS/c1.xhtml"));
            QByteArray page("<html/>");
            // Decoding runs on a small page with no third argument, whatever the encryption file
            // lists for the chapter.
            BookEncryption(package).decode(QStringLiteral("OEBPS/c1.xhtml"), &page, nullptr);
            const ReadingOrder order(package);
            for (int i = 0; i < order.size(); ++i)
                FuzzSupport::check(!order.at(i).file.isEmpty(), "a reading-order entry shows no file");
            // The walk starts at the first file and follows nextFile until it returns a negative
            // value. Each step must move strictly forward, and previousFile must lead back to
            // where the step began.
            for (int at = order.first(), next = order.nextFile(at); next >= 0; at = next, next = order.nextFile(at)) {
                FuzzSupport::check(next > at, "a step goes back");
                FuzzSupport::check(order.previousFile(next) == at, "a step back is not the step before");
            }
            ResourceFallbacks(package).fallbackOf(QStringLiteral("OEBPS/c1.xhtml"));
        }
        model.close();
    }

    // This second, independent reading maps the same archive and hands QuaZip to EpubReader, as
    // the unpacker does.
    MappedArchive mapped;
    QuaZip zip;
    if (mapped.open(archive, &zip)) {
        // These are the default limits, unlike the fuzzed sizes the model saw.
        EpubReader reader(&zip, BookLimits(), archive);
        EpubPackage package;
        // Navigation is read only from a package that reads with result 0.
        if (reader.readPackage(&package) == 0) {
            const EpubNavigation navigation = reader.readNavigation(package);
            // An entry without menuLevel reads as 0 and passes the check, so only an explicit
            // negative level fails.
            for (const QVariant &entry : navigation.entries)
                FuzzSupport::check(entry.toMap().value(QStringLiteral("menuLevel")).toInt() >= 0,
                                   "a contents level below 0");
        }
        // The zip is closed only when the mapping opened; a failed open leaves nothing to close.
        zip.close();
    }
    return 0;
}
