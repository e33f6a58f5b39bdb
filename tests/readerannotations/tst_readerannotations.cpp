/*
 * Drives the reader's main window through QtTest to check how highlights and notes are made,
 * drawn, listed, stored and removed. Helper functions build small EPUB archives and book data
 * files on disk. init writes the standard data file before a fresh MainWindow is made, and each
 * test then opens a book with openBook, which also evaluates a JavaScript helper script into the
 * page. Checks read state from four places: the dialogs found under the web view, the side list's
 * rows and cells, the page through evaluated script, and the data file read back with
 * FileManagement. Message boxes are answered by a polling ModalAnswers object, which has to exist
 * before the action that raises them.
 */
#include "addhighlightdialog.h"
#include "addnotesdialog.h"
#include "annotation/annotations.h"
#include "appglobals.h"
#include "appstartup.h"
#include "customwebview.h"
#include "epubfixture.h"
#include "filemanagement.h"
#include "libraryfixture.h"
#include "mainwindow.h"
#include "noteshighlightscell.h"
#include "paintedpixels.h"
#include "pendingevents.h"
#include "readerchild.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "epub/archivebookkey.h"
#include "store/datalocations.h"
#include "store/jsonserializer.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "windowpaint.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QWebFrame>
#include <QtTest>

#include <functional>
#include <memory>

// What the side panel's card of a long note has been through.
enum class CardStep { Opened,
                      Edited,
                      PanelNarrowed };
// Registers the enum with the meta-type system so it can be a column of a data-driven test and be
// read back by QFETCH in cardsShowTheirWholeText.
Q_DECLARE_METATYPE(CardStep)

namespace {

// Id of the service book whose data file init rewrites before every test; dataFilePath,
// storedGroup and ReadOnlyDataFile all name that file by this id.
const int kBook = 7;
const QString kStoredHighlight = "1700000000555"; // kept under the service's key "555"
const QString kStrayHighlight = "1700000000999"; // names chapter 99, which the book does not have
// The user's own note is keyed in "notes" by its anchor id, while the highlights above sit under
// the service's short keys; tests that look up "555" or "999" read highlights, tests that look up
// this id read the note.
const QString kOwnNote = "1700000000777";
const QString kOtherUsersNote = "1700000000888";

// The chapter every default openBook shows: uids p1 to p6, one paragraph for each kind of stored
// annotation and p5 left free for new ones. The 3000-pixel spacer puts p6 far below the first
// screen, and the 1500-pixel one after it leaves room for p6 to be scrolled to the top of the
// view.
QByteArray chapterOne()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>One</title></head><body>"
           "<p uid=\"p1\">First words of the chapter.</p>"
           "<p uid=\"p2\">Second paragraph with a stored highlight.</p>"
           "<p uid=\"p3\">Third paragraph with the user's note.</p>"
           "<p uid=\"p4\">Fourth paragraph with somebody else's note.</p>"
           "<p uid=\"p5\">Fifth paragraph, free for notes.</p>"
           "<div style=\"height:3000px\"></div>"
           "<p uid=\"p6\">Far down the chapter.</p>"
           "<div style=\"height:1500px\"></div>"
           "</body></html>\n";
}

// A single paragraph, q1. The book's own contents list this chapter, but the stored table of
// contents in bookData does not, which is what the "chapter 0" row of menuEnableTable relies on.
QByteArray chapterTwo()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Two</title></head><body>"
           "<p uid=\"q1\">A chapter the service does not list.</p></body></html>\n";
}

// A book of two chapters, Text/ch1 and Text/ch2 named with suffix (as
// XHTML whatever the suffix), listed in its contents as "One" and "Two"; the
// chapters are the caller's to add. The spine gives the first the properties.
EpubFixture twoChapterBook(const QString &title, const QString &suffix = ".xhtml", const QString &firstProperties = QString())
{
    // The mimetype entry goes in first, as an EPUB container expects of it.
    EpubFixture fixture;
    fixture.addFile("mimetype", "application/epub+zip", 0);
    fixture.addContainer("OEBPS/content.opf");
    // The same suffix goes into both manifest hrefs and, below, both navigation points, so ".html"
    // gives Text/ch1.html and Text/ch2.html everywhere; the spine writes a properties attribute on
    // the first itemref only when firstProperties is not empty.
    fixture.addFile("OEBPS/content.opf",
                    EpubFixture::package(
                            QString("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                                    "<item id=\"ch1\" href=\"Text/ch1%1\" media-type=\"application/xhtml+xml\"/>\n"
                                    "<item id=\"ch2\" href=\"Text/ch2%1\" media-type=\"application/xhtml+xml\"/>")
                                    .arg(suffix),
                            QString("<spine toc=\"ncx\"><itemref idref=\"ch1\"%1/><itemref idref=\"ch2\"/></spine>")
                                    .arg(firstProperties.isEmpty() ? QString() : " properties=\"" + firstProperties + "\"")));
    fixture.addFile("OEBPS/toc.ncx",
                    EpubFixture::ncx("<docTitle><text>" + title + "</text></docTitle>",
                                     QString("<navPoint id=\"n1\"><navLabel><text>One</text></navLabel>"
                                             "<content src=\"Text/ch1%1\"/></navPoint>\n"
                                             "<navPoint id=\"n2\"><navLabel><text>Two</text></navLabel>"
                                             "<content src=\"Text/ch2%1\"/></navPoint>")
                                             .arg(suffix)));
    // The fixture is returned without chapter files; a caller that forgets to add them gets a
    // package that names files it does not hold.
    return fixture;
}

// Writes the default book of chapterOne and chapterTwo into a temporary folder; an empty path
// means the write failed, which initTestCase checks before any test runs.
QString writeArchive()
{
    EpubFixture fixture = twoChapterBook("Annotated");
    fixture.addFile("OEBPS/Text/ch1.xhtml", chapterOne());
    fixture.addFile("OEBPS/Text/ch2.xhtml", chapterTwo());
    const QString path = TestEnvironment::makeTempDir("archives") + "/annotated.tvr";
    return fixture.write(path) ? path : QString();
}

// The book data file as a synchronisation leaves it: the service's table of
// contents (chapter two missing) and one annotation of every kind.
QVariantMap bookData()
{
    // Annotation data strings read "js3;" + anchor id + ";" + uid_start_end. Here p2_0_6 covers
    // the six characters of "Second", matching the stored text; the stray one's p2_7_16 covers
    // "paragraph", characters 7 to 16 of p2 after the seven of "Second ".
    const QVariantMap highlight{{"id", "555"}, {"data", "js3;" + kStoredHighlight + ";p2_0_6"}, {"text", "Second"}, {"name", "Second"}, {"category", 0}, {"tocId", 12}, {"percentage", 0.0}, {"deleted", false}, {"bookId", kBook}, {"type", "highlight"}};
    // This highlight has no bookId and points at tocId 99, absent from the table of contents
    // below; unknownChapterBox clicks its row to raise the error box.
    const QVariantMap stray{{"id", "999"}, {"data", "js3;" + kStrayHighlight + ";p2_7_16"}, {"text", "paragraph"}, {"category", 4}, {"tocId", 99}, {"percentage", 0.5}, {"deleted", false}, {"type", "highlight"}};
    // Stored by an earlier run: "fromEditing" and no "noteId".
    const QVariantMap ownNote{{"id", kOwnNote}, {"tmpId", kOwnNote.toLongLong()}, {"data", "js3;" + kOwnNote + ";p3_0_5"}, {"text", "Third"}, {"userText", "mine"}, {"isPublic", false}, {"userName", "alice"}, {"user", "alice"}, {"category", 1}, {"tocId", 12}, {"percentage", 0.0}, {"fromEditing", true}, {"type", "note"}, {"deleted", false}};
    // Kept in "publicNotes" with isPublic true and a user name other than the logged-in one, so
    // the reader treats it as another user's note.
    const QVariantMap otherNote{{"id", "888"}, {"data", "js3;" + kOtherUsersNote + ";p4_0_6"}, {"text", "Fourth"}, {"userText", "theirs"}, {"isPublic", true}, {"userName", "bob"}, {"category", 2}, {"tocId", 12}, {"percentage", 0.0}, {"type", "note"}};
    // Only chapter one, id 12, is listed; openBook's default chapter id matches it, and chapter
    // two stays unlisted on purpose.
    const QVariantList toc{QVariantMap{{"id", 12}, {"destination", "Text/ch1.xhtml"}, {"children", QVariantList()}}};
    // A highlight and a stray under "highlights", the own note under "notes", the other user's
    // under "publicNotes": the order listFilledWhenTheBookOpens expects the side list to follow.
    return {{"toc", toc},
            {"annotations", QVariantMap{{"highlights", QVariantMap{{"555", highlight}, {"999", stray}}}, {"notes", QVariantMap{{kOwnNote, ownNote}}}, {"publicNotes", QVariantMap{{"888", otherNote}}}}}};
}

// A note's text that takes many lines in the side panel.
QString longNoteText()
{
    // Twelve copies of a 49-character phrase joined by single spaces: 12 × 49 + 11 = 599
    // characters, enough to wrap over many lines of the panel.
    QStringList words;
    for (int line = 0; line < 12; ++line)
        words << "a note that wraps over several lines of the panel";
    return words.join(' ');
}

// The book data above with the user's own note of that text.
bool storeOwnNoteText(const QString &text)
{
    // QVariant::toMap returns a copy, so each nested level is changed and then written back up the
    // chain to the top map before the whole is saved.
    QVariantMap data = bookData();
    QVariantMap annotations = data.value("annotations").toMap();
    QVariantMap notes = annotations.value("notes").toMap();
    QVariantMap own = notes.value(kOwnNote).toMap();
    own["userText"] = text;
    notes[kOwnNote] = own;
    annotations["notes"] = notes;
    data["annotations"] = annotations;
    // Saves under kBook just as init does; the boolean tells the caller whether the file was
    // written, so a failed write fails the test at its QVERIFY.
    return FileManagement(nullptr).saveCurrentFile(kBook, QString::fromUtf8(JsonSerializer().serialize(data)));
}

// Two chapters whose paragraphs carry the same uids, as converters write them.
QString writeTwinChapters()
{
    // Builds one chapter's bytes from its title; both calls give the same uids p1 and p2 and the
    // same words, differing only in the title, so annotations can only be told apart by chapter.
    auto chapter = [](const QString &title) {
        return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>%1</title></head><body>"
                       "<p uid=\"p1\">Same words in every chapter.</p>"
                       "<p uid=\"p2\">More of the same.</p></body></html>\n")
                .arg(title)
                .toUtf8();
    };
    EpubFixture fixture;
    fixture.addFile("mimetype", "application/epub+zip", 0);
    fixture.addContainer("OEBPS/content.opf");
    // Spine and contents list the two chapters in the same order; the stored table of contents in
    // chapterDrawsOnlyItsOwn gives them ids 21 and 22.
    fixture.addFile("OEBPS/content.opf",
                    EpubFixture::package(
                            "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                            "<item id=\"ch1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                            "<item id=\"ch2\" href=\"Text/ch2.xhtml\" media-type=\"application/xhtml+xml\"/>",
                            "<spine toc=\"ncx\"><itemref idref=\"ch1\"/><itemref idref=\"ch2\"/></spine>"));
    fixture.addFile("OEBPS/toc.ncx",
                    EpubFixture::ncx("<docTitle><text>Twins</text></docTitle>",
                                     "<navPoint id=\"n1\"><navLabel><text>One</text></navLabel>"
                                     "<content src=\"Text/ch1.xhtml\"/></navPoint>\n"
                                     "<navPoint id=\"n2\"><navLabel><text>Two</text></navLabel>"
                                     "<content src=\"Text/ch2.xhtml\"/></navPoint>"));
    fixture.addFile("OEBPS/Text/ch1.xhtml", chapter("One"));
    fixture.addFile("OEBPS/Text/ch2.xhtml", chapter("Two"));
    // Written as twins.tvr in the shared archives folder; an empty return means the write failed.
    const QString path = TestEnvironment::makeTempDir("archives") + "/twins.tvr";
    return fixture.write(path) ? path : QString();
}

// Chapters as published books write them: no uid anywhere, inline elements
// inside paragraphs, a link to the other chapter, words right in the body.
QByteArray publishedChapter(const QString &title, const QStringList &lines, const QString &other)
{
    // Each line becomes its own paragraph with no uid, so the reader has to add anchors; inline
    // markup inside a line, such as the em of chapter one, is kept as given.
    QString body;
    for (const QString &line : lines)
        body += "<p>" + line + "</p>\n";
    // arg with three values fills %1 in both the title and the heading, %2 with the paragraphs and
    // %3 with the link target; the loose words follow the section directly inside the body,
    // outside every paragraph.
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                   "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                   "<head><title>%1</title></head>\n<body epub:type=\"bodymatter\"><section epub:type=\"chapter\">"
                   "<h1>%1</h1>\n%2<p><a href=\"%3\">Elsewhere</a></p></section>Loose words of the body itself.</body></html>\n")
            .arg(title, body, other)
            .toUtf8();
}

// The published book with chapters Text/ch1 and Text/ch2 named with suffix.
QString writePublishedArchive(const QString &suffix)
{
    // The suffix reaches the manifest, the contents, both chapter file names and each chapter's
    // link to the other, so one book can be tried as .xhtml, .html or .htm.
    EpubFixture fixture = twoChapterBook("Published", suffix);
    // Chapter one's lines are tvr-3 to tvr-11 (tvr-4 holds tvr-5), its link tvr-13: 13 anchors.
    fixture.addFile("OEBPS/Text/ch1" + suffix,
                    publishedChapter("The Burial", {"April is the cruellest month", "Lilacs out of the <em>dead</em> land",
                                                    "Memory and desire", "Dull roots with spring rain", "Winter kept us warm",
                                                    "Earth in forgetful snow", "A little life with dried tubers",
                                                    "Summer surprised us"},
                                     "ch2" + suffix));
    fixture.addFile("OEBPS/Text/ch2" + suffix,
                    publishedChapter("The Sermon", {"The river's tent is broken", "Sweet Thames, run softly"}, "ch1" + suffix));
    // The one thing a published book does not bring: an index to search it by.
    const QList<SearchIndexFixture::Row> rows{{1, "A little life with dried tubers", "Text/ch1" + suffix, "The Burial"},
                                              {2, "Sweet Thames, run softly", "Text/ch2" + suffix, "The Sermon"}};
    fixture.addFile("OEBPS/index.sqlite", SearchIndexFixture::database(rows));
    // Every suffix is written to this same file name in the archives folder.
    const QString path = TestEnvironment::makeTempDir("archives") + "/published.epub";
    return fixture.write(path) ? path : QString();
}

// A service book whose chapter holds one paragraph far longer than the
// others (1,494 characters, an emphasis late in them) between an opening line and thirty closing
// ones; anchors of its own (o1, l1 and its l2, c1 ...) or the reader's
// (tvr-1, tvr-2 and its tvr-3, tvr-4 ...).
const int kLongBook = 12;
// Chapter id the stored table of contents gives Text/ch1 of the long book; openBook is called with
// it, and the test later opens with 0 to return to the saved place.
const int kLongChapter = 51;

