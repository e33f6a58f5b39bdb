/*
 * Runs a local HTTPS server that stands in for the book service, the bookstore page and the update
 * host during tests. start() creates the certificate authority and a signing key pair, builds the
 * EPUB archives still waiting for a folder, and listens on localhost. Each accepted connection
 * becomes a server-side QSslSocket. readFrom() cuts the decrypted stream into requests, and
 * dispatch() routes each one, takes any scripted Fault for its route and builds the answer through
 * answerFor(). send() or drip() then writes it. Accounts, sessions keyed by device id, books,
 * covers, archives, per-account annotations, the recorded requests and the fault queues live in
 * the object. A device must log in before the list, data and upload routes answer OK.
 */
#include "bookservicestandin.h"

#include "epubfixture.h"
#include "searchindexfixture.h"
#include "store/jsonparser.h"
#include "store/jsonserializer.h"
#include "tmpappsettings.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <sodium.h>

#include <memory>

namespace {

// Blank line that ends an HTTP head; readFrom() searches for it, and the body starts right after
// its four bytes.
const QByteArray kHeadEnd = QByteArrayLiteral("\r\n\r\n");
// Upper bound on bytes queued in the socket (plain plus encrypted) before send() waits for
// encryptedBytesWritten to write more.
const qint64 kSendWindow = qint64(256) * 1024;
// Size of each write while pumping an answer into the socket.
const int kSendChunk = 64 * 1024;

// A 4 x 6 pixel PNG.
const QByteArray kCover = QByteArray::fromHex(
        "89504e470d0a1a0a0000000d49484452000000040000000608020000006b5ba8220000001149444154789c63083ef8088e18"
        "28e500001ebf2f1119985e960000000049454e44ae426082");

// Text for the status line. Any status not listed, for example a scripted 418, gets the generic
// phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Every service reply and the version list are serialized as JSON through the store's own
// serializer.
QByteArray json(const QVariant &value)
{
    return JsonSerializer().serialize(value);
}

// Percent-decoded form fields; "+" stays a plus, as the client encodes it.
QHash<QString, QString> formFields(const QByteArray &body)
{
    // A pair without '=' gives the name with an empty value, and a repeated name keeps its last
    // value. For example, "userName=a%40b&password=p+q" gives userName "a@b" and password "p+q".
    QHash<QString, QString> fields;
    for (const QByteArray &pair : body.split('&')) {
        const int equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

// The device id is the first capture of each service path, and the book id (which may be negative)
// is the capture after it. answerFor() reads both back into the request.
const QRegularExpression kBookListPath(QStringLiteral("^/dev/Books/get/deviceid=([^;]*);json;noToc$"));
const QRegularExpression kBookDataPath(
        QStringLiteral("^/dev/Books/get/deviceid=([^;]*);id=(-?\\d+);full;json;arr_idx_numeric;public$"));
const QRegularExpression kUploadPath(QStringLiteral("^/dev/sync/annotations/deviceId=([^;]*);json$"));
const QRegularExpression kCoverPath(QStringLiteral("^/files/covers/(-?\\d+)\\.png$"));
const QRegularExpression kArchivePath(QStringLiteral("^/files/books/(-?\\d+)\\.epub$"));

// Drops the query, so "/files/covers/7.png?x=1" is routed as "/files/covers/7.png". Routing and
// the path patterns compare only this part.
QString pathOf(const QByteArray &target)
{
    return QString::fromLatin1(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
}

// Builds an XHTML chapter whose heading is the title and whose text appears in two paragraphs, p1
// and p2. Its searchable text is therefore heading, text, text, the same string the search-index
// row in generatedArchive() stores.
QByteArray chapter(const QString &title, const QString &text)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>"
            + title.toHtmlEscaped().toUtf8() + "</title></head><body>\n<h1 uid=\"h1\">" + title.toHtmlEscaped().toUtf8()
            + "</h1>\n<p uid=\"p1\">" + text.toHtmlEscaped().toUtf8() + "</p>\n<p uid=\"p2\">"
            + text.toHtmlEscaped().toUtf8() + "</p>\n</body></html>\n";
}

// An EPUB 2 book as the service ships it: package and chapters under OEBPS/,
// and the search index of its chapters ("index.sqlite", table "toc": one row
// per chapter, by its table-of-contents id, with its text as read).
QByteArray generatedArchive(const QString &folder, int id, const QString &title, const QString &author)
{
    // Two fixed chapters per book. Their files match the manifest and NCX entries below, and their
    // order gives the index ids.
    struct Chapter {
        QString file;
        QString heading;
        QString text;
    };
    const QList<Chapter> chapters{{QStringLiteral("Text/chapter1.xhtml"), QStringLiteral("Chapter One"),
                                   QStringLiteral("The first chapter of %1.").arg(title)},
                                  {QStringLiteral("Text/chapter2.xhtml"), QStringLiteral("Chapter Two"),
                                   QStringLiteral("The second chapter of %1.").arg(title)}};
    // Title and author are escaped once and reused in the package metadata and the NCX head.
    const QString t = title.toHtmlEscaped();
    const QString a = author.toHtmlEscaped();
    EpubFixture book;
    book.addFile(QStringLiteral("mimetype"), "application/epub+zip", 0);
    book.addContainer(QStringLiteral("OEBPS/content.opf"));
    book.addFile(QStringLiteral("OEBPS/content.opf"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"id\">\n"
                 "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>"
                         + t.toUtf8()
                         + "</dc:title><dc:creator>" + a.toUtf8() + "</dc:creator><dc:identifier id=\"id\">standin-"
                         + QByteArray::number(id) + "</dc:identifier></metadata>\n<manifest>\n"
                                                    "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                                                    "<item id=\"c1\" href=\"Text/chapter1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                                                    "<item id=\"c2\" href=\"Text/chapter2.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                                                    "</manifest>\n<spine toc=\"ncx\"><itemref idref=\"c1\"/><itemref idref=\"c2\"/></spine>\n</package>\n");
    book.addFile(QStringLiteral("OEBPS/toc.ncx"),
                 EpubFixture::ncx(QStringLiteral("<docTitle><text>%1</text></docTitle><docAuthor><text>%2</text></docAuthor>")
                                          .arg(t, a),
                                  QStringLiteral("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>Chapter One</text></navLabel>"
                                                 "<content src=\"Text/chapter1.xhtml\"/></navPoint>\n"
                                                 "<navPoint id=\"n2\" playOrder=\"2\"><navLabel><text>Chapter Two</text></navLabel>"
                                                 "<content src=\"Text/chapter2.xhtml\"/></navPoint>")));
    QList<SearchIndexFixture::Row> rows;
    for (int i = 0; i < chapters.size(); ++i) {
        const Chapter &c = chapters.at(i);
        book.addFile(QStringLiteral("OEBPS/") + c.file, chapter(c.heading, c.text));
        // Row ids are id * 100 + 1 and id * 100 + 2, the same ids addBook() gives the book's
        // table-of-contents entries. Book 7, for example, has rows 701 and 702, so a search hit
        // names a known TOC entry.
        rows.append({id * 100 + i + 1, c.heading + QLatin1Char('\n') + c.text + QLatin1Char('\n') + c.text, c.file, c.heading});
    }
    // If the index database, the archive file or the read-back fails, the function returns an
    // empty array. Callers store that as the archive's bytes.
    const QByteArray index = SearchIndexFixture::database(rows);
    if (index.isEmpty())
        return QByteArray();
    book.addFile(QStringLiteral("OEBPS/index.sqlite"), index);
    // The archive is written to disk under the folder as book-<id>.epub and read back, so the
    // bytes served are exactly the file EpubFixture produced.
    const QString path = folder + QStringLiteral("/book-%1.epub").arg(id);
    if (!book.write(path))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Collects an annotation element's attributes, then the text of each child element, read until the
// element closes. A child with the same name as an attribute overwrites it, because it is inserted
// later.
QVariantMap annotationFrom(QXmlStreamReader &xml, const QString &element)
{
    QVariantMap fields;
    const QXmlStreamAttributes attributes = xml.attributes();
    for (const QXmlStreamAttribute &attribute : attributes)
        fields.insert(attribute.name().toString(), attribute.value().toString());
    // readNextStartElement() stops at the end of the annotation element, so the caller's reader
    // continues after it.
    while (xml.readNextStartElement())
        fields.insert(xml.name().toString(), xml.readElementText(QXmlStreamReader::IncludeChildElements));
    Q_UNUSED(element)
    return fields;
}

} // namespace

// Header names compare case-insensitively, as HTTP requires. Headers keep arrival order, and the
// first match wins.
bool BookServiceStandIn::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray BookServiceStandIn::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// The default installer is a shell script that only creates a marker file named installer-started
// in its working directory. This lets a test see that the downloaded installer was run.
BookServiceStandIn::BookServiceStandIn(QObject *parent)
    : QTcpServer(parent)
{
    m_installer = "#!/bin/sh\n# stand-in installer\ntouch \"$(pwd)/installer-started\"\n";
}

BookServiceStandIn::~BookServiceStandIn() = default;

// Fails before listening if libsodium cannot initialise or the authority cannot create its
// certificates in the folder.
bool BookServiceStandIn::start(const QString &folder, quint16 port)
{
    if (sodium_init() < 0 || !m_authority.createOnce(folder))
        return false;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // A fresh Ed25519 key pair is made on every start. Signatures from sign() are therefore valid
    // only against the releasePublicKey() of the same run.
    crypto_sign_keypair(publicKey, secretKey);
    m_publicKey = QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey);
    m_secretKey = QByteArray(reinterpret_cast<const char *>(secretKey), sizeof secretKey);
    // The stack copy of the secret key is wiped once it has been copied into m_secretKey.
    sodium_memzero(secretKey, sizeof secretKey);
    m_folder = folder;
    // Books added before start() had no folder for their archive files. They are generated now,
    // and the pending list is emptied.
    for (auto it = m_pendingArchives.cbegin(); it != m_pendingArchives.cend(); ++it)
        m_archives.insert(it.key(), generatedArchive(folder, it.key(), it.value().first, it.value().second));
    m_pendingArchives.clear();
    // Listens only on the loopback address. With port 0 the system picks a free port, which host()
    // then reports.
    return listen(QHostAddress::LocalHost, port);
}

// Uses the numeric loopback address and the actual port, so URLs stay correct when the port was
// chosen by the system.
QString BookServiceStandIn::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

QString BookServiceStandIn::caFile() const
{
    return m_authority.caCertificatePath();
}

QUrl BookServiceStandIn::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://") + host() + path);
}

// Points the services, bookstore and update hosts at this server. It also adds the authority's CA
// file so the client accepts the server certificate.
void BookServiceStandIn::useInSettings(TmpAppSettings *settings) const
{
    settings->setServicesHost(host());
    settings->setBookstoreHost(host());
    settings->setUpdateHost(host());
    settings->setExtraCaFile(caFile());
}

// The first account added becomes the default user for bookData(int). With an empty contact, the
// details are made up from the user name: a first name and an email address.
void BookServiceStandIn::addAccount(const QString &userName, const QString &password, const QVariantMap &contact)
{
    m_passwords.insert(userName, password);
    if (m_firstAccount.isEmpty())
        m_firstAccount = userName;
    QVariantMap details = contact;
    if (details.isEmpty()) {
        details.insert(QStringLiteral("firstName"), userName);
        details.insert(QStringLiteral("email"), userName + QStringLiteral("@example.org"));
    }
    m_contacts.insert(userName, details);
}

void BookServiceStandIn::addBook(int id, const QString &title, const QString &author, const QString &publisher)
{
    // An empty cover URL stays empty in storage. bookData() fills it with this server's address
    // when the data is served.
    QVariantMap cover{{QStringLiteral("url"), QString()}};
    QVariantMap description{{QStringLiteral("title"), title}, {QStringLiteral("cover"), cover}};
    // The list record is shorter than the full book data: id, title under description "1", authors
    // and publishers. bookList() returns it as it is.
    m_records.insert(id, QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("description"), QVariantMap{{QStringLiteral("1"), QVariantMap{{QStringLiteral("title"), title}}}}}, {QStringLiteral("authors"), QVariantList{QVariantMap{{QStringLiteral("name"), author}}}}, {QStringLiteral("publishers"), QVariantList{QVariantMap{{QStringLiteral("name"), publisher}}}}});
    // TOC ids follow id * 100 + n, matching the rows of the generated search index.
    const auto tocEntry = [id](int n, const QString &file) {
        return QVariantMap{{QStringLiteral("id"), id * 100 + n},
                           {QStringLiteral("destination"), QStringLiteral("Text/") + file},
                           {QStringLiteral("children"), QVariantList()}};
    };
    // The book starts with empty highlight, note and public-note groups and an empty data URL.
    // Both are filled per request by bookData().
    m_bookData.insert(id, QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("description"), QVariantMap{{QStringLiteral("1"), description}}}, {QStringLiteral("toc"), QVariantList{tocEntry(1, QStringLiteral("chapter1.xhtml")), tocEntry(2, QStringLiteral("chapter2.xhtml"))}}, {QStringLiteral("bookData"), QVariantMap{{QStringLiteral("data"), QString()}}}, {QStringLiteral("annotations"), QVariantMap{{QStringLiteral("highlights"), QVariantMap()}, {QStringLiteral("notes"), QVariantMap()}, {QStringLiteral("publicNotes"), QVariantMap()}}}});
    // Adding a book again resets the annotations every account uploaded for it.
    for (QMap<int, QVariantMap> &annotations : m_accountAnnotations)
        annotations.remove(id);
    m_covers.insert(id, kCover);
    // Without a folder, meaning before start(), the archive is queued as title and author and
    // built in start().
    if (m_folder.isEmpty())
        m_pendingArchives.insert(id, qMakePair(title, author));
    else
        m_archives.insert(id, generatedArchive(m_folder, id, title, author));
}

