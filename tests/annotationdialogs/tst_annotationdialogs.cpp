/*
 * Drives the highlight and note dialogs through QtTest without a real user. Each test row builds a
 * fresh parent widget, constructs a dialog from a record map and clicks its buttons, boxes or keys
 * by object name. It then checks the dialog through QSignalSpy argument lists, the checked colour
 * box, the visibility, the modality and the dialog result. Data functions supply the rows, mostly
 * one per dialog kind and value form. cleanup runs after every row and destroys the parent, and
 * with it the dialog. It also logs the settings singleton out, so credentials set by one row never
 * reach the next.
 */
#include "addhighlightdialog.h"
#include "addnotesdialog.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Object names of the colour boxes in category order: category 0 is chkRed through 4 for
// chkYellow, so a box's index here is the colour number the dialogs emit.
const QStringList kBoxes = {"chkRed", "chkViolet", "chkBlue", "chkGreen", "chkYellow"};

// Any kind other than "highlight" yields a note dialog; the dialog is parented so it is destroyed
// when the test resets the parent.
QDialog *makeDialog(const QString &kind, const QVariantMap &record, QWidget *parent)
{
    if (kind == QLatin1String("highlight"))
        return new AddHighlightDialog(record, parent);
    return new AddNotesDialog(record, parent);
}

// Returns the checked names in kBoxes order, so a dialog with one checked box gives a one-element
// list.
QStringList checkedBoxes(QDialog *dialog)
{
    QStringList checked;
    for (const QString &name : kBoxes)
        if (dialog->findChild<QCheckBox *>(name)->isChecked())
            checked << name;
    return checked;
}

// A failed QVERIFY here records the failure and returns from this helper only; the caller's
// following checks still run.
void click(QDialog *dialog, const char *name)
{
    QAbstractButton *button = dialog->findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestAnnotationDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void showsItselfModal_data();
    void showsItselfModal();
    void preselection_data();
    void preselection();
    void boxesStayExclusive_data();
    void boxesStayExclusive();
    void escapeEmitsNothing_data();
    void escapeEmitsNothing();

    void highlightButtons_data();
    void highlightButtons();

    void noteSave_data();
    void noteSave();
    void noteDelete_data();
    void noteDelete();
    void makePublicToggles_data();
    void makePublicToggles();

private:
    // Owns the widget each row creates; every dialog is its child, so resetting it in cleanup
    // frees the dialog too.
    std::unique_ptr<QWidget> parent;
};

void TestAnnotationDialogs::initTestCase()
{
    TestEnvironment::prepare();
}

// Resetting first deletes the dialog before the login state changes; logOut undoes the credentials
// noteSave sets for rows with a logged-in name.
void TestAnnotationDialogs::cleanup()
{
    parent.reset();
    Singleton<TmpAppSettings>::instance()->logOut();
}

void TestAnnotationDialogs::showsItselfModal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    // An invalid QSize means the highlight dialog's size is only checked against its own size
    // hint, not a fixed number.
    QTest::newRow("highlight") << "highlight"
                               << "Edit Highlight" << QSize();
    QTest::newRow("note") << "note"
                          << "Add Note" << QSize(500, 200);
}

void TestAnnotationDialogs::showsItselfModal()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    parent = std::make_unique<QWidget>();
    // Nothing calls show or exec: the dialog is expected to be visible and modal straight after
    // construction.
    QDialog *dialog = makeDialog(kind, {{"id", 1}, {"category", 1}}, parent.get());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parent(), parent.get());
    QVERIFY(dialog->isModal());
    QCOMPARE(QApplication::activeModalWidget(), dialog);
    QCOMPARE(dialog->windowTitle(), title);
    // The size is fixed at the layout's preferred size.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QCOMPARE(dialog->size(), dialog->sizeHint());
    if (size.isValid()) {
        // The colour frame's fixed 500 x 200 above the button bar.
        QCOMPARE(dialog->width(), size.width());
        // Note dialog height: 200 for the colour frame plus whatever height the bottom button bar
        // has, e.g. 200 + 40 = 240 for a 40-pixel bar.
        QCOMPARE(dialog->height(), 200 + dialog->findChild<QWidget *>("noteHighlightDialogBottomColor")->height());
    }
}