QString writeLongParagraphArchive(const QString &suffix, bool ownUids)
{
    // Gives an element its uid attribute only when the book carries anchors of its own; otherwise
    // an empty string, leaving the reader to number the elements itself.
    const auto uid = [ownUids](const QString &own) { return ownUids ? QString(" uid=\"%1\"").arg(own) : QString(); };
    QString closing;
    // Thirty closing paragraphs, c1 to c30 when anchored, follow the long one and give the view
    // room to scroll any closing line to its top.
    for (int n = 1; n <= 30; ++n)
        closing += QString("<p%1>Closing words %2.</p>\n").arg(uid(QString("c%1").arg(n))).arg(n);
    EpubFixture fixture = twoChapterBook("Long", suffix);
    // The long paragraph is 40 repeats of a 27-character phrase (1,080), the 13-character
    // emphasis, a space and 20 repeats of a 20-character phrase (400): 1,494 characters, as the
    // comment above says.
    fixture.addFile("OEBPS/Text/ch1" + suffix,
                    QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>One</title></head><body>\n"
                            "<p%1>Opening words of the chapter.</p>\n<p%2>%3<em%4>with emphasis</em> %5</p>\n%6</body></html>\n")
                            .arg(uid("o1"), uid("l1"), QString("Words of a long paragraph, ").repeated(40), uid("l2"),
                                 QString("and words after it. ").repeated(20), closing)
                            .toUtf8());
    fixture.addFile("OEBPS/Text/ch2" + suffix, chapterTwo());
    // The file name carries the suffix and, for own uids, "-own", so each combination gets its own
    // archive, for example long.html.tvr or long.xhtml-own.tvr.
    const QString path = TestEnvironment::makeTempDir("archives") + "/long" + suffix + (ownUids ? "-own" : "") + ".tvr";
    return fixture.write(path) ? path : QString();
}

// One listed chapter and empty highlight and note groups, so the single highlight a test saves is
// the only entry read back.
QVariantMap longParagraphData(const QString &suffix)
{
    const QVariantList toc{QVariantMap{{"id", kLongChapter}, {"destination", "Text/ch1" + suffix}, {"children", QVariantList()}}};
    return {{"toc", toc}, {"annotations", QVariantMap{{"highlights", QVariantMap()}, {"notes", QVariantMap()}}}};
}

// A service book of a published-style chapter (the reader gives it its
// anchors, tvr-1 ... in the order of the start tags): ruby with its readings,
// as a whole word and character by character, and a line that starts in bold.
const int kMountainBook = 9;
const int kMountainChapter = 31;

QString writeMountainArchive(const QString &suffix)
{
    // Chapter two is the shared chapterTwo; only chapter one carries the ruby and bold lines the
    // anchor comments inside describe.
    EpubFixture fixture = twoChapterBook("Mountain", suffix);
    fixture.addFile("OEBPS/Text/ch1" + suffix,
                    QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>One</title></head><body>\n"
                            // tvr-1, then tvr-2 to tvr-6 (p, ruby, rp, rt, rp)
                            "<p>Plain words before.</p>\n"
                            "<p><ruby>山路<rp>(</rp><rt>やまみち</rt><rp>)</rp></ruby>を登りながら、こう考えた。</p>\n"
                            // tvr-7 to tvr-10 (p, ruby, rt, rt)
                            "<p><ruby>山<rt>やま</rt>路<rt>みち</rt></ruby>を登りながら、こう考えた。</p>\n"
                            // tvr-11, tvr-12 (p, b)
                            "<p><b>Bold words</b> start this line.</p>\n"
                            "</body></html>\n")
                            .toUtf8());
    fixture.addFile("OEBPS/Text/ch2" + suffix, chapterTwo());
    const QString path = TestEnvironment::makeTempDir("archives") + "/mountain" + suffix + ".tvr";
    return fixture.write(path) ? path : QString();
}

// One listed chapter, kMountainChapter, and empty groups, so the single annotation a test saves is
// the group's only entry and can be read with firstKey.
QVariantMap mountainData(const QString &suffix)
{
    const QVariantList toc{
            QVariantMap{{"id", kMountainChapter}, {"destination", "Text/ch1" + suffix}, {"children", QVariantList()}}};
    return {{"toc", toc}, {"annotations", QVariantMap{{"highlights", QVariantMap()}, {"notes", QVariantMap()}}}};
}

// A service book of a chapter holding inline math as pandoc writes it: the
// formula's TeX kept beside it in an annotation the page does not show. With
// the service's uids on the paragraph, or with none (the reader's own
// anchors: the paragraph tvr-1, math tvr-2, semantics tvr-3, mrow tvr-4, mi
// tvr-5, msub tvr-6, its mi tvr-7 and tvr-8, annotation tvr-9). With a
// drawing, an svg follows the formula and the chapter is declared reflowable,
// so that it is read as text.
const int kMathBook = 11;
const int kMathChapter = 41;

QString writeMathArchive(bool serviceUids, bool drawing)
{
    // The reflowable property is set on the first chapter only when a drawing is included.
    EpubFixture fixture = twoChapterBook("Costs", ".xhtml", drawing ? "rendition:layout-reflowable" : QString());
    // %1 is the m1 uid attribute or nothing, %2 the svg or nothing. Without a drawing the text
    // after the formula is one node, " each, the cost grows."; with it the svg splits that into "
    // each, " and "the cost grows.", which the data rows' end offsets rely on.
    fixture.addFile("OEBPS/Text/ch1.xhtml",
                    QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>One</title></head><body>\n"
                            "<p%1>after uploads of size <math display=\"inline\" xmlns=\"http://www.w3.org/1998/Math/MathML\">"
                            "<semantics><mrow><mi>s</mi><msub><mi>s</mi><mi>i</mi></msub></mrow>"
                            "<annotation encoding=\"application/x-tex\">s_i</annotation></semantics></math> each, %2"
                            "the cost grows.</p>\n</body></html>\n")
                            .arg(serviceUids ? " uid=\"m1\"" : "",
                                 drawing ? "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"12\">"
                                           "<rect width=\"24\" height=\"12\" fill=\"rgb(0, 90, 200)\"/></svg>"
                                         : "")
                            .toUtf8());
    fixture.addFile("OEBPS/Text/ch2.xhtml", chapterTwo());
    // The bools reach arg through int, so serviceUids true and drawing false name the file
    // "costs10.tvr", giving each combination its own archive.
    const QString path = TestEnvironment::makeTempDir("archives") + QString("/costs%1%2.tvr").arg(serviceUids).arg(drawing);
    return fixture.write(path) ? path : QString();
}

QVariantMap mountainGroup(const QString &group)
{
    // Reads one annotation group of the mountain book's data file from disk; an absent group gives
    // an empty map.
    return FileManagement(nullptr).readBookDataFromDisk(kMountainBook).value("annotations").toMap().value(group).toMap();
}

// A label's rich text as it reads, without the icons' replacement characters.
QString labelReads(const QString &richText)
{
    // QTextDocument parses the label's rich text and turns each image into the object replacement
    // character U+FFFC; that character is removed before trimming, so only the words remain for
    // comparison.
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText().remove(QChar(0xFFFC)).trimmed();
}

QString dataFilePath()
{
    // The data file FileManagement writes for kBook: the first standard data location, then data/,
    // the book's file key and ".dat". ReadOnlyDataFile locks this exact path and its folder.
    return QStandardPaths::standardLocations(QStandardPaths::DataLocation).first() + "/data/"
            + BookFileKey(kBook) + ".dat";
}

QByteArray dataFileBytes()
{
    QFile file(dataFilePath());
    // An empty array stands for a file that could not be opened, so before and after comparisons
    // still run when the file is absent.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariantMap storedGroup(const QString &group)
{
    // Reads the file from disk rather than the view's memory, so assertions see only what a save
    // actually wrote.
    return FileManagement(nullptr).readBookDataFromDisk(kBook).value("annotations").toMap().value(group).toMap();
}

// Waits for the clock to reach its next millisecond: anchor ids are creation
// times in milliseconds.
void nextMillisecond()
{
    // The current time is taken once and polled for up to a second. A failing QVERIFY here leaves
    // only this helper, not the calling test. Without the wait, two annotations made in the same
    // millisecond would share an id.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(QTest::qWaitFor([now] { return QDateTime::currentMSecsSinceEpoch() > now; }, 1000));
}

QString buttonText(QAbstractButton *button)
{
    // Mnemonic ampersands are dropped, so a button shown as "&Yes" compares equal to the answer
    // "Yes".
    return button->text().remove(QLatin1Char('&'));
}

// Answers the modal boxes that come up, in order, by the text of a button, and
// remembers their titles and button texts.
class ModalAnswers : public QObject
{
public:
    // The timer starts at once, so boxes get answered while a modal box runs its own event loop;
    // the object has to be made before the action that opens the box, and it keeps polling for as
    // long as it lives.
    explicit ModalAnswers(QStringList answers)
        : m_answers(answers)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::poll);
        m_timer.start();
    }

    // Titles of the answered boxes in the order they came, and for each box the texts of all its
    // buttons, for the test to compare afterwards.
    QStringList titles;
    QList<QStringList> buttons;

private:
    void poll()
    {
        // Only a QMessageBox that is the active modal widget counts; any other modal dialog is
        // left alone.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box already answered but still on screen is skipped through m_last; once the answers
        // run out, further boxes are neither recorded nor closed.
        if (!box || box == m_last || m_answers.isEmpty())
            return;
        m_last = box;
        titles << box->windowTitle();
        QStringList texts;
        QAbstractButton *chosen = nullptr;
        // Each box uses up one answer, in order, even when none of its buttons carries that text.
        const QString answer = m_answers.takeFirst();
        for (QAbstractButton *button : box->buttons()) {
            texts << buttonText(button);
            if (buttonText(button) == answer)
                chosen = button;
        }
        buttons << texts;
        // With no matching button the box is closed as Cancel; its title and buttons are still
        // recorded, so the test sees which box came.
        if (chosen)
            chosen->click();
        else
            box->done(QMessageBox::Cancel);
    }

    QStringList m_answers;
    QTimer m_timer;
    // A QPointer turns null when its box is deleted, so a later box created at the same address
    // still counts as new.
    QPointer<QMessageBox> m_last;
};

