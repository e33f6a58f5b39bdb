#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "log/logcategories.h"

#include "EPUBModel.h"
#include "annotation/annotations.h"
#include "appglobals.h"
#include "archive/bookfolderremover.h"
#include "archive/booklimits.h"
#include "archive/bookopenlog.h"
#include "archive/poolrelease.h"
#include "bookcell.h"
#include "bookencryption.h"
#include "bookseach.h"
#include "customwebview.h"
#include "epubrendition.h"
#include "filebrowser.h"
#include "filemanagement.h"
#include "loadingdialog.h"
#include "mainscreen.h"
#include "newversionchecker.h"
#include "noteshighlightscell.h"
#include "book/bookurl.h"
#include "book/mediafileguard.h"
#include "book/readingorder.h"
#include "page/resourcefallbacks.h"
#include "page/scriptliteral.h"
#include "singleton.h"
#include "startup/firstframe.h"
#include "startup/mediabackend.h"
#include "startup/surfacewarmup.h"
#include "startup/webpagestart.h"
#include "store/bookkey.h"
#include "store/servicechapterids.h"
#include "store/stoppedbook.h"
#include "tmpappsettings.h"
#include "treemodel.h"
#include "window/messageboxqueue.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QMultiMap>
#include <QStackedWidget>
#include <QTimer>
#include <QWebFrame>
#include <QWebSettings>

namespace {

// The package's dir: the direction of its metadata and of the reader's own pages.
bool writtenRightToLeft(const QString &dir)
{
    return dir.compare(QLatin1String("rtl"), Qt::CaseInsensitive) == 0;
}

// A book's title in a message: a title no real book has is cut.
QString shownBookTitle(const QString &title)
{
    const int longest = 200;
    return title.size() <= longest ? title : title.left(longest) + QChar(0x2026);
}

bool s_readerAfterFirstFrame = false;
bool s_surfaceWarmedUp = false;

// How often the place read is looked at while a book is open.
constexpr int kPlaceCheckMs = 1000;
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , zoomLevel(3)
    , btnSVGPrev(nullptr)
    , btnSVGNext(nullptr)
    , ui(nullptr)
    , fileBrowser(nullptr)
    , fileManagement(nullptr)
    , tocModel(nullptr)
    , currentAnnotationItem(nullptr)
    , bookSearch(nullptr)
    , loadingDialog(nullptr)
    , canClose(false)
    , paginationMode(0)
    , bookPrepared(false)
    , searchGeneration(0)
{
    fileBrowser = new FileBrowser(this);
    fileManagement = new FileManagement(this);
    buildHomeScreen();
    if (!s_readerAfterFirstFrame)
        buildReader();
    showMaximized();
    setWindowTitle(QCoreApplication::applicationName() + QLatin1Char(' ')
                   + QCoreApplication::applicationVersion());

    // Starting the web engine waits, at the program's start, for the first frame.
    WebPageStart::makePage(this, [this] { prepareWebPages(); });

    m_stkMain->setCurrentIndex(0);
    connectSignals();

    tocModel = new TreeModel(this);
    bookSearch = Singleton<BookSeach>::instance();

    // The reader is not on the home screen's first frame; whatever needs it
    // sooner (a book opened at once) builds it then.
    if (s_readerAfterFirstFrame)
        FirstFrame::afterPainted(this, [this] { buildReader(); });
    // Shows itself only when a newer version exists, else releases itself.
    // The home screen comes first: the check and its page wait for it.
    FirstFrame::afterPainted(this, [] { new NewVersionChecker(nullptr); });
    FirstFrame::afterPainted(this, [this] { tellOfRestart(); });
    MediaBackend::startAfterFirstFrame(this);
}

MainWindow::~MainWindow()
{
    if (ui && m_stkMain->currentIndex() == 1)
        savePositionOnPage();
    // The view goes with the children, after this window's own part: a page
    // it stops as it goes must not call back into what is already gone.
    if (ui) {
        ui->widBrowser->page()->disconnect(this);
        ui->widBrowser->disconnect(this);
    }
    delete ui;
}

void MainWindow::buildReaderAfterFirstFrame()
{
    s_readerAfterFirstFrame = true;
}

void MainWindow::warmUpSurfaceWhileBuilt()
{
    s_surfaceWarmedUp = true;
}

bool MainWindow::isReaderBuilt() const
{
    return ui != nullptr;
}

// The window, its stack and the home screen, each made in its place: a
// widget tree moved under a parent with another style is styled anew.
void MainWindow::buildHomeScreen()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    resize(1600, 800);
    // The widgets below take a while to make; the surface of the first frame
    // is readied meanwhile.
    if (s_surfaceWarmedUp)
        SurfaceWarmUp::start(this);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *row = new QHBoxLayout(central);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_stkMain = new QStackedWidget(central);
    m_stkMain->setObjectName(QStringLiteral("stkMain"));
    row->addWidget(m_stkMain);
    setCentralWidget(central);
    m_mainScreen = new MainScreen(m_stkMain, QStringLiteral("#page {background-color: #bfc4c9}"));
    m_mainScreen->setObjectName(QStringLiteral("mainScreen"));
    m_stkMain->addWidget(m_mainScreen);
}

// The reader's page of the stack and everything that works on it.
void MainWindow::buildReader()
{
    if (ui)
        return;
    ui = new Ui::MainWindow;
    m_bookReader = new QWidget(m_stkMain);
    ui->setupUi(m_bookReader);
    m_stkMain->addWidget(m_bookReader);

    connect(ui->widBrowser, SIGNAL(titleChanged(QString)), ui->lblPageTitle, SLOT(setText(QString)));
    connect(ui->widBrowser, SIGNAL(newAnnotationAdded(QVariantMap, int)), this, SLOT(newAnnotationAdded(QVariantMap, int)));
    connect(ui->widBrowser, SIGNAL(deleteAnnotationFromList(qlonglong, QString)),
            this, SLOT(deleteAnnotationFromList(qlonglong, QString)));
    connect(ui->widBrowser, SIGNAL(keyNavigation(Qt::Key)), this, SLOT(keyPressed(Qt::Key)));

    ui->treTOC->setRootIsDecorated(true);
    ui->treTOC->setHeaderHidden(true);
    ui->lstAnnotation->setMinimumHeight(50);

    ui->widBrowser->setMainWindow(this);
    connectAnnotationList();

    ui->lstSearchResult->hide();
    connect(ui->splitter_2, SIGNAL(splitterMoved(int, int)), this, SLOT(splitterMoved(int, int)));

    btnSVGPrev = makePageButton("btnSVGPrev");
    btnSVGNext = makePageButton("btnSVGNext");
    connect(ui->widBrowser, SIGNAL(browserResized()), this, SLOT(setButtonsPositions()));
    // Above and below the page: back and on whatever the book's direction.
    connect(btnSVGPrev, &QPushButton::clicked, this, &MainWindow::stepBackward);
    connect(btnSVGNext, &QPushButton::clicked, this, &MainWindow::stepForward);
    connect(ui->widBrowser, &QWebView::loadFinished, this, [this](bool ok) {
        if (ok)
            followPage(ui->widBrowser->url());
    });
    connect(ui->widBrowser, &CustomWebView::pageShown, this, &MainWindow::pageShown);
    // The place read is kept as the book is read, not only when it is
    // closed: a reader started again in its place opens the book there.
    m_placeCheck = new QTimer(this);
    m_placeCheck->setInterval(kPlaceCheckMs);
    connect(m_placeCheck, &QTimer::timeout, this, &MainWindow::keepPlaceRead);
    // A page is kept once it has been shown a while: one that stops the
    // reader as it is laid out or painted is not.
    connect(ui->widBrowser, &CustomWebView::pageShown, this, [this] {
        m_keptPlace.reset();
        if (m_placeCheck->isActive())
            m_placeCheck->start();
    });
    // Queued: after the page's paint, which the rest of the book would slow.
    connect(ui->widBrowser, &QWebView::loadFinished, fileBrowser, &FileBrowser::firstPageShown, Qt::QueuedConnection);
    // The form's slots, by object name, once the tab shown at start is current.
    QMetaObject::connectSlotsByName(this);
}

void MainWindow::prepareWebPages()
{
    if (m_webPagesPrepared)
        return;
    m_webPagesPrepared = true;
    buildReader();
    applyWebSettings();
    ui->widBrowser->preparePage();
}

