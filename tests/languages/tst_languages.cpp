/*
 * Tests the program's language switching through TranslationTest and its compiled catalogues.
 * selectLanguage takes a code and emits languageChanged, and the window classes are expected to
 * rebuild their texts when a language-change event arrives. RetranslatedWindow stands in for such
 * a window: it counts those events and reads four texts back. Each test calls processEvents after
 * a selection, so the window has handled the change before its texts are read. Other tests gather
 * every key from the catalogue sources and check each compiled catalogue against them, check the
 * English rewordings, and check that the main window's form texts are catalogue keys.
 */
#include "TranslationSupport.h"
#include "lineedit.h"
#include "mainwindow.h"
#include "testenvironment.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTranslator>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// One message as a catalogue names it: the context it belongs to and its source text.
struct CatalogueKey {
    QString context;
    QString source;
};

// The keys as they stand in one of the catalogue sources.
QList<CatalogueKey> readCatalogueKeys(const QString &path)
{
    QList<CatalogueKey> keys;
    QFile file(path);
    // An unreadable source gives no keys, so the distinct-key count checked in
    // everyCatalogueTranslatesEveryKey no longer matches.
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    QXmlStreamReader xml(&file);
    // Holds the last name element read, so each source element is paired with the context around
    // it until the next name appears.
    QString context;
    // readNextStartElement returns false at each closing tag. The atEnd test keeps the loop going
    // past those tags to the rest of the document, and the isStartElement check skips the turns
    // that stopped on one.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        // readElementText consumes the element up to its end tag, so the loop goes on after it.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            keys.append({context, xml.readElementText()});
    }
    return keys;
}

QSet<QString> placeholders(const QString &text)
{
    QSet<QString> found;
    // Matches a percent sign and one digit; because the result is a set, order and repeats do not
    // count, so "%1 and %2, %1" gives {%1, %2}.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%\\d")).globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured());
    return found;
}

QString translated(const char *context, const char *source)
{
    // Looks the text up in the translators installed in the application and returns the source
    // unchanged when none of them has it; sourceTexts below relies on that.
    return QCoreApplication::translate(context, source);
}

// A window that rebuilds its texts on a language change, like the program's screens.
class RetranslatedWindow : public QWidget
{
public:
    RetranslatedWindow()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(&title);
        layout->addWidget(&info);
        layout->addWidget(&language);
        // Filled once at construction, so the texts match the language current when the window is
        // made.
        retranslate();
    }

    void retranslate()
    {
        // Together the four texts tell the source, English and German wordings apart, as the lists
        // below show.
        title.setText(translated("MainWindow", "Search in book"));
        info.setText(translated("SynchroniseBooks", "Synchronise"));
        language.setText(translated("MainScreen", "Deutsche"));
        setToolTip(translated("MainWindow", "Switch to Scroll Mode"));
    }

    // Same order as the expected lists below: title, info, language, tooltip.
    QStringList texts() const { return {title.text(), info.text(), language.text(), toolTip()}; }

    // Counts the language-change events received; tests set it to 0 before a step to see whether
    // that step sent one.
    int languageChanges = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            ++languageChanges;
            retranslate();
        }
        QWidget::changeEvent(event);
    }

private:
    QLabel title;
    QLabel info;
    QLabel language;
};

const QStringList englishTexts = {"Search in eBook", "Synchronize", "Deutsch", "Switch to Scroll Mode"};
const QStringList germanTexts = {"Im eBook suchen", "Synchronisieren", "Deutsch", "Wechseln zu Scroll-Mode"};
// With no catalogue answering, translated returns the keys themselves, so these equal the texts
// passed in retranslate.
const QStringList sourceTexts = {"Search in book", "Synchronise", "Deutsche", "Switch to Scroll Mode"};

} // namespace

class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnvironment::prepare();
        TestEnvironment::useSilentHosts();
    }

    void selectByIndex_data();
    void selectByIndex();
    void unknownCodeKeepsShownCatalogue();
    void englishWording_data();
    void englishWording();
    void everyCatalogueTranslatesEveryKey_data();
    void everyCatalogueTranslatesEveryKey();
    void switchLeavesNoOldLanguage_data();
    void switchLeavesNoOldLanguage();
    void mainWindowInEveryLanguage_data();
    void mainWindowInEveryLanguage();
};