// Makes the data file refuse every write for the life of the object.
class ReadOnlyDataFile
{
public:
    ReadOnlyDataFile()
    {
        // First tries to mark the file immutable with chattr, which succeeds only where the
        // process may set that flag; exit code 0 records that success for the destructor.
        m_immutable = QProcess::execute("chattr", {"+i", dataFilePath()}) == 0;
        // Otherwise the file loses write permission and its folder keeps only read and search, so
        // a save can neither overwrite the file nor replace it with a new one in that folder.
        if (!m_immutable) {
            QFile::setPermissions(dataFilePath(), QFile::ReadOwner | QFile::ReadUser);
            QFile::setPermissions(QFileInfo(dataFilePath()).path(), QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~ReadOnlyDataFile()
    {
        // Undoes whichever path was taken: clears the flag when it was set, then gives the owner
        // write access back, folder first and then file.
        if (m_immutable)
            QProcess::execute("chattr", {"-i", dataFilePath()});
        QFile::setPermissions(QFileInfo(dataFilePath()).path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(dataFilePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Probes by trying to save "{}" for kBook and reports true when that save fails; where the
    // write still goes through, failedStoreChangesNothing skips.
    bool refusesWrites() const { return !FileManagement(nullptr).saveCurrentFile(kBook, "{}"); }

private:
    bool m_immutable = false;
};

} // namespace

// Holds one MainWindow per test together with the web view and side list found in it; the archive
// paths are written once for the whole run.
class TestReaderAnnotations : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before all tests, init before each test function or data row,
    // and cleanup after each.
    void initTestCase();
    void init();
    void cleanup();

    // Each slot ending in _data fills the rows QtTest runs the slot of the same name with, once
    // per row, with init and cleanup around each.
    void listFilledWhenTheBookOpens();
    void noteListedTwiceGoesTwice();
    void newHighlightStoredInBlue();
    void storedHighlightRecolouredGreen();
    void convertToNote_data();
    void convertToNote();
    void newAnnotationCancelled_data();
    void newAnnotationCancelled();
    void noteTextRoundTrips();
    void failedStoreChangesNothing_data();
    void failedStoreChangesNothing();
    void menuEnableTable_data();
    void menuEnableTable();
    void menuRemoveAndEdit_data();
    void menuRemoveAndEdit();
    void listDeleteQuestion_data();
    void listDeleteQuestion();
    void unknownChapterBox_data();
    void unknownChapterBox();
    void positionRestoresWhateverWasInView_data();
    void positionRestoresWhateverWasInView();
    void chapterDrawsOnlyItsOwn();
    void iconsShowInTheReader_data();
    void iconsShowInTheReader();
    void ownNotesAfterLogIn_data();
    void ownNotesAfterLogIn();
    void rubyPassageReadsItsBase_data();
    void rubyPassageReadsItsBase();
    void formulaMarkedWhole_data();
    void formulaMarkedWhole();
    void savingClearsTheSelection_data();
    void savingClearsTheSelection();
    void publicNotesByAuthor();
    void importedBooksKeepTheirOwn();
    void publishedBookAnnotated_data();
    void publishedBookAnnotated();
    void serviceChapterKeepsItsOwnUids();
    void unanchoredSelectionSaysSo_data();
    void unanchoredSelectionSaysSo();
    void noteDrawnWhenChapterShownAgain_data();
    void noteDrawnWhenChapterShownAgain();
    void cardsShowTheirWholeText_data();
    void cardsShowTheirWholeText();
    void brokenBlockKeepsAnchorsAndPlace_data();
    void brokenBlockKeepsAnchorsAndPlace();
    void screenshots();

private:
    // The defaults open the standard book at its listed chapter 12 from the default archive;
    // imported books are opened here with a bookId of -1 and chapter 0.
    bool openBook(int bookId = kBook, int chapterId = 12, const QString &book = QString());
    QString saveNewHighlight(const QString &uid, int start, int end, const char *colourBox);
    bool waitForLoad(const std::function<void()> &start);
    void loadHelpers();
    QVariant js(const QString &script);
    QVariantMap mark(const QString &attribute, const QString &id);
    QString colour(int category);
    void select(const QString &uid, int start, int end);
    void clickAt(const QVariantMap &point);
    template <typename T>
    T *lastDialog();
    QListWidgetItem *row(const QString &anchorId, const QString &type);
    QStringList listSnapshot();
    int reloads() const;
    bool importPublished(const QString &book);
    QVariantMap publishedGroup(const QString &group) const;
    QString newKey(const QString &group, const QStringList &before) const;
    bool showChapter(int way, const QString &file);

    // archive and published are written in initTestCase and shared by all tests; imported is set
    // by importPublished and used by publishedGroup.
    QString archive;
    QString published;
    QString imported; // the book importPublished put into the library
    std::unique_ptr<MainWindow> window;
    // view and list point into the current window; every test that replaces window finds them
    // again right after.
    CustomWebView *view = nullptr;
    QListWidget *list = nullptr;
    // Counts model resets of the home screen's "My Annotations" tree. It stays null when the
    // window has no such tree, and reloads then returns -1.
    std::unique_ptr<QSignalSpy> treeResets;
};

void TestReaderAnnotations::initTestCase()
{
    // The environment and silent hosts are set up before any window exists; each archive is
    // checked once, so a failed write stops the run before any test.
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    archive = writeArchive();
    QVERIFY(!archive.isEmpty());
    published = writePublishedArchive(".xhtml");
    QVERIFY(!published.isEmpty());
}

void TestReaderAnnotations::init()
{
    // The data file is rewritten before the window exists, so changes a test makes to it never
    // carry over to the next one.
    QVERIFY(FileManagement(nullptr).saveCurrentFile(kBook, QString::fromUtf8(JsonSerializer().serialize(bookData()))));
    // Logged in only once the window stands, so the home screen starts no
    // synchronisation of its own.
    window = std::make_unique<MainWindow>();
    Singleton<TmpAppSettings>::instance()->setCredentials({{"username", "alice"}});
    view = window->findChild<CustomWebView *>("widBrowser");
    list = window->findChild<QListWidget *>("lstAnnotation");
    QVERIFY(view && list);
    // The old spy is dropped before a new one is made, so it never watches a model of the
    // destroyed window.
    treeResets.reset();
    if (auto *tree = window->findChild<QTreeWidget *>("treAllAnnotations"))
        treeResets = std::make_unique<QSignalSpy>(tree->model(), &QAbstractItemModel::modelReset);
}

void TestReaderAnnotations::cleanup()
{
    // The window goes first; then the credentials are cleared, so the next init starts logged out
    // until it sets them again.
    window.reset();
    Singleton<TmpAppSettings>::instance()->logOut();
}

bool TestReaderAnnotations::waitForLoad(const std::function<void()> &start)
{
    // The spy exists before start runs, so a load that finishes inside start itself is still
    // counted.
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    start();
    // Waits up to ten seconds only when no load has finished yet, and reports success only when
    // the last finished load returned true.
    return (!finished.isEmpty() || finished.wait(10000)) && finished.last().first().toBool();
}

bool TestReaderAnnotations::openBook(int bookId, int chapterId, const QString &book)
{
    // Opened again, the book's chapter must load anew.
    if (!view->url().isEmpty() && !waitForLoad([&] { view->setUrl(QUrl("about:blank")); }))
        return false;
    // An empty book argument falls back to the default archive; the load must finish before the
    // contents are awaited.
    if (!waitForLoad([&] { window->openBook(book.isEmpty() ? archive : book, bookId, chapterId, 0); }))
        return false;
    // The contents, read after the page, give it its chapter and annotations.
    if (!QTest::qWaitFor([this] { return window->findChild<QTreeView *>("treTOC")->model()->rowCount() > 0; }, 10000))
        return false;
    // The helpers live in the page just loaded. Any later load drops them, which is why tests call
    // loadHelpers again after moving to another page.
    loadHelpers();
    // Resets counted while opening are cleared, so reloads() counts only what the test itself
    // causes afterwards.
    if (treeResets)
        treeResets->clear();
    return true;
}

// Selects the text, makes it a highlight of that colour through the dialog and
// returns its anchor id (empty when no dialog came).
QString TestReaderAnnotations::saveNewHighlight(const QString &uid, int start, int end, const char *colourBox)
{
    // Makes sure this anchor id cannot equal one made just before in the same millisecond.
    nextMillisecond();
    select(uid, start, end);
    QTest::mouseClick(window->findChild<QPushButton *>("btnHighLight"), Qt::LeftButton);
    auto *dialog = lastDialog<AddHighlightDialog>();
    if (!dialog)
        return QString();
    // Read before saving: opening the dialog has already appended the new annotation's row,
    // carrying its anchor id under UserRole + 1.
    const QString id = list->item(list->count() - 1)->data(Qt::UserRole + 1).toString();
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(colourBox), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    // Returned whether or not the save worked; callers check the stored data themselves.
    return id;
}

void TestReaderAnnotations::loadHelpers()
{
    QFile helpers(":/test/pagehelpers.js");
    // The script comes from the Qt resource file; a failed open fails the calling test through
    // this QVERIFY.
    QVERIFY(helpers.open(QIODevice::ReadOnly));
    js(QString::fromUtf8(helpers.readAll()));
}

QVariant TestReaderAnnotations::js(const QString &script)
{
    // Evaluates in the main frame; the script's last value comes back as a QVariant, objects as
    // maps, which mark and the other helpers rely on.
    return view->page()->mainFrame()->evaluateJavaScript(script);
}

QString TestReaderAnnotations::colour(int category)
{
    // The page's own colour string for a category, so marks are compared against the page's
    // palette rather than hard-coded values.
    return js(QString("categoryColour(%1)").arg(category)).toString();
}

QVariantMap TestReaderAnnotations::mark(const QString &attribute, const QString &id)
{
    // The tests read colour, top, x and y from this map; after a deletion they expect it empty.
    return js(QString("markOf('%1', '%2')").arg(attribute, id)).toMap();
}

void TestReaderAnnotations::select(const QString &uid, int start, int end)
{
    // Arguments are put into the script text as they are, without escaping; the uids passed here
    // hold no quotes.
    js(QString("selectText('%1', %2, %3)").arg(uid).arg(start).arg(end));
}

void TestReaderAnnotations::clickAt(const QVariantMap &point)
{
    // The map's x and y are taken as view coordinates for a left click; an empty map clicks at
    // 0,0.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(point.value("x").toInt(), point.value("y").toInt()));
}

template <typename T>
T *TestReaderAnnotations::lastDialog()
{
    // Dialogs are looked up among the view's children, newest last; a hidden last dialog counts as
    // none, so a closed dialog reads as null.
    const QList<T *> dialogs = view->findChildren<T *>();
    return dialogs.isEmpty() || !dialogs.last()->isVisible() ? nullptr : dialogs.last();
}

QListWidgetItem *TestReaderAnnotations::row(const QString &anchorId, const QString &type)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        auto *cell = qobject_cast<NotesHighlightsCell *>(list->itemWidget(item));
        // Ids compare as numbers and hidden rows are skipped; the cell's record type separates a
        // highlight and a note that share one anchor id, as after converting a highlight.
        if (!item->isHidden() && item->data(Qt::UserRole + 1).toLongLong() == anchorId.toLongLong() && cell
            && cell->record().value("type") == type)
            return item;
    }
    return nullptr;
}

QStringList TestReaderAnnotations::listSnapshot()
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        auto *label = list->itemWidget(item)->findChild<QLabel *>("lblNoteText");
        // Each line joins the id, a hidden flag, the label's style sheet and its text, so a
        // changed colour, text, order or visibility gives a different snapshot.
        rows << item->data(Qt::UserRole + 1).toString() + (item->isHidden() ? " hidden " : " ")
                        + label->styleSheet() + " " + label->text();
    }
    return rows;
}

// How often "My Annotations" was rebuilt since the book opened; -1 while the
// home screen has no tree.
int TestReaderAnnotations::reloads() const
{
    return treeResets ? treeResets->count() : -1;
}

void TestReaderAnnotations::listFilledWhenTheBookOpens()
{
    QVERIFY(openBook());
    // Highlights first, then notes and other users' public notes; the stray
    // highlight of an unknown chapter is listed too.
    QStringList ids;
    for (int i = 0; i < list->count(); ++i)
        ids << list->item(i)->data(Qt::UserRole + 1).toString();
    // The order is the stored highlight, the stray one, the own note, then the other user's note.
    QCOMPARE(ids, (QStringList{kStoredHighlight, kStrayHighlight, kOwnNote, kOtherUsersNote}));
    // Each row is as high as its cell asks for.
    for (int i = 0; i < list->count(); ++i) {
        // Every row is at least 30 + 20 pixels high, and the view gives each exactly the height
        // its size hint asks for.
        QVERIFY(list->item(i)->sizeHint().height() >= 30 + 20);
        QCOMPARE(list->visualItemRect(list->item(i)).height(), list->item(i)->sizeHint().height());
    }
    // Both stored annotations of chapter 12 are drawn on the page once it opens.
    QVERIFY(!mark("hid", kStoredHighlight).isEmpty());
    QVERIFY(!mark("nid", kOwnNote).isEmpty());
}

// A note the service hands back under "notes" and "publicNotes" alike gets two
// adjacent rows, and deleting it removes both.
void TestReaderAnnotations::noteListedTwiceGoesTwice()
{
    QVariantMap data = bookData();
    QVariantMap annotations = data.value("annotations").toMap();
    QVariantMap publicNotes = annotations.value("publicNotes").toMap();
    // The own note is copied into "publicNotes" under the same key, so one note reaches the list
    // from two groups.
    publicNotes.insert(kOwnNote, annotations.value("notes").toMap().value(kOwnNote));
    annotations.insert("publicNotes", publicNotes);
    data.insert("annotations", annotations);
    QVERIFY(FileManagement(nullptr).saveCurrentFile(kBook, QString::fromUtf8(JsonSerializer().serialize(data))));
    QVERIFY(openBook());
    QStringList ids;
    for (int i = 0; i < list->count(); ++i)
        ids << list->item(i)->data(Qt::UserRole + 1).toString();
    // The copy sits right after the original, at rows 2 and 3.
    QCOMPARE(ids, (QStringList{kStoredHighlight, kStrayHighlight, kOwnNote, kOwnNote, kOtherUsersNote}));

    ModalAnswers boxes({"Yes"});
    // Deletes from the second copy's cell; the first action of a cell asks the delete question,
    // which the single "Yes" answers.
    qobject_cast<NotesHighlightsCell *>(list->itemWidget(list->item(3)))->actions().first()->trigger();
    QCOMPARE(boxes.titles, QStringList{"Delete annotation"});
    ids.clear();
    for (int i = 0; i < list->count(); ++i)
        ids << list->item(i)->data(Qt::UserRole + 1).toString();
    // One question removes both rows, and the note is marked deleted in the file.
    QCOMPARE(ids, (QStringList{kStoredHighlight, kStrayHighlight, kOtherUsersNote}));
    QCOMPARE(storedGroup("notes").value(kOwnNote).toMap().value("deleted"), QVariant(true));
}

void TestReaderAnnotations::newHighlightStoredInBlue()
{
    QVERIFY(openBook());
    const int rows = list->count();
    const QStringList keysBefore = storedGroup("highlights").keys();
    select("p1", 0, 11);
    QTest::mouseClick(window->findChild<QPushButton *>("btnHighLight"), Qt::LeftButton);
    auto *dialog = lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    // The row appears as soon as the dialog opens, before anything is saved.
    QCOMPARE(list->count(), rows + 1);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("chkBlue"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());

    const QVariantMap stored = storedGroup("highlights");
    // The new key is found by removing every key that was there before the save.
    QStringList added = stored.keys();
    for (const QString &key : keysBefore)
        added.removeAll(key);
    QCOMPARE(added.size(), 1);
    const QString id = added.first();
    const QVariantMap entry = stored.value(id).toMap();
    QStringList keys = entry.keys();
    // QVariantMap keys come sorted, so the new entry's whole field list is compared
    // alphabetically; any added or missing field fails.
    QCOMPARE(keys, (QStringList{"bookId", "category", "data", "deleted", "id", "isAdded", "isModified", "modified", "name", "percentage", "text", "tocId", "type"}));
    QCOMPARE(entry.value("id").toString(), id);
    // select("p1", 0, 11) stores p1_0_11, and name and text hold the 11 characters "First words".
    QCOMPARE(entry.value("data").toString(), "js3;" + id + ";p1_0_11");
    QCOMPARE(entry.value("name").toString(), QString("First words"));
    QCOMPARE(entry.value("text").toString(), QString("First words"));
    QCOMPARE(entry.value("tocId").toInt(), 12);
    // The blue box is category 2.
    QCOMPARE(entry.value("category").toInt(), 2);
    QCOMPARE(entry.value("deleted"), QVariant(false));
    QCOMPARE(entry.value("bookId").toInt(), kBook);
    QCOMPARE(entry.value("isAdded"), QVariant(true));
    QCOMPARE(entry.value("isModified"), QVariant(true));
    QCOMPARE(entry.value("type").toString(), QString("highlight"));
    QVERIFY(!entry.value("modified").toString().isEmpty());

    QCOMPARE(mark("hid", id).value("colour").toString(), colour(2));
    QListWidgetItem *item = row(id, "highlight");
    QVERIFY(item);
    // The new row is appended after all rows that were there.
    QCOMPARE(list->row(item), rows);
    QCOMPARE(list->itemWidget(item)->findChild<QLabel *>("lblNoteText")->styleSheet(),
             QString("background-color: #53C1E2"));
    // When the tree exists, one stored change rebuilds it exactly once.
    if (reloads() >= 0)
        QCOMPARE(reloads(), 1);
}

void TestReaderAnnotations::storedHighlightRecolouredGreen()
{
    QVERIFY(openBook());
    // Read under the service key "555", not under the anchor id the page uses.
    const QVariantMap before = storedGroup("highlights").value("555").toMap();
    const int rows = list->count();
    clickAt(mark("hid", kStoredHighlight));
    auto *dialog = lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    // The dialog opens with the stored category 0, red, checked.
    QVERIFY(dialog->findChild<QAbstractButton *>("chkRed")->isChecked());
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("chkGreen"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);

    const QVariantMap after = storedGroup("highlights").value("555").toMap();
    QStringList changed;
    // Keys of both maps are joined, so an added or removed field counts as a change too.
    for (const QString &key : (before.keys() + after.keys()).toSet().values())
        if (before.value(key) != after.value(key))
            changed << key;
    changed.sort();
    // Only these three fields may differ after recolouring; green is category 3.
    QCOMPARE(changed, (QStringList{"category", "isModified", "modified"}));
    QCOMPARE(after.value("category").toInt(), 3);
    QCOMPARE(after.value("isModified"), QVariant(true));
    // The view's in-memory highlights are keyed by the service key as well.
    QCOMPARE(view->highlights.value("555").toMap().value("category").toInt(), 3);
    QCOMPARE(list->count(), rows);
    QCOMPARE(mark("hid", kStoredHighlight).value("colour").toString(), colour(3));
    QCOMPARE(list->itemWidget(row(kStoredHighlight, "highlight"))->findChild<QLabel *>("lblNoteText")->styleSheet(),
             QString("background-color: #98B526"));
    if (reloads() >= 0)
        QCOMPARE(reloads(), 1);
}

void TestReaderAnnotations::convertToNote_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("cancelled") << false;
    QTest::newRow("saved") << true;
}

void TestReaderAnnotations::convertToNote()
{
    QFETCH(bool, save);
    QVERIFY(openBook());
    const QByteArray fileBefore = dataFileBytes();
    const QStringList listBefore = listSnapshot();
    clickAt(mark("hid", kStoredHighlight));
    auto *highlightDialog = lastDialog<AddHighlightDialog>();
    QVERIFY(highlightDialog);
    QTest::mouseClick(highlightDialog->findChild<QAbstractButton *>("btnConvertToNote"), Qt::LeftButton);
    auto *noteDialog = lastDialog<AddNotesDialog>();
    QVERIFY(noteDialog);
    // Converting hides the highlight dialog and opens a note dialog that keeps the highlight's
    // red.
    QVERIFY(!highlightDialog->isVisible());
    QVERIFY(noteDialog->findChild<QAbstractButton *>("chkRed")->isChecked());
    // While the note dialog is open the list row has already switched from highlight to note.
    QVERIFY(!row(kStoredHighlight, "highlight"));
    QVERIFY(row(kStoredHighlight, "note"));

    if (!save) {
        // Escape cancels: file, list and page marks must be as before, the highlight drawn again
        // in red and not deleted.
        QTest::keyClick(noteDialog, Qt::Key_Escape);
        QVERIFY(!noteDialog->isVisible());
        QCOMPARE(dataFileBytes(), fileBefore);
        QCOMPARE(listSnapshot(), listBefore);
        QCOMPARE(js(QString("marksOf('nid', '%1')").arg(kStoredHighlight)).toInt(), 0);
        QCOMPARE(mark("hid", kStoredHighlight).value("colour").toString(), colour(0));
        QCOMPARE(view->highlights.value("555").toMap().value("deleted"), QVariant(false));
        return;
    }
    QTest::keyClicks(noteDialog->findChild<QPlainTextEdit *>("txtNoteData"), "was a highlight");
    QTest::mouseClick(noteDialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    // Saved, the highlight is marked deleted under "555" and a note appears under the anchor id,
    // keeping the highlight's data string and category 0.
    QCOMPARE(storedGroup("highlights").value("555").toMap().value("deleted"), QVariant(true));
    const QVariantMap note = storedGroup("notes").value(kStoredHighlight).toMap();
    QCOMPARE(note.value("userText").toString(), QString("was a highlight"));
    QCOMPARE(note.value("data").toString(), "js3;" + kStoredHighlight + ";p2_0_6");
    QCOMPARE(note.value("category").toInt(), 0);
    QVERIFY(!row(kStoredHighlight, "highlight"));
    QVERIFY(row(kStoredHighlight, "note"));
    QCOMPARE(js(QString("marksOf('hid', '%1')").arg(kStoredHighlight)).toInt(), 0);
    QVERIFY(!mark("nid", kStoredHighlight).isEmpty());
}

void TestReaderAnnotations::newAnnotationCancelled_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("highlight") << "btnHighLight";
    QTest::newRow("note") << "btnNotes";
}

