/*
 * Tests two guards: MediaFileGuard::localFileOf, which takes an encoded URI and accepts it only
 * when it names a file of the open book, and MovieReferences::find, which walks a movie file's
 * atoms through a read callback and lists the locations it refers to. initTestCase builds the
 * layout that files and nothingWithoutABook depend on: an unpacked book 7 under PrivateTempFolder
 * with plain files, symbolic links leading out of the book and back into it, a neighbouring book
 * 77, and a file in a separate temporary folder. It also sets the book folder, which
 * nothingWithoutABook changes and then sets back at its end. movieReferences takes its bytes from
 * a byte array built with the ReferenceMovie helpers, so it touches no disk.
 */
#include "archive/privatetempfolder.h"
#include "book/mediafileguard.h"
#include "page/moviereferences.h"
#include "referencemovie.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes only the four marker bytes and returns true only if both the open and the full write
// succeed, so a broken setup fails in initTestCase instead of surfacing as a wrong row later.
bool writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("OggS") == 4;
}

// Where the URI of a row starts.
enum Base { Book,
            Outside,
            // Sibling URIs start at m_root + "7", which is the folder 77. Its path begins with the
            // book's own path text, so only a comparison on whole folders tells the two books
            // apart.
            Sibling };

} // namespace

class TestMediaFileGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void files_data();
    void files();
    void nothingWithoutABook();
    // What a media file of the book sends the player to.
    void movieReferences_data();
    void movieReferences();

private:
    // Lies outside PrivateTempFolder; it holds secret.ogg, which the outward links point to, and
    // is removed together with the test object.
    QTemporaryDir m_outside;
    // The path of book 7 with no trailing slash; each URI in files_data is appended to it.
    QString m_root;
};

// An unpacked book 7 in the private temporary folder, links in it leading
// out and back in, a book 77 beside it and a file outside both.
void TestMediaFileGuard::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(m_outside.isValid());
    m_root = PrivateTempFolder::path() + "/7";
    QVERIFY(QDir().mkpath(m_root + "/OEBPS/Audio") && QDir().mkpath(PrivateTempFolder::path() + "/77"));
    QVERIFY(writeFile(m_root + "/OEBPS/Audio/a b.ogg") && writeFile(m_root + "/top.ogg"));
    QVERIFY(writeFile(PrivateTempFolder::path() + "/77/other.ogg") && writeFile(m_outside.filePath("secret.ogg")));
    // A file link inside the book whose target lies outside it; the guard must refuse it even
    // though the link itself sits in the book.
    QVERIFY(QFile::link(m_outside.filePath("secret.ogg"), m_root + "/OEBPS/Audio/away.ogg"));
    // A folder link, so OEBPS/away/secret.ogg reaches the outside file without ever naming a link
    // as the last path step.
    QVERIFY(QFile::link(m_outside.path(), m_root + "/OEBPS/away"));
    // A link whose target stays inside the book; files_data expects it to be accepted and resolved
    // to a b.ogg.
    QVERIFY(QFile::link(m_root + "/OEBPS/Audio/a b.ogg", m_root + "/OEBPS/Audio/same.ogg"));
    // The folder given is OEBPS, yet the rows expect top.ogg at the book's top to be accepted and
    // 77/other.ogg to be refused.
    MediaFileGuard::setBookFolder(m_root + "/OEBPS/");
}

void TestMediaFileGuard::files_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("uri"); // after "file://" and the base
    QTest::addColumn<QString>("file"); // below the book, null when refused
    QTest::addColumn<QString>("logged"); // what the refusal names
    QTest::newRow("in a folder of the book, encoded") << int(Book) << "/OEBPS/Audio/a%20b.ogg" << "OEBPS/Audio/a b.ogg" << QString();
    QTest::newRow("at the book's top") << int(Book) << "/top.ogg" << "top.ogg" << QString();
    QTest::newRow("through a link that stays inside") << int(Book) << "/OEBPS/Audio/same.ogg" << "OEBPS/Audio/a b.ogg" << QString();
    QTest::newRow("with a query and a fragment") << int(Book) << "/top.ogg?x=1#t=2" << "top.ogg" << QString();
    QTest::newRow("outside") << int(Outside) << "/secret.ogg" << QString() << "a file: URI";
    // The outside folder's own name, percent-encoded like the rest of the URI, then three ".."
    // steps from OEBPS, which climb above the private temporary folder.
    const QString outside = QFileInfo(m_outside.path()).fileName().toUtf8().toPercentEncoding() + "/secret.ogg";
    QTest::newRow("climbing out") << int(Book) << "/OEBPS/../../../" + outside << QString() << "a file: URI";
    // The same climb with its dots and slashes percent-encoded, so a check made on the undecoded
    // text would not see the "..".
    QTest::newRow("climbing out, encoded") << int(Book) << "/OEBPS/%2E%2E%2F%2E%2E/%2E%2E%2F" + outside << QString() << "a file: URI";
    // Refusals of URIs that resolve into the book quote the path relative to the book; every other
    // refusal names only the scheme, as "a file: URI".
    QTest::newRow("a file link leading out") << int(Book) << "/OEBPS/Audio/away.ogg" << QString() << "\"OEBPS/Audio/away.ogg\"";
    QTest::newRow("a folder link leading out") << int(Book) << "/OEBPS/away/secret.ogg" << QString() << "\"OEBPS/away/secret.ogg\"";
    QTest::newRow("the book's folder itself") << int(Book) << "" << QString() << "a file: URI";
    QTest::newRow("a folder of the book") << int(Book) << "/OEBPS/Audio" << QString() << "\"OEBPS/Audio\"";
    QTest::newRow("not there") << int(Book) << "/OEBPS/none.ogg" << QString() << "\"OEBPS/none.ogg\"";
    QTest::newRow("a book whose name starts alike") << int(Sibling) << "/other.ogg" << QString() << "a file: URI";
    // %00 decodes to a NUL, which would cut the name short at "top.ogg" if it reached a C string.
    QTest::newRow("a NUL in the name") << int(Book) << "/top.ogg%00.x" << QString() << "a file: URI";
}