void TestLanguages::selectByIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("scrollTip");
    QTest::addColumn<QString>("pageTip");
    QTest::addColumn<QString>("loadingTitle");
    QTest::addColumn<QString>("loadingText");
    // U+200F, which the French and Italian catalogues put at the end of the two tooltips.
    const QString rlm(QChar(0x200F));
    // Indices 0 to 3 give en, de, fr and it; English rewords the loading texts but keeps the
    // tooltip texts.
    QTest::newRow("0 English") << 0 << "en"
                               << "Switch to Scroll Mode"
                               << "Switch to Pagination Mode"
                               << "The eBook is loading ..."
                               << "Please wait. The eBook is loading.";
    QTest::newRow("1 German") << 1 << "de"
                              << "Wechseln zu Scroll-Mode"
                              << "Wechseln zu Pagination-Mode"
                              << "Wird geladen ..."
                              << "Pleas wait. Preparing eBook.";
    QTest::newRow("2 French") << 2 << "fr"
                              << "Activer le mode Scroll" + rlm << "Activer le mode Page" + rlm
                              << "Un peu de patience! L'eBook est en train de charger ..."
                              << "Veuillez patienter.  L'eBook va s'ouvrir.";
    QTest::newRow("3 Italian") << 3 << "it"
                               << "Attiva modalità testo/reflow" + rlm
                               << "Attiva modalità pagina" + rlm << "Caricamento in corso ..."
                               << "Attendere. L'eBook sta caricando.";
    // An index outside 0 to 3 gives an empty code, so no catalogue is selected and every text
    // stays in its source wording.
    QTest::newRow("4 unknown") << 4 << ""
                               << "Switch to Scroll Mode"
                               << "Switch to Pagination Mode"
                               << "Loading..."
                               << "Pleas wait. Preparing eBook.";
    QTest::newRow("-1 unknown") << -1 << ""
                                << "Switch to Scroll Mode"
                                << "Switch to Pagination Mode"
                                << "Loading..."
                                << "Pleas wait. Preparing eBook.";
}

void TestLanguages::selectByIndex()
{
    QFETCH(int, index);
    QFETCH(QString, code);
    QCOMPARE(TranslationTest::languageCode(index), code);

    // Made before the switch, so it already exists as a top-level widget when the language
    // changes.
    RetranslatedWindow window;
    TranslationTest languages;
    QSignalSpy changed(&languages, &TranslationTest::languageChanged);
    languages.selectLanguage(code);
    QCoreApplication::processEvents();

    // The signal fires once per selection, even for an empty code.
    QCOMPARE(changed.count(), 1);
    // The window sees a language change only when a code was given; with an empty one it gets
    // none.
    QCOMPARE(window.languageChanges > 0, !code.isEmpty());
    QTEST(translated("MainWindow", "Switch to Scroll Mode"), "scrollTip");
    QTEST(translated("MainWindow", "Switch to Pagination Mode"), "pageTip");
    QTEST(translated("LoadingDialog", "Loading..."), "loadingTitle");
    QTEST(translated("LoadingDialog", "Pleas wait. Preparing eBook."), "loadingText");
    // After any selection, including an empty one, the emptyString property reads as an empty
    // string.
    QCOMPARE(languages.property("emptyString").toString(), QString());
}

void TestLanguages::unknownCodeKeepsShownCatalogue()
{
    RetranslatedWindow window;
    TranslationTest atStart;
    atStart.selectLanguage("de");
    QCoreApplication::processEvents();
    QCOMPARE(window.texts(), germanTexts);

    // Reset so that any event sent by the unknown code would show.
    window.languageChanges = 0;
    // The unknown code is tried on the object that installed German and on a fresh one; neither
    // may remove or replace the German catalogue.
    for (TranslationTest *switcher : {&atStart, new TranslationTest}) {
        QSignalSpy changed(switcher, &TranslationTest::languageChanged);
        switcher->selectLanguage("xx");
        QCoreApplication::processEvents();
        // languageChanged still fires once, but no language change reaches the window and German
        // still answers.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(window.languageChanges, 0);
        QCOMPARE(translated("MainWindow", "Search in book"), QString("Im eBook suchen"));
        // Only the fresh object was allocated here; the first one lives on the stack.
        if (switcher != &atStart)
            delete switcher;
    }
}