void TestAnnotationDialogs::preselection_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("category");
    QTest::addColumn<QString>("checked");
    // Each kind gets the same rows, tagged like "note/4 as double" so failures name the dialog.
    for (const QString kind : {"highlight", "note"}) {
        const QByteArray prefix = kind.toLatin1() + '/';
        QTest::newRow(prefix + "0") << kind << QVariant(0) << "chkRed";
        QTest::newRow(prefix + "1") << kind << QVariant(1) << "chkViolet";
        QTest::newRow(prefix + "2") << kind << QVariant(2) << "chkBlue";
        QTest::newRow(prefix + "3") << kind << QVariant(3) << "chkGreen";
        // A double 4.0 and the text "2" are expected to convert to categories 4 and 2.
        QTest::newRow(prefix + "4 as double") << kind << QVariant(4.0) << "chkYellow";
        QTest::newRow(prefix + "2 as text") << kind << QVariant("2") << "chkBlue";
        // Out-of-range, negative, missing and non-numeric categories all fall back to red.
        QTest::newRow(prefix + "5") << kind << QVariant(5) << "chkRed";
        QTest::newRow(prefix + "-1") << kind << QVariant(-1) << "chkRed";
        QTest::newRow(prefix + "none") << kind << QVariant() << "chkRed";
        QTest::newRow(prefix + "not a number") << kind << QVariant("blue") << "chkRed";
    }
}

void TestAnnotationDialogs::preselection()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, category);
    QFETCH(QString, checked);
    parent = std::make_unique<QWidget>();
    QVariantMap record{{"id", 7}};
    // The "none" row leaves the key out entirely rather than storing an invalid QVariant.
    if (category.isValid())
        record.insert("category", category);
    QDialog *dialog = makeDialog(kind, record, parent.get());
    // Exactly one box may be checked, never zero or two.
    QCOMPARE(checkedBoxes(dialog), QStringList{checked});
}

void TestAnnotationDialogs::boxesStayExclusive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("highlight") << "highlight";
    QTest::newRow("note") << "note";
}

void TestAnnotationDialogs::boxesStayExclusive()
{
    QFETCH(QString, kind);
    parent = std::make_unique<QWidget>();
    QDialog *dialog = makeDialog(kind, {{"id", 7}, {"category", 2}}, parent.get());
    // Category 2 already checks blue; clicking it again must keep it checked rather than clear it,
    // then each later click moves the single check.
    click(dialog, "chkBlue");
    QCOMPARE(checkedBoxes(dialog), QStringList{"chkBlue"});
    click(dialog, "chkYellow");
    QCOMPARE(checkedBoxes(dialog), QStringList{"chkYellow"});
    click(dialog, "chkRed");
    QCOMPARE(checkedBoxes(dialog), QStringList{"chkRed"});
}

void TestAnnotationDialogs::escapeEmitsNothing_data()
{
    // Reuses the two kind rows of the exclusivity test.
    boxesStayExclusive_data();
}

void TestAnnotationDialogs::escapeEmitsNothing()
{
    QFETCH(QString, kind);
    parent = std::make_unique<QWidget>();
    QDialog *dialog = makeDialog(kind, {{"id", 7}, {"noteId", 7}, {"category", 2}}, parent.get());
    // Held through shared_ptr because QSignalSpy cannot be copied into the list.
    QList<std::shared_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = dialog->metaObject();
    // Starting at methodOffset skips the QDialog signals such as rejected and finished, which
    // Escape does emit; only the dialog class's own signals must stay silent.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            spies << std::make_shared<QSignalSpy>(dialog, method);
    }
    // Guards against passing with nothing spied.
    QVERIFY(!spies.isEmpty());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
    // Closed, not deleted: it stays a hidden child of whoever opened it.
    QCOMPARE(parent->findChildren<QDialog *>().size(), 1);
}

