// The settings file read first in a child process, the way the program
// starts: the input is the settings file. The child reads every value with
// all of Qt's readers; the store made afterwards takes its verdict and reads
// every getter. A file the child survives, the store survives too; one it
// does not is set aside before the store reads it. The child is forked for
// every input, which bounds the pace of this target; fuzz_settings runs the
// same store without it.

#include "fuzzsupport.h"
#include "settingsgetters.h"
#include "store/settingsprecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    QString fileName;
    if (!SettingsGetters::writeSettingsFile(FuzzSupport::bytes(data, size), &fileName))
        return 0;
    SettingsPrecheck::start(fileName);
    QByteArray settings = SettingsGetters::readEverySetting();
    FuzzSupport::outcome([&] { return settings; });
    return 0;
}