// A media file is read when it is one of the open book's, links followed;
// any other is refused, and what the refusal says holds no path of this
// machine.
void TestMediaFileGuard::files()
{
    QFETCH(int, base);
    QFETCH(QString, uri);
    QFETCH(QString, file);
    QFETCH(QString, logged);
    // Picks the starting folder from the row's base; Sibling uses m_root + "7", which is book 77.
    const QString start = base == Book ? m_root : base == Outside ? m_outside.path()
                                                                  : m_root + "7";
    // Only the folder part is percent-encoded here, with '/' kept as is. The row's URI goes in
    // exactly as written, so each row controls its own encoding.
    const QByteArray encoded = "file://" + QUrl::toPercentEncoding(start, "/") + uri.toUtf8();
    QString path;
    QString error;
    QCOMPARE(MediaFileGuard::localFileOf(encoded, &path, &error), !file.isNull());
    if (!file.isNull()) {
        // The expected path is the canonical one, so same.ogg must come back as the real a b.ogg
        // with all links resolved.
        QCOMPARE(path, QFileInfo(m_root + "/" + file).canonicalFilePath());
        return;
    }
    // The refusal must end with the row's expected name and, as the next check requires, must not
    // contain either folder path of this machine.
    QVERIFY2(error.endsWith(": " + logged), qPrintable(error));
    QVERIFY(!error.contains(PrivateTempFolder::path()) && !error.contains(m_outside.path()));
}

// Before a book is open, after it is closed, and for a URI of no local file.
void TestMediaFileGuard::nothingWithoutABook()
{
    const QByteArray inside = QUrl::fromLocalFile(m_root + "/top.ogg").toEncoded();
    QString error;
    // A host of "localhost" is accepted, and null output pointers are allowed.
    QVERIFY(MediaFileGuard::localFileOf("file://localhost" + QUrl::toPercentEncoding(m_root, "/") + "/top.ogg", nullptr, nullptr));
    // Any other host is refused, and the refusal still names only the scheme.
    QVERIFY(!MediaFileGuard::localFileOf("file://host" + QUrl::toPercentEncoding(m_root, "/") + "/top.ogg", nullptr, &error));
    QCOMPARE(error, QString("media outside the open book refused: a file: URI"));
    QVERIFY(!MediaFileGuard::localFileOf("http://localhost/top.ogg", nullptr, &error));
    QCOMPARE(error, QString("media outside the open book refused: a http: URI"));
    // An empty book folder stands for no open book; even a file inside book 7 is then refused.
    MediaFileGuard::setBookFolder(QString());
    QVERIFY(!MediaFileGuard::localFileOf(inside, nullptr, nullptr));
    // With a folder outside PrivateTempFolder set as the book, the test expects even that folder's
    // own file to be refused.
    MediaFileGuard::setBookFolder(m_outside.path() + "/");
    QVERIFY(!MediaFileGuard::localFileOf(QUrl::fromLocalFile(m_outside.filePath("secret.ogg")).toEncoded(), nullptr, nullptr));
    // Sets book 7 back, this time given as its top folder rather than OEBPS, and the same file is
    // accepted again.
    MediaFileGuard::setBookFolder(m_root + "/");
    QVERIFY(MediaFileGuard::localFileOf(inside, nullptr, nullptr));
}