void TestAnnotationDialogs::highlightButtons_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<int>("result");

    // 1718000000123 exceeds the int range; given as a double or as text it must still arrive as
    // the exact qlonglong 1718000000123.
    const QVariantMap numeric{{"id", 1718000000123.0}, {"category", 0}, {"name", "passage"}};
    QVariantMap textual = numeric;
    textual.insert("id", "1718000000123");
    const qlonglong id = 1718000000123LL;
    for (const auto &row : {std::make_pair("number", numeric), std::make_pair("text", textual)}) {
        const QByteArray tag(row.first);
        // chkViolet is index 1 in kBoxes, so a saved violet sends colour 1, the 64-bit id and the
        // record unchanged, and the dialog accepts.
        QTest::newRow("save violet, id as " + tag)
                << row.second << "chkViolet"
                << "btnSaveHighlight"
                << "highlightSavedWithColor"
                << QVariantList{1, id, row.second} << int(QDialog::Accepted);
        QTest::newRow("delete, id as " + tag)
                << row.second << ""
                << "btnDeleteHighlight"
                << "deleteAnnotation"
                << QVariantList{id, "highlight"} << int(QDialog::Accepted);
        // Converting sends the id back as decimal text and ends with Rejected, unlike save and
        // delete.
        QTest::newRow("convert, id as " + tag)
                << row.second << ""
                << "btnConvertToNote"
                << "convertToNoteClicked"
                << QVariantList{"1718000000123"} << int(QDialog::Rejected);
    }
    // Without a click the preselected category 3 is what gets saved.
    QTest::newRow("save unchanged colour") << QVariantMap{{"id", 5}, {"category", 3}} << ""
                                           << "btnSaveHighlight"
                                           << "highlightSavedWithColor"
                                           << QVariantList{3, 5LL, QVariantMap{{"id", 5}, {"category", 3}}}
                                           << int(QDialog::Accepted);
    // A record with no id converts as "0".
    QTest::newRow("convert without id") << QVariantMap{{"category", 3}} << ""
                                        << "btnConvertToNote"
                                        << "convertToNoteClicked" << QVariantList{"0"} << int(QDialog::Rejected);
    // Text ids are parsed with their sign: "-12" gives -12.
    QTest::newRow("delete, negative id") << QVariantMap{{"id", "-12"}} << ""
                                         << "btnDeleteHighlight"
                                         << "deleteAnnotation" << QVariantList{-12LL, "highlight"}
                                         << int(QDialog::Accepted);
}

void TestAnnotationDialogs::highlightButtons()
{
    QFETCH(QVariantMap, record);
    QFETCH(QString, choose);
    QFETCH(QString, button);
    QFETCH(QString, signal);
    QFETCH(QVariantList, arguments);
    QFETCH(int, result);

    parent = std::make_unique<QWidget>();
    auto *dialog = new AddHighlightDialog(record, parent.get());
    QSignalSpy saved(dialog, SIGNAL(highlightSavedWithColor(int, qlonglong, QVariantMap)));
    QSignalSpy deleted(dialog, SIGNAL(deleteAnnotation(qlonglong, QString)));
    QSignalSpy converted(dialog, SIGNAL(convertToNoteClicked(QString)));
    // The receiver's work runs while the dialog is still on screen.
    bool visibleDuringSignal = false;
    // Records visibility at the moment of emission, so receivers must be called before the dialog
    // hides.
    auto seeVisible = [&] { visibleDuringSignal = dialog->isVisible(); };
    connect(dialog, &AddHighlightDialog::highlightSavedWithColor, this, seeVisible);
    connect(dialog, &AddHighlightDialog::deleteAnnotation, this, seeVisible);
    connect(dialog, &AddHighlightDialog::convertToNoteClicked, this, seeVisible);

    if (!choose.isEmpty())
        click(dialog, choose.toLatin1().constData());
    click(dialog, button.toLatin1().constData());

    // Maps each signal name to its spy so only the row's named signal may have fired, exactly
    // once.
    const QMap<QString, QSignalSpy *> spies{
            {"highlightSavedWithColor", &saved}, {"deleteAnnotation", &deleted}, {"convertToNoteClicked", &converted}};
    for (auto it = spies.cbegin(); it != spies.cend(); ++it)
        QCOMPARE(it.value()->count(), it.key() == signal ? 1 : 0);
    QCOMPARE(spies.value(signal)->takeFirst(), arguments);
    QVERIFY(visibleDuringSignal);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), result);
}