// Removing the pending entry keeps start() from replacing these bytes with a generated archive.
void BookServiceStandIn::setArchive(int id, const QByteArray &bytes)
{
    m_pendingArchives.remove(id);
    m_archives.insert(id, bytes);
}

QByteArray BookServiceStandIn::archive(int id) const
{
    return m_archives.value(id);
}

void BookServiceStandIn::setCover(int id, const QByteArray &bytes)
{
    m_covers.insert(id, bytes);
}

QByteArray BookServiceStandIn::cover(int id) const
{
    return m_covers.value(id);
}

// The addresses inside are made when the data is served, so they name the
// port the server listens on.
QVariantMap BookServiceStandIn::bookData(int id) const
{
    return bookData(id, m_firstAccount);
}

// Returns an empty map for an unknown id. When the user has uploaded annotations for the book,
// they replace the stored groups as a whole.
QVariantMap BookServiceStandIn::bookData(int id, const QString &userName) const
{
    QVariantMap data = m_bookData.value(id);
    if (data.isEmpty())
        return data;
    if (m_accountAnnotations.value(userName).contains(id))
        data.insert(QStringLiteral("annotations"), m_accountAnnotations.value(userName).value(id));
    QVariantMap description = data.value(QStringLiteral("description")).toMap();
    QVariantMap one = description.value(QStringLiteral("1")).toMap();
    QVariantMap cover = one.value(QStringLiteral("cover")).toMap();
    if (cover.contains(QStringLiteral("url")) && cover.value(QStringLiteral("url")).toString().isEmpty()) {
        cover.insert(QStringLiteral("url"), url(QStringLiteral("/files/covers/%1.png").arg(id)).toString());
        one.insert(QStringLiteral("cover"), cover);
        description.insert(QStringLiteral("1"), one);
        data.insert(QStringLiteral("description"), description);
    }
    QVariantMap bookData = data.value(QStringLiteral("bookData")).toMap();
    // Likewise the data field gets the archive address, such as /files/books/7.epub on this
    // server, when it is empty.
    if (bookData.contains(QStringLiteral("data")) && bookData.value(QStringLiteral("data")).toString().isEmpty()) {
        bookData.insert(QStringLiteral("data"), url(QStringLiteral("/files/books/%1.epub").arg(id)).toString());
        data.insert(QStringLiteral("bookData"), bookData);
    }
    return data;
}

