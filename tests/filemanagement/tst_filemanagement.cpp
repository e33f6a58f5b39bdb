#include "filemanagement.h"
#include "testenvironment.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QtTest>

class TestFileManagement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }

    void metaObjectOrder();
    void propertiesAndEnum();
    void bookFileKey_data();
    void bookFileKey();
};

// Callers reach these through the meta-object by index and by signature.
void TestFileManagement::metaObjectOrder()
{
    const QStringList expected = {
        "availableBooksChanged()", "downloadStarted()", "downloadProgressChanged(int)", "downloadCompleted()",
        "booksLocationChanged()", "highlightListChanged()", "noteListChanged()", "bookmarkListChanged()",
        "bookDownloadedNoChanged()", "availableBooksNoChanged()", "syncStatusChanged()", "stopSync()",
        "downloadFinished(QNetworkReply*)", "downloadProgress(qlonglong,qlonglong)",
        "downloadError(QNetworkReply::NetworkError)", "sslError(QNetworkReply*,QList<QSslError>)", "printText()",
        "getAvailableBooks()", "saveCurrentFile(int,QString)", "saveCoverBook(int,QString)",
        "saveEPubFile(int,QString,QString)", "deleteBook(int)", "fileExists(int)", "readImageContent(QString)",
        "deleteUserFiles()", "saveHighlightToDisk(int,QVariantMap,bool)",
        "deleteHighlightFromDisk(int,QString,bool)", "updateHighlightToDisk(int,QString,QVariantMap,bool)",
        "getHighlightList()", "getNoteList()", "getBookmarkList()", "getUpdatedData(int)",
        "setAvailableBooksNo(int)", "getBookDownloadedNo()", "getAvailableBooksNo()", "syncStatus(bool)",
        "getSyncStatus()", "stopSyncronisation()", "saveBookmarkToDisk(int,QVariantMap)", "injectCustomJS()",
    };
    const QMetaObject &mo = FileManagement::staticMetaObject;
    QStringList actual;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        actual << QString::fromLatin1(mo.method(i).methodSignature());
    QCOMPARE(actual, expected);
    QCOMPARE(mo.method(mo.methodOffset() + 11).methodType(), QMetaMethod::Signal);
    QCOMPARE(mo.method(mo.methodOffset() + 12).methodType(), QMetaMethod::Slot);
    QCOMPARE(mo.method(mo.methodOffset() + 17).methodType(), QMetaMethod::Method);
    QVERIFY(mo.inherits(&QNetworkReply::staticMetaObject));
}

void TestFileManagement::propertiesAndEnum()
{
    const QMetaObject &mo = FileManagement::staticMetaObject;
    const QMetaEnum type = mo.enumerator(mo.indexOfEnumerator("DownloadType"));
    QVERIFY(type.isValid());
    QCOMPARE(type.keyToValue("IMAGE"), 0);
    QCOMPARE(type.keyToValue("EPUB"), 1);

    const QStringList expected = {"availableBooks", "booksLocation", "highlightList", "noteList",
                                  "bookmarkList", "availableBooksNo", "syncInProgress"};
    QStringList names;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        names << QString::fromLatin1(mo.property(i).name());
    QCOMPARE(names, expected);
    QVERIFY(mo.property(mo.indexOfProperty("availableBooksNo")).isWritable());
    QVERIFY(mo.property(mo.indexOfProperty("syncInProgress")).isWritable());
    QVERIFY(!mo.property(mo.indexOfProperty("availableBooks")).isWritable());
}

void TestFileManagement::bookFileKey_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("key");
    QTest::newRow("book list") << -1 << "6bb61e3b7bce0931da574d19d1d82c88";
    QTest::newRow("1") << 1 << "c4ca4238a0b923820dcc509a6f75849b";
    QTest::newRow("42") << 42 << "a1d0c6e83f027327d8461063f4ac58a6";
}

void TestFileManagement::bookFileKey()
{
    QFETCH(int, id);
    QFETCH(QString, key);
    QCOMPARE(BookFileKey(id), key);
}

QTEST_GUILESS_MAIN(TestFileManagement)
#include "tst_filemanagement.moc"