void TestAnnotationDialogs::noteSave_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("loggedIn");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("publicClicks");
    QTest::addColumn<int>("category");
    QTest::addColumn<qlonglong>("id");
    QTest::addColumn<QVariantMap>("changes");

    // Edited note written by "bob", private, with existing text "old" and category 0.
    const QVariantMap edited{{"noteId", 5}, {"id", 5}, {"category", 0}, {"userText", "old"}, {"isPublic", false}, {"userName", "bob"}, {"text", "passage"}, {"fromEditing", true}};
    // Green is index 3; "abc" is typed after the cursor moves to the end, so the saved text is
    // "oldabc".
    QTest::newRow("green private, typed text")
            << edited << "alice"
            << "chkGreen"
            << "abc" << 0 << 3 << 5LL
            << QVariantMap{{"userText", "oldabc"}, {"isPublic", false}};
    // Making a note public stamps it with the logged-in user name, replacing "bob".
    QTest::newRow("made public while logged in")
            << edited << "alice"
            << ""
            << "" << 1 << 0 << 5LL
            << QVariantMap{{"userText", "old"}, {"isPublic", true}, {"userName", "alice"}};
    // With no login the public note's user name becomes empty.
    QTest::newRow("made public while logged out")
            << edited << ""
            << ""
            << "" << 1 << 0 << 5LL
            << QVariantMap{{"userText", "old"}, {"isPublic", true}, {"userName", ""}};

    QVariantMap publicNote = edited;
    publicNote.insert("isPublic", true);
    // Two clicks from public toggle private then public again, still taking the current user name.
    QTest::newRow("public, clicked twice stays public")
            << publicNote << "alice"
            << ""
            << "" << 2 << 0 << 5LL
            << QVariantMap{{"userText", "old"}, {"isPublic", true}, {"userName", "alice"}};
    // Turning a note private leaves its user name "bob" as it was, since changes omit that key.
    QTest::newRow("public, clicked once becomes private")
            << publicNote << "alice"
            << ""
            << "" << 1 << 0 << 5LL
            << QVariantMap{{"userText", "old"}, {"isPublic", false}};

    // A new note carries a large double id but is saved with id 0; its category 2 stays
    // preselected.
    const QVariantMap fresh{{"isNew", true}, {"isPublic", false}, {"id", 1718000000123.0}, {"category", 2}, {"text", "passage"}, {"fromEditing", false}, {"addedType", 1}};
    // Quotes and a backslash are expected to pass through to userText unaltered.
    QTest::newRow("new note sends id 0")
            << fresh << "alice"
            << ""
            << "a 'quoted' \\ line" << 0 << 2 << 0LL
            << QVariantMap{{"userText", "a 'quoted' \\ line"}, {"isPublic", false}};
    QVariantMap textId = edited;
    // A noteId given as the text "5" is still sent as the number 5.
    textId.insert("noteId", "5");
    QTest::newRow("noteId as text") << textId << "alice"
                                    << ""
                                    << "" << 0 << 0 << 5LL
                                    << QVariantMap{{"userText", "old"}, {"isPublic", false}};
}

void TestAnnotationDialogs::noteSave()
{
    QFETCH(QVariantMap, record);
    QFETCH(QString, loggedIn);
    QFETCH(QString, choose);
    QFETCH(QString, typed);
    QFETCH(int, publicClicks);
    QFETCH(int, category);
    QFETCH(qlonglong, id);
    QFETCH(QVariantMap, changes);

    // Only rows with a name log in; the empty-name row relies on cleanup having logged out before
    // it.
    if (!loggedIn.isEmpty())
        Singleton<TmpAppSettings>::instance()->setCredentials({{"username", loggedIn}});
    parent = std::make_unique<QWidget>();
    auto *dialog = new AddNotesDialog(record, parent.get());
    QSignalSpy saved(dialog, SIGNAL(noteSavedWithColor(int, qlonglong, QVariantMap)));
    QSignalSpy deleted(dialog, SIGNAL(deleteAnnotation(qlonglong, QString)));
    bool visibleDuringSignal = false;
    connect(dialog, &AddNotesDialog::noteSavedWithColor, this, [&] { visibleDuringSignal = dialog->isVisible(); });

    // The text box starts with the record's userText, empty when the record has none.
    QCOMPARE(dialog->findChild<QPlainTextEdit *>("txtNoteData")->toPlainText(),
             record.value("userText").toString());
    if (!choose.isEmpty())
        click(dialog, choose.toLatin1().constData());
    auto *text = dialog->findChild<QPlainTextEdit *>("txtNoteData");
    // Moves the cursor to the end so typed text is appended to the existing note, not inserted
    // before it.
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, typed);
    for (int i = 0; i < publicClicks; ++i)
        click(dialog, "btnMakePublic");
    click(dialog, "btnSaveHighlight");

    QCOMPARE(deleted.count(), 0);
    QCOMPARE(saved.count(), 1);
    // Expected record is the input overlaid with the row's changes; unlisted keys, such as
    // category 0 after choosing green, keep their input values.
    QVariantMap expected = record;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        expected.insert(it.key(), it.value());
    // The record's own category is left as it came; the chosen one is the first argument.
    QCOMPARE(saved.first(), (QVariantList{category, id, expected}));
    QVERIFY(visibleDuringSignal);
    QVERIFY(!dialog->isVisible());
    // A saved note ends Rejected, while a saved highlight ends Accepted.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
}