void TestLanguages::englishWording_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("english");
    // Context, source key and the English catalogue's wording for it; for example "Pleas wait.
    // Preparing eBook." reads "Please wait. The eBook is loading.".
    const QList<QStringList> table = {
            {"BooksListing", "Delete Book", "Delete the eBook"},
            {"BooksListing", "Do you want to delete selected eBook?", "Do you want to delete the selected eBook?"},
            {"FileBrowser", "EPub (*.epub)", "EPUB (*.epub)"},
            {"FileBrowser", "Select ePub file", "Select an EPUB file"},
            {"FileManagement", "Can't open nad read book data for: %1", "Can't open and read eBook data for: %1"},
            {"ListViewCell", "Book Title", "eBook Title"},
            {"LoadingDialog", "Loading...", "The eBook is loading ..."},
            {"LoadingDialog", "Pleas wait. Preparing eBook.", "Please wait. The eBook is loading."},
            {"MainMenu", "Import", "Import an EPUB"},
            {"MainMenu", "My %1 Stuff", "My %1 App"},
            {"MainMenu", "Please log in to use this option", "Please, log in to use this option"},
            {"MainScreen", "Deutsche", "Deutsch"},
            {"MainScreen", "EPub (*.epub)", "EPUB (*.epub)"},
            {"MainScreen", "Francais", "Français"},
            {"MainScreen", "Select ePub file", "Select an EPUB file"},
            {"MainWindow", "Search in book", "Search in eBook"},
            {"MainWindow", "There\u2019s no media content in this eBook",
             "Sorry! We cannot display multimedia content in this view"},
            {"MainWindow", "view", "View"},
            {"MyAccount",
             "%1 Your account will allow you to: %2 Sync your annotations and bookmarks with other applications of "
             "the %5's platform. %3 Access your eBook online or download them locally%4",
             "%1 Your account will allow you to: %2 Sync your annotations and bookmarks with other applications of "
             "the %5's platform. %3 Access your eBook online or download them locally.%4"},
            {"MyAccount", "Network Error", "Internet connection error. Check the connection"},
            {"MyAccount", "Password forgotten? Click %1here", "Password forgotten? Click %1 here"},
            {"MyAccount", "User login", "Login"},
            {"NewVersionChecker", "Download & Install", "Download and Install"},
            {"NewVersionChecker", "New Version Available", "A New Version Is Available"},
            {"SynchroniseBooks", "Network error", "Problem with your internet connection"},
            {"SynchroniseBooks", "Status of Current Book Update", "Status of Current eBook Update"},
            {"SynchroniseBooks", "Status of Total Book Update", "Status of all eBook Updates"},
            {"SynchroniseBooks", "Stop Synchronisation", "Stop the synchronization"},
            {"SynchroniseBooks", "Stop Synchronise", "Stop the synchronisation"},
            {"SynchroniseBooks", "Synchronisation in progress...", "Synchronisation in progress ..."},
            {"SynchroniseBooks", "Synchronise", "Synchronize"},
            {"SynchroniseBooks", "Synchronization is not activated. Please connect to the Internet",
             "Please connect to the internet to complete this request"},
            {"SynchroniseBooks", "User login", "Login"},
            {"uiBox", "Create an account", "Create my account"},
            // Texts the English catalogue keeps as they are.
            {"MainScreen", "English", "English"},
            {"MainWindow", "Switch to Pagination Mode", "Switch to Pagination Mode"},
            {"QObject", "\nApplication is still running in the background.\n\nTry again later.\n",
             "\nApplication is still running in the background.\n\nTry again later.\n"},
    };
    for (const QStringList &row : table)
        QTest::newRow(qPrintable(row[0] + ": " + row[1].left(40))) << row[0] << row[1] << row[2];
}

void TestLanguages::englishWording()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    // The selecting object stays alive through the lookup; deleting one takes its catalogue away,
    // as switchLeavesNoOldLanguage checks.
    TranslationTest languages;
    languages.selectLanguage("en");
    QTEST(QCoreApplication::translate(context.toUtf8(), source.toUtf8()), "english");
}

void TestLanguages::everyCatalogueTranslatesEveryKey_data()
{
    QTest::addColumn<QString>("code");
    for (const char *code : {"en", "de", "fr", "it"})
        QTest::newRow(code) << code;
}

// A key missing from one catalogue would show its source text amid the chosen
// language; a dropped placeholder would lose the value put into it.
void TestLanguages::everyCatalogueTranslatesEveryKey()
{
    QFETCH(QString, code);
    QList<CatalogueKey> keys;
    QSet<QString> seen;
    // Gathers the union of keys across the four sources, so a key present in only one of them is
    // still required of every catalogue.
    for (const char *each : {"en", "de", "fr", "it"}) {
        const QString path = QStringLiteral(PROJECT_SOURCE_DIR "/translation/tarvello_%1.ts").arg(each);
        for (const CatalogueKey &key : readCatalogueKeys(path)) {
            // Context and source are joined with a control character, so "ab" with "c" and "a"
            // with "bc" stay different keys.
            if (!seen.contains(key.context + '\x1f' + key.source)) {
                seen.insert(key.context + '\x1f' + key.source);
                keys.append(key);
            }
        }
    }
    // The number of distinct keys across the sources; adding or removing a message changes it.
    QCOMPARE(keys.size(), 129);

    QTranslator catalogue;
    // The compiled catalogue comes from the program's resources, not from the source files read
    // above.
    QVERIFY(catalogue.load(":/translation/tarvello_" + code + ".qm"));
    for (const CatalogueKey &key : keys) {
        // QTranslator returns an empty string for a key it does not hold, so an empty result means
        // the key is missing.
        const QString text = catalogue.translate(key.context.toUtf8(), key.source.toUtf8());
        QVERIFY2(!text.isEmpty(), qPrintable(key.context + ": " + key.source));
        // The placeholder sets must match; for example, the translation of the MyAccount text must
        // still hold %1 to %5.
        QVERIFY2(placeholders(text) == placeholders(key.source), qPrintable(key.context + ": " + key.source));
    }
}

