// The JSON layer and what reads JSON from outside: the input is a reply of
// the service or a book data file. It is parsed and written back (writing
// what was read, then reading and writing that again, gives the same text);
// stored as a book's data file the way the book-data reply is, it is read,
// turned into the upload text (which is empty exactly when no change waits),
// and edited by every annotation edit. Every input starts from an empty data
// folder: a data file left by an earlier input holds changes that wait, and
// would be kept in place of this one.

#include "filemanagement.h"
#include "fuzzsupport.h"
#include "store/datalocations.h"
#include "store/jsonparser.h"
#include "store/jsonserializer.h"
#include "store/uploadtext.h"

#include <QDir>

namespace {

const int kBook = 7;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    const QByteArray text = FuzzSupport::bytes(data, size);

    bool ok = false;
    const QVariant value = JsonParser().parse(text, &ok);
    if (ok) {
        bool written = false;
        const QByteArray once = JsonSerializer().serialize(value, &written);
        if (written) {
            bool again = false;
            const QVariant reread = JsonParser().parse(once, &again);
            FuzzSupport::check(again && JsonSerializer().serialize(reread) == once,
                               "JSON written from a parsed text reads back otherwise");
        }
    }

    QDir(DataFolderPath()).removeRecursively();
    FileManagement files(nullptr);
    bool kept = false;
    if (!files.saveBookDataUnlessPending(kBook, text, &kept))
        return 0;
    const QVariantMap bookData = files.readBookDataFromDisk(kBook);
    FileManagement::pendingChangesOwner(bookData);
    FuzzSupport::check(HasUploadChanges(bookData) == !UploadText(kBook, bookData).isEmpty(),
                       "whether changes wait disagrees with the upload text");

    const QVariantMap highlight{{"id", "h1"}, {"text", "a"}, {"signature", "x;p1;0;1"}, {"category", 2}};
    const QVariantMap note{{"id", "n1"}, {"text", "b"}, {"note", "c"}, {"signature", "x;p2;0;1"}};
    files.saveHighlightToDisk(kBook, highlight, true);
    files.saveHighlightToDisk(kBook, note, false);
    files.saveBookmarkToDisk(kBook, QVariantMap{{"id", "b1"}, {"chapterId", 3}});
    files.deleteHighlightFromDisk(kBook, QStringLiteral("h1"), true);
    files.deleteHighlightFromDisk(kBook, QStringLiteral("n0"), false);
    files.markUploaded(kBook, bookData);
    const QVariantMap edited = files.readBookDataFromDisk(kBook);
    UploadText(kBook, edited);
    FuzzSupport::outcome([&] { return JsonSerializer().serialize(bookData) + '\n' + JsonSerializer().serialize(edited); });
    return 0;
}