// Book pages are outside input: scripts and images yes, plug-ins no, and a
// local page may reach neither the network nor other local files.
void MainWindow::applyWebSettings()
{
    QWebSettings *settings = QWebSettings::globalSettings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled,
                           QCoreApplication::arguments().contains(QStringLiteral("-admin")));
    settings->setAttribute(QWebSettings::AutoLoadImages, true);
}

QPushButton *MainWindow::makePageButton(const char *name)
{
    QPushButton *button = new QPushButton(ui->frmForcedBackground);
    button->setObjectName(QLatin1String(name));
    // A click leaves the keys with the page.
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    button->raise();
    return button;
}

void MainWindow::connectSignals()
{
    // The reader opens once the first page is out; the rest of the book
    // follows while it is read.
    connect(fileBrowser, &FileBrowser::firstPagePrepared, this, &MainWindow::filePrepareCompleted);
    connect(fileBrowser, &FileBrowser::contentsPrepared, this, &MainWindow::contentsPrepared);
    connect(fileBrowser, &FileBrowser::preparationFailed, this, &MainWindow::bookPreparationFailed);
    connect(fileBrowser, &FileBrowser::preparationStarted, this, &MainWindow::preparationWatchStarts);
    connect(m_mainScreen, SIGNAL(openBookRequest(QString, int, int, float)),
            this, SLOT(openBook(QString, int, int, float)));
    connect(m_mainScreen, SIGNAL(appCanBeClose()), this, SLOT(appCanBeClose()));
    connect(this, &MainWindow::bookOpened, m_mainScreen, &MainScreen::keepImportedBook);
}

namespace {

constexpr int kPageButtonGap = 20;

QSize pageButtonSize(QPushButton *button)
{
    button->ensurePolished();
    return button->sizeHint().expandedTo(button->minimumSize()).boundedTo(button->maximumSize());
}

} // namespace

void MainWindow::setButtonsPositions()
{
    const int width = ui->frmForcedBackground->width();
    const int height = ui->frmForcedBackground->height();
    btnSVGPrev->move(width - btnSVGPrev->width() - kPageButtonGap, kPageButtonGap);
    btnSVGNext->move(width - btnSVGNext->width() - kPageButtonGap, height - btnSVGNext->height() - kPageButtonGap);
}

void MainWindow::showPageButtons(bool shown)
{
    int margin = 0;
    for (QPushButton *button : {btnSVGPrev, btnSVGNext}) {
        button->resize(pageButtonSize(button));
        button->setVisible(shown);
        if (shown)
            margin = qMax(margin, button->width() + 2 * kPageButtonGap);
    }
    QLayout *layout = ui->frmForcedBackground->layout();
    if (layout->contentsMargins().right() != margin) {
        layout->setContentsMargins(0, 0, margin, 0);
        // At once: the page is measured for the paged view right after.
        layout->activate();
    }
    setButtonsPositions();
}

void MainWindow::splitterMoved(int pos, int index)
{
    if (index != 1)
        return;
    if (pos + ui->splitter_2->handleWidth() >= ui->browserWidget->width())
        ui->lstSearchResult->hide();
}

void MainWindow::setSVGMode(bool svg)
{
    qCDebug(lcReader) << "Change SVG Mode";
    ui->btnViewMode->setVisible(!svg);
}

void MainWindow::appCanBeClose()
{
    canClose = true;
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    qCDebug(lcReader) << "Close event request";
    stopOpening();
    if (canClose || Singleton<TmpAppSettings>::instance()->credentials().isEmpty()) {
        event->accept();
        return;
    }
    hide();
    m_mainScreen->syncBeforeClose();
    event->ignore();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // A reader built later is built in the language of that time.
        if (ui)
            ui->retranslateUi(m_bookReader);
    } else
        QMainWindow::changeEvent(event);
}

void MainWindow::on_btnHighLight_clicked()
{
    requestAddHighlight();
}

void MainWindow::on_btnNotes_clicked()
{
    requestAddNote();
}

void MainWindow::requestAddHighlight()
{
    ui->widBrowser->addHighlightFromSelection();
}

void MainWindow::requestAddNote()
{
    ui->widBrowser->addNoteFromSelection();
}

// Opening and closing a book.

void MainWindow::openBook(QString path, int bookId, int chapterId, float percentage)
{
    qCDebug(lcReader) << "Open book" << bookId << "chapter" << chapterId << "at" << percentage;
    if (m_preparerStopped)
        return;
    buildReader();
    if (loadingDialog) {
        qWarning() << "a book is already being opened";
        return;
    }
    if (!mayOpenAfterStop(path))
        return;
    prepareWebPages();
    loadingDialog = new LoadingDialog(this);
    loadingDialog->show();
    bookPrepared = false;
    m_watchedPath = path;
    emit bookWatchStarts(path, QString());
    fileBrowser->prepareFirstPage(path, bookId <= 0, bookId, chapterId, chapterId <= 0, percentage);
    if (m_preparerStopped) {
        // The window was closed meanwhile: the library stays as it was.
        emit bookWatchEnds();
        closeLoadingDialog();
        return;
    }
    if (!bookPrepared) {
        emit bookWatchEnds();
        closeLoadingDialog();
        if (bookId <= 0 && !QFileInfo(path).isFile())
            showImportedFileMissing(path);
        else
            showBookNotOpened();
        m_stkMain->setCurrentIndex(0);
        return;
    }
    m_stkMain->setCurrentIndex(1);
    m_placeCheck->start();
    emit bookOpened(path);
}

// A preparation that left no unpacked book behind has failed, whatever the
// preparer reported.
bool MainWindow::isBookPrepared() const
{
    const QString root = BookUrl::bookRoot(currentBookFolder);
    return !root.isEmpty() && QFileInfo(currentBookFolder).isDir()
            && !QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
}

void MainWindow::closeLoadingDialog()
{
    if (!loadingDialog)
        return;
    loadingDialog->close();
    loadingDialog->deleteLater();
    loadingDialog = nullptr;
}

// The window closes while a book is prepared: the preparation is not waited
// for. It stops at its next stopping point and its folder goes with it; one
// that does not stop is left to the end of the process.
void MainWindow::stopOpening()
{
    if (!loadingDialog)
        return;
    qCDebug(lcReader) << "The window closes while a book is prepared: the preparation stops";
    m_preparerStopped = true;
    fileBrowser->stopPreparing();
    closeLoadingDialog();
}

