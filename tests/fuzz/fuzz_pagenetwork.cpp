// What the reader page's network access serves for the URLs a page asks for:
// each line of the input is a reference (a method "POST " or "HEAD " may come
// first), resolved against a chapter of a small unpacked book the way the page
// resolves its links, and asked of one fresh access manager in turn, each
// reply read to its end. The book holds pages, a drawing, a style sheet, an
// image, a font, files over their size limits, and links to a folder and a
// file outside it; another book's folder lies beside it. Nothing outside the
// book and nothing over its limit is ever served; a page comes with the
// policy, a drawing without scripts; any other file of the book comes as it is;
// every request that is no file or program resource is refused, a data: URL
// too. The data: URLs of a page served (an image and a drawing with a script)
// are asked for at once by the reader's URLs it names in their place: the
// image comes as it is, the drawing without its script.

#include "appglobals.h"
#include "archive/privatetempfolder.h"
#include "fuzzgui.h"
#include "fuzzsupport.h"
#include "page/booknetworkaccessmanager.h"
#include "css/epubcss.h"
#include "singleton.h"
#include "tmpappsettings.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace {

const bool kApplication = FuzzSupport::setApplicationMaker(&FuzzGui::makeApplication);

const QByteArray kOutside = "OUTSIDE-THE-BOOK";
const QByteArray kTooLarge = "TOO-LARGE";
const qint64 kSizeLimit = 8192;
const int kMaxRequests = 16;
const QByteArray kDataImage = QByteArray("\x89PNG\r\n\x1a\n", 8) + "in a data: URL";
const QByteArray kDataDrawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"f()\"><script>f()</script><rect/></svg>";

struct Book {
    QUrl chapter;
    QSet<QByteArray> dataFiles; // what a file that is no page may be served as
};

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    FuzzSupport::writeFile(path, bytes);
}

