// The settings file read first in a child process, the way the program
// starts: the input is the settings file. The child reads every value with
// all of Qt's readers; the store made afterwards takes its verdict and reads
// every getter. A file the child survives, the store survives too; one it
// does not is set aside before the store reads it. The checks of
// fuzz_settings hold here too. The child is forked for
// every input, which bounds the pace of this target; fuzz_settings runs the
// same store without it.

#include "fuzzsupport.h"
#include "settingsgetters.h"
#include "store/settingsprecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    const SettingsGetters::Reading &defaults = SettingsGetters::defaultReading();
    const QByteArray input = FuzzSupport::bytes(data, size);
    QString fileName;
    if (!SettingsGetters::writeSettingsFile(input, &fileName))
        return 0;
    SettingsPrecheck::start(fileName);
    const SettingsGetters::Reading reading = SettingsGetters::readEverySetting(input);
    const QStringList broken = SettingsGetters::brokenInvariants(reading, defaults);
    FuzzSupport::check(broken.isEmpty(), qPrintable(broken.join(QStringLiteral("; "))));
    FuzzSupport::outcome([&] { return SettingsGetters::text(reading); });
    return 0;
}