// A new annotation closed without an answer leaves nothing behind, so a later
// click cannot find a mark that was never stored.
void TestReaderAnnotations::newAnnotationCancelled()
{
    QFETCH(QString, button);
    QVERIFY(openBook());
    const QByteArray fileBefore = dataFileBytes();
    const QStringList listBefore = listSnapshot();
    // The page's markup is kept to prove that cancelling leaves no mark element behind.
    const QString pageBefore = js("document.body.innerHTML").toString();
    select("p5", 0, 5);
    QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
    QDialog *dialog = button == "btnHighLight" ? static_cast<QDialog *>(lastDialog<AddHighlightDialog>())
                                               : lastDialog<AddNotesDialog>();
    QVERIFY(dialog);
    // The dialog's pending row is present while it is open.
    QCOMPARE(list->count(), listBefore.size() + 1);
    // Escape closes the dialog without saving, which must drop the pending row and the page's
    // temporary mark.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(listSnapshot(), listBefore);
    QCOMPARE(js("document.body.innerHTML").toString(), pageBefore);
    QCOMPARE(dataFileBytes(), fileBefore);
}

void TestReaderAnnotations::noteTextRoundTrips()
{
    QVERIFY(openBook());
    select("p5", 0, 5);
    QTest::mouseClick(window->findChild<QPushButton *>("btnNotes"), Qt::LeftButton);
    auto *dialog = lastDialog<AddNotesDialog>();
    QVERIFY(dialog);
    // The typed text mixes an apostrophe, double quotes, a backslash, markup and a line break, so
    // the checks below catch any layer that turns it into script or markup.
    const QString typed = "it's \"quoted\" \\ <i class=\"injected\">x</i>\nsecond line";
    auto *text = dialog->findChild<QPlainTextEdit *>("txtNoteData");
    // Typed in two runs around Key_Return, the break being sent as a key press.
    QTest::keyClicks(text, typed.section('\n', 0, 0));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, typed.section('\n', 1));
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("chkGreen"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);

    QStringList added = storedGroup("notes").keys();
    added.removeAll(kOwnNote);
    QCOMPARE(added.size(), 1);
    const QString id = added.first();
    const QVariantMap entry = storedGroup("notes").value(id).toMap();
    QCOMPARE(entry.value("userText").toString(), typed);
    // Both tmpId and id equal the note's key.
    QCOMPARE(entry.value("tmpId").toString(), id);
    QCOMPARE(entry.value("id").toString(), id);
    QCOMPARE(entry.value("tocId").toInt(), 12);
    QCOMPARE(entry.value("bookId").toInt(), kBook);
    // The green box is category 3.
    QCOMPARE(entry.value("category").toInt(), 3);
    QCOMPARE(entry.value("isPublic"), QVariant(false));
    QCOMPARE(entry.value("fromEditing"), QVariant(true));
    QCOMPARE(entry.value("editMode"), QVariant(false));
    QCOMPARE(entry.value("userName").toString(), QString("alice"));
    QCOMPARE(entry.value("user").toString(), QString("alice"));
    QCOMPARE(entry.value("type").toString(), QString("note"));
    QCOMPARE(entry.value("isAdded"), QVariant(true));

    // A QCOMPARE failing inside this lambda leaves only the lambda, and the test continues to the
    // following step.
    auto checkShown = [&] {
        QCOMPARE(js(QString("notes['%1'].userText").arg(id)).toString(), typed);
        // No element of class "injected" exists, so the typed markup stayed text on the page.
        QCOMPARE(js("document.querySelectorAll('.injected').length").toInt(), 0);
        QCOMPARE(mark("nid", id).value("colour").toString(), colour(3));
        QListWidgetItem *item = row(id, "note");
        QVERIFY(item);
        auto *label = list->itemWidget(item)->findChild<QLabel *>("lblNoteText");
        // The card's label holds the markup as escaped entities, not as a tag.
        QVERIFY2(label->text().contains("&lt;i class=&quot;injected&quot;&gt;x&lt;/i&gt;"), qPrintable(label->text()));
        QVERIFY(!label->text().contains("<i class"));
    };
    checkShown();
    if (reloads() >= 0)
        QCOMPARE(reloads(), 1);
    // Opened again, the book shows the note exactly as typed.
    QVERIFY(openBook());
    checkShown();
}

void TestReaderAnnotations::failedStoreChangesNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("new highlight") << "new highlight";
    QTest::newRow("recolour a stored highlight") << "recolour";
    QTest::newRow("new note") << "new note";
    QTest::newRow("edit a stored note") << "edit note";
    QTest::newRow("delete from the list") << "delete";
}

void TestReaderAnnotations::failedStoreChangesNothing()
{
    QFETCH(QString, action);
    QVERIFY(openBook());
    // The lock holds for the rest of the test and is undone by the destructor, also when the test
    // fails or skips.
    ReadOnlyDataFile readOnly;
    if (!readOnly.refusesWrites())
        QSKIP("this machine lets every write through");
    const QByteArray fileBefore = dataFileBytes();
    const QStringList listBefore = listSnapshot();
    const QString pageBefore = js("document.body.innerHTML").toString();

    // Every action ends with the error box answered "OK"; deleting first asks the question,
    // answered "Yes".
    QStringList answers{"OK"};
    if (action == "delete")
        answers.prepend("Yes");
    ModalAnswers boxes(answers);
    if (action == "new highlight" || action == "new note") {
        select("p5", 0, 5);
        QTest::mouseClick(window->findChild<QPushButton *>(action == "new note" ? "btnNotes" : "btnHighLight"),
                          Qt::LeftButton);
    } else if (action == "recolour") {
        clickAt(mark("hid", kStoredHighlight));
    } else if (action == "edit note") {
        clickAt(mark("nid", kOwnNote));
    }
    // Deletion goes through the cell's first action; the other actions go through their dialog,
    // pick yellow, add " changed" to a note's text and save.
    if (action == "delete") {
        auto *cell = qobject_cast<NotesHighlightsCell *>(list->itemWidget(row(kOwnNote, "note")));
        cell->actions().first()->trigger();
    } else {
        QDialog *dialog = action.contains("note") ? static_cast<QDialog *>(lastDialog<AddNotesDialog>())
                                                  : lastDialog<AddHighlightDialog>();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QAbstractButton *>("chkYellow"), Qt::LeftButton);
        if (auto *text = dialog->findChild<QPlainTextEdit *>("txtNoteData"))
            QTest::keyClicks(text, " changed");
        QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    }
    // Polls until as many boxes were seen as answers were given; the last one must be the error
    // box.
    QTRY_COMPARE(boxes.titles.size(), answers.size());
    QCOMPARE(boxes.titles.last(), QString("Annotation not stored"));
    // The refused write must leave the file, the list, the page and the tree exactly as before.
    QCOMPARE(dataFileBytes(), fileBefore);
    QCOMPARE(listSnapshot(), listBefore);
    QCOMPARE(js("document.body.innerHTML").toString(), pageBefore);
    if (reloads() >= 0)
        QCOMPARE(reloads(), 0);
}

void TestReaderAnnotations::menuEnableTable_data()
{
    QTest::addColumn<int>("bookId");
    QTest::addColumn<bool>("chapterTwo");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("target");
    // Example: "100111" for the own note has entries 0, 3, 4 and 5 on and 1 and 2 off.
    QTest::addColumn<QString>("enabled"); // the six entries, separator included: 1 on, 0 off
    QTest::addColumn<bool>("buttons");

    QTest::newRow("plain text, nothing selected") << kBook << false << false << "plain"
                                                  << "000000" << true;
    QTest::newRow("plain text, text selected") << kBook << false << true << "plain"
                                               << "100100" << true;
    QTest::newRow("highlight, nothing selected") << kBook << false << false << "highlight"
                                                 << "010000" << true;
    QTest::newRow("own note, text selected elsewhere") << kBook << false << true << "own note"
                                                       << "100111" << true;
    QTest::newRow("another user's note") << kBook << false << true << "other note"
                                         << "100100" << true;
    // Imported books are opened with bookId -1 and chapter 0 in these tests.
    QTest::newRow("imported book") << -1 << false << true << "plain"
                                   << "100100" << true;
    QTest::newRow("chapter 0") << kBook << true << true << "plain"
                               << "000000" << false;
}

void TestReaderAnnotations::menuEnableTable()
{
    QFETCH(int, bookId);
    QFETCH(bool, chapterTwo);
    QFETCH(bool, selected);
    QFETCH(QString, target);
    QFETCH(QString, enabled);
    QFETCH(bool, buttons);

    // Imported books are opened at chapter 0, service books at the listed chapter 12.
    QVERIFY(openBook(bookId, bookId > 0 ? 12 : 0));
    if (chapterTwo) {
        // Chapter two is reached by a link within the book's folder.
        QVERIFY(waitForLoad([&] { view->linkClicked(QUrl::fromLocalFile(currentBookFolder + "Text/ch2.xhtml")); }));
        // Not the chapter's page: the chapter id stays, its annotations do not belong here.
        QCOMPARE(view->currentChapterId, 12);
        loadHelpers();
    }
    // Whatever page is shown, its first uid gets the selection and the click: p1 for the standard
    // chapter.
    const QString firstUid = js("document.querySelector('[uid]').getAttribute('uid')").toString();
    if (selected)
        select(firstUid, 0, 5);
    // The point is on the first uid's element, then replaced by a mark's point when the row names
    // a target.
    QVariantMap point = js(QString("uidBox('%1')").arg(firstUid)).toMap();
    if (target == "highlight")
        point = mark("hid", kStoredHighlight);
    else if (target == "own note")
        point = mark("nid", kOwnNote);
    else if (target == "other note")
        point = mark("nid", kOtherUsersNote);
    QVERIFY(!point.isEmpty());

    QString shown;
    // The zero timer fires inside the menu's own event loop, records the popup's name and each
    // entry's state, then closes it; without an active popup, shown stays empty and the comparison
    // fails.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shown = menu->objectName() + ":";
        for (QAction *action : menu->actions())
            shown += action->isEnabled() ? "1" : "0";
        menu->close();
    });
    const QPoint pos(point.value("x").toInt(), point.value("y").toInt());
    // The event is delivered at once, and sendEvent returns only after the menu has closed.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->mapToGlobal(pos));
    QApplication::sendEvent(view, &event);
    QCOMPARE(shown, "mnuBrowserMenu:" + enabled);
    // Both buttons are enabled in every row except the unlisted chapter.
    QCOMPARE(window->findChild<QPushButton *>("btnHighLight")->isEnabled(), buttons);
    QCOMPARE(window->findChild<QPushButton *>("btnNotes")->isEnabled(), buttons);
}

void TestReaderAnnotations::menuRemoveAndEdit_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("entry");
    QTest::newRow("Remove Highlight") << "hid" << kStoredHighlight << "Remove Highlight";
    QTest::newRow("Remove Note") << "nid" << kOwnNote << "Remove Note";
    QTest::newRow("Edit Note") << "nid" << kOwnNote << "Edit Note";
    // An empty attribute makes a new annotation from the selected text of p5.
    QTest::newRow("Add Highlight") << ""
                                   << ""
                                   << "Add Highlight";
    QTest::newRow("Add Note") << ""
                              << ""
                              << "Add Note";
}

void TestReaderAnnotations::menuRemoveAndEdit()
{
    QFETCH(QString, attribute);
    QFETCH(QString, id);
    QFETCH(QString, entry);
    QVERIFY(openBook());
    QVariantMap point;
    if (attribute.isEmpty()) {
        select("p5", 0, 5);
        point = js("uidBox('p5')").toMap();
    } else {
        point = mark(attribute, id);
    }
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Each entry whose text matches is clicked at its centre.
        for (QAction *action : menu ? menu->actions() : QList<QAction *>())
            if (action->text() == entry)
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    });
    const QPoint pos(point.value("x").toInt(), point.value("y").toInt());
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->mapToGlobal(pos));
    QApplication::sendEvent(view, &event);

    // The Add entries lead to the same dialogs as the buttons; the last row holds "Fifth", p5 from
    // 0 to 5.
    if (entry.startsWith("Add")) {
        // The menu's entries reach the main window's buttons' requests.
        QDialog *dialog = entry == "Add Note" ? static_cast<QDialog *>(lastDialog<AddNotesDialog>())
                                              : lastDialog<AddHighlightDialog>();
        QVERIFY(dialog);
        auto *cell = qobject_cast<NotesHighlightsCell *>(list->itemWidget(list->item(list->count() - 1)));
        QCOMPARE(cell->record().value("text").toString(), QString("Fifth"));
        return;
    }
    const QString type = attribute == "hid" ? "highlight" : "note";
    if (entry.startsWith("Remove")) {
        QCOMPARE(js(QString("marksOf('%1', '%2')").arg(attribute, id)).toInt(), 0);
        QVERIFY(!row(id, type));
        // The highlight is stored under "555", the note under its own anchor id.
        const QString key = type == "highlight" ? "555" : kOwnNote;
        QCOMPARE(storedGroup(type + "s").value(key).toMap().value("deleted"), QVariant(true));
        if (reloads() >= 0)
            QCOMPARE(reloads(), 1);
        return;
    }
    // "Edit Note" opens the stored note and saves into its own row.
    auto *dialog = lastDialog<AddNotesDialog>();
    QVERIFY(dialog);
    // The dialog opens with the stored text "mine".
    QCOMPARE(dialog->findChild<QPlainTextEdit *>("txtNoteData")->toPlainText(), QString("mine"));
    dialog->findChild<QPlainTextEdit *>("txtNoteData")->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("txtNoteData"), " edited");
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    const QVariantMap stored = storedGroup("notes").value(kOwnNote).toMap();
    QCOMPARE(stored.value("userText").toString(), QString("mine edited"));
    QCOMPARE(stored.value("deleted"), QVariant(false));
    auto *cell = qobject_cast<NotesHighlightsCell *>(list->itemWidget(row(kOwnNote, "note")));
    QCOMPARE(cell->record().value("userText").toString(), QString("mine edited"));
    // The page is told about the note by its anchor id, not a temporary 0.
    QCOMPARE(js(QString("notes['%1'].userText").arg(kOwnNote)).toString(), QString("mine edited"));
    // The notes group still holds one entry, so editing added no second note.
    QCOMPARE(storedGroup("notes").size(), 1);
}

