/*
 * Checks ButtonBox's title and button text when left alone and when set, and checks its content
 * widget and click signal. texts runs once with nothing set, where the title falls back to "Create
 * an account" and the button text stays empty, and once with both set. clicksAndContent expects an
 * empty content child named customData with no layout, the same on each call, and one
 * buttonPressed per click.
 */
#include "buttonbox.h"
#include "testenvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestButtonBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    void texts_data();
    void texts();
    void clicksAndContent();
};

void TestButtonBox::texts_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("shownTitle");

    QTest::newRow("never set") << QString() << QString() << "Create an account";
    QTest::newRow("set by the owner") << "I have an account"
                                      << "SIGN IN!"
                                      << "I have an account";
}

void TestButtonBox::texts()
{
    QFETCH(QString, title);
    QFETCH(QString, buttonText);
    ButtonBox box;
    // A null QString marks a row where the setter is not called at all, which is how the default
    // title is reached.
    if (!title.isNull())
        box.setTitle(title);
    if (!buttonText.isNull())
        box.setButtonText(buttonText);
    QTEST(box.findChild<QLabel *>("lblBoxTitle")->text(), "shownTitle");
    // The never-set row's null QString compares equal to the empty text of a button that was never
    // given any.
    QCOMPARE(box.findChild<QPushButton *>("btnAction")->text(), buttonText);
}

void TestButtonBox::clicksAndContent()
{
    QWidget owner;
    ButtonBox box(&owner);
    box.setObjectName("widLogin");
    QWidget *content = box.contentWidget();
    QCOMPARE(content->objectName(), QString("customData"));
    QVERIFY(content->layout() == nullptr);
    QVERIFY(content->children().isEmpty());
    QCOMPARE(box.contentWidget(), content);

    QSignalSpy pressed(&box, SIGNAL(buttonPressed()));
    QPushButton *button = box.findChild<QPushButton *>("btnAction");
    button->click();
    QCOMPARE(pressed.count(), 1);
    button->click();
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(box.objectName(), QString("widLogin"));
}

QTEST_MAIN(TestButtonBox)
#include "tst_buttonbox.moc"
