// Book download through FileManagement from the loopback HTTPS server; run.sh
// fetches the same file with curl in the same run and compares.
//
//   bench_download archive PATH MEGABYTES    write a book archive of that size (random
//                                            bytes stored uncompressed beside its container)
//   bench_download serve ARCHIVE FOLDER      certificates into FOLDER, then serve
//   bench_download fetch URL COVER_URL CA    download once, print time and memory
//   bench_download bare URL CA BUFFER FILE   a bare QNetworkAccessManager writing URL
//                                            through a QSaveFile to FILE and committing it
//                                            (BUFFER 0: unbounded read buffer): the same
//                                            work as the reader's, with nothing else

#include "filemanagement.h"
#include "httpstestserver.h"
#include "process/processstatus.h"
#include "testcertificateauthority.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSslConfiguration>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <cstdio>
#include <functional>

namespace {

// Builds a zip laid out like an EPUB: a "mimetype" entry first, then container.xml, then a filler
// entry of random bytes. It returns 0 only when opening the zip, every entry and the final close
// all succeed, and 1 otherwise.
int writeArchive(const QString &path, int megabytes)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return 1;
    // Opens one entry, runs its writer, then closes it and reads the zip error; the comma makes
    // close run before that read. Level 0 gives method 0 (stored) instead of Z_DEFLATED. The &&
    // chain in the caller stops at the first failed entry, so later entries are skipped.
    const auto add = [&zip](const QString &name, int level, const std::function<bool(QuaZipFile &)> &write) {
        QuaZipFile entry(&zip);
        return entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, level == 0 ? 0 : Z_DEFLATED, level) && write(entry)
                && (entry.close(), entry.getZipError() == ZIP_OK);
    };
    const QByteArray container = "<?xml version=\"1.0\"?><container version=\"1.0\" "
                                 "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                                 "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
                                 "</rootfiles></container>";
    // One 1 MiB buffer, refilled with fresh random words before each write. Random bytes do not
    // shrink under deflate, and the filler is stored anyway, so the archive is about MEGABYTES MiB
    // plus headers.
    QByteArray block(1 << 20, Qt::Uninitialized);
    const bool written = add(QStringLiteral("mimetype"), 0, [](QuaZipFile &f) { return f.write("application/epub+zip") > 0; })
            && add(QStringLiteral("META-INF/container.xml"), 6, [&](QuaZipFile &f) { return f.write(container) > 0; })
            && add(QStringLiteral("OEBPS/images/filler.bin"), 0, [&](QuaZipFile &f) {
                             for (int i = 0; i < megabytes; ++i) {
                                 // block.size() / 4 = 262,144 words of 32 bits, which covers all
                                 // 1,048,576 bytes.
                                 QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
                                 // A short write ends the loop and fails the entry, and with it
                                 // the whole archive.
                                 if (f.write(block) != block.size())
                                     return false;
                             }
                             return true;
                         });
    // The zip is closed even after a failed entry, and its error is read afterwards, so a failure
    // during close also yields 1.
    zip.close();
    // Parsed as (written && no error) ? 0 : 1.
    return written && zip.getZipError() == ZIP_OK ? 0 : 1;
}

