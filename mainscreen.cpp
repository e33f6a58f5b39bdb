/*
 * Hosts the home screen's stack of pages and turns menu rows into page switches or a book import.
 * connectPages wires the pages to each other and forwards book-open requests up to the window. An
 * import opens the book first and adds it to the library through keepImportedBook only if the
 * window reports it opened. The stored language index selects the translation and refills the
 * language box on a language change.
 */
#include "mainscreen.h"
#include "ui_mainscreen.h"

#include "TranslationSupport.h"
#include "archive/mappedarchive.h"
#include "filebrowser.h"
#include "singleton.h"
#include "tmpappsettings.h"
#include "window/messageboxqueue.h"

#include <QFileDialog>
#include <QMessageBox>

#include <quazip/quazip.h>

namespace {

// The values match the menu rows and the stack's page indices; ImportOption has no page and runs
// the import instead.
enum Option { LibraryOption = 0,
              AnnotationsOption = 1,
              AccountOption = 2,
              SyncOption = 3,
              ImportOption = 4 };

// A book is a zip archive that names its package in the container file; its
// details may well be empty.
bool opensAsEpub(const QString &path)
{
    // A file that cannot be opened as an archive is not a book.
    MappedArchive mapped;
    QuaZip archive;
    if (!mapped.open(path, &archive))
        return false;
    // Only the container's presence is checked; the archive is closed in both outcomes.
    const bool hasContainer = archive.setCurrentFile(QStringLiteral("META-INF/container.xml"));
    archive.close();
    return hasContainer;
}

} // namespace

MainScreen::MainScreen(QWidget *parent)
    : MainScreen(parent, QString())
{
}

MainScreen::MainScreen(QWidget *parent, const QString &styleSheet)
    : QWidget(parent)
    , ui(new Ui::MainScreen)
{
    if (!styleSheet.isEmpty())
        setStyleSheet(styleSheet);
    ui->setupUi(this);
    ui->backButton->hide();
    connectPages();
    settings = Singleton<TmpAppSettings>::instance();
    ui->cmbLanguage->setCurrentIndex(settings->language());
    // With credentials the synchronisation starts at once, in the background, leaving the menu
    // where it is.
    if (settings->credentials().isEmpty())
        ui->stkMainOptions->setCurrentIndex(AccountOption);
    else
        startSyncInBackground(true);
}

MainScreen::~MainScreen()
{
    delete ui;
}

// Made in this order: the receivers of one signal run in it.
void MainScreen::connectPages()
{
    connect(ui->menuWidget, SIGNAL(currentMenuOptionChanged(int)), this, SLOT(setMenuOption(int)));
    connect(ui->pagMyAcount, SIGNAL(webBrowserDisplayed(bool)), this, SLOT(showHideBackButton(bool)));
    connect(ui->pagMyAcount, SIGNAL(loginCompleted()), this, SLOT(startSyncInBackground()));
    connect(ui->pagBookList, SIGNAL(openBookRequest(QString, int)), this, SIGNAL(openBookRequest(QString, int)));
    connect(ui->pagMyAnnotations, SIGNAL(openBookRequest(QString, int, int, float)),
            this, SIGNAL(openBookRequest(QString, int, int, float)));
    connect(ui->pagSyncBook, SIGNAL(showLoginScreen()), this, SLOT(showLoginPage()));
    connect(ui->pagSyncBook, SIGNAL(jumpToMyBooks()), this, SLOT(showMyBooks()));
    // After a synchronisation both the library and the annotations reload. After a log-out they
    // reload too, and the synchronisation stops.
    connect(ui->pagSyncBook, SIGNAL(syncronisationCompleted()), ui->pagBookList, SLOT(processBooksData()));
    connect(ui->pagSyncBook, SIGNAL(syncronisationCompleted()), ui->pagMyAnnotations, SLOT(loadBooksData()));
    connect(ui->pagMyAcount, SIGNAL(logoutComplete()), ui->pagBookList, SLOT(processBooksData()));
    connect(ui->pagMyAcount, SIGNAL(logoutComplete()), ui->pagMyAnnotations, SLOT(loadBooksData()));
    connect(ui->pagMyAcount, SIGNAL(logoutComplete()), ui->pagSyncBook, SLOT(stopSync()));
    connect(ui->pagSyncBook, SIGNAL(appCanBeClose()), this, SIGNAL(appCanBeClose()));
}

// Import and unknown pages get an empty title.
QString MainScreen::pageTitle(int page) const
{
    switch (page) {
    case LibraryOption:
        return tr("My eBooks");
    case AnnotationsOption:
        return tr("My Annotations");
    case AccountOption:
        return tr("My Account");
    case SyncOption:
        return tr("Sync");
    default:
        return QString();
    }
}

