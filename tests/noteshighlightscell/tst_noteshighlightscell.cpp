/*
 * Tests NotesHighlightsCell, a widget that draws one annotation record as rich text in a child
 * label, checking its layout, its drawing, category updates, clicks and its Delete action. Each
 * data-driven test pairs a _data method that fills rows with a test method that fetches them.
 * Drawing also depends on the logged-in user name held by the TmpAppSettings singleton, which is
 * the only state shared between rows. cleanup logs out after every row so a name set by one row
 * never reaches the next.
 */
#include "noteshighlightscell.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

namespace {

// Looks the label up by object name on each call, so the tests always see the label the cell holds
// at that moment; it yields null when no child QLabel has that name.
QLabel *label(NotesHighlightsCell *cell)
{
    return cell->findChild<QLabel *>("lblNoteText");
}

} // namespace

class TestNotesHighlightsCell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void form();
    void draws_data();
    void draws();
    void updateCategoryRedraws();
    void click_data();
    void click();
    void deleteAction_data();
    void deleteAction();
};

// Runs once, before any test slot, so every cell is built in the prepared environment.
void TestNotesHighlightsCell::initTestCase()
{
    TestEnvironment::prepare();
}

// Without this logout, a user name set by a draws row would make the next row's named public notes
// count as that user's own.
void TestNotesHighlightsCell::cleanup()
{
    Singleton<TmpAppSettings>::instance()->logOut();
}