// Writes the certificate authority into folder, serves /book.tvr from the archive file and
// /cover.png as a 20 KiB body of 'c', prints the listening port, then runs the event loop for as
// long as the process lives.
int serve(const QString &archive, const QString &folder)
{
    TestCertificateAuthority authority;
    if (!authority.create(folder))
        return 1;
    HttpsTestServer server(authority);
    HttpsTestServer::Route route;
    route.filePath = archive;
    server.setRoute(QStringLiteral("/book.tvr"), route);
    // Reset so the cover route does not inherit the archive's filePath.
    route = HttpsTestServer::Route();
    route.body = QByteArray(20 * 1024, 'c');
    server.setRoute(QStringLiteral("/cover.png"), route);
    if (!server.start())
        return 1;
    std::printf("port %d\n", server.serverPort());
    // When stdout is a pipe it is block-buffered; without the flush the port line would stay
    // unsent while exec() blocks.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

void trustAuthority(const QString &caPath)
{
    // Adds the given CA to the system ones in the process default, which requests created
    // afterwards pick up. This is why it runs before any request here.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates()
                                    + QSslCertificate::fromPath(caPath));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

int fetch(const QString &url, const QString &coverUrl, const QString &caPath)
{
    TestEnvironment::prepare();
    trustAuthority(caPath);

    FileManagement files(nullptr);
    QEventLoop loop;
    QObject::connect(&files, &FileManagement::downloadCompleted, &loop, &QEventLoop::quit);

    // Resets the peak so it covers the download only.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    // The baseline for growth_mb, which is VmHWM after the download minus this VmRSS.
    const qint64 before = ProcessStatus::kilobytes("VmRSS:");

    // The cover comes first, over a connection of its own; the archive's time
    // starts with its request, as curl's does with its only one.
    QElapsedTimer timer;
    QElapsedTimer archiveTimer;
    // Counts downloadStarted signals; the second one is the archive. If fewer than two arrive,
    // archiveTimer stays invalid and "seconds" prints -1.
    int started = 0;
    QObject::connect(&files, &FileManagement::downloadStarted, &loop, [&] {
        if (++started == 2)
            archiveTimer.start();
    });
    timer.start();
    files.saveEPubFile(1, url, coverUrl);
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double archiveSeconds = archiveTimer.isValid() ? archiveTimer.nsecsElapsed() / 1e9 : -1;
    const qint64 peak = ProcessStatus::kilobytes("VmHWM:");

    const QFileInfo stored(files.getBooksLocation() + BookFileKey(1) + QStringLiteral(".tvr"));
    // "seconds" is the archive's own time, and "with_cover_seconds" spans from the cover request
    // onward. Growth is in MiB (kilobytes / 1024). "bytes" is -1 when no stored file exists.
    std::printf("seconds %.3f\nwith_cover_seconds %.3f\ngrowth_mb %.1f\nbytes %lld\n", archiveSeconds, seconds,
                (peak - before) / 1024.0, stored.exists() ? stored.size() : -1LL);
    return stored.exists() ? 0 : 1;
}

int bare(const QString &url, const QString &caPath, qint64 bufferSize, const QString &target)
{
    trustAuthority(caPath);
    QNetworkAccessManager manager;
    QElapsedTimer timer;
    timer.start();
    QSaveFile file(target);
    // Unbuffered, so each chunk goes straight to the temporary file instead of through QIODevice's
    // own buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    // 0 lets the reply buffer without limit, as the usage line notes.
    reply->setReadBufferSize(bufferSize);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    // Drains the reply in reads of up to 1 MiB until nothing is left. A failed file write aborts
    // the reply, so it finishes with an error.
    QObject::connect(reply, &QIODevice::readyRead, reply, [&] {
        qint64 count;
        while ((count = reply->read(block.data(), block.size())) > 0) {
            if (file.write(block.constData(), count) != count)
                reply->abort();
            total += count;
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // && short-circuits, so a reply that ended in error is never committed; QSaveFile then
    // discards its temporary file.
    const bool ok = reply->error() == QNetworkReply::NoError && file.commit();
    std::printf("seconds %.3f\nbytes %lld\n", timer.nsecsElapsed() / 1e9, ok ? total : -1LL);
    return ok ? 0 : 1;
}

} // namespace

// Chooses the mode by argument count, including the program name: archive and serve take 4, fetch
// 5, bare 6. Anything else prints the usage and returns 2.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("archive"))
        return writeArchive(args.at(2), args.at(3).toInt());
    if (args.size() == 4 && args.at(1) == QLatin1String("serve"))
        return serve(args.at(2), args.at(3));
    if (args.size() == 5 && args.at(1) == QLatin1String("fetch"))
        return fetch(args.at(2), args.at(3), args.at(4));
    if (args.size() == 6 && args.at(1) == QLatin1String("bare"))
        return bare(args.at(2), args.at(3), args.at(4).toLongLong(), args.at(5));
    std::fprintf(stderr, "usage: %s archive PATH MEGABYTES | serve ARCHIVE FOLDER | fetch URL COVER_URL CA | bare URL CA BUFFER FILE\n", qPrintable(args.value(0)));
    return 2;
}