const Book &book()
{
    static const Book laidOut = [] {
        TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
        for (const char *key : {"maxResourceBytes", "maxFontBytes", "maxImageBytes"})
            settings->setLimit(QStringLiteral("bookLimits/") + QLatin1String(key), kSizeLimit);

        const QString root = PrivateTempFolder::path() + QStringLiteral("/7");
        const QString folder = root + QStringLiteral("/OEBPS/");
        const QByteArray page = "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T"
                                "</title><link rel=\"stylesheet\" href=\"../Styles/s.css\"/></head><body><p uid=\"p1\">"
                                "In the book <img src=\"../Images/p.png\"/><img src=\"data:image/png;base64,"
                + kDataImage.toBase64() + "\"/><img src=\"data:image/svg+xml," + QUrl::toPercentEncoding(kDataDrawing)
                + "\"/></p><script>alert(1)</script></body></html>";
        put(root + QStringLiteral("/mimetype"), "application/epub+zip");
        put(root + QStringLiteral("/META-INF/container.xml"),
            "<?xml version=\"1.0\"?><container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
            "<rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>");
        put(folder + QStringLiteral("content.opf"), "<package xmlns=\"http://www.idpf.org/2007/opf\"/>");
        put(folder + QStringLiteral("Text/c1.xhtml"), page);
        put(folder + QStringLiteral("Text/with space.xhtml"), page);
        put(folder + QString::fromUtf8("Text/\xc3\xbcn\xc3\xaf.xhtml"), page);
        put(folder + QStringLiteral("Text/c2.html"), "<!DOCTYPE html><html><head><title>H</title></head>"
                                                     "<body onload=\"f()\"><p>In the book</p></body></html>");
        put(folder + QStringLiteral("Images/d.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" onload=\"f()\">"
            "<script>f()</script><g id=\"g\"><rect/></g><use xlink:href=\"#g\"/>"
            "<use xlink:href=\"../Text/away/secret.svg#s\"/></svg>");
        put(folder + QStringLiteral("Styles/s.css"), "p { -epub-hyphens: auto; color: red }");
        put(folder + QStringLiteral("Images/p.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + "in the book");
        put(folder + QStringLiteral("Fonts/f.otf"), "OTTO in the book");
        put(folder + QStringLiteral("Misc/notes.txt"), "in the book");
        const QByteArray padding = kTooLarge.repeated(int(kSizeLimit / kTooLarge.size()) + 1);
        const QByteArray body = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>";
        put(folder + QStringLiteral("Text/big.xhtml"), body + padding + "</body></html>");
        put(folder + QStringLiteral("Images/big.png"), padding);
        put(folder + QStringLiteral("Fonts/big.otf"), padding);

        const QString outside = FuzzSupport::scratchPath(QStringLiteral("outside"));
        const QByteArray drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"s\"><text>";
        put(outside + QStringLiteral("/secret.xhtml"), body + kOutside + "</body></html>");
        put(outside + QStringLiteral("/secret.svg"), drawing + kOutside + "</text></g></svg>");
        put(outside + QStringLiteral("/secret.css"), kOutside);
        put(PrivateTempFolder::path() + QStringLiteral("/8/OEBPS/Text/c1.xhtml"), kOutside);
        QFile::link(outside, folder + QStringLiteral("Text/away"));
        QFile::link(outside + QStringLiteral("/secret.css"), folder + QStringLiteral("Styles/leak.css"));
        currentBookFolder = folder;

        Book made;
        made.chapter = QUrl::fromLocalFile(folder + QStringLiteral("Text/c1.xhtml"));
        const QStringList dataFiles{"OEBPS/Styles/s.css", "OEBPS/Images/p.png", "OEBPS/Fonts/f.otf",
                                    "OEBPS/Misc/notes.txt", "OEBPS/content.opf", "mimetype"};
        for (const QString &name : dataFiles) {
            QFile file(root + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly))
                made.dataFiles << file.readAll();
        }
        made.dataFiles << EpubCss::withEngineNames(QByteArray("p { -epub-hyphens: auto; color: red }")) << kDataImage;
        return made;
    }();
    return laidOut;
}

bool isPage(const QString &type)
{
    return type.startsWith(QLatin1String("text/html")) || type == QLatin1String("application/xhtml+xml");
}

bool isXml(const QString &type)
{
    return type == QLatin1String("image/svg+xml") || type == QLatin1String("application/xml");
}

// Asks manager for url by method and checks what it is given; the reader's
// URLs a page names in place of its data: URLs go into dataUrls.
void check(BookNetworkAccessManager *manager, const QByteArray &method, const QUrl &url, QList<QUrl> *dataUrls)
{
    const Book &laidOut = book();
    const QNetworkRequest request(url);
    QNetworkReply *reply = method == "POST" ? manager->post(request, QByteArray("x"))
            : method == "HEAD"              ? manager->head(request)
                                            : manager->get(request);
    bool finished = false;
    QObject watch;
    QObject::connect(reply, &QNetworkReply::finished, &watch, [&finished] { finished = true; });
    FuzzSupport::check(FuzzSupport::runEventsUntil([&finished] { return finished; }),
                       "a reply of the page's network access never finishes");
    const QByteArray body = reply->readAll();
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    const QString scheme = url.scheme();

    FuzzSupport::check(!body.contains(kOutside), "a file outside the book is served");
    FuzzSupport::check(!body.contains(kTooLarge), "a file over its size limit is served");
    if (scheme != QLatin1String("file") && scheme != QLatin1String("qrc"))
        FuzzSupport::check(reply->error() == QNetworkReply::ContentAccessDenied, "a request leaves the book");
    if (scheme == QLatin1String("file") && reply->error() == QNetworkReply::NoError) {
        FuzzSupport::check(reply->rawHeader("Content-Security-Policy") == BookNetworkAccessManager::policy(),
                           "a file of the book is served without the policy");
        // What a HEAD request is given is not read.
        if (method != "HEAD" && isPage(type)) {
            FuzzSupport::check(body.contains(BookNetworkAccessManager::policyMeta()),
                               "a page is served without the policy");
            static const QRegularExpression reader(QStringLiteral("src=\"(file:[^\"]*/\\.tarvello-data/[^\"]*)\""));
            for (auto it = reader.globalMatch(QString::fromUtf8(body)); dataUrls && it.hasNext();)
                dataUrls->append(QUrl(it.next().captured(1)));
        }
        if (method != "HEAD" && isXml(type))
            FuzzSupport::check(!body.contains("<script") && !body.contains("onload"),
                               "a drawing is served with a script");
        if (method != "HEAD" && !isPage(type) && !isXml(type))
            FuzzSupport::check(laidOut.dataFiles.contains(body), "a file of the book is served changed");
    }
    reply->deleteLater();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    FuzzSupport::check(kApplication, "no application");
    const Book &laidOut = book();
    auto manager = std::make_unique<BookNetworkAccessManager>();
    const QList<QByteArray> lines = FuzzSupport::bytes(data, size).split('\n').mid(0, kMaxRequests);
    for (QByteArray line : lines) {
        QByteArray method = "GET";
        for (const char *other : {"POST ", "HEAD "}) {
            if (line.startsWith(other)) {
                method = QByteArray(other).trimmed();
                line = line.mid(5);
            }
        }
        QList<QUrl> dataUrls;
        check(manager.get(), method, laidOut.chapter.resolved(QUrl(QString::fromUtf8(line))), &dataUrls);
        for (const QUrl &url : qAsConst(dataUrls))
            check(manager.get(), "GET", url, nullptr);
    }
    manager.reset();
    return 0;
}
