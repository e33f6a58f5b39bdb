#include "archive/privatetempfolder.h"
#include "customwebview.h"
#include "mainwindow.h"
#include "readerwindow.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "untrustedbook.h"

#include <QDir>
#include <QMessageBox>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

using namespace ReaderWindow;
using UntrustedBook::Files;

// The folder a book is unpacked to is private: no page shows where it is.
class TestPrivatePaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void noPrivatePathShown_data();
    void noPrivatePathShown();
};

void TestPrivatePaths::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    Singleton<TmpAppSettings>::instance()->setCloseSyncLimit(500);
}

void TestPrivatePaths::noPrivatePathShown_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<Files>("links"); // symlink entries: name to target
    QTest::addColumn<QString>("named"); // the book's name of the file, as the page shows it
    const QString link = "<a id=\"click\" style=\"display:block;height:60px\" href=\"%1\">Go</a>";
    QTest::newRow("missing frame") << "<iframe src=\"gone.xhtml\" width=\"400\" height=\"200\"/>" << Files() << "Text/gone.xhtml";
    QTest::newRow("missing object") << "<object data=\"gone.svg\" type=\"image/svg+xml\" width=\"400\" height=\"200\"/>" << Files()
                                    << "Text/gone.svg";
    QTest::newRow("symlink entry in a frame") << "<iframe src=\"link.xhtml\" width=\"400\" height=\"200\"/>"
                                              << Files{{"link.xhtml", "../../../../../../../etc/hostname"}} << "Text/link.xhtml";
    QTest::newRow("frame outside the book") << "<iframe src=\"../../../../../../../../etc/hostname\" width=\"400\" height=\"200\"/>"
                                            << Files() << "";
    QTest::newRow("link to a missing chapter") << link.arg("gone.xhtml") << Files() << "Text/gone.xhtml";
}

// A page whose frame, object or link names a file the book does not have
// shows the reader's own short page with the book's name of the file: no
// part of the private folder the book was unpacked to.
void TestPrivatePaths::noPrivatePathShown()
{
    QFETCH(QString, body);
    QFETCH(Files, links);
    QFETCH(QString, named);
    const QString archive = UntrustedBook::install(23, "c.xhtml", UntrustedBook::chapter("One", "", body).toUtf8(), Files(), links);
    QVERIFY(!archive.isEmpty());
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CustomWebView *view = viewOf(window);
    QVERIFY(openWhole(window, archive, 23));
    const QWebElement click = view->page()->mainFrame()->findFirstElement("#click");
    if (!click.isNull())
        QVERIFY(settleAfter(view, [&] { QTest::mouseClick(view, Qt::LeftButton, {}, click.geometry().center()); }));
    QString shown;
    for (QWebFrame *frame : frames(view))
        shown += frame->toHtml() + '\n' + frame->toPlainText() + '\n' + frame->title() + '\n';
    const QString secret = QDir::cleanPath(PrivateTempFolder::path());
    QVERIFY(!secret.isEmpty());
    for (const QString &part : {secret, secret.section('/', -1), secret.section('/', -2)})
        QVERIFY2(!shown.contains(part), qPrintable(shown.left(3000)));
    QVERIFY2(!shown.contains("/23/"), qPrintable(shown.left(3000)));
    if (!named.isEmpty())
        QVERIFY2(shown.contains(named), qPrintable(shown.left(3000)));
    if (QMessageBox *box = view->findChild<QMessageBox *>(QStringLiteral("loadFailureBox"))) {
        QVERIFY(!box->text().contains(secret.section('/', -1)));
        box->close();
    }
    closeBook(window);
}

QTEST_MAIN(TestPrivatePaths)
#include "tst_privatepaths.moc"
