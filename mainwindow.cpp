#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "bookseach.h"
#include "filebrowser.h"
#include "filemanagement.h"
#include "newversionchecker.h"
#include "singleton.h"
#include "tmpappsettings.h"
#include "treemodel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QWebSettings>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , zoomLevel(3)
    , btnSVGPrev(nullptr)
    , btnSVGNext(nullptr)
    , ui(new Ui::MainWindow)
    , fileBrowser(nullptr)
    , fileManagement(nullptr)
    , tocModel(nullptr)
    , currentAnnotationItem(nullptr)
    , bookSearch(nullptr)
    , loadingDialog(nullptr)
    , canClose(false)
    , paginationMode(0)
{
    ui->setupUi(this);
    showMaximized();
    setWindowTitle(QCoreApplication::applicationName() + QLatin1Char(' ')
                   + QCoreApplication::applicationVersion());

    applyWebSettings();

    fileBrowser = new FileBrowser(this);
    fileManagement = new FileManagement(this);

    ui->stkMain->setCurrentIndex(0);
    connectSignals();

    tocModel = new TreeModel(this);
    ui->treTOC->setRootIsDecorated(true);
    ui->treTOC->setHeaderHidden(true);
    ui->lstAnnotation->setMinimumHeight(50);

    ui->lstSearchResult->hide();
    connect(ui->splitter_2, SIGNAL(splitterMoved(int, int)), this, SLOT(splitterMoved(int, int)));

    bookSearch = Singleton<BookSeach>::instance();

    btnSVGPrev = makePageButton("btnSVGPrev");
    btnSVGNext = makePageButton("btnSVGNext");
    connect(btnSVGPrev, SIGNAL(clicked()), this, SLOT(on_btnPrev_clicked()));
    connect(btnSVGNext, SIGNAL(clicked()), this, SLOT(on_btnFwd_clicked()));

    // Shows itself only when a newer version exists, else releases itself.
    new NewVersionChecker(nullptr);
}

MainWindow::~MainWindow()
{
    if (ui->stkMain->currentIndex() == 1)
        savePositionOnPage();
    delete ui;
}

// Book pages are outside input: scripts and images yes, plug-ins no, and a
// local page may not reach out to the network.
void MainWindow::applyWebSettings()
{
    QWebSettings *settings = QWebSettings::globalSettings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled,
                           QCoreApplication::arguments().contains(QStringLiteral("-admin")));
    settings->setAttribute(QWebSettings::AutoLoadImages, true);
}

QPushButton *MainWindow::makePageButton(const char *name)
{
    QPushButton *button = new QPushButton(ui->frmForcedBackground);
    button->setObjectName(QLatin1String(name));
    button->hide();
    button->raise();
    return button;
}

void MainWindow::connectSignals()
{
    connect(fileBrowser, SIGNAL(filePrepared(QString, bool, int, int, bool, float)),
            this, SLOT(filePrepareCompleted(QString, bool, int, int, bool, float)));
    connect(ui->mainScreen, SIGNAL(openBookRequest(QString, int, int, float)),
            this, SLOT(openBook(QString, int, int, float)));
    connect(ui->widBrowser, SIGNAL(titleChanged(QString)), ui->lblPageTitle, SLOT(setText(QString)));
    connect(ui->mainScreen, SIGNAL(appCanBeClose()), this, SLOT(appCanBeClose()));
}

void MainWindow::setButtonsPositions()
{
    const int width = ui->frmForcedBackground->width();
    const int height = ui->frmForcedBackground->height();
    btnSVGPrev->move(width - btnSVGPrev->width() - 20, 20);
    btnSVGNext->move(width - btnSVGNext->width() - 20, height - btnSVGNext->height() - 20);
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
    qDebug() << "Change SVG Mode";
    ui->btnViewMode->setVisible(!svg);
}

void MainWindow::appCanBeClose()
{
    canClose = true;
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    qDebug() << "Close event request";
    if (canClose || Singleton<TmpAppSettings>::instance()->credentials().isEmpty()) {
        event->accept();
        return;
    }
    hide();
    ui->mainScreen->syncBeforeClose();
    event->ignore();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    else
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

// The reader's slots below are filled in with the reader itself.

void MainWindow::requestAddHighlight()
{
}

void MainWindow::requestAddNote()
{
}

void MainWindow::openBook(QString path, int bookId, int chapterId, float percentage)
{
}

void MainWindow::filePrepareCompleted(QString ebookFileName, bool isLocal, int bookId, int myChapter,
                                      bool showFirstPage, float percentage)
{
}

void MainWindow::savePositionOnPage()
{
}

void MainWindow::on_tabChapters_currentChanged(int index)
{
}

void MainWindow::on_treTOC_clicked(QModelIndex index)
{
}

void MainWindow::on_btnPrev_clicked()
{
}

void MainWindow::on_btnFwd_clicked()
{
}

void MainWindow::keyPressed(Qt::Key key)
{
}

void MainWindow::on_btnNavHome_clicked()
{
}

void MainWindow::on_btnNavBack_clicked()
{
}

void MainWindow::on_btnNavForwared_clicked()
{
}

void MainWindow::on_btnZoomIn_clicked()
{
}

void MainWindow::on_btnZoomOut_clicked()
{
}

void MainWindow::on_btnViewMode_clicked()
{
}

void MainWindow::on_txtSearchInPage_textChanged(QString arg1)
{
}

void MainWindow::on_lstSearchResult_itemClicked(QListWidgetItem *item)
{
}

void MainWindow::on_lstSearchResult_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
}

void MainWindow::newAnnotationAdded(QVariantMap data, int type)
{
}

void MainWindow::selectedAnnotation(int tocId, QString data, float percentage)
{
}

void MainWindow::deleteAnnotationFromList(qlonglong id, QString type)
{
}

void MainWindow::deleteAnnotationFromMenu(qlonglong id, QString type)
{
}
