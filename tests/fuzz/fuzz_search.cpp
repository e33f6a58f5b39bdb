// The search over a book's index. The input is either the index itself (an
// SQLite file) or, as text, the search words on its first line and one row
// of the index per further line. The index is shipped in a book as the
// reader finds it and searched with a budget of one second; the hits stay
// within the cap and every snippet within its context bound.

#include "bookseach.h"
#include "epubfixture.h"
#include "fuzzsupport.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "store/jsonserializer.h"
#include "tmpappsettings.h"

namespace {

const int kBook = 9;
const QByteArray kSqliteHeader("SQLite format 3\0", 16);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    // Set once: set for every input, the store saved its file every time.
    static TmpAppSettings *const settings = [] {
        TmpAppSettings *store = Singleton<TmpAppSettings>::instance();
        store->setLimit(TmpAppSettings::kSearchTimeBudgetKey, 1000);
        return store;
    }();
    const QByteArray input = FuzzSupport::bytes(data, size);

    QString words = QStringLiteral("hit");
    QByteArray index;
    if (input.startsWith(kSqliteHeader)) {
        index = input;
    } else {
        const QStringList lines = QString::fromUtf8(input).split(QLatin1Char('\n'));
        words = lines.first().left(100);
        index = SearchIndexFixture::database(SearchIndexFixture::chapters(lines.mid(1)));
    }
    EpubFixture book;
    book.addFile(QStringLiteral("OEBPS/index.sqlite"), index, 0);
    if (!book.write(SearchIndexFixture::archivePath(kBook)))
        return 0;

    BookSeach *search = Singleton<BookSeach>::instance();
    search->initBook(kBook);
    bool incomplete = false;
    const QVariantList hits = search->search(words, &incomplete);
    FuzzSupport::check(hits.size() <= settings->searchHitCap(), "more hits than the cap");
    // "...", the marked words and "..." around at most the context on each
    // side, each character escaped to at most six.
    const int longest = 6 + 40 + 6 * (words.size() + 2 * settings->snippetContextLength());
    for (const QVariant &hit : hits)
        FuzzSupport::check(hit.toMap().value(QStringLiteral("searchText")).toString().size() <= longest, "a snippet past its bound");
    search->deleteDB();
    FuzzSupport::outcome([&] { return JsonSerializer().serialize(hits) + (incomplete ? " incomplete" : ""); });
    return 0;
}
