// Book download through FileManagement from the loopback HTTPS server; run.sh
// fetches the same file with curl in the same run and compares.
//
//   bench_download serve ARCHIVE FOLDER      certificates into FOLDER, then serve
//   bench_download fetch URL COVER_URL CA    download once, print time and memory

#include "filemanagement.h"
#include "httpstestserver.h"
#include "testcertificateauthority.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>

#include <cstdio>

namespace {

qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int serve(const QString &archive, const QString &folder)
{
    TestCertificateAuthority authority;
    if (!authority.create(folder))
        return 1;
    HttpsTestServer server(authority);
    HttpsTestServer::Route route;
    route.filePath = archive;
    server.setRoute(QStringLiteral("/book.tvr"), route);
    route = HttpsTestServer::Route();
    route.body = QByteArray(20 * 1024, 'c');
    server.setRoute(QStringLiteral("/cover.png"), route);
    if (!server.start())
        return 1;
    std::printf("port %d\n", server.serverPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int fetch(const QString &url, const QString &coverUrl, const QString &caPath)
{
    TestEnvironment::prepare();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates()
                                    + QSslCertificate::fromPath(caPath));
    QSslConfiguration::setDefaultConfiguration(configuration);

    FileManagement files(nullptr);
    QEventLoop loop;
    QObject::connect(&files, &FileManagement::downloadCompleted, &loop, &QEventLoop::quit);

    // Resets the peak so it covers the download only.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    const qint64 before = statusKilobytes("VmRSS:");

    QElapsedTimer timer;
    timer.start();
    files.saveEPubFile(1, url, coverUrl);
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 peak = statusKilobytes("VmHWM:");

    const QFileInfo stored(files.getBooksLocation() + BookFileKey(1) + QStringLiteral(".tvr"));
    std::printf("seconds %.3f\ngrowth_mb %.1f\nbytes %lld\n", seconds, (peak - before) / 1024.0,
                stored.exists() ? stored.size() : -1LL);
    return stored.exists() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("serve"))
        return serve(args.at(2), args.at(3));
    if (args.size() == 5 && args.at(1) == QLatin1String("fetch"))
        return fetch(args.at(2), args.at(3), args.at(4));
    std::fprintf(stderr, "usage: %s serve ARCHIVE FOLDER | fetch URL COVER_URL CA\n", qPrintable(args.value(0)));
    return 2;
}