void BookServiceStandIn::setBookData(int id, const QVariantMap &data)
{
    // Replacing a book's data also drops every account's uploaded annotations for it, so the new
    // data is what gets served.
    m_bookData.insert(id, data);
    for (QMap<int, QVariantMap> &annotations : m_accountAnnotations)
        annotations.remove(id);
}

QVariantMap BookServiceStandIn::bookRecord(int id) const
{
    return m_records.value(id);
}

// Forgets every device's login. Further list, data and upload requests answer LOGIN_REQUIRED until
// the device logs in again.
void BookServiceStandIn::expireSessions()
{
    m_sessions.clear();
}

void BookServiceStandIn::setUpdate(const QString &version, const QByteArray &installer)
{
    m_version = version;
    m_installer = installer;
}

// The signature covers the installer bytes that the Installer route serves, so setUpdate() changes
// both together.
QVariantMap BookServiceStandIn::versionList() const
{
    return QVariantMap{{QStringLiteral("Windows"),
                        QVariantMap{{QStringLiteral("version"), m_version},
                                    {QStringLiteral("path"), url(QStringLiteral("/tarvello/installer")).toString()},
                                    {QStringLiteral("signature"), QString::fromLatin1(sign(m_installer))}}}};
}

QByteArray BookServiceStandIn::sign(const QByteArray &bytes) const
{
    // Before start() no secret key exists, and the signature is empty.
    if (m_secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return QByteArray();
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(bytes.constData()),
                         static_cast<unsigned long long>(bytes.size()),
                         reinterpret_cast<const unsigned char *>(m_secretKey.constData()));
    return QByteArray(reinterpret_cast<const char *>(signature), sizeof signature).toBase64();
}