void TestAnnotationDialogs::noteDelete_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<qlonglong>("id");
    // Delete id rule: a nonzero noteId wins, otherwise id, otherwise 0; text values are parsed, so
    // "9" with noteId 0 gives 9.
    QTest::newRow("new note: its id") << QVariantMap{{"id", 1718000000123.0}, {"isNew", true}} << 1718000000123LL;
    QTest::newRow("edited note: its noteId") << QVariantMap{{"id", 9}, {"noteId", 5}} << 5LL;
    QTest::newRow("ids as text") << QVariantMap{{"id", "9"}, {"noteId", "5"}} << 5LL;
    QTest::newRow("noteId 0 falls back to id") << QVariantMap{{"id", "9"}, {"noteId", 0}} << 9LL;
    QTest::newRow("neither") << QVariantMap{} << 0LL;
}

void TestAnnotationDialogs::noteDelete()
{
    QFETCH(QVariantMap, record);
    QFETCH(qlonglong, id);
    parent = std::make_unique<QWidget>();
    auto *dialog = new AddNotesDialog(record, parent.get());
    QSignalSpy saved(dialog, SIGNAL(noteSavedWithColor(int, qlonglong, QVariantMap)));
    QSignalSpy deleted(dialog, SIGNAL(deleteAnnotation(qlonglong, QString)));
    click(dialog, "btnDeleteHighlight");
    QCOMPARE(saved.count(), 0);
    QCOMPARE(deleted.count(), 1);
    // The second argument names the annotation kind, "note" here and "highlight" for the other
    // dialog.
    QCOMPARE(deleted.first(), (QVariantList{id, "note"}));
    QVERIFY(!dialog->isVisible());
}

void TestAnnotationDialogs::makePublicToggles_data()
{
    QTest::addColumn<QVariant>("isPublic");
    QTest::addColumn<QStringList>("texts");
    // Four texts mean three clicks, each flipping the button between the two labels.
    const QStringList fromPrivate{"Make Public", "Make Private", "Make Public", "Make Private"};
    const QStringList fromPublic{"Make Private", "Make Public", "Make Private", "Make Public"};
    QTest::newRow("private") << QVariant(false) << fromPrivate;
    QTest::newRow("absent") << QVariant() << fromPrivate;
    QTest::newRow("public") << QVariant(true) << fromPublic;
    // The text "true" and the number 1 both read as public.
    QTest::newRow("public as text") << QVariant("true") << fromPublic;
    QTest::newRow("public as page number") << QVariant(1) << fromPublic;
}

void TestAnnotationDialogs::makePublicToggles()
{
    QFETCH(QVariant, isPublic);
    QFETCH(QStringList, texts);
    parent = std::make_unique<QWidget>();
    QVariantMap record{{"noteId", 5}};
    if (isPublic.isValid())
        record.insert("isPublic", isPublic);
    auto *dialog = new AddNotesDialog(record, parent.get());
    QSignalSpy saved(dialog, SIGNAL(noteSavedWithColor(int, qlonglong, QVariantMap)));
    auto *button = dialog->findChild<QPushButton *>("btnMakePublic");
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(button->text(), texts.at(i));
        // No click after the last expected text, so each click is checked by the following
        // comparison.
        if (i + 1 < texts.size())
            QTest::mouseClick(button, Qt::LeftButton);
    }
    // Toggling neither closes the dialog nor saves the note.
    QVERIFY(dialog->isVisible());
    QCOMPARE(saved.count(), 0);
}

// QTEST_MAIN builds the application object the widgets need and runs every private slot above with
// each of its data rows.
QTEST_MAIN(TestAnnotationDialogs)
#include "tst_annotationdialogs.moc"