void MainScreen::setMenuOption(int option)
{
    if (option == ImportOption) {
        importBook();
        return;
    }
    // Rows outside 0 to 3, such as -1, leave the page as it is.
    if (option < LibraryOption || option > SyncOption)
        return;
    ui->stkMainOptions->setCurrentIndex(option);
    ui->lblScreenTitle->setText(pageTitle(option));
}

// The import row stays current only while it runs: whatever the outcome, the
// menu goes back to the page shown, so the row can be chosen again at once.
void MainScreen::importBook()
{
    // Remembered so that a cancelled or refused import puts the menu row back. For example, from
    // the library (0), cancelling selects row 0 again.
    const int shownPage = ui->stkMainOptions->currentIndex();
    const QString file = QFileDialog::getOpenFileName(this, tr("Select ePub file"), QString(), tr("EPub (*.epub)"));
    if (file.isEmpty()) {
        ui->menuWidget->setCurrentRow(shownPage);
        return;
    }
    if (!opensAsEpub(file)) {
        // The file's name is shown as written, never as markup.
        MessageBoxQueue::ask(QMessageBox::Warning, this, tr("Import"),
                             tr("%1 is not an EPUB book and was not imported.").arg(QFileInfo(file).fileName()));
        ui->menuWidget->setCurrentRow(shownPage);
        return;
    }
    FileBrowser *browser = new FileBrowser(this);
    browser->ebookFile = file;
    m_pendingImport = browser->getBookDetails();
    m_pendingImport.insert(QStringLiteral("path"), file);

    ui->menuWidget->setCurrentRow(LibraryOption);
    // The window opens the book within this call, through same-thread connections. If the book
    // opened, its bookOpened reaches keepImportedBook while m_pendingImport is still set. Clearing
    // afterwards drops a book that did not open.
    emit openBookRequest(file, -1, 0, 0);
    m_pendingImport.clear();
    // Rebuilt so that a book just added shows in the list.
    ui->pagBookList->processBooksData();
}

// A book the reader refused to open stays out of the library.
void MainScreen::keepImportedBook(const QString &path)
{
    // Only the path of the import in progress is kept; other opened books, or a repeated signal,
    // are ignored.
    if (m_pendingImport.isEmpty() || m_pendingImport.value(QStringLiteral("path")).toString() != path)
        return;
    settings->addBook(m_pendingImport);
    m_pendingImport.clear();
}

void MainScreen::showHideBackButton(bool visible)
{
    ui->backButton->setVisible(visible);
}

void MainScreen::on_backButton_clicked()
{
    ui->pagMyAcount->goBackFromBrowser();
    ui->backButton->hide();
}

void MainScreen::startSyncInBackground(bool inBackground)
{
    // After a log-in the menu moves to the synchronisation page; at start it stays where it is.
    if (!inBackground)
        ui->menuWidget->setCurrentRow(SyncOption);
    ui->pagSyncBook->startSync();
}

void MainScreen::showLoginPage()
{
    ui->pagMyAcount->showLoginState();
    // Called directly, so the page changes while the menu row stays as it was.
    setMenuOption(AccountOption);
}

void MainScreen::showMyBooks()
{
    // Only when the user is still on the synchronisation page; any other choice stands.
    if (ui->menuWidget->currentRow() == SyncOption)
        ui->menuWidget->setCurrentRow(LibraryOption);
}

void MainScreen::reloadAnnotations()
{
    ui->pagMyAnnotations->loadBooksData();
}

void MainScreen::syncBeforeClose()
{
    // With this flag set, the page later emits appCanBeClose, which the window forwards to its
    // quit.
    ui->pagSyncBook->closeAfterSync = true;
    ui->pagSyncBook->startSync();
}

void MainScreen::on_cmbLanguage_activated(int index)
{
    // Made on first use and reused for later choices for the screen's lifetime.
    if (!m_translation)
        m_translation = std::make_unique<TranslationTest>();
    const QString code = TranslationTest::languageCode(index);
    if (!code.isEmpty())
        m_translation->selectLanguage(code);
    ui->cmbLanguage->setCurrentIndex(index);
    // The index is stored as is; changeEvent and the constructor select the box entry by it.
    settings->setLanguage(index);
}

void MainScreen::changeEvent(QEvent *event)
{
    if (event->type() != QEvent::LanguageChange) {
        QWidget::changeEvent(event);
        return;
    }
    // The texts are reset by hand rather than through retranslateUi. The language box is refilled
    // in the order the stored index refers to, and the final setCurrentIndex overrides the English
    // default.
    setWindowTitle(QString());
    ui->appLogo->setText(QString());
    ui->backButton->setText(QString());
    ui->lblScreenTitle->setText(tr("My eBooks"));
    ui->cmbLanguage->clear();
    ui->cmbLanguage->addItems({tr("English"), tr("Deutsche"), tr("Francais"), tr("Italian")});
    ui->cmbLanguage->setCurrentText(tr("English"));
    ui->cmbLanguage->setCurrentIndex(settings->language());
}
