/*
 * Drives LineEdit with real key and mouse events. The clearButton must be shown exactly while the
 * text is non-empty, whether the text was typed, set from code or cleared. It must also sit inside
 * the right edge, with matching right padding in the style sheet. Each slot builds its own field,
 * so nothing carries over between tests.
 */
#include "lineedit.h"
#include "testenvironment.h"

#include <QSignalSpy>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

class TestLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }

    void buttonFollowsText();
    void buttonGeometry_data();
    void buttonGeometry();
    void clearClick();
};

void TestLineEdit::buttonFollowsText()
{
    LineEdit field;
    field.show();
    QVERIFY(!field.clearButton->isVisible());

    QTest::keyClick(&field, Qt::Key_A);
    QVERIFY(field.clearButton->isVisible());
    QTest::keyClick(&field, Qt::Key_B);
    // "ab" minus one Backspace leaves "a", which is still non-empty, so the button must stay; the
    // next Backspace empties the text.
    QTest::keyClick(&field, Qt::Key_Backspace);
    QVERIFY(field.clearButton->isVisible());
    QTest::keyClick(&field, Qt::Key_Backspace);
    QVERIFY(!field.clearButton->isVisible());

    // Changes made from code must toggle the button just as typing does.
    field.setText("from code");
    QVERIFY(field.clearButton->isVisible());
    field.clear();
    QVERIFY(!field.clearButton->isVisible());
}

void TestLineEdit::buttonGeometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("search field") << QSize(250, 20);
    QTest::newRow("odd height") << QSize(180, 31);
    QTest::newRow("tall") << QSize(400, 60);
    // This size is smaller than any button plus frame, so the size checks in buttonGeometry expect
    // the field to have grown beyond what resize asked for.
    QTest::newRow("below minimum") << QSize(10, 5);
}

// The button sits inside the right edge, vertically centred, and the text
// keeps clear of it.
void TestLineEdit::buttonGeometry()
{
    QFETCH(QSize, size);
    LineEdit field;
    field.setText("some text");
    field.show();
    field.resize(size);
    // Lets the resize reach the field before the button's position is read.
    QCoreApplication::processEvents();

    const int frame = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QSize button = field.clearButton->sizeHint();
    const QSize shown = field.size();
    QVERIFY(shown.width() >= button.height() + 2 * frame + 2);
    QVERIFY(shown.height() >= button.height() + 2 * frame + 2);
    // Worked example with frame 2 and a 16x16 button in the 180x31 row: x = 180 - 1 - 2 - 16 = 161
    // and y = (31 - 16) / 2 = 7, so the odd spare pixel ends up below the button.
    QCOMPARE(field.clearButton->pos(),
             QPoint(shown.width() - 1 - frame - button.width(), (shown.height() - button.height()) / 2));
    QCOMPARE(field.clearButton->size(), button);
    // In the same example padding-right is 2 + 16 + 1 = 19px, which keeps typed text short of the
    // button.
    QCOMPARE(field.styleSheet(),
             QStringLiteral("QLineEdit { padding-right: %1px; } ").arg(frame + button.width() + 1));
}

void TestLineEdit::clearClick()
{
    LineEdit field;
    field.show();
    QTest::keyClicks(&field, "needle");
    QSignalSpy changes(&field, &QLineEdit::textChanged);
    QTest::mouseClick(field.clearButton, Qt::LeftButton);
    QCOMPARE(field.text(), QString());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), QString());
    QVERIFY(!field.clearButton->isVisible());
}

QTEST_MAIN(TestLineEdit)
#include "tst_lineedit.moc"