QByteArray BookServiceStandIn::releasePublicKey() const
{
    return m_publicKey.toBase64();
}

// Once-faults queue per route and each is used by exactly one request, in the order they were
// pushed.
void BookServiceStandIn::pushFault(Route route, const Fault &fault)
{
    m_onceFaults[route].append(fault);
}

// A sticky fault applies to every request on its route that finds no once-fault queued.
void BookServiceStandIn::setFault(Route route, const Fault &fault)
{
    m_stickyFaults.insert(route, fault);
}

void BookServiceStandIn::clearFaults()
{
    m_onceFaults.clear();
    m_stickyFaults.clear();
}

// Once-faults take precedence over the sticky one. With neither, a default-constructed Fault is
// returned, which the code treats as no fault.
BookServiceStandIn::Fault BookServiceStandIn::takeFault(Route route)
{
    QList<Fault> &once = m_onceFaults[route];
    if (!once.isEmpty())
        return once.takeFirst();
    return m_stickyFaults.value(route);
}

// Requests come back in arrival order, with the device and book ids that answerFor() parsed.
QList<BookServiceStandIn::Request> BookServiceStandIn::requests(Route route) const
{
    QList<Request> found;
    for (const Request &r : m_requests)
        if (r.route == route)
            found << r;
    return found;
}

QList<BookServiceStandIn::Route> BookServiceStandIn::routeOrder() const
{
    QList<Route> order;
    for (const Request &r : m_requests)
        order << r.route;
    return order;
}

