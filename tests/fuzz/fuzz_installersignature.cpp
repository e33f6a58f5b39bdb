// The installer's signature check, alone and as the version check makes it:
// the input is a line with the signature, a line with the release key and
// then the installer's bytes. The signature line is the list's "signature"
// text as it stands, or "sign" (the seeds' release key signs the installer),
// "sign+L" (the same with the order of the curve added to its scalar, a
// second encoding of it) or "sign:" and hex (the same with those bytes XORed
// in); the key line is the release key setting's text, or "key" (the seeds'
// key). A version list offering a newer version with that signature and the
// installer are served to a fresh version check, and Download is pressed. The
// installer is started, whole under its name, only when libsodium verifies the
// signature over its bytes under the key; an honest signature is always taken;
// the check of a file alone agrees.

#include "fuzzgui.h"
#include "fuzzsupport.h"
#include "net/filesignature.h"
#include "store/jsonserializer.h"
#include "testreleasekey.h"
#include "updatecheckrun.h"

#include <QVariantMap>

#include <sodium.h>

namespace {

const bool kApplication = FuzzSupport::setApplicationMaker(&FuzzGui::makeApplication);

// The order of the base point, little-endian.
const unsigned char kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

QByteArray withOrderAdded(QByteArray signature)
{
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        const unsigned sum = uchar(signature.at(32 + i)) + kOrder[i] + carry;
        signature[32 + i] = char(sum & 0xff);
        carry = sum >> 8;
    }
    return signature;
}

QByteArray signatureText(const QByteArray &line, const QByteArray &installer)
{
    if (!line.startsWith("sign"))
        return line;
    QByteArray signature = TestReleaseKey::sign(installer);
    if (line == "sign+L") {
        signature = withOrderAdded(signature);
    } else if (line.startsWith("sign:")) {
        const QByteArray mask = QByteArray::fromHex(line.mid(5));
        for (int i = 0; i < mask.size(); ++i)
            signature[i % signature.size()] = char(signature.at(i % signature.size()) ^ mask.at(i));
    } else if (line != "sign") {
        return line;
    }
    return signature.toBase64();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    FuzzSupport::check(kApplication && sodium_init() >= 0, "no application");
    const QByteArray input = FuzzSupport::bytes(data, size);
    const int first = input.indexOf('\n');
    const int second = first < 0 ? -1 : input.indexOf('\n', first + 1);
    if (second < 0)
        return 0;
    const QByteArray signatureLine = input.left(first);
    const QByteArray keyLine = input.mid(first + 1, second - first - 1);
    const QByteArray installer = input.mid(second + 1);
    const QByteArray text = signatureText(signatureLine, installer);
    const QByteArray keyText = keyLine == "key" ? TestReleaseKey::publicKeyBase64() : keyLine;
    const QByteArray signature = UpdateCheckRun::strictBase64(text, crypto_sign_BYTES);
    const QByteArray key = UpdateCheckRun::strictBase64(keyText, crypto_sign_PUBLICKEYBYTES);
    const bool valid = UpdateCheckRun::libsodiumVerifies(signature, installer, key);
    const bool honest = signatureLine == "sign" && keyLine == "key";

    const QString file = FuzzSupport::scratchPath(QStringLiteral("installer"));
    FuzzSupport::check(FuzzSupport::writeFile(file, installer), "the installer cannot be written");
    // Whatever the texts decode to, or their own bytes where they do not.
    const QByteArray signatureBytes = signature.isEmpty() ? text : signature;
    const bool matches = FileSignatureMatches(file, signatureBytes, key.isEmpty() ? keyText : key, nullptr);
    FuzzSupport::check(!matches || valid, "the check of a file takes a signature libsodium refuses");
    FuzzSupport::check(matches || !honest, "the check of a file refuses an honest signature");

    const QVariantMap platform{{QStringLiteral("version"), QStringLiteral("9.9.9")},
                               {QStringLiteral("path"), QStringLiteral("https://updates.example/installer")},
                               {QStringLiteral("signature"), QString::fromLatin1(text)}};
    ReplyScript list;
    list.body = JsonSerializer().serialize(QVariantMap{{QStringLiteral("Windows"), platform}});
    ReplyScript served;
    served.body = installer;
    served.pieces = 3;
    const UpdateCheckRun run = UpdateCheckRun::run({list, served}, keyText);
    FuzzSupport::check(run.offered, "the version check does not offer a newer version");
    FuzzSupport::check(!run.started || valid, "the version check starts an installer libsodium refuses");
    FuzzSupport::check(run.started || !honest || installer.size() > UpdateCheckRun::kInstallerLimit,
                       "the version check refuses an honestly signed installer");
    FuzzSupport::check(run.started == run.installerPresent && (!run.started || run.installer == installer),
                       "the installer under its name is not the one checked");
    FuzzSupport::check(run.otherFiles.isEmpty(), "the download leaves a file behind");
    return 0;
}
