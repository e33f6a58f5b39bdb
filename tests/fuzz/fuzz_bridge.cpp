// The records a page hands the bridge, and what the reader does with those it
// takes. The input (bridgefuzzinput.h) is the page's call (a new highlight, a
// highlight's window, a note's window by either of the bridge's two ways, from
// an edit or not), how the user answers the dialog the call opens and the one
// a conversion opens in turn (a colour box, then Save, Delete, "Convert to
// note" or, for a note, making it public and Save, or closing it unanswered),
// and the record, a JSON object read as the page's script object arrives (a
// map of plain values, or of lists and maps, which the bridge refuses).
//
// A record the bridge takes holds only plain values within the limits, and is
// taken under any larger limits too. Then it goes on as a page's call does:
// the page draws and registers the annotation the record names, and calls the
// bridge, whose signal reaches the web view of a reader that shows a chapter
// of a book with a highlight, a note of the user's and another user's public
// note. The book data file stays a JSON object with its contents and the
// other user's note as they were, and that note stays as it was in the view;
// a call the view refuses, or a dialog closed unanswered, leaves the file as
// it was.
//
// One window, made once on the offscreen platform, serves every input; each
// starts from the state the book was opened in: its data file, the
// annotations of the view and of the list, the marks of the page, no dialog.

#include "addhighlightdialog.h"
#include "addnotesdialog.h"
#include "archive/booklimits.h"
#include "bridgefuzzinput.h"
#include "customwebview.h"
#include "epubfixture.h"
#include "filemanagement.h"
#include "fuzzgui.h"
#include "fuzzsupport.h"
#include "mainwindow.h"
#include "page/scriptliteral.h"
#include "singleton.h"
#include "store/datalocations.h"
#include "store/jsonparser.h"
#include "store/jsonserializer.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "webviewcppbinding.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QListWidget>
#include <QWebElement>
#include <QWebFrame>

#include <limits>

namespace {

const bool kApplication = FuzzSupport::setApplicationMaker(&FuzzGui::makeApplication);

const int kBook = 7;
const int kChapter = 12;
const QString kOtherUsersNote = QStringLiteral("888");

BookLimits smallLimits()
{
    BookLimits limits;
    limits.maxBridgeTextLength = 64;
    limits.maxBridgeRecordBytes = 1024;
    return limits;
}

bool withinLimits(const QVariantMap &record, const BookLimits &limits)
{
    if (record.size() > 32 || WebViewCPPBinding::recordBytes(record) > limits.maxBridgeRecordBytes)
        return false;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        const QVariant &value = it.value();
        if (it.key().size() > 64 || value.type() == QVariant::Map || value.type() == QVariant::List)
            return false;
        if (value.type() == QVariant::String && value.toString().size() > limits.maxBridgeTextLength)
            return false;
    }
    return true;
}

QByteArray chapter()
{
    // The stored annotations lie on the second to fourth paragraphs.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Bridge</title></head><body>"
           "<p uid=\"p1\">First of five paragraphs.</p><p uid=\"p2\">Second, highlighted.</p>"
           "<p uid=\"p3\">Third, with a note.</p><p uid=\"p4\">Fourth, with a public note.</p>"
           "<p uid=\"p5\">Fifth, with <em>a word</em> inside another element.</p></body></html>\n";
}

QString writeBook()
{
    EpubFixture book;
    book.addFile("mimetype", "application/epub+zip", 0);
    book.addContainer("OEBPS/content.opf");
    book.addFile("OEBPS/content.opf",
                 EpubFixture::package("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
                                      "<item id=\"ch1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>",
                                      "<spine toc=\"ncx\"><itemref idref=\"ch1\"/></spine>"));
    book.addFile("OEBPS/toc.ncx", EpubFixture::ncx("<docTitle><text>Bridge</text></docTitle>",
                                                   "<navPoint id=\"n1\"><navLabel><text>One</text></navLabel>"
                                                   "<content src=\"Text/ch1.xhtml\"/></navPoint>"));
    book.addFile("OEBPS/Text/ch1.xhtml", chapter());
    const QString path = FuzzSupport::scratchPath(QStringLiteral("bridge.tvr"));
    return book.write(path) ? path : QString();
}