// The context menu is built from the cell's actions, and there must be exactly one: Delete. The
// row height is the label's size hint plus 20 pixels, taken after setData, so a size hint of 40
// gives a rowHeight of 60.
void TestNotesHighlightsCell::form()
{
    NotesHighlightsCell cell;
    QCOMPARE(cell.objectName(), QString("NotesHighlightsCell"));
    QCOMPARE(label(&cell)->textFormat(), Qt::RichText);
    QVERIFY(label(&cell)->wordWrap());
    QCOMPARE(cell.contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(cell.actions().size(), 1);
    QCOMPARE(cell.actions().first()->text(), QString("Delete"));
    cell.setData({{"type", "highlight"}, {"text", "one line"}});
    QCOMPARE(cell.rowHeight(), cell.sizeHint().height() + 20);
}

// Each row gives a record, the logged-in name (empty means nobody), the label HTML, the background
// colour, the tool tip's plain text (empty means none) and whether Delete is offered. The category
// picks both the icon number and the colour: 0 gives #E7676B, 1 gives #A865D3, 2 gives #53C1E2, 3
// gives #98B526 and 4 gives #EFD65D. Any other value, or a missing key, draws as 0.
void TestNotesHighlightsCell::draws_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("loggedIn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("offersDelete");

    // The C++ "\\n" is a literal backslash followed by n in the text, and the cell turns it into
    // <br/>.
    QTest::newRow("highlight, backslash-n breaks the line")
            << QVariantMap{{"type", "highlight"}, {"category", 2}, {"text", "one\\ntwo"}} << ""
            << "<img src=':/icons/highlight/old2.png'/> one<br/>two"
            << "#53C1E2"
            << "" << true;
    // Tags and ampersands in the record's text are escaped, so no markup or image from the record
    // reaches the label as HTML.
    QTest::newRow("highlight, markup shows as text")
            << QVariantMap{{"type", "highlight"}, {"category", 4}, {"text", "<b>x</b> & <img src=a>"}} << ""
            << "<img src=':/icons/highlight/old4.png'/> &lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=a&gt;"
            << "#EFD65D"
            << ""
            << true;
    QTest::newRow("category outside 0-4 shows as 0")
            << QVariantMap{{"type", "highlight"}, {"category", 7}, {"text", "t"}} << ""
            << "<img src=':/icons/highlight/old0.png'/> t"
            << "#E7676B"
            << "" << true;
    QTest::newRow("no category shows as 0")
            << QVariantMap{{"type", "highlight"}, {"text", "t"}} << ""
            << "<img src=':/icons/highlight/old0.png'/> t"
            << "#E7676B"
            << "" << true;
    // In a private note the bold userText is escaped but keeps its backslash-n as typed, while the
    // passage after it still gets <br/>. The icon is note/old plus the category.
    QTest::newRow("private note keeps its own backslash-n")
            << QVariantMap{{"type", "note"}, {"category", 1}, {"text", "pa\\nssage"}, {"userText", "a\\nb <i>"}, {"isPublic", false}}
            << "alice"
            << "<img src=':/icons/note/old1.png'/> <b>a\\nb &lt;i&gt;</b><br/>pa<br/>ssage"
            << "#A865D3"
            << "pa\\nssage" << true;
    // A public note whose userName equals the logged-in name uses the p-prefixed icon and turns
    // the backslash-n inside userText into <br/> too.
    QTest::newRow("own public note")
            << QVariantMap{{"type", "note"}, {"category", 3}, {"text", "passage"}, {"userText", "a\\nb"}, {"isPublic", true}, {"userName", "alice"}}
            << "alice"
            << "<img src=':/icons/note/p3.png'/> <b>a<br/>b</b><br/>passage"
            << "#98B526"
            << "passage"
            << true;
    QTest::newRow("own public note, isPublic as text")
            << QVariantMap{{"type", "note"}, {"category", 3}, {"text", "p"}, {"userText", "u"}, {"isPublic", "true"}, {"userName", "alice"}}
            << "alice"
            << "<img src=':/icons/note/p3.png'/> <b>u</b><br/>p"
            << "#98B526"
            << "p" << true;
    // A missing userName, like an empty one in the next row, makes a public note the current
    // user's own.
    QTest::newRow("public note without user name is the user's own")
            << QVariantMap{{"type", "note"}, {"category", 0}, {"text", "p"}, {"userText", "u"}, {"isPublic", true}}
            << "alice"
            << "<img src=':/icons/note/p0.png'/> <b>u</b><br/>p"
            << "#E7676B"
            << "p" << true;
    QTest::newRow("public note with an empty user name is the user's own")
            << QVariantMap{{"type", "note"}, {"category", 4}, {"text", "p"}, {"userText", "u"}, {"isPublic", true}, {"userName", ""}}
            << "alice"
            << "<img src=':/icons/note/p4.png'/> <b>u</b><br/>p"
            << "#EFD65D"
            << "p" << true;
    // Another user's public note shows the shared icon and the escaped name in bold, then the user
    // text with quotes as &quot;. It leaves the passage out of the label, shows it only in the
    // tool tip, and offers no Delete.
    QTest::newRow("another user's public note")
            << QVariantMap{{"type", "note"}, {"category", 3}, {"text", "passage"}, {"userText", "said \"hi\"\\nthere"}, {"isPublic", true}, {"userName", "<b>bob</b>"}}
            << "alice"
            << "<img src=':/icons/note/user_public_note.png'/> <b>&lt;b&gt;bob&lt;/b&gt;</b><br/>said &quot;hi&quot;<br/>there"
            << "#98B526"
            << "passage" << false;
    // With nobody logged in, no name can match, so a named public note always draws as another
    // user's.
    QTest::newRow("logged out: every named public note is another user's")
            << QVariantMap{{"type", "note"}, {"category", 2}, {"text", "p"}, {"userText", "u"}, {"isPublic", true}, {"userName", "alice"}}
            << ""
            << "<img src=':/icons/note/user_public_note.png'/> <b>alice</b><br/>u"
            << "#53C1E2"
            << "p" << false;
    // An unknown type gets an empty label and no tool tip, yet the category colour still applies.
    QTest::newRow("unknown type: colour only")
            << QVariantMap{{"type", "bookmark"}, {"category", 1}, {"text", "p"}} << ""
            << ""
            << "#A865D3"
            << "" << true;
}

// The label HTML and the style sheet must match exactly. The tool tip is parsed as HTML and only
// its plain text is compared, so its markup may differ as long as the shown words match. Delete
// counts as offered only when the policy is ActionsContextMenu.
void TestNotesHighlightsCell::draws()
{
    QFETCH(QVariantMap, record);
    QFETCH(QString, loggedIn);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    QFETCH(QString, toolTip);
    QFETCH(bool, offersDelete);

    if (!loggedIn.isEmpty())
        Singleton<TmpAppSettings>::instance()->setCredentials({{"username", loggedIn}});
    NotesHighlightsCell cell;
    cell.setData(record);
    QCOMPARE(label(&cell)->text(), text);
    QCOMPARE(label(&cell)->styleSheet(), "background-color: " + colour);
    QCOMPARE(cell.toolTip().isEmpty(), toolTip.isEmpty());
    if (!toolTip.isEmpty()) {
        // The tool tip shows the passage as it stands, whatever it holds.
        QTextDocument shown;
        shown.setHtml(cell.toolTip());
        QCOMPARE(shown.toPlainText(), toolTip);
    }
    QCOMPARE(cell.contextMenuPolicy() == Qt::ActionsContextMenu, offersDelete);
}

// After updateCategory(3), both the colour and the icon switch to category 3. The stored record
// takes the new category while its other fields, such as data, stay as they were.
void TestNotesHighlightsCell::updateCategoryRedraws()
{
    NotesHighlightsCell cell;
    cell.setData({{"type", "highlight"}, {"category", 0}, {"text", "t"}, {"data", "js3;12;u1_0_4"}});
    cell.updateCategory(3);
    QCOMPARE(label(&cell)->styleSheet(), QString("background-color: #98B526"));
    QCOMPARE(label(&cell)->text(), QString("<img src=':/icons/highlight/old3.png'/> t"));
    QCOMPARE(cell.record().value("category"), QVariant(3));
    QCOMPARE(cell.record().value("data"), QVariant("js3;12;u1_0_4"));
}

void TestNotesHighlightsCell::click_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("emits");
    QTest::newRow("left") << int(Qt::LeftButton) << true;
    QTest::newRow("right") << int(Qt::RightButton) << false;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false;
}

