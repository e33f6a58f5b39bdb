// The version list as the version check reads it: the input is the update
// host's replies in the text form of ScriptedNetwork, the version list first,
// then the installer, to a fresh check under the release key of the fuzz
// seeds; when the check offers the update, Download is pressed. The check
// offers it exactly when the list is an answer within its size limit naming,
// for "Windows", a version of three parts newer than the program's, and
// releases itself otherwise; it asks the update host for the list and then
// nothing but the list's https installer address; it starts the installer,
// whole under its name and nothing else left, only when the bytes it received
// verify against the list's signature under the release key.

#include "fuzzgui.h"
#include "fuzzsupport.h"
#include "singleton.h"
#include "store/jsonparser.h"
#include "testreleasekey.h"
#include "tmpappsettings.h"
#include "updatecheckrun.h"

#include <QCoreApplication>

#include <sodium.h>

namespace {

const bool kApplication = FuzzSupport::setApplicationMaker(&FuzzGui::makeApplication);

// Whether a whole answer within the limit arrives, and its body.
bool answered(const ReplyScript &reply, qint64 limit, QByteArray *body)
{
    if (reply.httpStatus < 200 || reply.httpStatus > 299 || reply.failure != QNetworkReply::NoError)
        return false;
    const qint64 announced = reply.announcedLength == -1 ? reply.body.size() : reply.announcedLength;
    if (announced > limit || announced > reply.body.size())
        return false;
    *body = announced >= 0 ? reply.body.left(int(announced)) : reply.body;
    return body->size() <= limit;
}

bool isOffer(const QVariantMap &platform)
{
    const QStringList offered = platform.value(QStringLiteral("version")).toString().split(QLatin1Char('.'));
    const QStringList running = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    if (offered.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (offered.at(i).toInt() != running.value(i).toInt())
            return offered.at(i).toInt() > running.value(i).toInt();
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    FuzzSupport::check(kApplication && sodium_init() >= 0, "no application");
    const QList<ReplyScript> replies = ScriptedNetwork::parse(FuzzSupport::bytes(data, size));
    const UpdateCheckRun run = UpdateCheckRun::run(replies, TestReleaseKey::publicKeyBase64());

    QByteArray list;
    const bool listArrived = answered(replies.value(0), UpdateCheckRun::kListLimit, &list) && !list.isEmpty();
    const QVariantMap platform = JsonParser().parseObject(list).value(QStringLiteral("Windows")).toMap();
    FuzzSupport::check(run.offered == (listArrived && isOffer(platform)),
                       "the update is offered by a list that names no newer version, or not by one that does");
    FuzzSupport::check(run.offered != run.released, "the check neither offers the update nor releases itself");

    const QUrl listAddress(QStringLiteral("https://") + Singleton<TmpAppSettings>::instance()->updateHost()
                           + QStringLiteral("/tarvello/versions"));
    FuzzSupport::check(!run.requests.isEmpty() && run.requests.first().url == listAddress,
                       "the version list is asked of another address");
    const QUrl installer(platform.value(QStringLiteral("path")).toString(), QUrl::StrictMode);
    const bool httpsInstaller = installer.scheme() == QLatin1String("https") && !installer.host().isEmpty();
    FuzzSupport::check(run.requests.size() == 1
                               || (run.requests.size() == 2 && run.offered && run.requests.at(1).url == installer
                                   && httpsInstaller),
                       "the check asks for more than the list and its https installer");

    QByteArray received;
    const bool installerArrived = replies.size() > 1
            && answered(replies.at(1), UpdateCheckRun::kInstallerLimit, &received);
    const QByteArray signature = UpdateCheckRun::strictBase64(
            platform.value(QStringLiteral("signature")).toString().toLatin1(), crypto_sign_BYTES);
    const QByteArray key = QByteArray::fromBase64(TestReleaseKey::publicKeyBase64());
    if (run.started) {
        FuzzSupport::check(run.requests.size() == 2 && installerArrived
                                   && UpdateCheckRun::libsodiumVerifies(signature, received, key),
                           "an installer is started that the release key did not sign");
        FuzzSupport::check(run.installerPresent && run.installer == received,
                           "the installer started is not the one received");
    } else {
        FuzzSupport::check(!run.installerPresent, "an installer that is not started stays under its name");
    }
    FuzzSupport::check(run.otherFiles.isEmpty(), "the download leaves a file behind");
    return 0;
}