// The data file as a synchronisation leaves it: the service's contents and
// one annotation of every kind, all in chapter 12.
QByteArray bookData()
{
    const QVariantMap highlight{{"id", "555"}, {"data", "js3;1700000000555;p2_0_6"}, {"text", "Second"},
                                {"name", "Second"}, {"category", 0}, {"tocId", kChapter}, {"percentage", 0.0},
                                {"deleted", false}, {"bookId", kBook}, {"type", "highlight"}};
    const QVariantMap ownNote{{"id", "1700000000777"}, {"tmpId", 1700000000777LL}, {"data", "js3;1700000000777;p3_0_5"},
                              {"text", "Third"}, {"userText", "mine"}, {"isPublic", false}, {"userName", "alice"},
                              {"user", "alice"}, {"category", 1}, {"tocId", kChapter}, {"percentage", 0.0},
                              {"fromEditing", true}, {"type", "note"}, {"deleted", false}};
    const QVariantMap otherNote{{"id", kOtherUsersNote}, {"data", "js3;1700000000888;p4_0_6"}, {"text", "Fourth"},
                                {"userText", "theirs"}, {"isPublic", true}, {"userName", "bob"}, {"category", 2},
                                {"tocId", kChapter}, {"percentage", 0.0}, {"type", "note"}};
    const QVariantList toc{QVariantMap{{"id", kChapter}, {"destination", "Text/ch1.xhtml"}, {"children", QVariantList()}}};
    const QVariantMap annotations{{"highlights", QVariantMap{{"555", highlight}}},
                                  {"notes", QVariantMap{{"1700000000777", ownNote}}},
                                  {"publicNotes", QVariantMap{{kOtherUsersNote, otherNote}}}};
    return JsonSerializer().serialize(QVariantMap{{"toc", toc}, {"annotations", annotations}});
}

struct Reader {
    MainWindow *window = nullptr;
    CustomWebView *view = nullptr;
    QListWidget *list = nullptr;
    QByteArray data; // the data file as the book was opened with it
    QVariantMap highlights; // the view's maps then
    QVariantMap notes;
    QString pageHighlights; // the script literals of the page's annotations then
    QString pageNotes;
    int rows = 0; // of the annotation list
    QString dataFile;
};

QVariant js(const Reader &reader, const QString &script)
{
    return reader.view->page()->mainFrame()->evaluateJavaScript(script);
}

QString listLiteral(const QVariantMap &annotations)
{
    return scriptStringLiteral(QString::fromUtf8(JsonSerializer().serialize(CustomWebView::mapToList(annotations))));
}

