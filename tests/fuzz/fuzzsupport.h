#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <QByteArray>
#include <QString>

class QCoreApplication;

#include <cstddef>
#include <cstdint>

// Every target defines this entry: libFuzzer calls it when built with
// -DTARVELLO_FUZZ=ON, regressionmain.cpp calls it once per file of the
// target's regression corpus otherwise.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace FuzzSupport {

using ApplicationMaker = QCoreApplication *(*)(int &argc, char **argv);

// Once per process: home, settings, data and temporary folders of its own
// (unless tests/run-isolated.sh gave them), the application identity and a
// QCoreApplication (or the application make returns, for a target of
// widgets). A target calls it first on every input; it costs nothing after
// the first.
void prepare(ApplicationMaker make = nullptr);

// A path in the process's scratch folder, made by prepare().
QString scratchPath(const QString &name);

QByteArray bytes(const uint8_t *data, size_t size);
// Ends the run as a finding, saying what went wrong, when condition is false.
void check(bool condition, const char *invariant);
bool writeFile(const QString &path, const QByteArray &bytes);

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