void TestReaderAnnotations::listDeleteQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Yes") << "Yes";
    QTest::newRow("No") << "No";
}

void TestReaderAnnotations::listDeleteQuestion()
{
    QFETCH(QString, answer);
    QVERIFY(openBook());
    const QByteArray fileBefore = dataFileBytes();
    const QStringList listBefore = listSnapshot();
    // The answer is set up before the delete is triggered.
    ModalAnswers boxes({answer});
    auto *cell = qobject_cast<NotesHighlightsCell *>(list->itemWidget(row(kOwnNote, "note")));
    cell->actions().first()->trigger();
    QCOMPARE(boxes.titles, QStringList{"Delete annotation"});
    // Compared as sets, so the order the buttons come in does not matter.
    QCOMPARE(boxes.buttons.first().toSet(), (QSet<QString>{"Yes", "No"}));
    if (answer == "No") {
        QCOMPARE(dataFileBytes(), fileBefore);
        QCOMPARE(listSnapshot(), listBefore);
        QVERIFY(!mark("nid", kOwnNote).isEmpty());
        return;
    }
    QVERIFY(!row(kOwnNote, "note"));
    QCOMPARE(list->count(), listBefore.size() - 1);
    QVERIFY(mark("nid", kOwnNote).isEmpty());
    QCOMPARE(storedGroup("notes").value(kOwnNote).toMap().value("deleted"), QVariant(true));
    // The view's own notes map drops the note too.
    QVERIFY(!view->notes.contains(kOwnNote));
    if (reloads() >= 0)
        QCOMPARE(reloads(), 1);
}

void TestReaderAnnotations::unknownChapterBox_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("otherUsers");
    QTest::newRow("Delete") << "Delete" << false;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("another user's note offers no Delete") << "No" << true;
}

void TestReaderAnnotations::unknownChapterBox()
{
    QFETCH(QString, answer);
    QFETCH(bool, otherUsers);
    if (otherUsers) {
        QVariantMap data = bookData();
        QVariantMap annotations = data.value("annotations").toMap();
        QVariantMap publicNotes = annotations.value("publicNotes").toMap();
        QVariantMap note = publicNotes.value("888").toMap();
        // Moved to tocId 99, which the table of contents lacks.
        note.insert("tocId", 99);
        publicNotes.insert("888", note);
        annotations.insert("publicNotes", publicNotes);
        data.insert("annotations", annotations);
        QVERIFY(FileManagement(nullptr).saveCurrentFile(kBook, QString::fromUtf8(JsonSerializer().serialize(data))));
    }
    QVERIFY(openBook());
    const QString id = otherUsers ? kOtherUsersNote : kStrayHighlight;
    const QString type = otherUsers ? "note" : "highlight";
    const QByteArray fileBefore = dataFileBytes();
    const QStringList listBefore = listSnapshot();
    const QModelIndex tocBefore = window->findChild<QTreeView *>("treTOC")->currentIndex();
    ModalAnswers boxes({answer});
    // Clicking the row of an annotation in an unknown chapter raises the error box.
    QTest::mouseClick(list->itemWidget(row(id, type)), Qt::LeftButton);
    QCOMPARE(boxes.titles, QStringList{"Annotation Error"});
    // "Delete" is offered only for the user's own annotation.
    QCOMPARE(boxes.buttons.first(), otherUsers ? QStringList{"No"} : (QStringList{"Delete", "No"}));
    // Nothing moved to a chapter that does not exist.
    QCOMPARE(view->currentChapterId, 12);
    QCOMPARE(window->findChild<QTreeView *>("treTOC")->currentIndex(), tocBefore);
    if (answer == "No") {
        QCOMPARE(dataFileBytes(), fileBefore);
        QCOMPARE(listSnapshot(), listBefore);
        return;
    }
    // The stray highlight is stored under its service key "999".
    QCOMPARE(storedGroup("highlights").value("999").toMap().value("deleted"), QVariant(true));
    QVERIFY(!row(id, type));
}

void TestReaderAnnotations::positionRestoresWhateverWasInView_data()
{
    QTest::addColumn<int>("scrolledTo");
    QTest::newRow("top of the chapter in view") << 0;
    QTest::newRow("chapter scrolled down") << 2000;
}

// A highlight's position brings it back to the top of the view, whatever part
// of the chapter was in view when it was made.
void TestReaderAnnotations::positionRestoresWhateverWasInView()
{
    QFETCH(int, scrolledTo);
    QVERIFY(openBook());
    // Scrolled before selecting, so the view's position when the highlight is made differs between
    // rows.
    view->page()->mainFrame()->setScrollBarValue(Qt::Vertical, scrolledTo);
    select("p6", 0, 3);
    QTest::mouseClick(window->findChild<QPushButton *>("btnHighLight"), Qt::LeftButton);
    auto *dialog = lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    QListWidgetItem *item = list->item(list->count() - 1);
    const QString id = item->data(Qt::UserRole + 1).toString();
    const double stored = storedGroup("highlights").value(id).toMap().value("percentage").toDouble();
    // p6 lies neither at the chapter's start nor its end, so its stored fraction lies strictly
    // between 0 and 1.
    QVERIFY(stored > 0.0 && stored < 1.0);

    view->page()->mainFrame()->setScrollBarValue(Qt::Vertical, 0);
    QTest::mouseClick(list->itemWidget(item), Qt::LeftButton);
    // Polled until the mark's top is within 2 pixels of the view's top.
    QTRY_VERIFY(qAbs(mark("hid", id).value("top").toDouble()) <= 2.0);
}

// Chapters that reuse element ids: each page draws only its own chapter's
// annotations, and the same words of another chapter can be highlighted.
void TestReaderAnnotations::chapterDrawsOnlyItsOwn()
{
    // The twin book uses id 8, with contents ids 21 and 22.
    const int twins = 8;
    const QString book = writeTwinChapters();
    QVERIFY(!book.isEmpty());
    const QString first = "1700000008001";
    const QVariantMap highlight{{"id", first}, {"data", "js3;" + first + ";p1_0_10"}, {"text", "Same words"}, {"category", 3}, {"tocId", 21}, {"percentage", 0.0}, {"deleted", false}, {"bookId", twins}, {"type", "highlight"}};
    const QVariantList toc{QVariantMap{{"id", 21}, {"destination", "Text/ch1.xhtml"}}, QVariantMap{{"id", 22}, {"destination", "Text/ch2.xhtml"}}};
    FileManagement files(nullptr);
    // The stored file holds only chapter 21's highlight on p1.
    QVERIFY(files.saveCurrentFile(twins, QString::fromUtf8(JsonSerializer().serialize(QVariantMap{{"toc", toc}, {"annotations", QVariantMap{{"highlights", QVariantMap{{first, highlight}}}}}}))));

    QVERIFY(openBook(twins, 22, book));
    // Chapter 22 has its own p1, yet the first chapter's highlight is not drawn there.
    QCOMPARE(js(QString("marksOf('hid', '%1')").arg(first)).toInt(), 0);
    const QString second = saveNewHighlight("p1", 0, 10, "chkBlue");
    QVERIFY(!second.isEmpty());
    QCOMPARE(mark("hid", second).value("colour").toString(), colour(2));
    const QVariantMap stored = files.readBookDataFromDisk(twins).value("annotations").toMap().value("highlights").toMap();
    QCOMPARE(stored.size(), 2);
    // The new highlight is stored with chapter 22 as its tocId.
    QCOMPARE(stored.value(second).toMap().value("tocId").toInt(), 22);
    QCOMPARE(stored.value(second).toMap().value("data").toString(), "js3;" + second + ";p1_0_10");

    // Back in chapter one only its own highlight shows.
    QVERIFY(openBook(twins, 21, book));
    QCOMPARE(view->currentChapterId, 21);
    QCOMPARE(mark("hid", first).value("colour").toString(), colour(3));
    QCOMPARE(js(QString("marksOf('hid', '%1')").arg(second)).toInt(), 0);
}

