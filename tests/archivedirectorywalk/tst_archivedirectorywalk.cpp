/*
 * Tests ArchiveDirectoryWalk and MappedArchive against the QuaZip library on EPUB archives damaged
 * in several ways. damage() rewrites an archive file in place. walksAsTheLibrary records one walk
 * driven through the library alone and one that may read the mapped bytes, and requires the two
 * records to be equal. findsWhatTheLibraryFinds compares each name lookup through the mapped
 * directory with QuaZip's own case-insensitive search over the same bytes. Both tests share one
 * data table, whose readsItself column says whether the raw walk is expected to read the mapped
 * bytes itself.
 */
#include "archive/archivedirectorywalk.h"
#include "archive/mappedarchive.h"
#include "archivewalkrecord.h"
#include "epubfixture.h"
#include "testenvironment.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <QtTest>

#include <quazip.h>

namespace {

// Each value is one rewrite done by damage(). None leaves the file as written.
enum class Damage { None, Zip64Sizes, BytesBefore, OtherDirectoryBefore, BadSignature, MoreEntriesClaimed, ExtraPastTheEnd };

bool damage(const QString &archive, Damage kind)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // This is the offset of the last end-of-central-directory signature. The MoreEntriesClaimed
    // and OtherDirectoryBefore cases work from it.
    const int end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    switch (kind) {
    case Damage::None:
        return true;
    case Damage::Zip64Sizes:
        file.close();
        return EpubFixture::moveSizesToZip64(archive, "OEBPS/content.opf");
    case Damage::BytesBefore:
        // Prepending 300 bytes shifts every entry away from the offsets the directory records.
        // That row expects the raw walk not to read the mapped bytes.
        bytes.prepend(QByteArray(300, 'x'));
        break;
    case Damage::OtherDirectoryBefore: {
        // Bytes before the archive that hold, where its own directory would
        // lie without them, another directory that starts as its own does.
        QByteArray before = bytes.left(end);
        const int name = before.lastIndexOf("OEBPS/toc.ncx");
        // If the toc name is not inside the central directory, the copy could not be told apart
        // from the real one, so the case reports failure.
        if (name < before.indexOf(QByteArray("PK\x01\x02", 4)))
            return false;
        // The new name has the same 13 bytes, so no size or offset inside the copy changes.
        before.replace(name, 13, "OEBPS/toc.xyz");
        bytes.prepend(before);
        break;
    }
    case Damage::BadSignature: {
        // This finds the third central header. Changing its last signature byte from 0x02 to 0x07
        // stops the walk after two entries, as the "a damaged header" row expects.
        int third = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        for (int i = 0; i < 2 && third >= 0; ++i)
            third = bytes.indexOf(QByteArray("PK\x01\x02", 4), third + 4);
        if (third < 0)
            return false;
        bytes[third + 3] = 0x07;
        break;
    }
    case Damage::MoreEntriesClaimed:
        // Bytes 8 and 10 of the end record are the entry count on this disk and the total count.
        // Each is raised by one in little-endian order.
        for (int at : {end + 8, end + 10})
            qToLittleEndian<quint16>(qFromLittleEndian<quint16>(bytes.constData() + at) + 1, bytes.data() + at);
        break;
    case Damage::ExtraPastTheEnd:
        file.close();
        // A 60000-byte extra field runs past the end of the file. The row gives -1, so no entry
        // count is checked.
        return EpubFixture::setCentralExtraLength(archive, "OEBPS/toc.ncx", 60000);
    }
    // Every case that gets here keeps or grows the size, so writing from the start needs no
    // truncation.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestArchiveDirectoryWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void walksAsTheLibrary_data();
    void walksAsTheLibrary();
    void findsWhatTheLibraryFinds_data();
    void findsWhatTheLibraryFinds();

private:
    QString m_dir;
};

void TestArchiveDirectoryWalk::initTestCase()
{
    TestEnvironment::prepare();
    m_dir = TestEnvironment::makeTempDir("walks");
}

void TestArchiveDirectoryWalk::walksAsTheLibrary_data()
{
    QTest::addColumn<Damage>("kind");
    QTest::addColumn<bool>("readsItself");
    QTest::addColumn<int>("entries");
    QTest::newRow("a book") << Damage::None << true << 8;
    QTest::newRow("sizes in a ZIP64 extra field") << Damage::Zip64Sizes << true << 8;
    QTest::newRow("bytes before the archive") << Damage::BytesBefore << false << 8;
    QTest::newRow("another directory before the archive") << Damage::OtherDirectoryBefore << false << 8;
    QTest::newRow("a damaged header") << Damage::BadSignature << true << 2;
    QTest::newRow("more entries claimed than listed") << Damage::MoreEntriesClaimed << true << 8;
    QTest::newRow("an extra field past the end") << Damage::ExtraPastTheEnd << true << -1;
}