QString BookServiceStandIn::routeName(Route route)
{
    switch (route) {
    case Login: return QStringLiteral("login");
    case BookList: return QStringLiteral("list");
    case BookData: return QStringLiteral("data");
    case Upload: return QStringLiteral("upload");
    case Cover: return QStringLiteral("cover");
    case Archive: return QStringLiteral("archive");
    case Bookstore: return QStringLiteral("bookstore");
    case VersionList: return QStringLiteral("versions");
    case Changelog: return QStringLiteral("changelog");
    case Installer: return QStringLiteral("installer");
    case Unknown: break;
    }
    return QStringLiteral("unknown");
}

// Both method and path must match. A GET to the login path, for example, is Unknown and answered
// 404. The query string plays no part.
BookServiceStandIn::Route BookServiceStandIn::routeOf(const QByteArray &method, const QByteArray &target)
{
    const QString path = pathOf(target);
    const bool get = method == "GET";
    const bool post = method == "POST";
    if (post && path == QLatin1String("/dev/Users/login/"))
        return Login;
    if (get && kBookListPath.match(path).hasMatch())
        return BookList;
    if (get && kBookDataPath.match(path).hasMatch())
        return BookData;
    if (post && kUploadPath.match(path).hasMatch())
        return Upload;
    if (get && kCoverPath.match(path).hasMatch())
        return Cover;
    if (get && kArchivePath.match(path).hasMatch())
        return Archive;
    if (get && path == bookstorePath())
        return Bookstore;
    if (get && path == QLatin1String("/tarvello/versions"))
        return VersionList;
    if (get && path == QLatin1String("/tarvello/changelog"))
        return Changelog;
    if (get && path == QLatin1String("/tarvello/installer"))
        return Installer;
    return Unknown;
}