// Logged in, the reader's own public note is drawn in its colour and opens
// its dialog from the page; another user's stays grey and opens nothing.
void TestReaderAnnotations::publicNotesByAuthor()
{
    QVariantMap data = bookData();
    QVariantMap annotations = data.value("annotations").toMap();
    QVariantMap notes = annotations.value("notes").toMap();
    QVariantMap own = notes.value(kOwnNote).toMap();
    own.insert("isPublic", true);
    notes.insert(kOwnNote, own);
    annotations.insert("notes", notes);
    data.insert("annotations", annotations);
    QVERIFY(FileManagement(nullptr).saveCurrentFile(kBook, QString::fromUtf8(JsonSerializer().serialize(data))));
    QVERIFY(openBook());
    // The page knows the user name init logged in with.
    QCOMPARE(js("appLevelUsername").toString(), QString("alice"));

    // The own public note keeps its colour, category 1, and the public list icon; the other user's
    // is grey with the other-user icon.
    QCOMPARE(mark("nid", kOwnNote).value("colour").toString(), colour(1));
    QVERIFY(js(QString("getElementsByAttribute(document, 'a', 'nid', '%1')[0].getAttribute('style')").arg(kOwnNote))
                    .toString()
                    .contains("public_list.png"));
    QCOMPARE(mark("nid", kOtherUsersNote).value("colour").toString(), QString("rgb(204, 204, 204)"));
    QVERIFY(js(QString("getElementsByAttribute(document, 'a', 'nid', '%1')[0].getAttribute('style')").arg(kOtherUsersNote))
                    .toString()
                    .contains("user_public_note.png"));

    clickAt(mark("nid", kOtherUsersNote));
    // Pending events run first, so a dialog that a click would open through queued events has come
    // up before the check.
    runPendingEvents();
    QVERIFY(!lastDialog<AddNotesDialog>());
    clickAt(mark("nid", kOwnNote));
    QTRY_VERIFY(lastDialog<AddNotesDialog>());
    auto *dialog = lastDialog<AddNotesDialog>();
    QCOMPARE(dialog->findChild<QPlainTextEdit *>("txtNoteData")->toPlainText(), QString("mine"));
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("chkYellow"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    // The yellow box is category 4.
    QCOMPARE(storedGroup("notes").value(kOwnNote).toMap().value("category").toInt(), 4);
    QCOMPARE(mark("nid", kOwnNote).value("colour").toString(), colour(4));
}

// An imported book keeps its highlights and notes in a data file of its own,
// named by its key: drawn and listed again after it was closed and in a new
// window, listed in "My Annotations" under the book, apart from a second
// imported book's.
void TestReaderAnnotations::importedBooksKeepTheirOwn()
{
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    const QString copy = TestEnvironment::makeTempDir("copies") + "/annotated copy.epub";
    QVERIFY(QFile::copy(archive, copy));
    // Nothing of the imports is left for the tests after this one.
    auto forget = [settings, copy, this] {
        for (const QString &book : {archive, copy})
            QFile::remove(DataFolderPath() + BookFileKey(ImportedArchiveBookKey(book)) + ".dat");
        while (!settings->getMyBooks().isEmpty())
            settings->removeBook(0);
    };
    forget();
    // A shared_ptr made with a null pointer still calls its deleter when it goes out of scope, so
    // forget runs at the end even when a check returns early.
    const std::shared_ptr<void> forgetAtEnd(nullptr, [&forget](void *) { forget(); });
    settings->addBook({{"Title", "Annotated copy"}, {"Author", "Ann Author"}, {"path", copy}});
    settings->addBook({{"Title", "Annotated"}, {"Author", "Ann Author"}, {"path", archive}});
    // The -1 data file holds the book list; it is compared byte for byte after the saves to show
    // the annotations went elsewhere.
    const QString bookList = DataFolderPath() + BookFileKey(-1) + ".dat";
    const QByteArray bookListBefore = [&] { QFile f(bookList); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();

    QVERIFY(openBook(-1, 0));
    // The imported book's first chapter gets id 1.
    QCOMPARE(view->currentChapterId, 1);
    QStringList ids;
    const QStringList uids{"p1", "p2", "p3", "p4", "p5"};
    // Each box's index is its category, red 0 to yellow 4.
    const char *const boxes[] = {"chkRed", "chkViolet", "chkBlue", "chkGreen", "chkYellow"};
    for (int category = 0; category < 5; ++category) {
        // One highlight per paragraph p1 to p5, each from offset 0 to 5.
        ids << saveNewHighlight(uids.at(category), 0, 5, boxes[category]);
        QVERIFY(!ids.last().isEmpty());
    }
    nextMillisecond();
    select("p6", 0, 3);
    QTest::mouseClick(window->findChild<QPushButton *>("btnNotes"), Qt::LeftButton);
    auto *noteDialog = lastDialog<AddNotesDialog>();
    QVERIFY(noteDialog);
    // The note's id is read from the pending row before saving.
    const QString note = list->item(list->count() - 1)->data(Qt::UserRole + 1).toString();
    QTest::keyClicks(noteDialog->findChild<QPlainTextEdit *>("txtNoteData"), "far down");
    QTest::mouseClick(noteDialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);

    const QString key = ImportedArchiveBookKey(archive);
    QVERIFY(key.startsWith("local-"));
    const QVariantMap stored = FileManagement(nullptr).readBookDataFromDisk(key).value("annotations").toMap();
    // Each id is made a millisecond after the last, and the comparison expects the map's sorted
    // keys in that same creation order.
    QCOMPARE(stored.value("highlights").toMap().keys(), ids);
    QCOMPARE(stored.value("notes").toMap().keys(), QStringList{note});
    QCOMPARE(stored.value("notes").toMap().value(note).toMap().value("tocId").toInt(), 1);
    QVERIFY(QFile::exists(DataFolderPath() + BookFileKey(key) + ".dat"));
    const QByteArray bookListAfter = [&] { QFile f(bookList); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
    QCOMPARE(bookListAfter, bookListBefore);

    auto checkShown = [&] {
        for (int category = 0; category < 5; ++category) {
            QCOMPARE(mark("hid", ids.at(category)).value("colour").toString(), colour(category));
            QVERIFY(row(ids.at(category), "highlight"));
        }
        QVERIFY(!mark("nid", note).isEmpty());
        QVERIFY(row(note, "note"));
        QCOMPARE(list->count(), 6);
    };
    window->findChild<QTabWidget *>("tabChapters")->setCurrentIndex(0);
    QVERIFY(openBook(-1, 0));
    checkShown();

    // A new window, as after a restart.
    window = std::make_unique<MainWindow>();
    view = window->findChild<CustomWebView *>("widBrowser");
    list = window->findChild<QListWidget *>("lstAnnotation");
    QVERIFY(openBook(-1, 0));
    checkShown();
    // Screenshots are taken only when that environment variable names a folder.
    const QString shots = qEnvironmentVariable("TARVELLO_SCREENSHOTS");
    if (!shots.isEmpty()) {
        window->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(waitForPaint(window.get()));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(shots + "/imported-book-five-highlights.png"));
    }
    auto *tree = window->findChild<QTreeWidget *>("treAllAnnotations");
    QTreeWidgetItem *bookRow = nullptr;
    // The book's row is found by its path under UserRole + 7.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, Qt::UserRole + 7).toString() == archive)
            bookRow = tree->topLevelItem(i);
    QVERIFY(bookRow);
    // Six children: five highlights and one note, the first carrying 1 under UserRole + 3, as the
    // stored tocId does.
    QCOMPARE(bookRow->childCount(), 6);
    QCOMPARE(bookRow->child(0)->data(0, Qt::UserRole + 3).toInt(), 1);

    // The copy has nothing of them; its own highlight stays its own.
    QVERIFY(openBook(-1, 0, copy));
    // The copy opens with an empty list and none of the first book's marks.
    QCOMPARE(list->count(), 0);
    QCOMPARE(js(QString("marksOf('hid', '%1')").arg(ids.first())).toInt(), 0);
    // The copy's own highlight on p2 from 6 to 15.
    const QString copysOwn = saveNewHighlight("p2", 6, 15, "chkGreen");
    QVERIFY(!copysOwn.isEmpty());
    QVERIFY(openBook(-1, 0));
    checkShown();
    QCOMPARE(js(QString("marksOf('hid', '%1')").arg(copysOwn)).toInt(), 0);
    // The copy's data file holds only its own highlight.
    QCOMPARE(FileManagement(nullptr).readBookDataFromDisk(ImportedArchiveBookKey(copy)).value("annotations").toMap().value("highlights").toMap().keys(), QStringList{copysOwn});

    // Recoloured, converted and deleted as in a service book.
    auto storedOf = [&key](const QString &group) {
        // Reads a group from the data file of the first archive's key.
        return FileManagement(nullptr).readBookDataFromDisk(key).value("annotations").toMap().value(group).toMap();
    };
    clickAt(mark("hid", ids.at(0)));
    auto *recolour = lastDialog<AddHighlightDialog>();
    QVERIFY(recolour);
    QTest::mouseClick(recolour->findChild<QAbstractButton *>("chkGreen"), Qt::LeftButton);
    QTest::mouseClick(recolour->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    QCOMPARE(storedOf("highlights").value(ids.at(0)).toMap().value("category").toInt(), 3);
    QCOMPARE(mark("hid", ids.at(0)).value("colour").toString(), colour(3));

    clickAt(mark("hid", ids.at(1)));
    auto *toConvert = lastDialog<AddHighlightDialog>();
    QVERIFY(toConvert);
    QTest::mouseClick(toConvert->findChild<QAbstractButton *>("btnConvertToNote"), Qt::LeftButton);
    auto *converted = lastDialog<AddNotesDialog>();
    QVERIFY(converted);
    QTest::keyClicks(converted->findChild<QPlainTextEdit *>("txtNoteData"), "was violet");
    QTest::mouseClick(converted->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    QCOMPARE(storedOf("highlights").value(ids.at(1)).toMap().value("deleted"), QVariant(true));
    QCOMPARE(storedOf("notes").value(ids.at(1)).toMap().value("userText").toString(), QString("was violet"));
    QVERIFY(row(ids.at(1), "note") && !row(ids.at(1), "highlight"));

    // Deleting from the list asks the same question as for a service book.
    ModalAnswers answers({"Yes"});
    qobject_cast<NotesHighlightsCell *>(list->itemWidget(row(note, "note")))->actions().first()->trigger();
    QCOMPARE(answers.titles, QStringList{"Delete annotation"});
    QCOMPARE(storedOf("notes").value(note).toMap().value("deleted"), QVariant(true));
    QVERIFY(!row(note, "note"));
    QCOMPARE(js(QString("marksOf('nid', '%1')").arg(note)).toInt(), 0);
}

// The book alone in the library, with no data file of its own yet, and opened
// at its first chapter.
bool TestReaderAnnotations::importPublished(const QString &book)
{
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    imported = book;
    // Removes any earlier data file, so the book starts with none.
    QFile::remove(DataFolderPath() + BookFileKey(ImportedArchiveBookKey(book)) + ".dat");
    while (!settings->getMyBooks().isEmpty())
        settings->removeBook(0);
    settings->addBook({{"Title", "Published"}, {"Author", "T. S."}, {"path", book}});
    // True only when the book opened and its first chapter got id 1.
    return openBook(-1, 0, book) && view->currentChapterId == 1;
}

QVariantMap TestReaderAnnotations::publishedGroup(const QString &group) const
{
    return FileManagement(nullptr).readBookDataFromDisk(ImportedArchiveBookKey(imported)).value("annotations").toMap().value(group).toMap();
}

QString TestReaderAnnotations::newKey(const QString &group, const QStringList &before) const
{
    QStringList keys = publishedGroup(group).keys();
    for (const QString &key : before)
        keys.removeAll(key);
    // Empty when no key or several keys are new.
    return keys.size() == 1 ? keys.first() : QString();
}

namespace {

// The ways showChapter can bring a chapter into view.
enum Way { Contents,
           Step,
           Link,
           History,
           SearchResult };

// A box's index is its category, so kColourBoxes[category] picks the box for a row's colour.
const char *const kColourBoxes[] = {"chkRed", "chkViolet", "chkBlue", "chkGreen", "chkYellow"};

} // namespace

void TestReaderAnnotations::publishedBookAnnotated_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("isPublic");
    // Chapter one's anchors: line one tvr-3, line two tvr-4 holding its emphasis tvr-5, then tvr-6
    // onwards.
    QTest::newRow("red highlight") << ".xhtml" << "highlight" << "tvr-3" << 0 << false;
    QTest::newRow("violet highlight") << ".xhtml" << "highlight" << "tvr-4" << 1 << false;
    QTest::newRow("blue highlight") << ".xhtml" << "highlight" << "tvr-6" << 2 << false;
    QTest::newRow("green highlight") << ".xhtml" << "highlight" << "tvr-7" << 3 << false;
    QTest::newRow("yellow highlight") << ".xhtml" << "highlight" << "tvr-8" << 4 << false;
    QTest::newRow("private note") << ".xhtml" << "note" << "tvr-9" << 2 << false;
    QTest::newRow("public note") << ".xhtml" << "note" << "tvr-10" << 3 << true;
    // XHTML chapters named so are served as HTML: the HTML parser reads them, as ever.
    QTest::newRow("highlight in .html chapters") << ".html" << "highlight" << "tvr-3" << 2 << false;
    QTest::newRow("note in .html chapters") << ".html" << "note" << "tvr-9" << 1 << false;
    QTest::newRow("public note in .htm chapters") << ".htm" << "note" << "tvr-11" << 4 << true;
}

// A book without anchors of its own is annotated on the reader's: made,
// drawn and listed again after a restart, recoloured, converted and deleted;
// the same anchors whether its chapters are read as XHTML or as HTML.
void TestReaderAnnotations::publishedBookAnnotated()
{
    QFETCH(QString, suffix);
    QFETCH(QString, type);
    QFETCH(QString, uid);
    QFETCH(int, category);
    QFETCH(bool, isPublic);
    const bool isNote = type == "note";
    const QString attribute = isNote ? "nid" : "hid";
    const QString group = isNote ? "notes" : "highlights";
    const QString book = suffix == ".xhtml" ? published : writePublishedArchive(suffix);
    QVERIFY(importPublished(book));
    // The XHTML parser keeps the tag name "html" while the HTML parser reports "HTML", so this
    // shows which parser read the chapter.
    QCOMPARE(js("document.documentElement.tagName").toString() == "HTML", suffix != ".xhtml");
    QStringList anchors;
    // Thirteen anchors, tvr-1 to tvr-13, whatever the suffix.
    for (int n = 1; n <= 13; ++n)
        anchors << QString("tvr-%1").arg(n);
    QCOMPARE(js("uidsOfPage()").toString(), anchors.join(' '));
    const QString pageBefore = js("document.body.innerHTML").toString();

    select(uid, 0, 5);
    QTest::mouseClick(window->findChild<QPushButton *>(isNote ? "btnNotes" : "btnHighLight"), Qt::LeftButton);
    QDialog *dialog = isNote ? static_cast<QDialog *>(lastDialog<AddNotesDialog>()) : lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(kColourBoxes[category]), Qt::LeftButton);
    if (isNote)
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("txtNoteData"), "my words");
    if (isPublic)
        QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnMakePublic"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    // With nothing passed as before, the group's only key is the new one.
    const QString id = newKey(group, {});
    QVERIFY(!id.isEmpty());
    const QVariantMap stored = publishedGroup(group).value(id).toMap();
    // The stored data string holds the anchor uid from offset 0 to 5.
    QCOMPARE(stored.value("data").toString(), "js3;" + id + ";" + uid + "_0_5");
    QCOMPARE(stored.value("category").toInt(), category);
    QCOMPARE(stored.value("tocId").toInt(), 1);
    if (isNote)
        QCOMPARE(Annotations::readsTrue(stored.value("isPublic")), isPublic);
    QCOMPARE(mark(attribute, id).value("colour").toString(), colour(category));

    // A new window, as after a restart.
    window = std::make_unique<MainWindow>();
    view = window->findChild<CustomWebView *>("widBrowser");
    list = window->findChild<QListWidget *>("lstAnnotation");
    QVERIFY(openBook(-1, 0, book));
    QCOMPARE(mark(attribute, id).value("colour").toString(), colour(category));
    QVERIFY(row(id, type));

    // The next colour, wrapping round: yellow 4 becomes red 0.
    const int recoloured = (category + 1) % 5;
    clickAt(mark(attribute, id));
    dialog = isNote ? static_cast<QDialog *>(lastDialog<AddNotesDialog>()) : lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(kColourBoxes[recoloured]), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    QCOMPARE(publishedGroup(group).value(id).toMap().value("category").toInt(), recoloured);
    QCOMPARE(mark(attribute, id).value("colour").toString(), colour(recoloured));

    QString shownAs = attribute;
    // Highlights are converted to notes first, so the deletion below goes through a note dialog in
    // every row.
    if (!isNote) {
        clickAt(mark("hid", id));
        auto *highlightDialog = lastDialog<AddHighlightDialog>();
        QVERIFY(highlightDialog);
        QTest::mouseClick(highlightDialog->findChild<QAbstractButton *>("btnConvertToNote"), Qt::LeftButton);
        auto *noteDialog = lastDialog<AddNotesDialog>();
        QVERIFY(noteDialog);
        QTest::mouseClick(noteDialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
        QCOMPARE(publishedGroup("highlights").value(id).toMap().value("deleted"), QVariant(true));
        QCOMPARE(publishedGroup("notes").value(id).toMap().value("data").toString(), "js3;" + id + ";" + uid + "_0_5");
        QVERIFY(row(id, "note") && !row(id, "highlight"));
        QCOMPARE(js(QString("marksOf('hid', '%1')").arg(id)).toInt(), 0);
        QCOMPARE(mark("nid", id).value("colour").toString(), colour(recoloured));
        shownAs = "nid";
    }

    clickAt(mark(shownAs, id));
    auto *noteDialog = lastDialog<AddNotesDialog>();
    QVERIFY(noteDialog);
    // Deleted from the note's own dialog.
    QTest::mouseClick(noteDialog->findChild<QAbstractButton *>("btnDeleteHighlight"), Qt::LeftButton);
    QCOMPARE(publishedGroup("notes").value(id).toMap().value("deleted"), QVariant(true));
    QVERIFY(!row(id, "note"));
    QCOMPARE(js(QString("marksOf('nid', '%1')").arg(id)).toInt(), 0);
    // The page is back to its markup before the annotation, every mark element removed.
    QCOMPARE(js("document.body.innerHTML").toString(), pageBefore);
}

// A service book's chapter is served with its own anchors, and no others.
void TestReaderAnnotations::serviceChapterKeepsItsOwnUids()
{
    QVERIFY(openBook());
    // Exactly the chapter's own uids, with no anchors of the reader added.
    QCOMPARE(js("uidsOfPage()").toString(), QString("p1 p2 p3 p4 p5 p6"));
}

void TestReaderAnnotations::unanchoredSelectionSaysSo_data()
{
    // Reuses the highlight and note button rows.
    newAnnotationCancelled_data();
}

// Words outside every element cannot be anchored: the reader says so and
// makes nothing.
void TestReaderAnnotations::unanchoredSelectionSaysSo()
{
    QFETCH(QString, button);
    QVERIFY(importPublished(published));
    const QString pageBefore = js("document.body.innerHTML").toString();
    // Selects the first five characters of the loose words of the body, outside every paragraph.
    QCOMPARE(js("selectLooseText(0, 5)").toString(), QString("Loose"));
    ModalAnswers boxes({"OK"});
    QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(boxes.titles, QStringList{"Nothing annotated"});
    // No dialog, nothing listed, nothing stored, page unchanged.
    QVERIFY(!lastDialog<AddHighlightDialog>() && !lastDialog<AddNotesDialog>());
    QCOMPARE(list->count(), 0);
    QVERIFY(publishedGroup("highlights").isEmpty() && publishedGroup("notes").isEmpty());
    QCOMPARE(js("document.body.innerHTML").toString(), pageBefore);

    // Without a selection there is nothing to say.
    js("clearSelection()");
    ModalAnswers none({"OK"});
    QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
    // Pending events run, so a box queued by the click would have come up before the check.
    runPendingEvents();
    QVERIFY(none.titles.isEmpty());
}

void TestReaderAnnotations::noteDrawnWhenChapterShownAgain_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("contents") << int(Contents);
    QTest::newRow("step") << int(Step);
    QTest::newRow("link") << int(Link);
    QTest::newRow("history") << int(History);
    QTest::newRow("search result") << int(SearchResult);
}

// Shows chapter file ("Text/ch1.xhtml" or "Text/ch2.xhtml") the given way.
bool TestReaderAnnotations::showChapter(int way, const QString &file)
{
    // The chapter is chosen by the file name's ending.
    const bool first = file.endsWith("ch1.xhtml");
    auto *tree = window->findChild<QTreeView *>("treTOC");
    const bool loaded = waitForLoad([&] {
        switch (way) {
        case Contents:
            // Contents: sets the current row, 0 or 1, and calls the click slot by name with it.
            tree->setCurrentIndex(tree->model()->index(first ? 0 : 1, 0));
            QMetaObject::invokeMethod(window.get(), "on_treTOC_clicked", Q_ARG(QModelIndex, tree->currentIndex()));
            break;
        case Step:
            // Step: back for chapter one, forward for chapter two.
            QTest::mouseClick(window->findChild<QPushButton *>(first ? "btnPrev" : "btnFwd"), Qt::LeftButton);
            break;
        case Link:
            // file.mid(5) drops "Text/", so "Text/ch2.xhtml" resolves as "ch2.xhtml" beside the
            // current chapter.
            view->linkClicked(view->url().resolved(QUrl(file.mid(5))));
            break;
        case History:
            // History goes out by a link and comes back with the back button, so it needs chapter
            // two shown first.
            if (first)
                QTest::mouseClick(window->findChild<QPushButton *>("btnNavBack"), Qt::LeftButton);
            else
                view->linkClicked(view->url().resolved(QUrl(file.mid(5))));
            break;
        case SearchResult: {
            // Each search word occurs in one chapter only; choosing the first result loads that
            // chapter.
            window->findChild<QLineEdit *>("txtSearchInPage")->setText(first ? "tubers" : "Thames");
            auto *results = window->findChild<QListWidget *>("lstSearchResult");
            if (results->count() > 0)
                results->setCurrentRow(0);
            break;
        }
        }
    });
    // True only when the load worked and the shown page is that file.
    return loaded && view->url().path().endsWith(file);
}

// Every annotation of a chapter is drawn whenever the chapter is shown again,
// the notes made there as well as the highlights.
void TestReaderAnnotations::noteDrawnWhenChapterShownAgain()
{
    QFETCH(int, way);
    window->resize(1200, 800);
    window->show();
    QVERIFY(importPublished(published));
    const QString highlight = saveNewHighlight("tvr-3", 0, 5, "chkGreen");
    QVERIFY(!highlight.isEmpty());
    nextMillisecond();
    select("tvr-9", 0, 5);
    QTest::mouseClick(window->findChild<QPushButton *>("btnNotes"), Qt::LeftButton);
    auto *noteDialog = lastDialog<AddNotesDialog>();
    QVERIFY(noteDialog);
    QTest::mouseClick(noteDialog->findChild<QAbstractButton *>("chkBlue"), Qt::LeftButton);
    QTest::mouseClick(noteDialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    const QString note = newKey("notes", {});
    QVERIFY(!note.isEmpty());

    // Away to chapter two and back to chapter one the same way.
    QVERIFY(showChapter(way, "Text/ch2.xhtml"));
    QVERIFY(showChapter(way, "Text/ch1.xhtml"));
    QCOMPARE(view->currentChapterId, 1);
    // The helpers are loaded again, the page being new.
    loadHelpers();
    // Polled, since marks may be drawn after the load.
    QTRY_COMPARE(mark("nid", note).value("colour").toString(), colour(2));
    QCOMPARE(mark("hid", highlight).value("colour").toString(), colour(3));
}

void TestReaderAnnotations::iconsShowInTheReader_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("id");
    QTest::newRow("highlight") << "hid" << kStoredHighlight;
    QTest::newRow("own note") << "nid" << kOwnNote;
    QTest::newRow("another user's note") << "nid" << kOtherUsersNote;
}

// The icon before an annotation shows its sprite in a book's page, under the
// page's policy: its box is not left blank.
void TestReaderAnnotations::iconsShowInTheReader()
{
    QFETCH(QString, attribute);
    QFETCH(QString, id);
    window->resize(1200, 800);
    window->show();
    QVERIFY(openBook());
    // The icon's element is kept in a page variable for the box queries.
    js(QString("var icon = getElementsByAttribute(document, 'a', '%1', '%2')[0];").arg(attribute, id));
    const QRect box(js("icon.getBoundingClientRect().left").toInt(), js("icon.getBoundingClientRect().top").toInt(),
                    js("icon.getBoundingClientRect().width").toInt(), js("icon.getBoundingClientRect().height").toInt());
    QVERIFY(box.width() > 0 && box.height() > 0);
    // Polled until at least an eighth of the box's pixels are painted.
    QTRY_VERIFY(PaintedPixels(view, box) > box.width() * box.height() / 8);
}

namespace {

// Where the public note comes from.
enum class NoteSource { MadeLoggedOut, // made in the page before logging in
                        StoredWithoutName, // in the data file, no "userName"
                        StoredWithEmptyName,
                        OtherUsersNote }; // the service's note of "bob"

} // namespace

Q_DECLARE_METATYPE(NoteSource)

void TestReaderAnnotations::ownNotesAfterLogIn_data()
{
    QTest::addColumn<NoteSource>("source");
    QTest::addColumn<bool>("openedAgain"); // after the log-in
    QTest::newRow("made logged out, same page after the log-in") << NoteSource::MadeLoggedOut << false;
    QTest::newRow("made logged out, book opened after the log-in") << NoteSource::MadeLoggedOut << true;
    QTest::newRow("stored without a user name") << NoteSource::StoredWithoutName << true;
    QTest::newRow("stored with an empty user name") << NoteSource::StoredWithEmptyName << true;
    QTest::newRow("another named user's") << NoteSource::OtherUsersNote << true;
}

// A public note without a user name is the user's own whoever logs in: drawn,
// listed, edited and deleted as such; a named user's stays theirs.
void TestReaderAnnotations::ownNotesAfterLogIn()
{
    QFETCH(NoteSource, source);
    QFETCH(bool, openedAgain);
    // Logged out before opening, so the note is made or shown without a user name.
    Singleton<TmpAppSettings>::instance()->logOut();
    QString id = kOwnNote;
    QString passage = "Third";
    int category = 1;
    if (source == NoteSource::OtherUsersNote) {
        id = kOtherUsersNote;
        passage = "Fourth";
        category = 2;
    } else if (source != NoteSource::MadeLoggedOut) {
        QVariantMap data = bookData();
        QVariantMap annotations = data.value("annotations").toMap();
        QVariantMap notes = annotations.value("notes").toMap();
        QVariantMap note = notes.value(kOwnNote).toMap();
        note.insert("isPublic", true);
        // "user" is removed; "userName" is removed or set empty.
        note.remove("user");
        if (source == NoteSource::StoredWithoutName)
            note.remove("userName");
        else
            note.insert("userName", "");
        notes.insert(kOwnNote, note);
        annotations.insert("notes", notes);
        data.insert("annotations", annotations);
        QVERIFY(FileManagement(nullptr).saveCurrentFile(kBook, QString::fromUtf8(JsonSerializer().serialize(data))));
    }
    QVERIFY(openBook());
    if (source == NoteSource::MadeLoggedOut) {
        select("p5", 0, 5);
        QTest::mouseClick(window->findChild<QPushButton *>("btnNotes"), Qt::LeftButton);
        auto *made = lastDialog<AddNotesDialog>();
        QVERIFY(made);
        QTest::keyClicks(made->findChild<QPlainTextEdit *>("txtNoteData"), "mine");
        QTest::mouseClick(made->findChild<QAbstractButton *>("chkBlue"), Qt::LeftButton);
        QTest::mouseClick(made->findChild<QAbstractButton *>("btnMakePublic"), Qt::LeftButton);
        QTest::mouseClick(made->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
        QStringList added = storedGroup("notes").keys();
        added.removeAll(kOwnNote);
        QCOMPARE(added.size(), 1);
        id = added.first();
        passage = "Fifth";
        category = 2;
        // A note made while logged out is stored with an empty user name.
        QCOMPARE(storedGroup("notes").value(id).toMap().value("userName").toString(), QString());
    }
    // Logs in under a name unlike any stored one.
    LibraryFixture::logIn("reader");
    if (openedAgain)
        QVERIFY(openBook());
    // Every source but the other user's note counts as the user's own.
    const bool own = source != NoteSource::OtherUsersNote;
    const QByteArray fileBefore = dataFileBytes();

    QListWidgetItem *item = row(id, "note");
    QVERIFY(item);
    auto *cell = qobject_cast<NotesHighlightsCell *>(list->itemWidget(item));
    const QString label = cell->findChild<QLabel *>("lblNoteText")->text();
    const QString icon =
            js(QString("getElementsByAttribute(document, 'a', 'nid', '%1')[0].getAttribute('style')").arg(id)).toString();
    if (!own) {
        // The other user's card shows the public icon and that user's name, not the passage, and
        // has no context menu.
        QVERIFY2(label.contains(":/icons/note/user_public_note.png") && label.contains("bob"), qPrintable(label));
        QVERIFY(!label.contains(passage));
        QCOMPARE(cell->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(mark("nid", id).value("colour").toString(), QString("rgb(204, 204, 204)"));
        QVERIFY(icon.contains("user_public_note.png"));
        // The click on the other user's note comes first; the own note's dialog
        // shows that it was taken and opened nothing.
        clickAt(mark("nid", id));
        clickAt(mark("nid", kOwnNote));
        QTRY_VERIFY(lastDialog<AddNotesDialog>());
        // Exactly one note dialog exists under the view.
        QCOMPARE(view->findChildren<AddNotesDialog *>().size(), 1);
        auto *ownDialog = lastDialog<AddNotesDialog>();
        QCOMPARE(ownDialog->findChild<QPlainTextEdit *>("txtNoteData")->toPlainText(), QString("mine"));
        QTest::keyClick(ownDialog, Qt::Key_Escape);
        QCOMPARE(dataFileBytes(), fileBefore);
        QVERIFY(!mark("nid", id).isEmpty());
        return;
    }
    // The own card shows the icon of its category, p2.png for category 2, and the passage.
    QVERIFY2(label.contains(QString(":/icons/note/p%1.png").arg(category)) && label.contains(passage),
             qPrintable(label));
    QCOMPARE(cell->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(mark("nid", id).value("colour").toString(), colour(category));
    QVERIFY2(icon.contains("public_list.png"), qPrintable(icon));

    clickAt(mark("nid", id));
    QTRY_VERIFY(lastDialog<AddNotesDialog>());
    auto *dialog = lastDialog<AddNotesDialog>();
    QCOMPARE(dialog->findChild<QPlainTextEdit *>("txtNoteData")->toPlainText(), QString("mine"));
    dialog->findChild<QPlainTextEdit *>("txtNoteData")->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("txtNoteData"), " edited");
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    QCOMPARE(storedGroup("notes").value(id).toMap().value("userText").toString(), QString("mine edited"));
    QCOMPARE(mark("nid", id).value("colour").toString(), colour(category));

    ModalAnswers boxes({"Yes"});
    qobject_cast<NotesHighlightsCell *>(list->itemWidget(row(id, "note")))->actions().first()->trigger();
    QCOMPARE(boxes.titles, QStringList{"Delete annotation"});
    QCOMPARE(storedGroup("notes").value(id).toMap().value("deleted"), QVariant(true));
    QVERIFY(!row(id, "note"));
    QCOMPARE(js(QString("marksOf('nid', '%1')").arg(id)).toInt(), 0);
}

void TestReaderAnnotations::rubyPassageReadsItsBase_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("button");
    // The selection: from a character of the first text of one anchor to one
    // of the last text of another.
    QTest::addColumn<QString>("startUid");
    QTest::addColumn<int>("startOffset");
    QTest::addColumn<QString>("endUid");
    QTest::addColumn<int>("endOffset");
    QTest::addColumn<QString>("passage");
    // The expected passage: the base characters only.
    const QString read = QString::fromUtf8("山路を登りながら");
    QTest::newRow("highlight from the base's start") << ".xhtml" << "btnHighLight" << "tvr-3" << 0 << "tvr-2" << 6 << read;
    // Where a press on the right half of the first base character puts it.
    QTest::newRow("note from inside the base") << ".xhtml" << "btnNotes" << "tvr-3" << 1 << "tvr-2" << 6 << read;
    // Where a press left of a ruby at the start of a line puts it.
    QTest::newRow("highlight from the reading") << ".xhtml" << "btnHighLight" << "tvr-5" << 0 << "tvr-2" << 6 << read;
    QTest::newRow("note, a reading per character") << ".xhtml" << "btnNotes" << "tvr-9" << 0 << "tvr-7" << 6 << read;
    QTest::newRow("highlight ending inside the base") << ".xhtml" << "btnHighLight" << "tvr-3" << 0 << "tvr-3" << 1
                                                      << QString::fromUtf8("山路");
    QTest::newRow("highlight in a chapter read as HTML") << ".html" << "btnHighLight" << "tvr-3" << 1 << "tvr-2" << 6 << read;
}

// A passage over ruby is stored, listed and uploaded as it is read: the whole
// base, none of its readings.
void TestReaderAnnotations::rubyPassageReadsItsBase()
{
    QFETCH(QString, suffix);
    QFETCH(QString, button);
    QFETCH(QString, startUid);
    QFETCH(int, startOffset);
    QFETCH(QString, endUid);
    QFETCH(int, endOffset);
    QFETCH(QString, passage);
    const bool isNote = button == "btnNotes";
    const QString book = writeMountainArchive(suffix);
    QVERIFY(!book.isEmpty());
    FileManagement files(nullptr);
    QVERIFY(files.saveCurrentFile(kMountainBook, QString::fromUtf8(JsonSerializer().serialize(mountainData(suffix)))));
    // The book list names this online book so the tree lists it; it is removed at the end.
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(kMountainBook, "Mountain")});
    const std::shared_ptr<void> forgetList(nullptr, [](void *) { QFile::remove(LibraryFixture::dataPath(-1)); });
    QVERIFY(openBook(kMountainBook, kMountainChapter, book));

    // The start uid and offset, then the end uid and offset.
    js(QString("selectSpan('%1', %2, '%3', %4)").arg(startUid).arg(startOffset).arg(endUid).arg(endOffset));
    QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
    QDialog *dialog = isNote ? static_cast<QDialog *>(lastDialog<AddNotesDialog>()) : lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    if (isNote)
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("txtNoteData"), "a thought");
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);

    const QVariantMap stored = mountainGroup(isNote ? "notes" : "highlights");
    QCOMPARE(stored.size(), 1);
    const QString id = stored.firstKey();
    const QVariantMap entry = stored.first().toMap();
    // Text, and for highlights name too, equal the passage.
    QCOMPARE(entry.value("text").toString(), passage);
    if (!isNote)
        QCOMPARE(entry.value("name").toString(), passage);
    // The mark covers the whole base too.
    QCOMPARE(js(QString("markedText('%1', '%2')").arg(isNote ? "nid" : "hid", id)).toString(), passage);

    QWidget *cell = list->itemWidget(row(id, isNote ? "note" : "highlight"));
    // A note's card reads its text, a line break, then the passage.
    QCOMPARE(labelReads(cell->findChild<QLabel *>("lblNoteText")->text()), isNote ? "a thought\n" + passage : passage);

    auto *tree = window->findChild<QTreeWidget *>("treAllAnnotations");
    QVERIFY(tree);
    QTreeWidgetItem *bookRow = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, Qt::UserRole + 2).toInt() == kMountainBook)
            bookRow = tree->topLevelItem(i);
    QVERIFY(bookRow);
    QCOMPARE(bookRow->childCount(), 1);
    QCOMPARE(labelReads(tree->itemWidget(bookRow->child(0), 0)->findChild<QLabel *>("label")->text()), passage);

    // The upload is percent-decoded before the text element is searched for.
    const QString upload = QUrl::fromPercentEncoding(files.getUpdatedData(kMountainBook).toUtf8());
    QVERIFY2(upload.contains("<text>" + passage + "</text>"), qPrintable(upload));
}

