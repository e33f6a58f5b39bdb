// The messages a later start hands the running instance: the input's first
// byte says in how many parts (1 to 4) the rest leaves a peer connected to the
// instance's server, the receiver running between the parts; then the peer
// hangs up. A message comes out only whole: exactly when the bytes start with
// a length within the limit and hold that many bytes after it, then as their
// text up to the first NUL, and once. The receiver is done with the connection
// once the peer has gone, and holds no socket or reader after it.

#include "fuzzgui.h"
#include "fuzzsupport.h"
#include "net/instancemessagereader.h"
#include "singleapplicaiton.h"
#include "singleton.h"
#include "text/utf8text.h"
#include "tmpappsettings.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <unistd.h>

namespace {

const qint64 kLimit = 4096;

QString instanceKey()
{
    return QStringLiteral("tarvello-fuzz-%1").arg(getpid());
}

QCoreApplication *makeApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto *app = new SingleApplication(argc, argv, instanceKey());
    FuzzGui::closeMessageBoxes();
    return app;
}

const bool kApplication = FuzzSupport::setApplicationMaker(&makeApplication);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    auto *app = static_cast<SingleApplication *>(QCoreApplication::instance());
    static QLocalServer *server = [] {
        TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
        settings->setLimit(TmpAppSettings::kInstanceMessageMaxBytesKey, kLimit);
        // Far beyond the fuzzer's time-out: a receiver waiting on a closed connection is a finding.
        settings->setLimit(TmpAppSettings::kInstanceMessageDeadlineKey, 600000);
        return QCoreApplication::instance()->findChild<QLocalServer *>();
    }();
    FuzzSupport::check(kApplication && server && server->isListening(), "the instance does not listen");

    const QByteArray input = FuzzSupport::bytes(data, size);
    const int parts = input.isEmpty() ? 1 : 1 + uchar(input.at(0)) % 4;
    const QByteArray stream = input.mid(1);

    QStringList messages;
    int accepted = 0;
    QObject watch;
    QObject::connect(app, &SingleApplication::messageAvailable, &watch, [&](const QString &text) { messages << text; });
    QObject::connect(server, &QLocalServer::newConnection, &watch, [&] { ++accepted; });

    QLocalSocket peer;
    peer.connectToServer(instanceKey(), QIODevice::WriteOnly);
    FuzzSupport::check(peer.waitForConnected(5000), "the peer cannot connect");
    for (int i = 0; i < parts; ++i) {
        const int from = stream.size() * i / parts;
        peer.write(stream.mid(from, stream.size() * (i + 1) / parts - from));
        while (peer.bytesToWrite() > 0 && peer.waitForBytesWritten(1000)) { }
        QCoreApplication::processEvents();
    }
    peer.disconnectFromServer();

    const bool released = FuzzSupport::runEventsUntil([&] {
        return accepted == 1 && app->findChildren<InstanceMessageReader *>().isEmpty()
                && app->findChildren<QLocalSocket *>().isEmpty();
    });
    FuzzSupport::check(released, "the receiver holds on to a connection its peer has closed");

    QStringList expected;
    if (stream.size() >= InstanceMessageReader::kLengthBytes) {
        const qint64 length = qFromBigEndian<quint32>(stream.constData());
        if (length <= kLimit && stream.size() - InstanceMessageReader::kLengthBytes >= length)
            expected << Utf8UpToNul(stream.mid(InstanceMessageReader::kLengthBytes, int(length)));
    }
    FuzzSupport::check(messages == expected, "a message came out cut, twice, or not at all");
    return 0;
}
