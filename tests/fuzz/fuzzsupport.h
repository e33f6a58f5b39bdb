#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

class QCoreApplication;

// Every target defines this entry: libFuzzer calls it when built with
// -DTARVELLO_FUZZ=ON, regressionmain.cpp calls it once per file of the
// target's regression corpus otherwise.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace FuzzSupport {

// Once per process: home, settings, data and temporary folders of its own
// (unless tests/run-isolated.sh gave them), the application identity and a
// QCoreApplication. A target calls it first on every input; it costs nothing
// after the first.
void prepare();

// How prepare() makes the application object instead, for a target that needs
// another one (widgets, the single-instance application). Called at static
// initialisation; returns true so that it can initialise a constant.
using ApplicationMaker = QCoreApplication *(*)(int &argc, char **argv);
bool setApplicationMaker(ApplicationMaker maker);

// A path in the process's scratch folder, made by prepare().
QString scratchPath(const QString &name);

QByteArray bytes(const uint8_t *data, size_t size);
// Ends the run as a finding, saying what went wrong, when condition is false.
void check(bool condition, const char *invariant);
bool writeFile(const QString &path, const QByteArray &bytes);
// Runs the events, at least once, objects released with deleteLater()
// included, until done() holds; false when it still does not after limitMs.
bool runEventsUntil(const std::function<bool()> &done, int limitMs = 5000);

// What the input left behind (files, the state of long-lived objects), for
// a test that an input run after others ends as it does alone: the text
// makeText() returns, which the regression runner prints after the input.
// Under libFuzzer it is never made.
void keepOutcome(const QByteArray &text);
template <typename MakeText>
void outcome(const MakeText &makeText)
{
#ifdef TARVELLO_LIBFUZZER
    Q_UNUSED(makeText)
#else
    keepOutcome(makeText());
#endif
}
QByteArray takeOutcome();

} // namespace FuzzSupport

#endif // FUZZSUPPORT_H