void TestReaderAnnotations::formulaMarkedWhole_data()
{
    QTest::addColumn<bool>("serviceUids");
    QTest::addColumn<bool>("drawing");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("selection"); // the page call that selects
    QTest::addColumn<QString>("passage");
    // From offset 6 of the first text, past "after ", to offset 5 of the last, " each"; the TeX is
    // left out.
    const QString across = "uploads of size ssi each";
    QTest::newRow("highlight across, the service's uids") << true << false << "btnHighLight"
                                                          << "selectSpan('m1', 6, 'm1', 5)" << across;
    QTest::newRow("highlight across, the reader's anchors") << false << false << "btnHighLight"
                                                            << "selectSpan('tvr-1', 6, 'tvr-1', 5)" << across;
    QTest::newRow("note across, the reader's anchors") << false << false << "btnNotes"
                                                       << "selectSpan('tvr-1', 6, 'tvr-1', 5)" << across;
    QTest::newRow("highlight within, the service's uids") << true << false << "btnHighLight"
                                                          << "selectInFormula(1, 0, 1)"
                                                          << "s";
    QTest::newRow("note within, the reader's anchors") << false << false << "btnNotes"
                                                       << "selectInFormula(1, 0, 1)"
                                                       << "s";
    // With the drawing the last text is "the cost grows.", so offset 3 ends after "the".
    QTest::newRow("highlight across a formula and a drawing") << true << true << "btnHighLight"
                                                              << "selectSpan('m1', 6, 'm1', 3)"
                                                              << "uploads of size ssi each, the";
}