const Reader &reader()
{
    static const Reader opened = [] {
        Reader made;
        TestEnvironment::useSilentHosts();
        const QString archive = writeBook();
        made.data = bookData();
        if (archive.isEmpty() || !FileManagement(nullptr).saveCurrentFile(kBook, QString::fromUtf8(made.data)))
            FuzzSupport::check(false, "the book cannot be written");
        // Lives as long as the process, as the application does.
        made.window = new MainWindow;
        Singleton<TmpAppSettings>::instance()->setCredentials({{"username", "alice"}});
        made.view = made.window->findChild<CustomWebView *>(QStringLiteral("widBrowser"));
        made.list = made.window->findChild<QListWidget *>(QStringLiteral("lstAnnotation"));
        FuzzSupport::check(made.view && made.list, "the reader has no web view or annotation list");
        made.window->openBook(archive, kBook, kChapter, 0);
        // Open once the chapter shows its stored highlight.
        const bool shown = FuzzSupport::runEventsUntil(
                [&made] {
                    return made.view->currentChapterId == kChapter
                            && !made.view->page()->mainFrame()->findFirstElement("[hid=\"1700000000555\"]").isNull();
                },
                60000);
        FuzzSupport::check(shown, "the book's chapter does not open");
        QFile helpers(QStringLiteral(":/fuzz/bridgepage.js"));
        FuzzSupport::check(helpers.open(QIODevice::ReadOnly), "the page helpers are missing");
        made.view->page()->mainFrame()->evaluateJavaScript(QString::fromUtf8(helpers.readAll()));
        // The inputs come far faster than a page's calls may.
        BookLimits limits = made.view->binding->limits();
        limits.maxBridgeCallsPerSecond = std::numeric_limits<int>::max();
        made.view->binding->setLimits(limits);
        made.highlights = made.view->highlights;
        made.notes = made.view->notes;
        made.pageHighlights = listLiteral(made.highlights);
        made.pageNotes = listLiteral(made.notes);
        made.rows = made.list->count();
        made.dataFile = DataFolderPath() + BookFileKey(kBook) + QStringLiteral(".dat");
        FuzzSupport::check(QFile::exists(made.dataFile), "the book data file is not where it was looked for");
        return made;
    }();
    return opened;
}

QList<QDialog *> dialogs(const Reader &reader)
{
    QList<QDialog *> found;
    for (QDialog *dialog : reader.view->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly))
        if (qobject_cast<AddHighlightDialog *>(dialog) || qobject_cast<AddNotesDialog *>(dialog))
            found << dialog;
    return found;
}

// The state the book was opened in. Dialogs still open are closed first, as
// a user closes them, and are gone before the rest is put back. The list is
// made anew (its cells are slow to make) only when the view took the call
// before: a call it refuses opens no dialog and changes nothing but the page.
void reset(const Reader &reader)
{
    const QList<QDialog *> opened = dialogs(reader);
    for (QDialog *dialog : opened) {
        if (dialog->isVisible())
            dialog->reject();
        dialog->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!opened.isEmpty() || reader.list->count() != reader.rows || reader.view->highlights != reader.highlights
        || reader.view->notes != reader.notes) {
        reader.list->clear();
        reader.window->addElementsToAnnotation(reader.highlights, 1);
        reader.window->addElementsToAnnotation(reader.notes, 2);
    }
    js(reader, QStringLiteral("fuzzResetMarks(%1,%2,'%3')").arg(reader.pageHighlights, reader.pageNotes).arg(kChapter));
    QFile file(reader.dataFile);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != reader.data)
        FuzzSupport::writeFile(reader.dataFile, reader.data);
}

using BridgeFuzzInput::Button;
using BridgeFuzzInput::Call;

const char *const kColourBoxes[] = {"chkRed", "chkViolet", "chkBlue", "chkGreen", "chkYellow"};

void click(QDialog *dialog, const char *name)
{
    if (auto *button = dialog->findChild<QAbstractButton *>(QLatin1String(name)))
        button->click();
}

// Whether the answer was one that stores (Save or Delete).
bool answer(QDialog *dialog, char how)
{
    click(dialog, kColourBoxes[BridgeFuzzInput::categoryOf(how)]);
    const bool note = qobject_cast<AddNotesDialog *>(dialog);
    switch (BridgeFuzzInput::buttonOf(how)) {
    case Button::Save:
        click(dialog, "btnSaveHighlight");
        return true;
    case Button::Delete:
        click(dialog, "btnDeleteHighlight");
        return true;
    case Button::ConvertOrPublic:
        if (!note) {
            click(dialog, "btnConvertToNote");
            return false;
        }
        click(dialog, "btnMakePublic");
        click(dialog, "btnSaveHighlight");
        return true;
    case Button::Close:
        break;
    }
    dialog->reject();
    return false;
}