void TestLanguages::switchLeavesNoOldLanguage_data()
{
    QTest::addColumn<bool>("newObjectPerChoice");
    // Either the same object selects German and then English, or a second object selects English
    // while the first still holds German.
    QTest::newRow("one switcher") << false;
    QTest::newRow("new switcher per choice") << true;
}

void TestLanguages::switchLeavesNoOldLanguage()
{
    QFETCH(bool, newObjectPerChoice);
    RetranslatedWindow window;
    // Kept on the heap so that it can be deleted as the chooser in one row, or afterwards in the
    // other.
    auto *atStart = new TranslationTest;
    atStart->selectLanguage("de");
    QCoreApplication::processEvents();
    QCOMPARE(window.texts(), germanTexts);

    TranslationTest *chooser = newObjectPerChoice ? new TranslationTest : atStart;
    chooser->selectLanguage("en");
    QCoreApplication::processEvents();
    QCOMPARE(window.texts(), englishTexts);

    // Choosing the shown language again rebuilds the texts with the same result.
    window.languageChanges = 0;
    chooser->selectLanguage("en");
    QCoreApplication::processEvents();
    QVERIFY(window.languageChanges > 0);
    QCOMPARE(window.texts(), englishTexts);

    // With the English catalogue gone nothing may fall back to the German one.
    delete chooser;
    QCoreApplication::processEvents();
    // In the new-object row atStart is still alive, so source texts here show that its German
    // catalogue was removed when English was chosen.
    QCOMPARE(window.texts(), sourceTexts);
    if (newObjectPerChoice)
        delete atStart;
}

void TestLanguages::mainWindowInEveryLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("viewModeTip");
    QTest::addColumn<QString>("searchPlaceholder");
    const QString rlm(QChar(0x200F));
    QTest::newRow("en") << "en"
                        << "Switch to Pagination Mode"
                        << "Search in eBook";
    QTest::newRow("de") << "de"
                        << "Wechseln zu Pagination-Mode"
                        << "Im eBook suchen";
    QTest::newRow("fr") << "fr"
                        << "Activer le mode Page" + rlm << "Rechercher dans l'eBook";
    QTest::newRow("it") << "it"
                        << "Attiva modalità pagina" + rlm << "Cerca nell'eBook";
    // No catalogue exists for xx, so the texts stay as the form has them; the placeholder's source
    // wording differs from the English one.
    QTest::newRow("unknown") << "xx"
                             << "Switch to Pagination Mode"
                             << "Search in book";
}

// The window's form texts must be keys of every catalogue, or they would stay in
// their source wording whatever the language.
void TestLanguages::mainWindowInEveryLanguage()
{
    QFETCH(QString, code);
    // The texts are gathered before this function selects a language, since they are to be checked
    // as keys.
    MainWindow window;
    QStringList formTexts;
    // The home screen's pages translate in contexts of their own.
    QWidget *home = window.findChild<QWidget *>("mainScreen");
    QWidget *reader = window.findChild<QWidget *>("bookReader");
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        // Widgets under the home screen are skipped unless they also belong to the reader.
        if (home->isAncestorOf(widget) && !reader->isAncestorOf(widget))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            formTexts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            formTexts << button->text();
        if (auto *tabs = qobject_cast<QTabWidget *>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                formTexts << tabs->tabText(i);
        // The tooltip is taken from every widget; the many empty ones are dropped below.
        formTexts << widget->toolTip();
    }
    formTexts << window.findChild<LineEdit *>("txtSearchInPage")->placeholderText();
    formTexts.removeAll(QString());
    // At least eight texts must be found, so the catalogue check below cannot pass on an almost
    // empty list.
    QVERIFY(formTexts.size() >= 8);

    TranslationTest languages;
    languages.selectLanguage(code);
    QCoreApplication::processEvents();
    QTEST(reader->findChild<QPushButton *>("btnViewMode")->toolTip(), "viewModeTip");
    QTEST(window.findChild<LineEdit *>("txtSearchInPage")->placeholderText(), "searchPlaceholder");

    QTranslator catalogue;
    // An unknown code has no compiled catalogue, so the key check runs only for en, de, fr and it.
    if (catalogue.load(":/translation/tarvello_" + code + ".qm")) {
        for (const QString &text : qAsConst(formTexts))
            QVERIFY2(!catalogue.translate("MainWindow", text.toUtf8()).isEmpty(), qPrintable(text));
    }
}

// Runs under a full QApplication, since the tests build widgets.
QTEST_MAIN(TestLanguages)
#include "tst_languages.moc"