// Read from the mapped bytes, the directory gives what the archive library
// gives, header by header, to the status it ends with.
void TestArchiveDirectoryWalk::walksAsTheLibrary()
{
    QFETCH(Damage, kind);
    QFETCH(bool, readsItself);
    QFETCH(int, entries);
    const QString archive = m_dir + "/" + QTest::currentDataTag() + ".epub";
    EpubFixture book = EpubFixture::book("OEBPS/");
    book.addFile("OEBPS/Images/big.bin", QByteArray(70000, 'z'), 0);
    QVERIFY(book.write(archive));
    QVERIFY(damage(archive, kind));

    MappedArchive mapped;
    QuaZip zip;
    QVERIFY(mapped.open(archive, &zip));
    QVERIFY(!mapped.mappedBytes().isEmpty());
    // Given empty bytes, the walk goes through the library alone. Its record is the reference, and
    // it must never report reading mapped bytes.
    ArchiveDirectoryWalk library(zip.getUnzFile(), QByteArray());
    const QStringList expected = recordArchiveWalk(library);
    QVERIFY(!library.readsMappedBytes());
    ArchiveDirectoryWalk raw(zip.getUnzFile(), mapped.mappedBytes());
    const QStringList seen = recordArchiveWalk(raw);
    QCOMPARE(raw.readsMappedBytes(), readsItself);
    QCOMPARE(seen, expected);
    if (entries >= 0)
        QCOMPARE(seen.size() - 1, entries);
    if (kind != Damage::None && kind != Damage::Zip64Sizes)
        return;
    // The sizes come from the extra field, not the placeholder.
    const QStringList package = seen.filter(QString::fromLatin1(QByteArray("OEBPS/content.opf").toHex()));
    QCOMPARE(package.size(), 1);
    // 4294967295 is 0xFFFFFFFF, the ZIP64 placeholder. The reported size must come from the extra
    // field instead.
    QVERIFY(!package.first().contains("4294967295"));
}

void TestArchiveDirectoryWalk::findsWhatTheLibraryFinds_data()
{
    // The same damage kinds are reused; only the kind column is read here.
    walksAsTheLibrary_data();
}

// Through the directory read once, a name finds the entry the library's own
// search over the same bytes finds (the first of the name in any case), or none where it finds
// none: past a damaged header, a name it never reaches.
void TestArchiveDirectoryWalk::findsWhatTheLibraryFinds()
{
    QFETCH(Damage, kind);
    const QString archive = m_dir + "/find-" + QTest::currentDataTag() + ".epub";
    EpubFixture book = EpubFixture::book("OEBPS/");
    book.addFile("OEBPS/Text/CH1.XHTML", "upper", 0)
            .addFile("OEBPS/Text/Caf\u00e9.xhtml", "accented", 0)
            .addFile(QString("OEBPS/Text/CAF\u00c9.xhtml"), "accented upper", 0);
    QVERIFY(book.write(archive));
    QVERIFY(damage(archive, kind));

    MappedArchive mapped;
    QuaZip zip;
    QVERIFY(mapped.open(archive, &zip));
    QVERIFY(mapped.readDirectory(100));
    // The library reads the same bytes, as the readers did before.
    QByteArray bytes = mapped.mappedBytes();
    QBuffer buffer(&bytes);
    QuaZip library(&buffer);
    QVERIFY(library.open(QuaZip::mdUnzip));
    // The names cover case variants, an accented letter in the other case, an entry that is absent
    // and the empty name.
    QStringList names{"META-INF/container.xml", "meta-inf/CONTAINER.XML", "OEBPS/Text/ch1.xhtml",
                      "OEBPS/TEXT/CH1.XHTML", QString("OEBPS/Text/caf\u00c9.xhtml"), "OEBPS/toc.ncx",
                      "OEBPS/Styles/book.css", "missing", ""};
    for (const QString &name : qAsConst(names)) {
        unz64_file_pos expected{};
        const bool found = library.setCurrentFile(name, QuaZip::csInsensitive) && library.hasCurrentFile()
                && unzGetFilePos64(library.getUnzFile(), &expected) == UNZ_OK;
        unz64_file_pos seen{};
        QCOMPARE(mapped.goTo(name) && unzGetFilePos64(zip.getUnzFile(), &seen) == UNZ_OK, found);
        // When neither side finds the name, both positions stay zero-initialized, so these
        // comparisons still hold.
        QCOMPARE(seen.pos_in_zip_directory, expected.pos_in_zip_directory);
        QCOMPARE(seen.num_of_file, expected.num_of_file);
    }
}

QTEST_GUILESS_MAIN(TestArchiveDirectoryWalk)
#include "tst_archivedirectorywalk.moc"