// A passage over inline math is stored and listed as the page shows it, the
// formula's TeX left out; the formula, and an svg drawing on a page read as
// text, are coloured whole and drawn exactly as before, also after reopening,
// recolouring, and once the mark is deleted.
void TestReaderAnnotations::formulaMarkedWhole()
{
    QFETCH(bool, serviceUids);
    QFETCH(bool, drawing);
    QFETCH(QString, button);
    QFETCH(QString, selection);
    QFETCH(QString, passage);
    const bool isNote = button == "btnNotes";
    const QString type = isNote ? "note" : "highlight";
    const QString attribute = isNote ? "nid" : "hid";
    const QString book = writeMathArchive(serviceUids, drawing);
    QVERIFY(!book.isEmpty());
    const QVariantList toc{
            QVariantMap{{"id", kMathChapter}, {"destination", "Text/ch1.xhtml"}, {"children", QVariantList()}}};
    const QVariantMap data{{"toc", toc}, {"annotations", QVariantMap{{"highlights", QVariantMap()}, {"notes", QVariantMap()}}}};
    FileManagement files(nullptr);
    QVERIFY(files.saveCurrentFile(kMathBook, QString::fromUtf8(JsonSerializer().serialize(data))));
    QVERIFY(openBook(kMathBook, kMathChapter, book));
    // The formula's look is recorded before marking and must contain "normal".
    const QString look = js("formulaLook()").toString();
    QVERIFY2(look.contains("normal"), qPrintable(look));
    // The paragraph's markup is kept to compare after the deletion.
    const QString paragraph = js("formulaParagraph()").toString();

    QVERIFY(!js(selection).toString().isEmpty());
    QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
    QDialog *dialog = isNote ? static_cast<QDialog *>(lastDialog<AddNotesDialog>()) : lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    if (isNote)
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("txtNoteData"), "a thought");
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("chkBlue"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);

    const QVariantMap stored = FileManagement(nullptr).readBookDataFromDisk(kMathBook).value("annotations").toMap().value(type + "s").toMap();
    QCOMPARE(stored.size(), 1);
    const QString id = stored.firstKey();
    QCOMPARE(stored.first().toMap().value("text").toString(), passage);
    const QString card = isNote ? "a thought\n" + passage : passage;
    const QVariantMap marked{{"id", id}, {"attribute", attribute}, {"colour", colour(2)}};
    // A failing QCOMPARE leaves only this lambda, so currentTestFailed is checked after each call.
    auto shownWhole = [&](const QVariantMap &expected) {
        QCOMPARE(js("formulaLook()").toString(), look);
        QCOMPARE(js("wholeMark('math')").toMap(), expected);
        if (drawing)
            QCOMPARE(js("wholeMark('svg')").toMap(), expected);
        QWidget *cell = list->itemWidget(row(id, type));
        QVERIFY(cell);
        QCOMPARE(labelReads(cell->findChild<QLabel *>("lblNoteText")->text()), card);
    };
    shownWhole(marked);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(openBook(kMathBook, kMathChapter, book));
    shownWhole(marked);
    if (QTest::currentTestFailed())
        return;

    clickAt(mark(attribute, id));
    dialog = isNote ? static_cast<QDialog *>(lastDialog<AddNotesDialog>()) : lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("chkGreen"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    QVariantMap recoloured = marked;
    recoloured["colour"] = colour(3);
    shownWhole(recoloured);
    if (QTest::currentTestFailed())
        return;

    clickAt(mark(attribute, id));
    dialog = isNote ? static_cast<QDialog *>(lastDialog<AddNotesDialog>()) : lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnDeleteHighlight"), Qt::LeftButton);
    QVERIFY(!row(id, type));
    // QString::number(drawing) gives "0" or "1"; "!0" is true, so the svg check runs only with a
    // drawing.
    QVERIFY(js("wholeMark('math') === null && (!" + QString::number(drawing) + " || wholeMark('svg') === null)").toBool());
    QCOMPARE(js("formulaParagraph()").toString(), paragraph);
    QCOMPARE(js("formulaLook()").toString(), look);
}

void TestReaderAnnotations::savingClearsTheSelection_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("startUid");
    QTest::addColumn<QString>("endUid");
    // The bold words tvr-12 lie inside line tvr-11.
    QTest::newRow("highlight starting in bold words") << "btnHighLight" << "tvr-12" << "tvr-11";
    QTest::newRow("note starting in bold words") << "btnNotes" << "tvr-12" << "tvr-11";
    QTest::newRow("highlight in plain words") << "btnHighLight" << "tvr-1" << "tvr-1";
}

// Saved, a highlight or note shows in its colour, not as a selection over it.
void TestReaderAnnotations::savingClearsTheSelection()
{
    QFETCH(QString, button);
    QFETCH(QString, startUid);
    QFETCH(QString, endUid);
    const bool isNote = button == "btnNotes";
    const QString book = writeMountainArchive(".xhtml");
    QVERIFY(!book.isEmpty());
    FileManagement files(nullptr);
    QVERIFY(files.saveCurrentFile(kMountainBook, QString::fromUtf8(JsonSerializer().serialize(mountainData(".xhtml")))));
    QVERIFY(openBook(kMountainBook, kMountainChapter, book));

    // From offset 0 of the start anchor to offset 10 of the end one; the page returns the selected
    // text.
    QVERIFY(!js(QString("selectSpan('%1', 0, '%2', 10)").arg(startUid, endUid)).toString().isEmpty());
    QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
    QDialog *dialog = isNote ? static_cast<QDialog *>(lastDialog<AddNotesDialog>()) : lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("chkGreen"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);

    const QVariantMap stored = mountainGroup(isNote ? "notes" : "highlights");
    QCOMPARE(stored.size(), 1);
    QCOMPARE(mark(isNote ? "nid" : "hid", stored.firstKey()).value("colour").toString(), colour(3));
    // Neither the page nor the view keeps a selection.
    QCOMPARE(js("selectedWords()").toString(), QString());
    QCOMPARE(view->selectedText(), QString());
}

void TestReaderAnnotations::cardsShowTheirWholeText_data()
{
    QTest::addColumn<CardStep>("step");
    QTest::newRow("a long note as the book opens") << CardStep::Opened;
    QTest::newRow("a note edited to a long text") << CardStep::Edited;
    QTest::newRow("the panel narrowed") << CardStep::PanelNarrowed;
}

// A card of the side panel is as tall as its text wrapped at the panel's
// width: its row holds it whole, whatever changed the text or the width.
void TestReaderAnnotations::cardsShowTheirWholeText()
{
    QFETCH(CardStep, step);
    const QString longText = longNoteText();
    // The edited row starts from the stored short note "mine".
    if (step != CardStep::Edited)
        QVERIFY(storeOwnNoteText(longText));
    window->resize(1200, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Three panes, the side panel third.
    auto *splitter = readerChild<QSplitter>(window.get(), "splitter");
    QList<int> sizes = splitter->sizes();
    QCOMPARE(sizes.size(), 3);
    if (step == CardStep::PanelNarrowed) {
        // A wide panel, to be narrowed below.
        sizes[1] -= 300 - sizes[2];
        sizes[2] = 300;
        splitter->setSizes(sizes);
    }
    QVERIFY(openBook());
    if (step == CardStep::Edited) {
        clickAt(mark("nid", kOwnNote));
        auto *dialog = lastDialog<AddNotesDialog>();
        QVERIFY(dialog);
        auto *text = dialog->findChild<QPlainTextEdit *>("txtNoteData");
        // All text is selected so the typed text replaces it.
        text->selectAll();
        QTest::keyClicks(text, longText);
        QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
        QCOMPARE(storedGroup("notes").value(kOwnNote).toMap().value("userText").toString(), longText);
    }
    // Polled until the list is visible and wider than 150 pixels.
    QTRY_VERIFY(list->isVisible() && list->viewport()->width() > 150);
    if (step == CardStep::PanelNarrowed) {
        const int before = list->viewport()->width();
        sizes = splitter->sizes();
        // Narrowing gives 100 back to the middle pane, so the viewport must shrink by more than
        // 50.
        sizes[1] += sizes[2] - 200;
        sizes[2] = 200;
        splitter->setSizes(sizes);
        QTRY_VERIFY2(list->viewport()->width() < before - 50, qPrintable(QString::number(list->viewport()->width())));
    }

    QListWidgetItem *item = row(kOwnNote, "note");
    QVERIFY(item);
    QWidget *cell = list->itemWidget(item);
    auto *label = cell->findChild<QLabel *>("lblNoteText");
    QVERIFY(labelReads(label->text()).startsWith(longText));
    // More than four lines at the label's width shows the text wraps.
    QVERIFY2(label->heightForWidth(label->width()) > 4 * label->fontMetrics().lineSpacing(), "the card does not wrap");
    auto whole = [&] {
        // The cell fills its row exactly, fits the viewport's width, and its label is as tall as
        // its text needs.
        return cell->geometry() == list->visualItemRect(item) && cell->width() <= list->viewport()->width()
                && label->height() >= label->heightForWidth(label->width());
    };
    QTRY_VERIFY2(whole(), qPrintable(QString("a card of %1 x %2 in a row of %3 pixels; its text needs %4 of %5")
                                             .arg(cell->width()).arg(cell->height())
                                             .arg(list->visualItemRect(item).height())
                                             .arg(label->heightForWidth(label->width())).arg(label->height())));
}

// With TARVELLO_SCREENSHOTS naming a folder and a real display (for instance
// "-platform xcb" under Xvfb with a window manager), saves the whole screen
// with the side panel showing a long note's card.
void TestReaderAnnotations::brokenBlockKeepsAnchorsAndPlace_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("ownUids");
    QTest::addColumn<QString>("uid"); // of the long paragraph
    QTest::addColumn<QString>("closing"); // of its fifth closing line
    // Reader's anchors: o1 tvr-1, l1 tvr-2, l2 tvr-3, c1 tvr-4, so c5 is tvr-8.
    QTest::newRow("reader's anchors") << ".xhtml" << false << "tvr-2" << "tvr-8";
    QTest::newRow("anchors of its own") << ".xhtml" << true << "l1" << "c5";
    QTest::newRow("reader's anchors, chapter served as HTML") << ".html" << false << "tvr-2" << "tvr-8";
}

// A paragraph past the bound a setting gives gets line breaks, and only
// them: the page's anchors and words are those of the paragraph unbroken, a
// highlight made there is drawn again over the same words, the same
// selection anchors the same, and the reading place counts the same
// characters, saved and restored.
void TestReaderAnnotations::brokenBlockKeepsAnchorsAndPlace()
{
    QFETCH(QString, suffix);
    QFETCH(bool, ownUids);
    QFETCH(QString, uid);
    QFETCH(QString, closing);
    const QString book = writeLongParagraphArchive(suffix, ownUids);
    QVERIFY(!book.isEmpty());
    FileManagement files(nullptr);
    QVERIFY(files.saveCurrentFile(kLongBook, QString::fromUtf8(JsonSerializer().serialize(longParagraphData(suffix)))));
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    // The guard removes the setting at the end.
    const auto boundBack = qScopeGuard([settings] { settings->settings.remove("bookLimits/maxBlockLength"); });
    const auto highlights = [&files] {
        return files.readBookDataFromDisk(kLongBook).value("annotations").toMap().value("highlights").toMap();
    };
    // Scrolled there by the reader (a key lets go the place the view holds), the
    // characters before the view's start.
    const QString closingAtTop = QString("document.querySelector('[uid=\"%1\"]').scrollIntoView(true), "
                                         "textPlace.countAndStart()[0]").arg(closing);
    // A Down key first, then the closing line is scrolled to the top and the place read.
    const auto placeAtClosing = [&] {
        QTest::keyClick(view, Qt::Key_Down);
        return js(closingAtTop).toInt();
    };

    QVERIFY(openBook(kLongBook, kLongChapter, book));
    // Without a bound, no line breaks.
    QCOMPARE(js("document.querySelectorAll('br').length").toInt(), 0);
    const QString uids = js("uidsOfPage()").toString();
    const QString words = js("document.body.textContent").toString();
    // 310 characters from offset 150 of the paragraph's text.
    QCOMPARE(js(QString("selectInElement('%1', 150, 460)").arg(uid)).toString(), words.mid(words.indexOf("Words of") + 150, 310));
    QTest::mouseClick(window->findChild<QPushButton *>("btnHighLight"), Qt::LeftButton);
    auto *dialog = lastDialog<AddHighlightDialog>();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    QCOMPARE(highlights().size(), 1);
    const QString id = highlights().firstKey();
    // The data string stores the anchor and offsets 150 to 460.
    QCOMPARE(highlights().first().toMap().value("data").toString(), "js3;" + id + ";" + uid + "_150_460");
    const QString marked = js(QString("markedText('hid', '%1')").arg(id)).toString();
    const int place = placeAtClosing();
    QVERIFY(place > 0);

    // The bound of 200 is set before the new window.
    settings->settings.setValue("bookLimits/maxBlockLength", 200);
    window = std::make_unique<MainWindow>();
    view = window->findChild<CustomWebView *>("widBrowser");
    list = window->findChild<QListWidget *>("lstAnnotation");
    QVERIFY(openBook(kLongBook, kLongChapter, book));
    // Seven breaks inside the paragraph; a failure shows the first 500 characters of its markup.
    QVERIFY2(js(QString("document.querySelectorAll('[uid=\"%1\"] br').length").arg(uid)).toInt() == 7,
             qPrintable(js(QString("document.querySelector('[uid=\"%1\"]').innerHTML").arg(uid)).toString().left(500)));
    QCOMPARE(js("uidsOfPage()").toString(), uids);
    QCOMPARE(js("document.body.textContent").toString(), words);
    QCOMPARE(js(QString("markedText('hid', '%1')").arg(id)).toString(), marked);
    js(QString("selectInElement('%1', 150, 460)").arg(uid));
    QCOMPARE(js("getUserSelection().toString().split(';').slice(2).join(';')").toString(), uid + "_150_460");
    QCOMPARE(placeAtClosing(), place);

    // Closed there and opened again, the view starts where it was left.
    window = std::make_unique<MainWindow>();
    view = window->findChild<CustomWebView *>("widBrowser");
    list = window->findChild<QListWidget *>("lstAnnotation");
    // Chapter 0 opens at the saved place; polled until restored.
    QVERIFY(openBook(kLongBook, 0, book));
    QCOMPARE(js("document.querySelectorAll('br').length").toInt(), 7);
    QTRY_COMPARE(js("textPlace.countAndStart()[0]").toInt(), place);
}

void TestReaderAnnotations::screenshots()
{
    const QString folder = qEnvironmentVariable("TARVELLO_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("TARVELLO_SCREENSHOTS not set");
    // The long note is stored before the window shows.
    QVERIFY(storeOwnNoteText(longNoteText()));
    // The project's style file with its URLs rewritten; the guard clears it.
    qApp->setStyleSheet(AppStartup::rewriteStyleUrls(AppStartup::readStyleFile(PROJECT_SOURCE_DIR "/AppStyle.css"),
                                                     PROJECT_SOURCE_DIR));
    const auto unstyled = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(openBook());
    QVERIFY(waitForPaint(window.get()));
    // Window 0 grabs the whole screen.
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/side-panel-wrapped-card.png"));
}

QTEST_MAIN(TestReaderAnnotations)
#include "tst_readerannotations.moc"
