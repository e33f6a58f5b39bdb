// The settings loader: the input is the settings file. The store is made
// from it as at a start of the program, then every getter is read, the book
// limits included, and a password is stored and read back. Nothing may end
// the program; a file the store cannot read is set aside and the store starts
// on the defaults, every getter gives a value within its range, and the
// password reads back as it was stored, also at the next start.
//
// All of it runs in this process, under a GUI application as the program's
// store does, but without the child that reads the file first
// (fuzz_settingsprecheck has it): Qt's readers of the stored types of its GUI
// module (a pen whose stream claims more than it holds) are left out here, as
// those that crash outright are that child's to meet. Such a value reads as
// an empty one of its type.

#include "fuzzsupport.h"
#include "settingsgetters.h"

#include <QGuiApplication>
#include <QMetaType>

extern Q_CORE_EXPORT const QMetaTypeInterface *qMetaTypeGuiHelper;

namespace {

QCoreApplication *makeApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
}

const bool kApplication = FuzzSupport::setApplicationMaker(&makeApplication);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    FuzzSupport::check(kApplication, "no application");
    qMetaTypeGuiHelper = nullptr;
    const SettingsGetters::Reading &defaults = SettingsGetters::defaultReading();
    const QByteArray input = FuzzSupport::bytes(data, size);
    QString fileName;
    if (!SettingsGetters::writeSettingsFile(input, &fileName))
        return 0;
    const SettingsGetters::Reading reading = SettingsGetters::readEverySetting(input);
    const QStringList broken = SettingsGetters::brokenInvariants(reading, defaults);
    FuzzSupport::check(broken.isEmpty(), qPrintable(broken.join(QStringLiteral("; "))));
    FuzzSupport::outcome([&] { return SettingsGetters::text(reading); });
    return 0;
}