QDialog *nextOpen(const Reader &reader, const QList<QDialog *> &answered)
{
    for (QDialog *dialog : dialogs(reader))
        if (dialog->isVisible() && !answered.contains(dialog))
            return dialog;
    return nullptr;
}

void call(WebViewCPPBinding *bridge, Call which, const QVariantMap &record)
{
    switch (which) {
    case Call::NewHighlight:
        bridge->highlightAdded(record);
        break;
    case Call::HighlightWindow:
        bridge->showHighlightWindow(record);
        break;
    case Call::NoteWindow:
    case Call::NoteWindowFromEditing:
        bridge->showNoteWindow(record, which == Call::NoteWindowFromEditing);
        break;
    case Call::AddNote:
    case Call::AddNoteFromEditing:
        bridge->showAddNote(record, which == Call::AddNoteFromEditing);
        break;
    }
}

QVariantMap annotationsOf(const QVariantMap &bookData)
{
    return bookData.value(QStringLiteral("annotations")).toMap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    FuzzSupport::check(kApplication, "no application");
    static const BookLimits small = smallLimits();
    const QByteArray input = FuzzSupport::bytes(data, size);
    if (input.size() < BridgeFuzzInput::kHeaderBytes)
        return 0;
    bool ok = false;
    const QVariantMap record = JsonParser().parseObject(input.mid(BridgeFuzzInput::kHeaderBytes), &ok);
    if (!ok)
        return 0;
    QString why;
    const bool taken = WebViewCPPBinding::isPlainRecord(record, small, &why);
    FuzzSupport::check(taken == why.isEmpty(), "a refused record has no reason, or a taken one has one");
    if (taken) {
        FuzzSupport::check(withinLimits(record, small), "the bridge takes a record beyond its limits");
        FuzzSupport::check(WebViewCPPBinding::isPlainRecord(record), "a record taken under small limits is refused under the defaults");
    }

    const Reader &opened = reader();
    reset(opened);
    const Call which = BridgeFuzzInput::callOf(input.at(0));
    const bool highlight = which == Call::NewHighlight || which == Call::HighlightWindow;
    const QString kind = highlight ? QStringLiteral("highlight") : QStringLiteral("note");
    js(opened, QStringLiteral("fuzzDraw('%1',%2,'%3')")
                       .arg(kind, scriptStringLiteral(QString::fromUtf8(JsonSerializer().serialize(record))))
                       .arg(kChapter));
    call(opened.view->binding, which, record);

    QList<QDialog *> answered;
    bool stores = false;
    for (int i = 1; i <= 2; ++i) {
        QDialog *dialog = nextOpen(opened, answered);
        if (!dialog)
            break;
        answered << dialog;
        stores |= answer(dialog, input.at(i));
    }
    QCoreApplication::sendPostedEvents();

    FileManagement files(nullptr);
    const QVariantMap before = JsonParser().parseObject(opened.data);
    const QVariantMap after = files.readBookDataFromDisk(kBook);
    FuzzSupport::check(!after.isEmpty() && after.value(QStringLiteral("toc")) == before.value(QStringLiteral("toc"))
                               && annotationsOf(after).value(QStringLiteral("publicNotes"))
                                       == annotationsOf(before).value(QStringLiteral("publicNotes")),
                       "the data file lost its contents or another user's note");
    FuzzSupport::check(opened.view->notes.value(kOtherUsersNote) == opened.notes.value(kOtherUsersNote),
                       "another user's public note changed in the view");
    if (!stores)
        FuzzSupport::check(after == before, "a refused call or a dialog left unanswered changed the data file");

    FuzzSupport::outcome([&] {
        const JsonSerializer serializer;
        return serializer.serialize(after) + '\n' + serializer.serialize(opened.view->highlights) + '\n'
                + serializer.serialize(opened.view->notes) + '\n' + QByteArray::number(opened.list->count());
    });
    return 0;
}