// Counts direct child sockets still connected. Sockets waiting for deleteLater are children but no
// longer connected.
int BookServiceStandIn::openConnections() const
{
    int open = 0;
    for (const QSslSocket *socket : findChildren<QSslSocket *>(QString(), Qt::FindDirectChildrenOnly))
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void BookServiceStandIn::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    // If the descriptor cannot be adopted, the socket is discarded and no connection is tracked.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_authority.serverCertificate());
    socket->setPrivateKey(m_authority.serverKey());
    // The socket is the context of each connection, so these handlers go away with it.
    connect(socket, &QSslSocket::readyRead, socket, [this, socket] { readFrom(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A remote close is left to the disconnected connection above, which already deletes the
    // socket.
    connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            socket->deleteLater();
    });
    // readyRead fires only with decrypted data, after the handshake started here completes.
    socket->startServerEncryption();
}

// Requests may follow one another on a kept connection; each is answered once
// its head and its whole body (by Content-Length) have arrived.
void BookServiceStandIn::readFrom(QSslSocket *socket)
{
    // Bytes left over from an incomplete request are kept in a dynamic property on the socket and
    // put in front of the new ones.
    QByteArray buffer = socket->property("standinBuffer").toByteArray() + socket->readAll();
    for (;;) {
        const int headEnd = buffer.indexOf(kHeadEnd);
        if (headEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        // Only the method and target are used. The HTTP version on the request line is ignored.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qint64 length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            // Lines without a name before a colon are skipped.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append(qMakePair(name, value));
            // Without a Content-Length the body is empty, and the request is answered as soon as
            // its head is complete.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        const int bodyStart = headEnd + kHeadEnd.size();
        // If the body has not fully arrived, the loop stops and the whole request stays buffered.
        // For example, a 100-byte body with 40 bytes received waits for the next readyRead.
        if (buffer.size() - bodyStart < length)
            break;
        request.body = buffer.mid(bodyStart, int(length));
        // Removes this request from the buffer so the loop can handle a following one already
        // received on the same connection.
        buffer.remove(0, bodyStart + int(length));
        request.received = QDateTime::currentDateTimeUtc();
        dispatch(socket, request);
    }
    socket->setProperty("standinBuffer", buffer);
}

void BookServiceStandIn::dispatch(QSslSocket *socket, const Request &arrived)
{
    // A copy is made because answerFor() writes the route's parsed ids into it before it is
    // recorded.
    Request request = arrived;
    request.route = routeOf(request.method, request.target);
    // The fault is taken before answering, so a once-fault applies to this request even if it is
    // never sent.
    const Fault fault = takeFault(request.route);
    const Answer answer = answerFor(request, fault);
    m_requests.append(request);
    // The signal carries the index of the request in the recorded list.
    emit requestReceived(m_requests.size() - 1);
    // A hanging fault answers nothing, unless a cut length is set. Then the cut answer is sent,
    // and the connection stays open because send() sees hang.
    if (fault.hang) {
        if (fault.cutAfter >= 0)
            send(socket, answer, fault);
        return;
    }
    QPointer<QSslSocket> guarded(socket);
    if (fault.delayMs > 0) {
        // The timer belongs to the socket, and the QPointer is checked before sending, so a client
        // that gave up in the meantime gets nothing.
        QTimer::singleShot(fault.delayMs, socket, [guarded, answer, fault] {
            if (guarded)
                send(guarded, answer, fault);
        });
    } else {
        send(socket, answer, fault);
    }
}

// The socket is fed a window at a time as its encrypted bytes leave: one
// large write stalls after a few records.
void BookServiceStandIn::send(QSslSocket *socket, const Answer &answer, const Fault &fault)
{
    const bool stall = fault.hang;
    // Content-Length still counts the full body plus extraLength. A 1000-byte body cut at 100, for
    // example, announces 1000 and sends 100, so the client sees a short read.
    const QByteArray body = fault.cutAfter >= 0 ? answer.body.left(int(fault.cutAfter)) : answer.body;
    const QByteArray whole = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status)
            + (answer.location.isEmpty() ? QByteArray() : "\r\nLocation: " + answer.location)
            + "\r\nContent-Type: " + answer.contentType + "\r\nContent-Length: "
            + QByteArray::number(answer.body.size() + fault.extraLength) + "\r\nConnection: close\r\n\r\n" + body;
    // A dripping answer bypasses the window pump and sends the whole response, head included, byte
    // by byte.
    if (fault.dripMs > 0) {
        drip(socket, whole, fault.dripMs);
        return;
    }
    auto pending = std::make_shared<QByteArray>(whole);
    auto closing = std::make_shared<bool>(false);
    // Each run writes 64 KiB chunks while less than 256 KiB are queued. A 1 MiB answer thus starts
    // with about four chunks, and the rest follows as encryptedBytesWritten reports bytes leaving.
    const auto pump = [socket, pending, closing, stall] {
        while (!pending->isEmpty() && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kSendWindow) {
            const QByteArray chunk = pending->left(kSendChunk);
            pending->remove(0, chunk.size());
            socket->write(chunk);
        }
        // The closing flag makes the disconnect happen only once, although the pump runs again on
        // later encryptedBytesWritten signals. Under a hang the connection is never closed here.
        if (pending->isEmpty() && !stall && !*closing) {
            *closing = true;
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, pump);
    pump();
}

// One byte per interval, so the connection is never idle for long; it closes
// once all is sent (or the client gives up).
void BookServiceStandIn::drip(QSslSocket *socket, const QByteArray &bytes, int intervalMs)
{
    // The timer is a child of the socket, so it stops when the socket is deleted.
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent] {
        // With 100 bytes at 50 ms, the last byte leaves after about five seconds, and the next
        // tick closes the connection.
        if (*sent >= bytes.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(bytes.mid((*sent)++, 1));
    });
    timer->start(intervalMs);
}

BookServiceStandIn::Answer BookServiceStandIn::answerFor(Request &request, const Fault &fault)
{
    // The route's parsed ids are written into the request so the recorded copy carries them.
    const QString path = pathOf(request.target);
    Answer answer;
    switch (request.route) {
    case Login:
        answer = login(request, fault);
        break;
    case BookList:
        request.deviceId = kBookListPath.match(path).captured(1);
        answer = bookList(request, fault);
        break;
    case BookData: {
        const QRegularExpressionMatch m = kBookDataPath.match(path);
        request.deviceId = m.captured(1);
        request.bookId = m.captured(2).toInt();
        answer = bookDataAnswer(request, fault);
        break;
    }
    case Upload:
        request.deviceId = kUploadPath.match(path).captured(1);
        answer = upload(request, fault);
        break;
    case Cover:
        request.bookId = kCoverPath.match(path).captured(1).toInt();
        answer.contentType = "image/png";
        // A missing cover gives an empty body and status 404. Archives below follow the same rule.
        answer.body = m_covers.value(request.bookId);
        if (!m_covers.contains(request.bookId))
            answer.status = 404;
        break;
    case Archive:
        request.bookId = kArchivePath.match(path).captured(1).toInt();
        answer.contentType = "application/epub+zip";
        answer.body = m_archives.value(request.bookId);
        if (!m_archives.contains(request.bookId))
            answer.status = 404;
        break;
    case Bookstore:
        answer = bookstorePage(request);
        break;
    case VersionList:
        answer.body = json(versionList());
        break;
    case Changelog:
        answer.contentType = "text/html; charset=utf-8";
        // The version is escaped before going into the page heading.
        answer.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Changes</title></head><body>"
                      "<h1>Tarvello Reader "
                + m_version.toHtmlEscaped().toUtf8() + "</h1>"
                                                       "<ul><li>Faster synchronisation.</li><li>Fixes in the library.</li></ul></body></html>";
        break;
    case Installer:
        answer.contentType = "application/octet-stream";
        answer.body = m_installer;
        break;
    case Unknown:
        answer.status = 404;
        answer.contentType = "text/plain";
        answer.body = "not found";
        break;
    }
    // A scripted HTTP status or body overrides whatever the route built. The content type stays
    // the route's.
    if (fault.httpStatus != 0)
        answer.status = fault.httpStatus;
    if (!fault.body.isNull())
        answer.body = fault.body;
    return answer;
}

BookServiceStandIn::Answer BookServiceStandIn::serviceReply(const QByteArray &status, const QVariant &result,
                                                            const Fault &fault) const
{
    Answer answer;
    // A scripted service status replaces the one the handler chose, but the result is kept.
    QVariantMap reply{{QStringLiteral("status"),
                       QString::fromUtf8(fault.serviceStatus.isNull() ? status : fault.serviceStatus)}};
    // An empty QVariantMap is valid and is written as an empty result object. A default QVariant,
    // as LOGIN_REQUIRED uses, leaves the result out.
    if (result.isValid())
        reply.insert(QStringLiteral("result"), result);
    answer.body = json(reply);
    return answer;
}

BookServiceStandIn::Answer BookServiceStandIn::login(Request &request, const Fault &fault)
{
    const QHash<QString, QString> fields = formFields(request.body);
    const QString user = fields.value(QStringLiteral("userName"));
    request.deviceId = fields.value(QStringLiteral("deviceID"));
    // An unknown user and a wrong password both deny.
    const bool known = m_passwords.contains(user) && m_passwords.value(user) == fields.value(QStringLiteral("password"));
    // A scripted service status also denies, and no session is created.
    if (!known || !fault.serviceStatus.isNull())
        return serviceReply("REQUEST_DENIED", QVariantMap(), fault);
    // Sessions are keyed by the device id from the form. Later routes find the user through the
    // device id in their path.
    m_sessions.insert(request.deviceId, user);
    return serviceReply("OK", QVariantMap{{QStringLiteral("contact"), m_contacts.value(user)}}, fault);
}

BookServiceStandIn::Answer BookServiceStandIn::bookList(const Request &request, const Fault &fault) const
{
    if (!m_sessions.contains(request.deviceId))
        return serviceReply("LOGIN_REQUIRED", QVariant(), fault);
    QVariantList list;
    // Records come out in ascending book id, the order QMap iterates in.
    for (const QVariantMap &record : m_records)
        list << record;
    return serviceReply("OK", list, fault);
}

BookServiceStandIn::Answer BookServiceStandIn::bookDataAnswer(const Request &request, const Fault &fault) const
{
    if (!m_sessions.contains(request.deviceId))
        return serviceReply("LOGIN_REQUIRED", QVariant(), fault);
    // An unknown book is refused even with a valid session.
    if (!m_bookData.contains(request.bookId))
        return serviceReply("REQUEST_DENIED", QVariant(), fault);
    QVariantMap data = bookData(request.bookId, m_sessions.value(request.deviceId));
    // A wrong id makes the reply name a book other than the one requested.
    if (fault.wrongId != 0)
        data.insert(QStringLiteral("id"), fault.wrongId);
    return serviceReply("OK", data, fault);
}

BookServiceStandIn::Answer BookServiceStandIn::upload(const Request &request, const Fault &fault)
{
    if (!m_sessions.contains(request.deviceId))
        return serviceReply("LOGIN_REQUIRED", QVariant(), fault);
    // A scripted answer stands in for the service's own: the data stays as it was.
    if (!fault.serviceStatus.isNull() || fault.httpStatus != 0 || fault.hang || fault.cutAfter >= 0
        || !fault.body.isNull() || fault.dripMs > 0 || fault.extraLength > 0)
        return serviceReply("REQUEST_DENIED", QVariant(), fault);
    const QByteArray body = request.body;
    if (!body.startsWith("Input="))
        return serviceReply("REQUEST_DENIED", QVariant(), fault);
    // The six bytes of "Input=" are skipped. Percent-decoding leaves '+' as a plus, as
    // formFields() does.
    if (!applyUpload(QByteArray::fromPercentEncoding(body.mid(6)), m_sessions.value(request.deviceId)))
        return serviceReply("REQUEST_DENIED", QVariant(), fault);
    return serviceReply("OK", QVariantMap(), fault);
}

// Applies the changes of one upload: new annotations get a service id, the
// changed ones take their new fields, the deleted ones go.
bool BookServiceStandIn::applyUpload(const QByteArray &text, const QString &userName)
{
    // Changes are gathered in this local map and stored only after the whole text parsed without
    // error. Malformed XML therefore leaves every account's annotations as they were.
    QXmlStreamReader xml(text);
    int bookId = 0;
    QMap<int, QVariantMap> changed;
    bool inBook = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("book")) {
            inBook = true;
        } else if (inBook && name == QLatin1String("id") && bookId == 0) {
            bookId = xml.readElementText().toInt();
            if (!m_bookData.contains(bookId))
                return false;
            // The book's current served data, including the user's earlier uploads, is the
            // starting point for the changes.
            changed.insert(bookId, bookData(bookId, userName));
        } else if (name == QLatin1String("highlight") || name == QLatin1String("note")) {
            const bool isHighlight = name == QLatin1String("highlight");
            const QVariantMap fields = annotationFrom(xml, name);
            QVariantMap &data = changed[bookId];
            QVariantMap annotations = data.value(QStringLiteral("annotations")).toMap();
            const QString group = isHighlight ? QStringLiteral("highlights") : QStringLiteral("notes");
            QVariantMap entries = annotations.value(group).toMap();
            int id = fields.value(QStringLiteral("id")).toInt();
            // A deletion removes the entry by its id. An id that was never stored changes nothing.
            if (fields.value(QStringLiteral("deleted")).toString() == QLatin1String("true")) {
                entries.remove(QString::number(id));
            } else {
                // Id 0 marks a new annotation, which takes the next service id, and that counter
                // then advances.
                if (id == 0)
                    id = m_nextAnnotationId++;
                QVariantMap entry = entries.value(QString::number(id)).toMap();
                entry.insert(QStringLiteral("id"), id);
                entry.insert(QStringLiteral("bookId"), bookId);
                entry.insert(QStringLiteral("deleted"), false);
                entry.insert(QStringLiteral("type"), isHighlight ? QStringLiteral("highlight") : QStringLiteral("note"));
                for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
                    const QString &key = it.key();
                    const QString value = it.value().toString();
                    if (key == QLatin1String("id") || key == QLatin1String("deleted"))
                        continue;
                    // Fields arrive as text. tocId and category become integers, percentage a
                    // double, and public becomes the boolean isPublic. Anything else is stored as
                    // text.
                    if (key == QLatin1String("tocId") || key == QLatin1String("category"))
                        entry.insert(key, value.toInt());
                    else if (key == QLatin1String("percentage"))
                        entry.insert(key, value.toDouble());
                    else if (key == QLatin1String("public"))
                        entry.insert(QStringLiteral("isPublic"), value == QLatin1String("true"));
                    else
                        entry.insert(key, value);
                }
                entries.insert(QString::number(id), entry);
            }
            annotations.insert(group, entries);
            data.insert(QStringLiteral("annotations"), annotations);
        }
    }
    // An upload without a book id is refused.
    if (xml.hasError() || bookId == 0)
        return false;
    // Each changed book's annotations replace that user's stored set for the book as a whole.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        m_accountAnnotations[userName].insert(it.key(), it.value().value(QStringLiteral("annotations")).toMap());
    return true;
}