void TestMediaFileGuard::movieReferences_data()
{
    using ReferenceMovie::atom;
    using ReferenceMovie::referenceList;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("reference"); // and locations: when readable
    QTest::addColumn<QStringList>("locations");
    // A reference list naming a.mov, used to fill several moov atoms below.
    const QByteArray list = referenceList({"a.mov"});
    // A movie header atom of 100 zero bytes; it carries no reference, so it only adds bytes before
    // or around the list.
    const QByteArray header = atom("mvhd", QByteArray(100, '\0'));
    // Bytes without any atom structure are still readable and simply yield no reference.
    QTest::newRow("not a movie") << QByteArray("OggS\0\2", 6) + QByteArray(4000, 'Z') << true << false << QStringList();
    QTest::newRow("nothing") << QByteArray() << true << false << QStringList();
    QTest::newRow("a movie that plays") << atom("ftyp", "qt  ") + atom("moov", header) + atom("mdat", QByteArray(64, 'x'))
                                        << true << false << QStringList();
    QTest::newRow("a reference movie") << ReferenceMovie::pointingAt({"a.mov"}) << true << true << QStringList{"a.mov"};
    QTest::newRow("locations in order") << ReferenceMovie::pointingAt({"b.mov", "http://h.invalid/a.mp4"}) << true << true
                                        << QStringList{"b.mov", "http://h.invalid/a.mp4"};
    // The third argument of atom writes the atom with a 64-bit size, so the walk must skip 5000
    // bytes of media by that extended size to reach the moov.
    QTest::newRow("after media of a 64-bit size") << atom("mdat", QByteArray(5000, 'x'), true) + atom("moov", list)
                                                  << true << true << QStringList{"a.mov"};
    QTest::newRow("in a movie atom of a 64-bit size") << atom("moov", list, true) << true << true << QStringList{"a.mov"};
    // A size field of zero marks an atom that runs to the end of the file.
    QTest::newRow("in a movie atom up to the end") << QByteArray("\0\0\0\0moov", 8) + list << true << true << QStringList{"a.mov"};
    // The size field 0x7f000000 claims far more bytes than the file holds; the list inside is
    // still expected to be found.
    QTest::newRow("in a movie atom longer than the file") << QByteArray("\x7f\0\0\0moov", 8) + header + list
                                                          << true << true << QStringList{"a.mov"};
    QTest::newRow("in a second movie atom") << atom("moov", header) + atom("moov", list) << true << true << QStringList{"a.mov"};
    // A reference of data type alis with no URL counts as a reference but adds no location.
    QTest::newRow("an alias, no location") << atom("moov", atom("rmra", atom("rmda", atom("rdrf", QByteArray(4, '\0') + "alis" + QByteArray(4, '\0')))))
                                           << true << true << QStringList();
    // A compressed movie atom cannot be searched without decompressing it, so the whole file is
    // reported unreadable with an error.
    QTest::newRow("a compressed movie atom") << atom("moov", atom("cmov", atom("dcom", "zlib"))) << false << false << QStringList();
    QTest::newRow("a location beyond 4 KB") << ReferenceMovie::pointingAt({QString(5000, 'a')}) << false << false << QStringList();
    // 65 locations, one more than each of the passing rows comes near, makes the file unreadable.
    QTest::newRow("more locations than a movie has") << ReferenceMovie::pointingAt(QString("a.mov ").repeated(65).split(' ', Qt::SkipEmptyParts)) << false << false
                                                     << QStringList();
    // 65537 empty atoms before the moov atom: the atom count alone makes the file unreadable, even
    // though the list follows.
    QTest::newRow("more atoms than a movie has") << atom("free", QByteArray()).repeated(65537) + atom("moov", list) << false << false
                                                 << QStringList();
    // 300 moov atoms each holding 300 empty atoms, which is 90000 atoms nested one level down.
    QTest::newRow("more atoms than a movie has, in movie atoms") << atom("moov", atom("free", QByteArray()).repeated(300)).repeated(300)
                                                                 << false << false << QStringList();
}

// The locations a reference movie names are read the way the demuxer reads
// them; a file whose references cannot be told apart is not read at all.
void TestMediaFileGuard::movieReferences()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, readable);
    QFETCH(bool, reference);
    QFETCH(QStringList, locations);
    // Refuses any range that is not wholly inside the file. The offset is checked first so that
    // size - offset cannot wrap around: with size 10 and offset 8, a length of 4 is larger than 2
    // and the read fails.
    const MovieReferences::Read read = [&file](quint64 offset, char *data, int length) {
        if (offset > quint64(file.size()) || quint64(length) > quint64(file.size()) - offset)
            return false;
        std::copy_n(file.constData() + offset, length, data);
        return true;
    };
    bool found = false;
    QStringList named;
    QString error;
    QCOMPARE(MovieReferences::find(read, quint64(file.size()), &found, &named, &error), readable);
    // The error text must be set exactly when find reports the file unreadable.
    QCOMPARE(error.isEmpty(), readable);
    // found and named are checked only for readable files; for unreadable ones their contents are
    // left unchecked.
    if (readable) {
        QCOMPARE(found, reference);
        QCOMPARE(named, locations);
    }
}

QTEST_GUILESS_MAIN(TestMediaFileGuard)
#include "tst_mediafileguard.moc"