void MainWindow::showBookNotOpened()
{
    QMessageBox *box = new QMessageBox(QMessageBox::Warning, tr("Book not opened"),
                                       tr("The book could not be prepared for reading."), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("bookNotOpenedBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    MessageBoxQueue::show(box);
}

// An imported book is read from where it was imported; its library entry
// stays, for the user to delete or to open again once the file is back.
void MainWindow::showImportedFileMissing(const QString &path)
{
    qWarning() << "the imported book's file is gone:" << path;
    QMessageBox *box = new QMessageBox(QMessageBox::Warning, tr("Book not opened"), QString(), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("bookNotOpenedBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(tr("The book's file %1 is no longer there: it was moved or deleted. "
                    "The book stays in the library until you delete it.")
                         .arg(QDir::toNativeSeparators(path)));
    MessageBoxQueue::show(box);
}

// The reader started again in place of one whose book's page stopped it (see
// ReaderWatchdog): the user is told once, on the home screen.
void MainWindow::tellOfRestart()
{
    QSettings &settings = Singleton<TmpAppSettings>::instance()->settings;
    const StoppedBook book = StoppedBook::read(settings);
    if (book.isEmpty() || book.told)
        return;
    StoppedBook::markTold(settings);
    qWarning().noquote() << (book.reason == StoppedBook::Reason::Preparation
                                     ? QStringLiteral("The reader started again after preparing \"%1\" stopped it")
                                     : QStringLiteral("The reader started again after the page of \"%1\" stopped it"))
                                    .arg(book.title);
    const QString title = shownBookTitle(book.title);
    switch (book.reason) {
    case StoppedBook::Reason::Resident:
        showReaderRestarted(tr("The page of \"%1\" took more memory than the reader allows, so the reader started "
                               "again.\n\nYou will be asked before this book is opened again.")
                                    .arg(title));
        break;
    case StoppedBook::Reason::Preparation:
        showReaderRestarted(tr("Preparing \"%1\" took more work than the reader allows, so the reader started again."
                               "\n\nYou will be asked before this book is opened again.")
                                    .arg(title));
        break;
    case StoppedBook::Reason::Unanswered:
        showReaderRestarted(tr("The page of \"%1\" kept the reader from answering, so the reader started again."
                               "\n\nYou will be asked before this book is opened again.")
                                    .arg(title));
        break;
    }
}

// The book that stopped the reader opens again only when the user says so.
bool MainWindow::mayOpenAfterStop(const QString &path)
{
    QSettings &settings = Singleton<TmpAppSettings>::instance()->settings;
    const StoppedBook book = StoppedBook::read(settings);
    if (book.isEmpty() || book.path != path)
        return true;
    const QString text = book.reason == StoppedBook::Reason::Preparation
            ? tr("The last time \"%1\" was opened, preparing it stopped the reader, which started again."
                 "\n\nOpen it again?")
            : tr("The last time \"%1\" was open, its page stopped the reader, which started again."
                 "\n\nOpen it again?");
    if (!askToOpenAgain(text.arg(shownBookTitle(book.title)))) {
        qCDebug(lcReader) << "Not opening again the book that stopped the reader:" << path;
        return false;
    }
    StoppedBook::clear(settings);
    return true;
}

void MainWindow::showReaderRestarted(const QString &text)
{
    QMessageBox *box = new QMessageBox(QMessageBox::Warning, tr("Reader started again"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("readerRestartedBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    MessageBoxQueue::show(box);
}

bool MainWindow::askToOpenAgain(const QString &text)
{
    QMessageBox box(QMessageBox::Question, tr("Open the book again?"), text, QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("openStoppedBookBox"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return MessageBoxQueue::exec(&box) == QMessageBox::Yes;
}

void MainWindow::filePrepareCompleted(QString ebookFileName, bool isLocal, int bookId, int myChapter,
                                      bool showFirstPage, float percentage)
{
    if (!isBookPrepared()) {
        qWarning() << "the book was not unpacked:" << ebookFileName;
        return;
    }
    CustomWebView *view = ui->widBrowser;
    view->bookId = bookId;
    view->setPendingScroll(percentage);
    view->setTextSizeMultiplier(1.0);
    fileBrowser->ebookFile = ebookFileName;
    readPackage();
    emit bookWatchStarts(m_watchedPath, m_package.title);
    view->setBookKey(bookKey(bookId, m_package.uniqueIdentifier, ebookFileName));
    // An imported book's data file is its own, named by its key.
    const QVariantMap bookData = fileManagement->readBookDataFromDisk(view->bookKey());
    view->currentChapterId = 0;
    prepareReadingOrder();

    // The contents follow the first page (contentsPrepared); till then the
    // tree is empty and the title the package's.
    if (tocModel)
        tocModel->deleteLater();
    tocModel = new TreeModel(this);
    ui->treTOC->setModel(tocModel);
    // A long book's chapter ids and contents rows go on a pool thread.
    ReleaseOnPool(std::move(tocIdByFile), std::move(fileByTocId), std::move(m_contentsRows));
    tocIdByFile.clear();
    fileByTocId.clear();
    m_contentsRows.clear();
    m_contentsShown = false;
    m_chapterAwaitsContents = false;
    m_serviceContents = bookId > 0 ? bookData.value(QStringLiteral("toc")).toList() : QVariantList();
    ui->lblBookTitle->setText(m_package.title);
    BookCell::setTextDirection(ui->lblBookTitle, m_package.titleDir);
    showBookContent();

    const QVariantMap annotations = bookData.value(QStringLiteral("annotations")).toMap();
    ui->lstAnnotation->clear();
    currentAnnotationItem = nullptr;
    if (!annotations.isEmpty()) {
        addElementsToAnnotation(annotations.value(QStringLiteral("highlights")).toMap(), 1);
        // Other users' notes are listed beside the user's own, also under the same key.
        QMultiMap<QString, QVariant> notes(annotations.value(QStringLiteral("notes")).toMap());
        notes.unite(QMultiMap<QString, QVariant>(annotations.value(QStringLiteral("publicNotes")).toMap()));
        addElementsToAnnotation(notes, 2);
    } else {
        view->highlights = QVariantMap();
        view->notes = QVariantMap();
    }

    // The first page waits for the contents only when they name it: a
    // chapter asked for by its id, or a saved position without its page.
    m_savedMark = showFirstPage ? savedMark(bookId) : QVariantMap();
    m_firstPage = {bookId, myChapter, showFirstPage, true};
    if (fileBrowser->hasPreparedContents())
        showContents();
    else if (!firstPageNeedsContents())
        openFirstPage();
    openSearchIndexAfterFirstPage(bookId);
    bookPrepared = true;
    closeLoadingDialog();
}

// The table of contents of the open book has been read after its first page.
void MainWindow::contentsPrepared(QString ebookFileName, int bookId)
{
    if (ebookFileName != fileBrowser->ebookFile || bookId != ui->widBrowser->bookId || m_stkMain->currentIndex() != 1
        || m_contentsShown)
        return;
    showContents();
}

// Fills the contents tree, the chapter ids and the title; the page shown
// then takes its chapter and the tree's selection follows it.
void MainWindow::showContents()
{
    m_contentsShown = true;
    // The rows, their labels and targets were made on the preparer's thread.
    ContentsTree contents = fileBrowser->takeContentsTree();
    if (ui->widBrowser->bookId > 0) {
        generateTOCHelper(m_serviceContents, fileBrowser->getIndexOfContents());
    } else {
        tocIdByFile = contents.chapterIds;
        fileByTocId = contents.chapterHrefs;
    }
    m_serviceContents.clear();
    TreeModel *filled = new TreeModel(std::move(contents.root), this);
    ui->treTOC->setModel(filled);
    tocModel->deleteLater();
    tocModel = filled;
    expandContents(contents);
    placeContentsRows(contents);
    ReleaseOnPool(std::move(contents));
    const QVariantMap details = fileBrowser->getBookDetails();
    ui->lblBookTitle->setText(details.value(QStringLiteral("Title")).toString());
    BookCell::setTextDirection(ui->lblBookTitle, details.value(QStringLiteral("TitleDir")).toString());
    if (m_firstPage.pending) {
        openFirstPage();
        return;
    }
    CustomWebView *view = ui->widBrowser;
    if (m_chapterAwaitsContents) {
        m_chapterAwaitsContents = false;
        // A saved chapter that names the page is kept.
        const int id = chapterIdOfFile(BookUrl::hrefOf(view->url(), currentBookFolder));
        if (id > 0 && !isPageOfChapter(view->url(), view->currentChapterId))
            view->currentChapterId = id;
        view->chapterIdFound();
    }
    followPage(view->url());
    if (!m_rowByPlace.isEmpty() && m_rowByPlace == view->url() && m_shownPage == view->url())
        selectRowByPlace();
    // The page shown before the contents could take no annotations till now.
    updateAnnotationActions();
}

bool MainWindow::firstPageNeedsContents() const
{
    if (!m_firstPage.showFirstPage)
        return true;
    if (m_savedMark.isEmpty())
        return false;
    return savedPageUrl(m_savedMark.value(QStringLiteral("pageURL")).toString(), m_firstPage.bookId).isEmpty()
            && m_savedMark.value(QStringLiteral("chapterId")).toInt() != 0;
}

// The package's rendition and encryption, for the pages to come; a book that
// asks for the paged (or scrolled) view opens in it.
void MainWindow::showBookContent()
{
    ui->widBrowser->setBookContent(m_rendition, BookEncryption(m_package));
    ui->widBrowser->setResourceFallbacks(ResourceFallbacks(m_package, BookLimits::fromSettings()));
    if (m_rendition.bookFlow() != EpubRendition::Flow::Auto) {
        const bool paged = m_rendition.bookFlow() == EpubRendition::Flow::Paginated;
        showViewMode(paged);
        ui->widBrowser->paginationMode = paged;
    }
}

void MainWindow::openFirstPage()
{
    CustomWebView *view = ui->widBrowser;
    m_firstPage.pending = false;
    const int chapterId = m_firstPage.chapterId;
    if (m_firstPage.showFirstPage) {
        if (!openSavedPosition(m_savedMark, m_firstPage.bookId))
            loadSpineEntry(m_order.first());
    } else if (fileByTocId.contains(chapterId)) {
        loadHref(fileByTocId.value(chapterId));
        selectTOCRowByChapterId(chapterId);
    } else {
        qWarning() << "chapter" << chapterId << "is not in the book; opening its first page";
        loadSpineEntry(m_order.first());
    }
    view->clearHistoryAfterLoad();
}

// The saved position of the book being opened, taken once.
QVariantMap MainWindow::savedMark(int bookId) const
{
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    QVariantMap mark = settings->appBookmark().value(ui->widBrowser->bookKey()).toMap();
    if (mark.isEmpty() && bookId <= 0)
        mark = settings->takeSharedImportedBookmark(fileBrowser->ebookFile);
    return mark;
}

// The saved page, found by its path inside the book, wherever it lies;
// without it the saved chapter. False when neither is in the book.
bool MainWindow::openSavedPosition(const QVariantMap &mark, int bookId)
{
    CustomWebView *view = ui->widBrowser;
    if (mark.isEmpty())
        return false;
    qCDebug(lcReader) << "Saved position" << mark;
    const int savedChapter = mark.value(QStringLiteral("chapterId")).toInt();
    QUrl url = savedPageUrl(mark.value(QStringLiteral("pageURL")).toString(), bookId);
    const bool savedPage = !url.isEmpty();
    if (url.isEmpty() && savedChapter != 0)
        url = shownPage(BookUrl::chapterUrl(fileByTocId.value(savedChapter), currentBookFolder));
    if (url.isEmpty())
        return false;
    view->currentChapterId = savedChapter;
    // Before the contents are read the saved chapter names no page yet. Once
    // they are, a saved chapter that names the page is kept; one that does
    // not (0 when the book was closed before its contents came) gives way to
    // the page's own.
    m_chapterAwaitsContents = !m_contentsShown;
    if (m_contentsShown && !isPageOfChapter(url, savedChapter)) {
        const int id = chapterIdOfFile(BookUrl::hrefOf(url, currentBookFolder));
        if (id > 0)
            view->currentChapterId = id;
    }
    view->setPendingScroll(mark.value(QStringLiteral("scrollTo")).toFloat());
    if (savedPage)
        takeSavedPlace(mark, url);
    m_rowByPlace = url;
    m_shownPage.clear();
    view->setCurrentURL(url);
    followPage(url);
    return true;
}

// Positions saved since the reader kept them name the text at the top of the
// view and the occurrence of a spine item that is in the spine more than once.
void MainWindow::takeSavedPlace(const QVariantMap &mark, const QUrl &url)
{
    bool ok = false;
    const int textOffset = mark.value(QStringLiteral("textOffset")).toInt(&ok);
    if (ok && textOffset >= 0)
        ui->widBrowser->setPendingTextPlace(textOffset, mark.value(QStringLiteral("textStart")).toDouble());
    const int place = m_order.indexOfSpinePlace(mark.value(QStringLiteral("spinePlace"), -1).toInt(&ok));
    if (ok && place >= 0 && m_order.indexOf(BookUrl::hrefOf(url, currentBookFolder), place) == place)
        m_spineIndex = place;
}

// The file a contents href or page URL names, relative to the package folder,
// decoded and without fragment.
QString MainWindow::pageFile(const QString &href) const
{
    return BookUrl::fileOfHref(href);
}

// Every row that has rows below it, as expandAll would; but the tree, which
// lays itself out once after a new model anyway, does not keep a persistent
// index and send a signal for each row of a long table of contents.
void MainWindow::expandContents(const ContentsTree &contents)
{
    for (TreeItem *row : contents.rows)
        if (row->childCount() > 0)
            ui->treTOC->expand(tocModel->rowIndex(row));
}

// The contents rows in tree order with the file each names and its place in
// the spine (-1 when it has none), for the selection that follows the page:
// the n-th row naming a file stands for the file's n-th place in the spine
// (its last when the contents name it more often).
void MainWindow::placeContentsRows(const ContentsTree &contents)
{
    m_contentsRows.clear();
    QHash<QString, QVector<int>> places;
    for (int i = 0; i < m_order.size(); ++i) {
        places[m_order.at(i).file].append(i);
        if (m_order.at(i).itemFile != m_order.at(i).file)
            places[m_order.at(i).itemFile].append(i);
    }
    QHash<QString, int> rowsNaming;
    m_contentsRows.reserve(contents.rows.size());
    for (int i = 0; i < contents.rows.size(); ++i) {
        const QString &file = contents.files.at(i);
        const auto filePlaces = places.constFind(file);
        const int seen = rowsNaming[file]++;
        const int place = filePlaces == places.cend() ? -1 : filePlaces->at(qMin(seen, filePlaces->size() - 1));
        m_contentsRows.append({tocModel->rowIndex(contents.rows.at(i)), file, place, contents.fragments.at(i)});
    }
}

// The spine place and the contents selection follow the page shown: the row
// already selected when it names the page's file at its place in the spine,
// else the first naming it there, else of those naming it the last before
// that place (a copy of an item the spine lists more often than the contents
// name it), else the first naming it, else the nearest before it in spine
// order. A page outside the spine keeps the selection.
void MainWindow::followPage(const QUrl &url)
{
    const QString file = BookUrl::hrefOf(url, currentBookFolder);
    if (file.isEmpty())
        return;
    const int place = m_order.indexOf(file, m_spineIndex);
    if (place >= 0)
        m_spineIndex = place;
    const QString item = spineItemFile(file);
    const auto names = [&file, &item](const ContentsRow &row) { return row.file == file || row.file == item; };
    const auto nearer = [place](const ContentsRow &row, const ContentsRow &than) {
        if (than.place == place || row.place == place)
            return row.place == place && than.place != place;
        return row.place >= 0 && row.place < place && (than.place < 0 || than.place > place || row.place > than.place);
    };
    const ContentsRow *current = contentsRow(ui->treTOC->currentIndex());
    if (current && names(*current) && (place < 0 || current->place == place))
        return;
    const ContentsRow *naming = nullptr;
    const ContentsRow *nearest = nullptr;
    for (const ContentsRow &row : qAsConst(m_contentsRows)) {
        if (names(row)) {
            if (!naming || nearer(row, *naming))
                naming = &row;
            continue;
        }
        if (place >= 0 && row.place >= 0 && row.place < place && (!nearest || row.place >= nearest->place))
            nearest = &row;
    }
    if (naming) {
        if (naming != current && (!current || !names(*current) || nearer(*naming, *current)))
            selectRow(naming->index);
        return;
    }
    if (place >= 0)
        selectRow(nearest ? QModelIndex(nearest->index) : QModelIndex());
}

const MainWindow::ContentsRow *MainWindow::contentsRow(const QModelIndex &row) const
{
    for (const ContentsRow &entry : m_contentsRows)
        if (entry.index == row)
            return &entry;
    return nullptr;
}

// However the page was reached (a link, the history, a search hit), the
// steps go on from its place in the spine.
void MainWindow::pageShown(const QUrl &url)
{
    const int place = m_order.indexOf(BookUrl::hrefOf(url, currentBookFolder), m_spineIndex);
    if (place >= 0)
        m_spineIndex = place;
    m_shownPage = url;
    if (url != m_rowByPlace)
        m_rowByPlace.clear();
    else if (m_contentsShown)
        selectRowByPlace();
}

void MainWindow::followPlaceRead()
{
    if (m_contentsShown)
        selectRowByPlace();
}

// Of the rows naming the page's file at its place in the spine, the last
// whose target starts at or before the text at the start of the view (its
// top; in vertical writing the side the first line stands on). The spine
// entries right after the file's own that name places in it (manifest items
// with a fragment) are that place too: next steps over all of them at once.
void MainWindow::selectRowByPlace()
{
    m_rowByPlace.clear();
    CustomWebView *view = ui->widBrowser;
    const QString file = BookUrl::hrefOf(view->url(), currentBookFolder);
    const int place = m_order.indexOf(file, m_spineIndex);
    const auto atPlace = [this, place, after = m_order.nextFile(place)](int entry) {
        return place < 0 || entry == place || (entry >= 0 && m_order.nextFile(entry) == after);
    };
    QVector<const ContentsRow *> rows;
    QStringList ids;
    for (const ContentsRow &row : qAsConst(m_contentsRows)) {
        if (row.file == file && atPlace(row.place)) {
            rows << &row;
            ids << scriptStringLiteral(row.fragment);
        }
    }
    if (rows.size() < 2)
        return;
    bool ok = false;
    const int found = view->runJavaScript(QStringLiteral("textPlace.lastStarted([%1])").arg(ids.join(QLatin1Char(','))))
                              .toInt(&ok);
    if (ok && found >= 0 && found < rows.size())
        selectRow(rows.at(found)->index);
}

void MainWindow::selectRow(const QModelIndex &row)
{
    ui->treTOC->setCurrentIndex(row);
    currentTocIndex = row.parent();
}

// The spine item's own file when file is shown for it (its picture page or
// its fallback), else file.
QString MainWindow::spineItemFile(const QString &file) const
{
    const int place = m_order.indexOf(file, m_spineIndex);
    return place >= 0 ? m_order.at(place).itemFile : file;
}

// The chapter id of the first contents row naming the file, or the spine
// item it is shown for; 0 when none has one.
int MainWindow::chapterIdOfFile(const QString &file) const
{
    const QString item = spineItemFile(file);
    for (const ContentsRow &row : m_contentsRows) {
        const bool names = row.file == file || row.file == item;
        const int id = names ? tocIdByFile.value(tocModel->contentData(row.index, 0).toString(), 0) : 0;
        if (id > 0)
            return id;
    }
    return 0;
}

int MainWindow::chapterIdOfPage(const QUrl &url) const
{
    const int current = ui->widBrowser->currentChapterId;
    if (isPageOfChapter(url, current))
        return current;
    return chapterIdOfFile(BookUrl::hrefOf(url, currentBookFolder));
}

bool MainWindow::isPageOfChapter(const QUrl &url, int chapterId) const
{
    const QString href = fileByTocId.value(chapterId);
    return !href.isEmpty() && pageFile(href) == BookUrl::hrefOf(url, currentBookFolder);
}

// The row after row in a depth-first walk of the tree; invalid after the last.
QModelIndex MainWindow::nextRowInTree(const QModelIndex &row) const
{
    if (tocModel->rowCount(row) > 0)
        return tocModel->index(0, 0, row);
    for (QModelIndex at = row; at.isValid(); at = at.parent())
        if (at.row() + 1 < tocModel->rowCount(at.parent()))
            return tocModel->index(at.row() + 1, 0, at.parent());
    return QModelIndex();
}

// The saved page of an earlier run names a folder that is gone: find the same
// file below the book's id folder of today.
QUrl MainWindow::savedPageUrl(const QString &pageUrl, int bookId) const
{
    const QUrl saved(pageUrl);
    const QString root = BookUrl::bookRoot(currentBookFolder);
    if (root.isEmpty() || !saved.isLocalFile())
        return QUrl();
    const QString path = saved.path(QUrl::FullyDecoded);
    const QString marker = QLatin1Char('/') + QString::number(bookId) + QLatin1Char('/');
    for (int at = path.indexOf(marker); at >= 0; at = path.indexOf(marker, at + 1)) {
        const QString candidate = QDir::cleanPath(root + QLatin1Char('/') + path.mid(at + marker.size()));
        // A spine item saved as itself may be shown through its fallback.
        QUrl url = shownPage(QUrl::fromLocalFile(candidate));
        if (candidate.startsWith(root + QLatin1Char('/'))
            && FileBrowser::isBookFile(url.toLocalFile())
            && BookUrl::isInside(url, currentBookFolder)) {
            url.setFragment(saved.fragment());
            return url;
        }
    }
    return QUrl();
}

// The package of the archive being opened, read once per book, with its
// reading order and rendition.
void MainWindow::readPackage()
{
    // The last book's go on a pool thread.
    ReleaseOnPool(std::move(m_package), std::move(m_order), std::move(m_rendition));
    m_package = EpubPackage();
    m_order = ReadingOrder();
    m_rendition = EpubRendition();
    // Read already while the book was prepared.
    if (fileBrowser->preparedPackage(&m_package, &m_order, &m_rendition))
        return;
    EPUBModel model;
    if (model.open(fileBrowser->ebookFile) != 0)
        qWarning() << "the package of" << fileBrowser->ebookFile << "could not be read";
    m_package = model.package();
    model.close();
    m_order = ReadingOrder(
            m_package, [](const QString &file) { return FileBrowser::isBookFile(currentBookFolder + file); },
            BookLimits::fromSettings());
    m_rendition = EpubRendition(m_package);
}

// The spine as the reader walks it; image entries get a page of their own.
void MainWindow::prepareReadingOrder()
{
    m_spineIndex = -1;
    QString error;
    if (!m_order.writeImagePages(currentBookFolder, m_package.language, writtenRightToLeft(m_package.direction), &error))
        qWarning().noquote() << "an image of the spine is shown bare:" << error;
}

QUrl MainWindow::imagePage(const QUrl &imageUrl) const
{
    const QString file = BookUrl::hrefOf(imageUrl, currentBookFolder);
    QString page;
    QString error;
    if (file.isEmpty()
        || !ReadingOrder::writeImagePage(currentBookFolder, file, m_package.language,
                                         writtenRightToLeft(m_package.direction), &page, &error)) {
        qWarning().noquote() << "no page for the image" << file << error;
        return QUrl();
    }
    return pageUrl(page);
}

QUrl MainWindow::shownPage(const QUrl &url) const
{
    const QString file = BookUrl::hrefOf(url, currentBookFolder);
    const QString shown = file.isEmpty() ? file : m_order.shownFile(file, m_spineIndex);
    if (shown == file)
        return url;
    QUrl page = pageUrl(shown);
    if (!page.isEmpty())
        page.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    return page.isEmpty() ? url : page;
}

QUrl MainWindow::spineItemPage(const QUrl &url) const
{
    const QString file = BookUrl::hrefOf(url, currentBookFolder);
    const QString item = file.isEmpty() ? file : spineItemFile(file);
    const QUrl page = item == file ? QUrl() : pageUrl(item);
    return page.isEmpty() ? url : page;
}

QUrl MainWindow::pageUrl(const QString &file) const
{
    if (file.isEmpty() || currentBookFolder.isEmpty())
        return QUrl();
    const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(currentBookFolder + QLatin1Char('/') + file));
    return BookUrl::isInside(url, currentBookFolder) ? url : QUrl();
}

// A spine entry from its start, or from its end when going back in the paged
// view. An entry without a chapter of its own keeps the chapter id.
void MainWindow::loadSpineEntry(int index, bool atEnd)
{
    CustomWebView *view = ui->widBrowser;
    const QUrl url = index >= 0 && index < m_order.size() ? pageUrl(m_order.at(index).file) : QUrl();
    if (url.isEmpty()) {
        qWarning() << "no page to show for spine entry" << index;
        view->setVisible(true);
        return;
    }
    m_spineIndex = index;
    m_rowByPlace.clear();
    const int id = chapterIdOfFile(m_order.at(index).file);
    if (id > 0)
        view->currentChapterId = id;
    // Before the contents are read no page has a chapter yet.
    m_chapterAwaitsContents = !m_contentsShown;
    if (atEnd)
        view->setPendingScroll(100);
    else if (url == view->url())
        view->setPendingScroll(0);
    view->hide();
    view->setCurrentURL(url);
    followPage(url);
}

void MainWindow::stepForward()
{
    if (paginationMode == 1 && ui->widBrowser->navigateForward(true))
        return;
    const int next = m_order.nextFile(m_spineIndex);
    if (next >= 0)
        loadSpineEntry(next);
}

void MainWindow::stepBackward()
{
    if (paginationMode == 1 && ui->widBrowser->navigateForward(false))
        return;
    const int previous = m_order.previousFile(m_spineIndex);
    if (previous >= 0)
        loadSpineEntry(previous, paginationMode == 1);
}

void MainWindow::loadHref(const QString &href)
{
    CustomWebView *view = ui->widBrowser;
    const QUrl url = BookUrl::chapterUrl(href, currentBookFolder);
    if (href.isEmpty() || url.isEmpty()) {
        qWarning() << "no page for" << href << "- opening the first page of the book";
        loadSpineEntry(m_order.first());
        return;
    }
    const int id = tocIdByFile.value(href, 0);
    if (id > 0)
        view->currentChapterId = id;
    view->hide();
    view->setCurrentURL(url);
}

void MainWindow::generateTOCHelper(QVariantList serverToc, QVariantList epubToc)
{
    // One walk of the service's contents for all entries, not one per entry.
    const ServiceChapterIds serviceIds(serverToc);
    for (const QVariant &entry : epubToc) {
        const QString content = entry.toMap().value(QStringLiteral("content")).toString();
        const int id = serviceIds.idOf(content);
        if (id > 0) {
            fileByTocId.insert(id, content);
            tocIdByFile.insert(content, id);
        } else {
            qCDebug(lcBookOpen).noquote() << "WARNING: No id found for " << QLatin1Char('"') + content + QLatin1Char('"');
            qCDebug(lcBookOpen) << "Request data: " << entry;
        }
    }
}

int MainWindow::findTocIdByDestination(QVariantList toc, QString destination)
{
    for (const QVariant &item : toc) {
        const QVariantMap entry = item.toMap();
        if (entry.value(QStringLiteral("destination")).toString() == destination)
            return entry.value(QStringLiteral("id")).toInt();
        if (entry.contains(QStringLiteral("children"))) {
            const int id = findTocIdByDestination(entry.value(QStringLiteral("children")).toList(), destination);
            if (id > 0)
                return id;
        }
    }
    return -1;
}

void MainWindow::selectTOCRowByChapterId(int chapterId)
{
    recuirsiveSelectTOCRowByStructure(chapterId, QModelIndex());
}

bool MainWindow::recuirsiveSelectTOCRowByStructure(int chapterId, QModelIndex parent)
{
    if (!tocModel)
        return false;
    for (int row = 0; row < tocModel->rowCount(parent); ++row) {
        const QModelIndex index = tocModel->index(row, 0, parent);
        const int id = tocIdByFile.value(tocModel->contentData(index, 0).toString(), 0);
        if (id == chapterId) {
            ui->treTOC->setCurrentIndex(index);
            currentTocIndex = index.parent();
            return true;
        }
        if (tocModel->rowCount(index) > 0 && recuirsiveSelectTOCRowByStructure(chapterId, index))
            return true;
    }
    return false;
}

// The reading position as the settings keep it: "chapterId", "pageURL" and
// "scrollTo" (whole percent of the scroll range), which every version reads;
// where known also "textOffset", the number of characters of the page's text
// (its text nodes in document order) before the first one at the start of the
// view (its top, its right or left edge in vertical writing), "textStart", the
// pixels from that edge to that character (below 0 when its line was cut
// there), and
// "spinePlace", the place in the spine of the item shown, which tells apart
// the occurrences of an item the spine holds more than once.
void MainWindow::savePositionOnPage()
{
    CustomWebView *view = ui->widBrowser;
    QVariantMap mark;
    mark.insert(QStringLiteral("chapterId"), view->currentChapterId);
    mark.insert(QStringLiteral("pageURL"), view->url().toString());
    mark.insert(QStringLiteral("scrollTo"), view->getScrollPercentage());
    double textStart = 0;
    const int textOffset = view->textPlaceAtStart(&textStart);
    if (textOffset >= 0) {
        mark.insert(QStringLiteral("textOffset"), textOffset);
        mark.insert(QStringLiteral("textStart"), textStart);
    }
    const QString file = BookUrl::hrefOf(view->url(), currentBookFolder);
    if (m_spineIndex >= 0 && m_order.indexOf(file, m_spineIndex) == m_spineIndex)
        mark.insert(QStringLiteral("spinePlace"), m_order.at(m_spineIndex).spinePlace);
    qCDebug(lcReader) << "Save position" << mark;
    Singleton<TmpAppSettings>::instance()->addToBookmark(view->bookKey(), mark);
}

// The place shown, once the page has been shown a while and whenever it has
// moved since; not while another page is on its way.
void MainWindow::keepPlaceRead()
{
    CustomWebView *view = ui->widBrowser;
    if (loadingDialog || m_stkMain->currentIndex() != 1 || view->url() != m_shownPage)
        return;
    const QPoint place = view->page()->mainFrame()->scrollPosition();
    if (m_keptPlace == place)
        return;
    m_keptPlace = place;
    savePositionOnPage();
}

void MainWindow::on_tabChapters_currentChanged(int index)
{
    if (index != 0)
        return;
    closeBook();
}

// A book whose first page is shown can still fail: an entry unpacked after it
// is damaged. It is closed as on the way back to the library (its folder is
// gone already) and the user told. A book failing while it opens is reported
// by openBook.
void MainWindow::bookPreparationFailed(QString ebookFileName, int bookId)
{
    if (loadingDialog || m_stkMain->currentIndex() != 1 || ui->widBrowser->bookId != bookId)
        return;
    qWarning() << "the book" << ebookFileName << "failed while it was read; closing it";
    closeBook();
    showBookNotOpened();
}

void MainWindow::closeBook()
{
    emit bookWatchEnds();
    m_placeCheck->stop();
    savePositionOnPage();
    ui->tabChapters->setCurrentIndex(1);
    m_stkMain->setCurrentIndex(0);
    currentTocIndex = QModelIndex();
    ui->txtSearchInPage->setText(QString());
    disconnect(searchIndexOpening);
    m_searchIndexOpen = false;
    bookSearch->deleteDB();
    // A book still being unpacked stops, and its preparer removes the folder.
    if (!fileBrowser->cancelPreparation())
        removeBookFolder();
    MediaFileGuard::setBookFolder(QString());
    showPageButtons(false);
    QWebSettings::clearMemoryCaches();
    ui->widBrowser->setHtml(QStringLiteral("<html></html>"), QUrl());
}

// Only the open book's id folder inside the private temporary folder goes.
void MainWindow::removeBookFolder()
{
    const QString root = BookUrl::bookRoot(currentBookFolder);
    if (root.isEmpty()) {
        qWarning() << "not removing" << currentBookFolder << "- not an unpacked book";
        return;
    }
    // Thousands of files for a long book: removed on the remover's thread,
    // which the next unpacking into this folder waits for.
    qCDebug(lcReader) << "Remove book folder" << root;
    BookFolderRemover::removeLater(root);
}

bool MainWindow::removeDir(const QString &dirName)
{
    return BookFolderRemover::removeTree(dirName);
}

// Navigation.

void MainWindow::loadRow(const QModelIndex &row)
{
    ui->treTOC->setCurrentIndex(row);
    m_rowByPlace.clear();
    // A row names its own occurrence of a spine item that is there more than once.
    const ContentsRow *entry = contentsRow(row);
    if (entry && entry->place >= 0)
        m_spineIndex = entry->place;
    loadHref(tocModel ? tocModel->contentData(row, 0).toString() : QString());
}

void MainWindow::on_treTOC_clicked(QModelIndex index)
{
    loadRow(ui->treTOC->currentIndex().isValid() ? ui->treTOC->currentIndex() : index);
    const QModelIndex current = ui->treTOC->currentIndex();
    currentTocIndex = tocModel->rowCount(current) > 0 ? current : current.parent();
}

// Next and previous walk the spine. In a right-to-left book the pages
// progress to the left: the left button and key go on, the right ones back.
void MainWindow::on_btnFwd_clicked()
{
    if (m_order.rightToLeft())
        stepBackward();
    else
        stepForward();
}

void MainWindow::on_btnPrev_clicked()
{
    if (m_order.rightToLeft())
        stepForward();
    else
        stepBackward();
}

// Left and right as the header's buttons; page down and up as the page's.
void MainWindow::keyPressed(Qt::Key key)
{
    if (key == Qt::Key_Left)
        on_btnPrev_clicked();
    else if (key == Qt::Key_Right)
        on_btnFwd_clicked();
    else if (key == Qt::Key_PageDown)
        stepForward();
    else if (key == Qt::Key_PageUp)
        stepBackward();
}

void MainWindow::on_btnNavHome_clicked()
{
    if (!tocModel)
        return;
    const QModelIndex first = tocModel->index(0, 0);
    loadRow(first);
    currentTocIndex = tocModel->rowCount(first) > 0 ? first : QModelIndex();
}

void MainWindow::on_btnNavBack_clicked()
{
    followHistory(true);
}

void MainWindow::on_btnNavForwared_clicked()
{
    followHistory(false);
}

// A page reached through the history selects its chapter (one outside the
// table of contents belongs to no chapter) and takes the occurrence in the
// spine it was left at; the contents row then names the place returned to.
void MainWindow::followHistory(bool back)
{
    const CustomWebView::HistoryStep step = ui->widBrowser->stepThroughHistory(back);
    const QUrl &url = step.url;
    if (!url.scheme().contains(QLatin1String("file")))
        return;
    const QString file = BookUrl::hrefOf(url, currentBookFolder);
    if (step.spineEntry >= 0 && m_order.indexOf(file, step.spineEntry) == step.spineEntry)
        m_spineIndex = step.spineEntry;
    const int id = chapterIdOfPage(url);
    if (id > 0) {
        selectTOCRowByChapterId(id);
        ui->widBrowser->currentChapterId = id;
    }
    if (step.loads) {
        m_rowByPlace = url;
        return;
    }
    followPlaceRead();
}

int MainWindow::spineEntryShown() const
{
    return m_spineIndex;
}

void MainWindow::on_btnZoomIn_clicked()
{
    if (ui->widBrowser->isSvgPage)
        zoomFixedLayout(QStringLiteral("zoom.increase(true)"));
    else
        zoomText(1);
}

void MainWindow::on_btnZoomOut_clicked()
{
    if (ui->widBrowser->isSvgPage)
        zoomFixedLayout(QStringLiteral("zoom.decrease(true)"));
    else
        zoomText(-1);
}

// A failed page call keeps the last level the page reported.
void MainWindow::zoomFixedLayout(const QString &call)
{
    const QVariant step = ui->widBrowser->runJavaScript(call);
    bool ok = false;
    const double value = step.toDouble(&ok);
    if (ok && step.type() != QVariant::String && value >= 0 && value <= 7)
        zoomLevel = int(value);
    else
        qWarning() << "zoom step not changed; the page answered" << step;
    ui->widBrowser->centerHorizontalScroll();
}

// Text zoom moves in tenths between half and three times the size.
void MainWindow::zoomText(int tenthsStep)
{
    const int tenths = qBound(5, qRound(ui->widBrowser->textSizeMultiplier() * 10) + tenthsStep, 30);
    ui->widBrowser->setTextZoom(tenths / 10.0);
}

void MainWindow::on_btnViewMode_clicked()
{
    const bool paged = paginationMode == 0;
    showViewMode(paged);
    ui->widBrowser->setPaginationMode(paged);
}

void MainWindow::showViewMode(bool paged)
{
    ui->btnViewMode->setIcon(QIcon(paged ? QStringLiteral(":/images/scroll-mode.png")
                                         : QStringLiteral(":/images/page-mode.png")));
    ui->btnViewMode->setToolTip(paged ? tr("Switch to Scroll Mode") : tr("Switch to Pagination Mode"));
    paginationMode = paged ? 1 : 0;
}

// In-book search.

QString MainWindow::getSearchText()
{
    const QString text = ui->txtSearchInPage->text();
    return text.size() > 2 ? text : QString();
}

void MainWindow::on_txtSearchInPage_textChanged(QString arg1)
{
    // A newer search ends the listing of an older one that is still running.
    const int generation = ++searchGeneration;
    QWidget *list = ui->splitter_2->widget(1);
    // Marking adds to the marks already there: an older text's go first.
    ui->widBrowser->findText(QString(), QWebPage::HighlightAllOccurrences);
    if (arg1.size() < 3) {
        list->hide();
        return;
    }
    ui->widBrowser->findText(arg1, QWebPage::HighlightAllOccurrences);
    list->show();
    const int width = ui->txtSearchInPage->width() + 20;
    list->setFixedWidth(width);
    list->resize(width, list->height());
    list->setMinimumWidth(width);
    list->setMaximumWidth(width);
    ui->splitter_2->handle(1)->adjustSize();

    if (ui->lstSearchResult->count() > 0 && ui->lstSearchResult->currentItem())
        ui->lstSearchResult->currentItem()->setSelected(false);
    ui->lstSearchResult->clear();
    if (!m_searchIndexOpen && m_stkMain->currentIndex() == 1)
        openSearchIndex(ui->widBrowser->bookId);
    if (!bookSearch->isSearchable()) {
        addSearchMessage(tr("This book cannot be searched"));
        return;
    }
    bool incomplete = false;
    const QVariantList results = bookSearch->search(arg1, &incomplete);
    if (generation != searchGeneration)
        return;
    // A search stopped early found nothing yet, which is not "no results".
    if (results.isEmpty() && !incomplete)
        addSearchMessage(tr("No results"));
    for (const QVariant &result : results) {
        QCoreApplication::processEvents();
        if (generation != searchGeneration)
            return;
        addSearchResult(result.toMap());
    }
    if (incomplete)
        addSearchMessage(tr("Not all results are shown"));
}

// A line of the result list that leads nowhere.
void MainWindow::addSearchMessage(const QString &text)
{
    auto *item = new QListWidgetItem(text, ui->lstSearchResult);
    item->setFlags(Qt::NoItemFlags);
    item->setTextAlignment(Qt::AlignCenter);
    item->setSizeHint(QSize(0, 75));
}

void MainWindow::addSearchResult(const QVariantMap &result)
{
    qCDebug(lcReader) << "Search result" << result;
    QListWidgetItem *item = new QListWidgetItem(ui->lstSearchResult, QListWidgetItem::Type);
    item->setSizeHint(QSize(0, 75));
    item->setData(Qt::UserRole + 1, result.value(QStringLiteral("url")));
    item->setData(Qt::UserRole + 2, result.value(QStringLiteral("resNumber")).toInt());
    // The snippet comes escaped from the index; the title is escaped here.
    QLabel *label = new QLabel(QStringLiteral("<i>") + result.value(QStringLiteral("searchText")).toString()
                               + QStringLiteral("</i><br/><br/><b>")
                               + result.value(QStringLiteral("title")).toString().toHtmlEscaped()
                               + QStringLiteral("</b>"));
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet(QStringLiteral("padding:5px;"));
    label->setWordWrap(true);
    ui->lstSearchResult->setItemWidget(item, label);
}

void MainWindow::on_lstSearchResult_itemClicked(QListWidgetItem *item)
{
    const QUrl url = BookUrl::chapterUrl(item->data(Qt::UserRole + 1).toString(), currentBookFolder);
    qCDebug(lcReader) << "Navigate to" << url;
    if (url.isEmpty())
        return;
    // In the page shown the click goes to its hit again, never to the start.
    ui->widBrowser->searchHitIndex = item->data(Qt::UserRole + 2).toInt();
    ui->widBrowser->hide();
    ui->widBrowser->setCurrentURL(url);
}

void MainWindow::on_lstSearchResult_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    if (!current)
        return;
    const QUrl url = BookUrl::chapterUrl(current->data(Qt::UserRole + 1).toString(), currentBookFolder);
    qCDebug(lcReader) << "Navigate to" << url;
    if (url.isEmpty())
        return;
    ui->widBrowser->searchHitIndex = current->data(Qt::UserRole + 2).toInt();
    ui->widBrowser->hide();
    ui->widBrowser->linkClicked(url);
}

// The annotation list.

namespace {

const int kAnchorIdRole = Qt::UserRole + 1;

} // namespace

NotesHighlightsCell *MainWindow::annotationCell(QListWidgetItem *item) const
{
    return qobject_cast<NotesHighlightsCell *>(ui->lstAnnotation->itemWidget(item));
}

// The current row must never outlive its item: removing rows or clearing the
// list drops it.
void MainWindow::connectAnnotationList()
{
    QAbstractItemModel *model = ui->lstAnnotation->model();
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { currentAnnotationItem = nullptr; });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        const int row = currentAnnotationItem ? ui->lstAnnotation->row(currentAnnotationItem) : -1;
        if (row >= first && row <= last)
            currentAnnotationItem = nullptr;
    });
    connect(ui->widBrowser, &QWebView::loadFinished, this, &MainWindow::updateAnnotationActions);
    updateAnnotationActions();
    ui->lstAnnotation->viewport()->installEventFilter(this);
}

QListWidgetItem *MainWindow::appendAnnotationRow(const QVariantMap &record, const QVariant &anchorId)
{
    auto *item = new QListWidgetItem;
    auto *cell = new NotesHighlightsCell;
    cell->setData(record);
    item->setData(kAnchorIdRole, anchorId);
    fitAnnotationRow(item, cell);
    ui->lstAnnotation->addItem(item);
    ui->lstAnnotation->setItemWidget(item, cell);
    connect(cell, SIGNAL(selectedAnnotation(int, QString, float)), this, SLOT(selectedAnnotation(int, QString, float)));
    connect(cell, SIGNAL(deleteCurrentAnnotation(qlonglong, QString)), this,
            SLOT(deleteAnnotationFromMenu(qlonglong, QString)));
    return item;
}

// Copying the index out of the archive takes a while on a large book; the
// first page is shown first. Searching before then finds nothing, as for a
// book without an index.
void MainWindow::openSearchIndexAfterFirstPage(int bookId)
{
    disconnect(searchIndexOpening);
    m_searchIndexOpen = false;
    searchIndexOpening = connect(ui->widBrowser->page(), &QWebPage::loadFinished, this, [this, bookId]() {
        disconnect(searchIndexOpening);
        QTimer::singleShot(0, this, [this, bookId]() {
            if (!m_searchIndexOpen && m_stkMain->currentIndex() == 1 && ui->widBrowser->bookId == bookId)
                openSearchIndex(bookId);
        });
    });
}

// A search typed before the first page was shown opens the index at once.
void MainWindow::openSearchIndex(int bookId)
{
    disconnect(searchIndexOpening);
    m_searchIndexOpen = true;
    bookSearch->initBook(bookId, bookId > 0 ? QString() : fileBrowser->ebookFile);
}

void MainWindow::addElementsToAnnotation(QVariantMap annotations, int kind)
{
    if (kind == 1)
        ui->widBrowser->highlights = annotations;
    else if (kind == 2)
        ui->widBrowser->notes = annotations;

    for (auto it = annotations.cbegin(); it != annotations.cend(); ++it) {
        const QVariantMap record = it.value().toMap();
        if (Annotations::readsTrue(record.value(QStringLiteral("deleted"))))
            continue;
        const QString signature = record.value(QStringLiteral("data")).toString();
        if (signature.isEmpty()) {
            qCDebug(lcReader) << "CRITICAL DATABASE ISSUE!!!! " << record.value(QStringLiteral("id"));
            continue;
        }
        const QString anchorId = Annotations::anchorIdText(signature);
        if (anchorId.isEmpty()) {
            qWarning() << "Annotation" << it.key() << "left out of the list: its signature has no anchor id";
            continue;
        }
        appendAnnotationRow(record, anchorId);
    }
}

void MainWindow::addAnnotationCell(QVariantMap record)
{
    currentAnnotationItem = appendAnnotationRow(record, record.value(QStringLiteral("id")).toLongLong());
}

void MainWindow::newAnnotationAdded(QVariantMap data, int type)
{
    const QVariant cType = data.value(QStringLiteral("cType"));
    const bool opened = cType.isValid() && !cType.isNull();
    if (opened || Annotations::readsTrue(data.value(QStringLiteral("fromEditing")))) {
        makeAnnotationCellCurrent(data.value(opened ? QStringLiteral("id") : QStringLiteral("noteId")).toLongLong());
        return;
    }
    const QString name = data.value(QStringLiteral("name")).toString();
    QVariantMap record;
    record.insert(QStringLiteral("type"), type == 1 ? QStringLiteral("highlight") : QStringLiteral("note"));
    record.insert(QStringLiteral("text"), name.isEmpty() ? data.value(QStringLiteral("text")).toString() : name);
    record.insert(QStringLiteral("category"), data.value(QStringLiteral("category")).toInt());
    record.insert(QStringLiteral("data"), data.value(QStringLiteral("data")).toString());
    record.insert(QStringLiteral("id"), data.value(QStringLiteral("id")).toLongLong());
    record.insert(QStringLiteral("tocId"), data.value(QStringLiteral("tocId")).toString());
    record.insert(QStringLiteral("percentage"), data.value(QStringLiteral("percentage")).toFloat());
    record.insert(QStringLiteral("bookId"), ui->widBrowser->bookId);
    addAnnotationCell(record);
}

// With several rows of one anchor id the last visible one wins; a row hidden
// while its highlight turns into a note is left alone.
void MainWindow::makeAnnotationCellCurrent(qlonglong anchorId)
{
    for (int row = 0; row < ui->lstAnnotation->count(); ++row) {
        QListWidgetItem *item = ui->lstAnnotation->item(row);
        if (!item->isHidden() && item->data(kAnchorIdRole).toLongLong() == anchorId)
            currentAnnotationItem = item;
    }
}

void MainWindow::updateCurrentAnnotationCell(QVariantMap record)
{
    if (!currentAnnotationItem)
        return;
    NotesHighlightsCell *cell = annotationCell(currentAnnotationItem);
    cell->setData(record);
    fitAnnotationRow(currentAnnotationItem, cell);
}

void MainWindow::updateCategoryColor(int category)
{
    qCDebug(lcReader) << "Update current annotation cell to category" << category;
    if (!currentAnnotationItem)
        return;
    NotesHighlightsCell *cell = annotationCell(currentAnnotationItem);
    cell->updateCategory(category);
    fitAnnotationRow(currentAnnotationItem, cell);
}

// A card is as tall as its text wrapped at the panel's width. No preferred
// width: Qt drops a size hint whose width is unset, so 0.
void MainWindow::fitAnnotationRow(QListWidgetItem *item, const NotesHighlightsCell *cell)
{
    const QSize size(0, cell->rowHeight(ui->lstAnnotation->viewport()->width()));
    if (item->sizeHint() != size)
        item->setSizeHint(size);
}

void MainWindow::fitAnnotationRows()
{
    for (int row = 0; row < ui->lstAnnotation->count(); ++row) {
        QListWidgetItem *item = ui->lstAnnotation->item(row);
        if (NotesHighlightsCell *cell = annotationCell(item))
            fitAnnotationRow(item, cell);
    }
}

// The panel's width changes with the window, the splitter and the list's
// scroll bar.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (ui && watched == ui->lstAnnotation->viewport() && event->type() == QEvent::Resize)
        fitAnnotationRows();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::refreshAnnotationsScreen()
{
    m_mainScreen->reloadAnnotations();
}

void MainWindow::deleteAnnotationFromMenu(qlonglong id, QString type)
{
    const QMessageBox::StandardButton answer = MessageBoxQueue::ask(
            QMessageBox::Critical, this, QStringLiteral("Delete annotation"),
            QStringLiteral("Do you want to remove selected annotation?"), QMessageBox::No | QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    if (ui->widBrowser->removeAnnotation(id, type))
        deleteAnnotationFromList(id, type);
}

void MainWindow::removeAnnotationCells(qlonglong id, const QString &type)
{
    for (int row = 0; row < ui->lstAnnotation->count();) {
        QListWidgetItem *item = ui->lstAnnotation->item(row);
        NotesHighlightsCell *cell = annotationCell(item);
        const bool kindMatches = type.isEmpty() || (cell && cell->record().value(QStringLiteral("type")) == type);
        if (item->data(kAnchorIdRole).toLongLong() != id || !kindMatches) {
            ++row;
            continue;
        }
        qCDebug(lcReader) << "Remove annotation row" << row << "of" << id;
        ui->lstAnnotation->removeItemWidget(item);
        delete item;
    }
}

void MainWindow::setAnnotationCellsHidden(qlonglong id, const QString &type, bool hidden)
{
    for (int row = 0; row < ui->lstAnnotation->count(); ++row) {
        QListWidgetItem *item = ui->lstAnnotation->item(row);
        NotesHighlightsCell *cell = annotationCell(item);
        if (item->data(kAnchorIdRole).toLongLong() == id && cell
            && cell->record().value(QStringLiteral("type")) == type)
            item->setHidden(hidden);
    }
}

void MainWindow::deleteAnnotationFromList(qlonglong id, QString type)
{
    qCDebug(lcReader) << "Remove annotation cells of" << id;
    removeAnnotationCells(id, QString());
    refreshAnnotationsScreen();
}

void MainWindow::selectedAnnotation(int tocId, QString data, float percentage)
{
    const QString href = fileByTocId.value(tocId);
    if (!href.isEmpty()) {
        ui->widBrowser->currentChapterId = tocId;
        selectTOCRowByChapterId(tocId);
        ui->widBrowser->setPendingScroll(percentage);
        ui->widBrowser->setCurrentURL(BookUrl::chapterUrl(href, currentBookFolder));
        return;
    }

    auto *cell = qobject_cast<NotesHighlightsCell *>(sender());
    const QVariantMap record = cell ? cell->record() : QVariantMap();
    const QString userName = Singleton<TmpAppSettings>::instance()->credentials().value(QStringLiteral("username")).toString();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Annotation Error"),
                    QStringLiteral("Selected annotation refer to a non existing index in book.\nDo you want to remove it?"),
                    QMessageBox::NoButton, this);
    QPushButton *remove = nullptr;
    if (!Annotations::isOtherUsersNote(record, userName))
        remove = box.addButton(tr("Delete"), QMessageBox::DestructiveRole);
    // Neither button takes the reject role: the box has no escape and closes
    // only through a button.
    QPushButton *keep = box.addButton(tr("No"), QMessageBox::ActionRole);
    box.setDefaultButton(keep);
    MessageBoxQueue::exec(&box);
    if (!remove || box.clickedButton() != remove)
        return;
    const qlonglong id = Annotations::anchorIdText(data).toLongLong();
    const QString type = record.value(QStringLiteral("type")).toString();
    if (ui->widBrowser->removeAnnotation(id, type))
        deleteAnnotationFromList(id, type);
}

// Highlights and notes can be made only where they can be kept.
void MainWindow::updateAnnotationActions()
{
    const bool allowed = ui->widBrowser->annotationsAllowed();
    ui->btnHighLight->setEnabled(allowed);
    ui->btnNotes->setEnabled(allowed);
}