// The bookstore's page in the language of its "lang" query. changeLanguage
// loads the page again in another language; pages.openAccount shows one of
// its two forms. A "redirect" query answers with a redirect to its address.
BookServiceStandIn::Answer BookServiceStandIn::bookstorePage(const Request &request) const
{
    // The whole target is parsed, so the query items of the request are available here.
    const QUrlQuery query(QUrl::fromEncoded(request.target).query());
    const QString language = query.queryItemValue(QStringLiteral("lang"));
    Answer answer;
    const QString redirect = query.queryItemValue(QStringLiteral("redirect"), QUrl::FullyDecoded);
    // A redirect answers 302 with the decoded address as Location and an empty body.
    if (!redirect.isEmpty()) {
        answer.status = 302;
        answer.contentType = "text/plain";
        answer.location = redirect.toUtf8();
        return answer;
    }
    answer.contentType = "text/html; charset=utf-8";
    // changeLanguage reloads this same page with the chosen lang. openAccount hides both forms,
    // shows the one named and records it in data-form for tests to read.
    answer.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Bookstore</title>\n"
                  "<style>.form{display:none}</style>\n<script>\n"
                  "function changeLanguage(locale) { window.location.href = '"
            + bookstorePath().toUtf8()
            + "?lang=' + encodeURIComponent(locale); }\n"
              "var pages = { openAccount: function (form) {\n"
              "  var forms = document.getElementsByClassName('form');\n"
              "  for (var i = 0; i < forms.length; ++i) forms[i].style.display = 'none';\n"
              "  var shown = document.getElementById(form);\n"
              "  if (shown) shown.style.display = 'block';\n"
              "  document.body.setAttribute('data-form', form);\n"
              "} };\n</script></head>\n<body data-lang=\""
            + language.toHtmlEscaped().toUtf8()
            + "\" data-form=\"\">\n<h1>Tarvello Bookstore</h1>\n"
              "<div class=\"form\" id=\"create\"><h2>Create an account</h2></div>\n"
              "<div class=\"form\" id=\"forgot\"><h2>Recover your password</h2></div>\n"
              "<p><a id=\"elsewhere\" href=\"https://example.org/elsewhere\">Elsewhere</a></p>\n";
    // A test-supplied script, when set, is placed after the page's own markup, so it can call
    // changeLanguage and pages.openAccount.
    if (!m_bookstoreScript.isEmpty())
        answer.body += "<script>\n" + m_bookstoreScript + "\n</script>\n";
    answer.body += "</body></html>\n";
    return answer;
}
