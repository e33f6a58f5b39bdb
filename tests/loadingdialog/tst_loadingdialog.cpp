/*
 * Checks LoadingDialog's fixed form: its size, its locale, a label above a busy progress bar, and
 * no buttons. It also checks the title and label texts under each catalogue built into resources,
 * and that the dialog blocks input to its owner while shown. Finally, a window-system close of
 * either the owner or the dialog must close the owner. Translators are installed only around
 * construction, so every text check also shows when the dialog reads its texts.
 */
#include "loadingdialog.h"
#include "testenvironment.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

class TestLoadingDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }

    void form();
    void texts_data();
    void texts();
    void blocksOtherWindows();
    void closesOwnerThroughWindowSystem_data();
    void closesOwnerThroughWindowSystem();
};

void TestLoadingDialog::form()
{
    QWidget owner;
    // The dialog is parented to owner but never shown here, so it must start hidden.
    LoadingDialog dialog(&owner);
    QCOMPARE(dialog.parentWidget(), &owner);
    QCOMPARE(dialog.objectName(), QStringLiteral("LoadingDialog"));
    QCOMPARE(dialog.size(), QSize(400, 71));
    QCOMPARE(dialog.locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.findChildren<QPushButton *>().isEmpty());

    auto *layout = dialog.findChild<QVBoxLayout *>("verticalLayout");
    auto *label = dialog.findChild<QLabel *>("label");
    auto *bar = dialog.findChild<QProgressBar *>("progressBar");
    QVERIFY(layout && label && bar);
    QCOMPARE(layout->indexOf(label), 0);
    QCOMPARE(layout->indexOf(bar), 1);
    QCOMPARE(bar->minimum(), 0);
    // With minimum and maximum both 0, QProgressBar shows a busy indicator instead of a
    // percentage.
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!bar->isTextVisible());
}

void TestLoadingDialog::texts_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label");
    // An empty catalogue installs no translator, so this row expects the untranslated source
    // texts.
    QTest::newRow("source texts") << ""
                                  << "Loading..."
                                  << "Pleas wait. Preparing eBook.";
    // The German catalogue changes only the title; the label text stays the same as in the source
    // row.
    QTest::newRow("de") << "de"
                        << "Wird geladen ..."
                        << "Pleas wait. Preparing eBook.";
    QTest::newRow("en") << "en"
                        << "The eBook is loading ..."
                        << "Please wait. The eBook is loading.";
    QTest::newRow("fr") << "fr"
                        << "Un peu de patience! L'eBook est en train de charger ..."
                        << "Veuillez patienter.  L'eBook va s'ouvrir.";
}

void TestLoadingDialog::texts()
{
    QFETCH(QString, catalogue);
    QTranslator translator;
    if (!catalogue.isEmpty()) {
        const QString file = QStringLiteral(":/translation/tarvello_%1.qm").arg(catalogue);
        // A catalogue missing from resources skips the row instead of failing it.
        if (!QFile::exists(file))
            QSKIP("catalogue not built in");
        QVERIFY(translator.load(file));
        QCoreApplication::installTranslator(&translator);
    }
    LoadingDialog dialog(nullptr);
    // The translator is gone before any check, so the expected texts prove the dialog translated
    // them inside its constructor.
    QCoreApplication::removeTranslator(&translator);
    QTEST(dialog.windowTitle(), "title");
    QTEST(dialog.findChild<QLabel *>("label")->text(), "label");

    // Texts are set once; a later language change leaves them.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dialog, &change);
    QTEST(dialog.windowTitle(), "title");
}

void TestLoadingDialog::blocksOtherWindows()
{
    QWidget mainWindow;
    auto *button = new QPushButton(QStringLiteral("Open"), &mainWindow);
    QSignalSpy clicked(button, &QPushButton::clicked);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    auto *dialog = new LoadingDialog(&mainWindow);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    // Through the window system, as a user's click arrives.
    const QPoint centre = button->geometry().center();
    QTest::mouseClick(mainWindow.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    // Space would press the button if it had focus; neither the click nor the key may reach it
    // while the dialog is shown.
    QTest::keyClick(mainWindow.windowHandle(), Qt::Key_Space);
    QCOMPARE(clicked.count(), 0);

    // After close, the same click must reach the button, which shows the block came from the
    // dialog alone.
    dialog->close();
    QTest::mouseClick(mainWindow.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!dialog->isVisible());
    QPointer<LoadingDialog> watch(dialog);
    // QTRY_VERIFY keeps running the event loop until the deferred delete has cleared the QPointer.
    dialog->deleteLater();
    QTRY_VERIFY(watch.isNull());
}

// A close from the window system, of the owner (its title bar) or of the box
// (Alt+F4 while it has the keys), closes the owner while the box is up.
void TestLoadingDialog::closesOwnerThroughWindowSystem_data()
{
    QTest::addColumn<bool>("ofBox");
    QTest::newRow("the owner's title bar") << false;
    QTest::newRow("Alt+F4 on the box") << true;
}

void TestLoadingDialog::closesOwnerThroughWindowSystem()
{
    QFETCH(bool, ofBox);
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    LoadingDialog dialog(&owner);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    (ofBox ? static_cast<QWidget *>(&dialog) : &owner)->windowHandle()->close();
    // QTRY_VERIFY keeps processing events, because the owner's close may only happen after queued
    // work.
    QTRY_VERIFY(!owner.isVisible());
}

QTEST_MAIN(TestLoadingDialog)
#include "tst_loadingdialog.moc"