// The cell is the item widget of the list's second row, with the first row made current, so the
// test can see whether the press also reaches the list. The signal carries tocId as an int (12),
// data unchanged, and percentage times 100 as a float, so 0.25 gives 25.0.
void TestNotesHighlightsCell::click()
{
    QFETCH(int, button);
    QFETCH(bool, emits);
    QListWidget list;
    list.addItem(QStringLiteral("first"));
    auto *item = new QListWidgetItem;
    list.addItem(item);
    auto *cell = new NotesHighlightsCell;
    cell->setData({{"type", "highlight"}, {"text", "t"}, {"tocId", "12"}, {"data", "js3;5;u1_0_1"}, {"percentage", 0.25}});
    // The item's height comes from the cell's rowHeight, so the widget gets its full height in the
    // list.
    item->setSizeHint(QSize(0, cell->rowHeight()));
    list.setItemWidget(item, cell);
    list.setCurrentRow(0);
    list.show();
    // The list must be exposed before clicking, or the mouse event would go to a widget that is
    // not shown.
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QSignalSpy selected(cell, SIGNAL(selectedAnnotation(int, QString, float)));
    QTest::mouseClick(cell, Qt::MouseButton(button));
    QCOMPARE(selected.count(), emits ? 1 : 0);
    if (emits) {
        QCOMPARE(selected.first(), (QVariantList{12, "js3;5;u1_0_1", 25.0f}));
        // The press goes on to the list, which makes the row current.
        QCOMPARE(list.currentItem(), item);
    }
}

// The id expected from deleteCurrentAnnotation is the second ';'-separated field of data as a
// 64-bit number: "js3;42" gives 42, while "js3" or no data at all gives 0. The note row shows that
// the record's own "id" key (99) is not used.
void TestNotesHighlightsCell::deleteAction_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<qlonglong>("id");
    QTest::addColumn<QString>("type");
    QTest::newRow("note") << QVariantMap{{"type", "note"}, {"data", "js3;1718000000123;u1_0_4"}, {"id", 99}}
                          << 1718000000123LL << "note";
    QTest::newRow("highlight") << QVariantMap{{"type", "highlight"}, {"data", "js3;42"}} << 42LL << "highlight";
    QTest::newRow("one field") << QVariantMap{{"type", "highlight"}, {"data", "js3"}} << 0LL << "highlight";
    QTest::newRow("no data") << QVariantMap{{"type", "note"}} << 0LL << "note";
}

// The test triggers the single action directly, without opening a menu, and expects exactly one
// emission carrying the id and the record's type.
void TestNotesHighlightsCell::deleteAction()
{
    QFETCH(QVariantMap, record);
    QFETCH(qlonglong, id);
    QFETCH(QString, type);
    NotesHighlightsCell cell;
    cell.setData(record);
    QSignalSpy requested(&cell, SIGNAL(deleteCurrentAnnotation(qlonglong, QString)));
    cell.actions().first()->trigger();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first(), (QVariantList{id, type}));
}

QTEST_MAIN(TestNotesHighlightsCell)
#include "tst_noteshighlightscell.moc"
