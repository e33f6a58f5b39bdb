// Runs the stand-in book service, bookstore and update host by hand, to try
// log-in and synchronisation with a few generated books:
//   tarvello-standin [--port N] [--books N] [--user NAME] [--password TEXT] [--write-settings]
// It prints the settings that point the reader at it; --write-settings also
// stores them in the reader's settings of the current user.

#include "apicalls.h"
#include "appglobals.h"
#include "bookservicestandin.h"
#include "tmpappsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

// Parses the options, starts the service in a fresh temporary folder, seeds one account and the
// generated books, prints the host settings, optionally stores them, and then prints one line per
// request until the process is ended.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Local stand-in for the book service, the bookstore and the update host."));
    options.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default: any free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption books(QStringLiteral("books"), QStringLiteral("Number of generated books (default 3)."),
                                   QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Account name (default reader)."),
                                  QStringLiteral("NAME"), QStringLiteral("reader"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Account password (default reader)."),
                                      QStringLiteral("TEXT"), QStringLiteral("reader"));
    const QCommandLineOption write(QStringLiteral("write-settings"),
                                   QStringLiteral("Store the host settings in the reader's settings of this user."));
    options.addOptions({port, books, user, password, write});
    options.process(app);

    QTextStream out(stdout);
    // QTemporaryDir replaces the trailing XXXXXX with a unique suffix and removes the folder when
    // main returns, so the service's files last only as long as this run.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tarvello-standin-XXXXXX"));
    BookServiceStandIn service;
    // A port value that is not a number reads as 0, the same as the default, which the option's
    // help describes as any free port.
    if (!folder.isValid() || !service.start(folder.path(), quint16(options.value(port).toUInt()))) {
        QTextStream(stderr) << "The stand-in could not start (openssl missing or port taken?)\n";
        return 1;
    }
    service.addAccount(options.value(user), options.value(password));
    // The count is clamped to 0..100: "abc" reads as 0 and gives no books, and 500 gives 100. Ids
    // start at 1001, so the default of 3 gives books 1001, 1002 and 1003.
    const int count = qBound(0, options.value(books).toInt(), 100);
    for (int i = 1; i <= count; ++i)
        service.addBook(1000 + i, QStringLiteral("Stand-in Book %1").arg(i), QStringLiteral("Author %1").arg(i));

    // section('/', 1) keeps everything after the first slash, so a key of the form group/name
    // prints as name and fits under the [network] header printed above it. All three hosts are the
    // same service.host(), so one server answers for all of them.
    out << "Stand-in on https://" << service.host() << "  (account " << options.value(user) << " / "
        << options.value(password) << ", " << count << " books)\n"
        << "Reader settings (the [network] group of its settings file):\n"
        << "[network]\n"
        << TmpAppSettings::kServicesHostKey.section(QLatin1Char('/'), 1) << "=" << service.host() << "\n"
        << TmpAppSettings::kBookstoreHostKey.section(QLatin1Char('/'), 1) << "=" << service.host() << "\n"
        << TmpAppSettings::kUpdateHostKey.section(QLatin1Char('/'), 1) << "=" << service.host() << "\n"
        << TmpAppSettings::kExtraCaFileKey.section(QLatin1Char('/'), 1) << "=" << service.caFile() << "\n"
        << "Release public key (Ed25519, base64): " << service.releasePublicKey() << "\n";
    if (options.isSet(write)) {
        applyApplicationIdentity();
        TmpAppSettings settings(nullptr);
        service.useInSettings(&settings);
        // sync() writes the values now, before the file name is reported, rather than waiting for
        // the settings object to be destroyed.
        settings.settings.sync();
        out << "Written to " << settings.settings.fileName() << "\n";
    }
    out << "Requests (Ctrl+C ends):\n";
    out.flush();

    // The service is the connection's context, so the slot goes away with the service. out is
    // captured by reference, and both live until main returns.
    QObject::connect(&service, &BookServiceStandIn::requestReceived, &service, [&service, &out](int index) {
        // The signal carries only an index into requests(), so the entry is looked up and copied
        // here.
        const BookServiceStandIn::Request r = service.requests().at(index);
        // The target goes through ApiCalls::loggableUrl rather than being printed as received.
        out << r.received.toString(QStringLiteral("hh:mm:ss")) << "  " << BookServiceStandIn::routeName(r.route)
            << "  " << r.method << " " << ApiCalls::loggableUrl(QString::fromLatin1(r.target)) << "\n";
        // QTextStream buffers, so each line is flushed to appear as soon as its request arrives.
        out.flush();
    });
    return app.exec();
}
