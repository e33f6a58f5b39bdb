// The locations a media file of the book names as a reference movie. The
// input's first byte says what file the rest makes: bit 0 the rest repeated
// 2^e times (e the byte's upper six bits, up to 2^15 and 16 MB), so that a
// few bytes reach the bounds of atoms and locations; bit 1 a size claimed
// 2^e bytes beyond them, as of a file cut while it is read, up to the largest
// sizes a 64-bit atom names. The reader reads nothing beyond the size it is
// told and no more than the atoms it may read of a file need; it fails
// exactly when it says why; the locations it finds are at most 64, each of 1
// to 4 KB characters up to its NUL, and make the file a reference movie. An
// atom of another type in front of the file changes nothing.

#include "fuzzsupport.h"
#include "page/moviereferences.h"

#include <QtGlobal>

#include <cstring>

namespace {

// The reader's own bounds.
constexpr quint64 kMostAtoms = 65536;
constexpr int kMostLocations = 64;
constexpr int kLongestLocation = 4096;
// A counted atom costs at most two reads (its header, its 64-bit size), a
// data reference two more (its type and length, its location).
constexpr quint64 kMostReads = 4 * kMostAtoms;
constexpr quint64 kLargestRepeated = quint64(16) << 20;

struct File {
    QByteArray front; // an atom put before the file, or none
    QByteArray body;
    quint64 repeated = 0; // bytes of body, repeated, after front
    quint64 size = 0;
};

struct Outcome {
    bool found = false;
    bool reference = false;
    QStringList locations;
    QString error;
    quint64 reads = 0;

    bool operator==(const Outcome &other) const
    {
        return found == other.found && reference == other.reference && locations == other.locations
                && error == other.error;
    }
};

bool readFile(const File &file, quint64 offset, char *data, int length)
{
    const quint64 front = quint64(file.front.size());
    while (length > 0) {
        int chunk = 0;
        if (offset < front) {
            chunk = int(qMin<quint64>(quint64(length), front - offset));
            std::memcpy(data, file.front.constData() + offset, size_t(chunk));
        } else {
            const quint64 at = offset - front;
            if (at >= file.repeated)
                return false;
            const quint64 in = at % quint64(file.body.size());
            chunk = int(qMin<quint64>(qMin<quint64>(quint64(length), quint64(file.body.size()) - in), file.repeated - at));
            std::memcpy(data, file.body.constData() + in, size_t(chunk));
        }
        data += chunk;
        offset += quint64(chunk);
        length -= chunk;
    }
    return true;
}

Outcome find(const File &file)
{
    Outcome outcome;
    const MovieReferences::Read read = [&](quint64 offset, char *data, int length) {
        FuzzSupport::check(data && length >= 0 && offset <= file.size && quint64(length) <= file.size - offset,
                           "the reader reads beyond the end of the file");
        ++outcome.reads;
        return readFile(file, offset, data, length);
    };
    outcome.found = MovieReferences::find(read, file.size, &outcome.reference, &outcome.locations, &outcome.error);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    const QByteArray input = FuzzSupport::bytes(data, size);
    const uchar form = input.isEmpty() ? 0 : uchar(input.at(0));
    const int exponent = form >> 2;
    File file;
    file.body = input.mid(1);
    const quint64 length = quint64(file.body.size());
    quint64 times = 1;
    if (form & 1 && length > 0)
        times = qMin<quint64>(quint64(1) << qMin(exponent, 15), qMax<quint64>(1, kLargestRepeated / length));
    file.repeated = length * times;
    file.size = file.repeated + (form & 2 ? quint64(1) << exponent : 0);

    const Outcome plain = find(file);
    FuzzSupport::check(plain.reads <= kMostReads, "the reader reads more than the atoms it may read need");
    FuzzSupport::check(plain.found == plain.error.isEmpty(), "the reader fails without saying why, or says why and finds");
    if (plain.found) {
        FuzzSupport::check(plain.locations.size() <= kMostLocations, "more locations than the reader takes");
        FuzzSupport::check(plain.locations.isEmpty() || plain.reference, "locations of a file that is no reference movie");
        for (const QString &location : plain.locations)
            FuzzSupport::check(!location.isEmpty() && location.size() <= kLongestLocation && !location.contains(QChar(0)),
                               "a location empty, beyond 4 KB or past its NUL");
    }

    // Each counted atom is read: with room for one more atom below the bound,
    // a free atom in front leaves the outcome as it was.
    if (plain.reads + 1 < kMostAtoms) {
        file.front = QByteArray("\0\0\0\x08"
                                "free",
                                8);
        file.size += quint64(file.front.size());
        FuzzSupport::check(find(file) == plain, "an atom in front of the file changes what the reader finds");
    }
    return 0;
}
