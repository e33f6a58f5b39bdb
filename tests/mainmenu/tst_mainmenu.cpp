/*
 * Checks MainMenu, the five-row QListWidget found by the object name menuList: its texts, icons
 * and row height, and which row is current at start when logged out and when logged in. It also
 * checks the log-in gate: logged out, rows 1 and 3 raise a warning box and the menu then goes back
 * to row 2. Lastly it checks the rebuild after a language change. init resets LibraryFixture
 * before each test, and a test logs in only when its data row asks for it. MessageBoxAnswer
 * records how many boxes appeared and their title, text and icon.
 */
#include "libraryfixture.h"
#include "mainmenu.h"
#include "markingtranslator.h"
#include "messageboxanswer.h"
#include "pendingevents.h"
#include "testenvironment.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

namespace {

QListWidget *list(MainMenu &menu)
{
    // Looked up by object name on every call; findChild returns null if the menu has no such
    // child.
    return menu.findChild<QListWidget *>(QStringLiteral("menuList"));
}

QStringList rowTexts(MainMenu &menu)
{
    QStringList texts;
    for (int row = 0; row < list(menu)->count(); ++row)
        texts << list(menu)->item(row)->text();
    return texts;
}

} // namespace

class TestMainMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rows();
    void startRow_data();
    void startRow();
    void gate_data();
    void gate();
    void languageChange_data();
    void languageChange();
};

void TestMainMenu::initTestCase()
{
    TestEnvironment::prepare();
}

void TestMainMenu::init()
{
    LibraryFixture::reset();
}

void TestMainMenu::rows()
{
    MainMenu menu;
    QCOMPARE(rowTexts(menu), (QStringList{"My eBook", "My Annotations", "My Account", "Sync", "Import"}));
    const QStringList icons{"books_ico", "annotaton_icon", "accounts_icon", "sync_icon", "import"};
    // Rows and icon names are matched by index. Icons are compared as 16x16 rendered images, since
    // QIcon has no equality operator.
    for (int row = 0; row < 5; ++row) {
        QListWidgetItem *item = list(menu)->item(row);
        QCOMPARE(item->sizeHint().height(), 40);
        QCOMPARE(item->icon().pixmap(16, 16).toImage(),
                 QIcon(":/images/" + icons.at(row) + ".png").pixmap(16, 16).toImage());
    }
    QCOMPARE(menu.findChild<QLabel *>("lblMainMenuTopRow")->text(), QString("My dAdazaz Stuff"));
}

void TestMainMenu::startRow_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("row");
    // Logged out, the menu starts on row 2, the account row that languageChange_data also returns
    // to; logged in, it starts on row 0.
    QTest::newRow("logged out") << false << 2;
    QTest::newRow("logged in") << true << 0;
}

void TestMainMenu::startRow()
{
    QFETCH(bool, loggedIn);
    if (loggedIn)
        LibraryFixture::logIn();
    MainMenu menu;
    QTEST(menu.currentRow(), "row");
}

void TestMainMenu::gate_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("options");
    QTest::addColumn<bool>("warned");

    // options lists the currentMenuOptionChanged values expected. Logged out, rows 0 and 4 pass
    // through, while rows 1 and 3 warn and report 2 in place of the chosen row. Logged in, every
    // row passes through.
    QTest::newRow("logged out, library") << false << 0 << QList<int>{0} << false;
    QTest::newRow("logged out, import") << false << 4 << QList<int>{4} << false;
    QTest::newRow("logged out, annotations") << false << 1 << QList<int>{2} << true;
    QTest::newRow("logged out, sync") << false << 3 << QList<int>{2} << true;
    QTest::newRow("logged in, annotations") << true << 1 << QList<int>{1} << false;
    QTest::newRow("logged in, account") << true << 2 << QList<int>{2} << false;
    QTest::newRow("logged in, sync") << true << 3 << QList<int>{3} << false;
    QTest::newRow("logged in, import") << true << 4 << QList<int>{4} << false;
}

void TestMainMenu::gate()
{
    QFETCH(bool, loggedIn);
    QFETCH(int, row);
    QFETCH(bool, warned);
    if (loggedIn)
        LibraryFixture::logIn();
    MainMenu menu;
    // Logged out, the menu starts on row 2. Moving to 0 first makes the later choice a real change
    // for every logged-out row, and the spy made afterwards does not count this move.
    if (!loggedIn && row != 0)
        menu.setCurrentRow(0);
    QSignalSpy options(&menu, SIGNAL(currentMenuOptionChanged(int)));
    MessageBoxAnswer box(QMessageBox::Ok);

    menu.setCurrentRow(row);
    if (warned) {
        // The list shows the chosen row until the switch back, which waits for the box.
        QCOMPARE(options.count(), 0);
        QCOMPARE(menu.currentRow(), row);
        // Keeps processing events until the queued switch back to row 2 has happened.
        QTRY_COMPARE(menu.currentRow(), 2);
        QCOMPARE(box.seen, 1);
        QCOMPARE(box.title, QString("Log in"));
        QCOMPARE(box.text, QString("Please log in to use this option"));
        QCOMPARE(box.icon, QMessageBox::Warning);
    } else {
        // Runs queued events so that a late warning box would be counted before seen is checked.
        runPendingEvents();
        QCOMPARE(box.seen, 0);
    }
    QList<int> received;
    // Each spy entry is one emission's argument list; its first argument is the option index.
    for (const QList<QVariant> &signal : options)
        received << signal.at(0).toInt();
    QTEST(received, "options");

    // Choosing the current row again reports nothing.
    const int count = options.count();
    menu.setCurrentRow(menu.currentRow());
    QCOMPARE(options.count(), count);
}

void TestMainMenu::languageChange_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("rowAfter");
    QTest::addColumn<QList<int>>("options");

    // Logged out, starting from row 0, the rebuild lands on row 2 without a box. Logged in,
    // starting from row 3, no row stays current and -1 is reported.
    QTest::newRow("logged out: back to the account row, no warning") << false << 2 << QList<int>{2};
    QTest::newRow("logged in: no row current") << true << -1 << QList<int>{-1};
}

void TestMainMenu::languageChange()
{
    QFETCH(bool, loggedIn);
    if (loggedIn)
        LibraryFixture::logIn();
    MainMenu menu;
    menu.setCurrentRow(loggedIn ? 3 : 0);
    QSignalSpy options(&menu, SIGNAL(currentMenuOptionChanged(int)));
    MessageBoxAnswer box(QMessageBox::Ok);
    // Per the expectations below, each text translated in the MainMenu context gains an "XX "
    // prefix.
    MarkingTranslator translator("MainMenu");
    QApplication::installTranslator(&translator);

    // QTRY is needed because the language change reaches the menu through the event loop.
    QTRY_COMPARE(rowTexts(menu).first(), QString("XX My eBook"));
    QCOMPARE(rowTexts(menu).size(), 5);
    QCOMPARE(menu.findChild<QLabel *>("lblMainMenuTopRow")->text(), QString("XX My dAdazaz Stuff"));
    // Waits for the rebuild to settle the row, then runs the remaining events to prove the row
    // does not move again.
    QTRY_COMPARE(menu.currentRow(), loggedIn ? -1 : 2);
    runPendingEvents();
    QTEST(menu.currentRow(), "rowAfter");
    QCOMPARE(box.seen, 0);
    QList<int> received;
    for (const QList<QVariant> &signal : options)
        received << signal.at(0).toInt();
    QTEST(received, "options");
    // Takes the catalogue away so later tests see source texts.
    QApplication::removeTranslator(&translator);
}

QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
