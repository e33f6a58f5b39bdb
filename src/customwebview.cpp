#include "customwebview.h"

#include "appglobals.h"
#include "booknetworkaccessmanager.h"
#include "bookpage.h"
#include "bookurl.h"
#include "filemanagement.h"
#include "mainwindow.h"
#include "scriptliteral.h"
#include "singleton.h"
#include "tmpappsettings.h"
#include "webviewcppbinding.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWebFrame>
#include <QWebSettings>
#include <QtMath>

CustomWebView::CustomWebView(QWidget *parent)
    : QWebView(parent)
    , isSvgPage(false)
    , currentChapterId(0)
    , bookId(0)
    , searchHitIndex(-1)
    , settings(Singleton<TmpAppSettings>::instance())
    , pendingScrollPct(0)
    , binding(nullptr)
    , mainWindow(nullptr)
    , fileManagement(nullptr)
    , menu(nullptr)
    , paginationMode(false)
    , pagedScrollRange(0)
    , pagedScrollValue(0)
    , network(nullptr)
    , pendingScrollSet(false)
    , loadsStarted(0)
    , loadFailureBox(nullptr)
{
    network = new BookNetworkAccessManager(this);
    setPage(new BookPage(network, this));
    page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(page(), SIGNAL(linkClicked(QUrl)), this, SLOT(linkClicked(QUrl)));
    connect(page(), SIGNAL(loadFinished(bool)), this, SLOT(pageLoadCompleted(bool)));

    binding = new WebViewCPPBinding(this);
    // A chapter may not read local files by script, whatever the global settings say.
    page()->settings()->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    page()->settings()->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);

    connect(binding, SIGNAL(highlightAddedWithData(QVariantMap)), this, SLOT(customizeHighlightWithData(QVariantMap)));
    connect(binding, SIGNAL(noteAddedWithData(QVariantMap, bool)), this, SLOT(customizeNoteWithData(QVariantMap, bool)));
    connect(page()->mainFrame(), SIGNAL(javaScriptWindowObjectCleared()),
            this, SLOT(mainFrame_javaScriptWindowObjectCleared()));
    fileManagement = new FileManagement(this);
    connect(this, SIGNAL(loadStarted()), this, SLOT(loadStarted()));
}

CustomWebView::~CustomWebView() = default;

void CustomWebView::setMainWindow(MainWindow *window)
{
    mainWindow = window;
    createContextMenu();
}

bool CustomWebView::showsBookPage() const
{
    const QUrl shown = page()->mainFrame()->url();
    return BookUrl::isInside(shown, currentBookFolder) && BookUrl::isPageDocument(shown.path());
}

void CustomWebView::mainFrame_javaScriptWindowObjectCleared()
{
    if (showsBookPage())
        page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("qml"), binding);
}

void CustomWebView::loadStarted()
{
    ++loadsStarted;
    page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAsNeeded);
}

void CustomWebView::pageLoadCompleted(bool ok)
{
    if (!ok) {
        showLoadFailure();
        return;
    }
    const bool bookPage = showsBookPage();
    isSvgPage = false;
    if (bookPage) {
        for (const QString &script : injectCustomJS())
            runJavaScript(script);
        isSvgPage = runJavaScript(QStringLiteral("getPageType()")).toBool();
    }
    if (isSvgPage) {
        const int zoom = mainWindow ? mainWindow->zoomLevel : 3;
        runJavaScript(QStringLiteral("zoom.setSize(") + QString::number(zoom) + QStringLiteral(",true)"));
        centerHorizontalScroll();
        setFocus(Qt::OtherFocusReason);
    }
    if (mainWindow) {
        mainWindow->setSVGMode(isSvgPage);
        const bool buttons = isSvgPage || paginationMode;
        mainWindow->btnSVGNext->setVisible(buttons);
        mainWindow->btnSVGPrev->setVisible(buttons);
    }
    setVisible(true);
    if (bookPage && currentChapterId > 0)
        passAnnotations();
    applySearchHitOrPosition();
    if (bookPage)
        applyViewMode();
}

void CustomWebView::passAnnotations()
{
    qDebug() << "currentChapterId " << currentChapterId;
    const QString chapter = scriptStringLiteral(QString::number(currentChapterId));
    const QString highlightList = QString::fromUtf8(serializer.serialize(mapToList(highlights)));
    runJavaScript(QStringLiteral("setHighlights(") + scriptStringLiteral(highlightList) + QLatin1Char(',') + chapter
                  + QLatin1Char(')'));
    const QString noteList = QString::fromUtf8(serializer.serialize(mapToList(notes)));
    runJavaScript(QStringLiteral("setNotes(") + scriptStringLiteral(noteList) + QLatin1Char(',') + chapter
                  + QLatin1Char(')'));
}

void CustomWebView::applySearchHitOrPosition()
{
    if (searchHitIndex < 0) {
        scrollToSavedPosition();
        return;
    }
    const QString text = mainWindow ? mainWindow->getSearchText() : QString();
    for (int i = 0; i <= searchHitIndex; ++i)
        findText(text);
    searchHitIndex = -1;
}

// The paged view turns pages by whole view heights from the position the
// page has after the restored position or search hit.
void CustomWebView::applyViewMode()
{
    QWebFrame *frame = page()->mainFrame();
    if (paginationMode) {
        pagedScrollRange = frame->scrollBarMaximum(Qt::Vertical) - frame->scrollBarMinimum(Qt::Vertical);
        pagedScrollValue = frame->scrollBarValue(Qt::Vertical);
        qDebug() << "ScrollSize " << pagedScrollRange << " Scroll Value: " << pagedScrollValue;
        runJavaScript(QStringLiteral("document.body.style.overflow = 'hidden';"));
        frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    } else {
        runJavaScript(QStringLiteral("document.body.style.overflow = 'visible';"));
    }
}

// A load that was not replaced by a newer one has failed: the reader shows
// the view again and says so instead of staying blank.
void CustomWebView::showLoadFailure()
{
    setVisible(true);
    const int started = loadsStarted;
    QTimer::singleShot(0, this, [this, started]() {
        if (loadsStarted != started)
            return;
        qWarning().noquote() << "page not loaded:" << page()->mainFrame()->requestedUrl().toString(QUrl::RemoveQuery);
        if (!loadFailureBox) {
            loadFailureBox = new QMessageBox(QMessageBox::Warning, tr("Page not shown"),
                                             tr("This page of the book could not be loaded."), QMessageBox::Ok, this);
            loadFailureBox->setObjectName(QStringLiteral("loadFailureBox"));
        }
        loadFailureBox->show();
    });
}

void CustomWebView::setPaginationMode(bool on)
{
    if (mainWindow) {
        mainWindow->btnSVGNext->setVisible(on);
        mainWindow->btnSVGPrev->setVisible(on);
    }
    paginationMode = on;
    reload();
}

float CustomWebView::getScrollPercentage()
{
    QWebFrame *frame = page()->mainFrame();
    int range = frame->scrollBarMaximum(Qt::Vertical) - frame->scrollBarMinimum(Qt::Vertical);
    int value = frame->scrollBarValue(Qt::Vertical);
    // Without its scroll bar the paged view keeps its own range.
    if (paginationMode && frame->scrollBarPolicy(Qt::Vertical) == Qt::ScrollBarAlwaysOff) {
        range = pagedScrollRange;
        value = frame->scrollPosition().y();
    }
    if (range <= 0)
        return 0;
    return float(qBound(0, value, range) * 100 / range); // NOLINT(bugprone-integer-division): whole percent, held as a float
}

void CustomWebView::centerHorizontalScroll()
{
    QWebFrame *frame = page()->mainFrame();
    frame->setScrollBarValue(Qt::Horizontal,
                             (frame->scrollBarMaximum(Qt::Horizontal) - frame->scrollBarMinimum(Qt::Horizontal)) / 2);
}

void CustomWebView::setPendingScroll(float percent)
{
    pendingScrollPct = percent;
    pendingScrollSet = !qIsNaN(percent);
}

bool CustomWebView::hasPendingScroll() const
{
    return pendingScrollSet;
}

void CustomWebView::scrollToSavedPosition()
{
    if (!pendingScrollSet)
        return;
    pendingScrollSet = false;
    const double percent = pendingScrollPct;
    pendingScrollPct = 0;
    QWebFrame *frame = page()->mainFrame();
    const int range = frame->scrollBarMaximum(Qt::Vertical) - frame->scrollBarMinimum(Qt::Vertical);
    const int value = int(double(range) * percent / 100.0);
    page()->currentFrame()->setScrollBarValue(Qt::Vertical, value);
}

QVariant CustomWebView::runJavaScript(const QString &script)
{
    return page()->mainFrame()->evaluateJavaScript(script);
}

QVariantList CustomWebView::mapToList(QVariantMap map)
{
    QVariantList list;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        list.append(it.value().type() == QVariant::Map ? it.value() : QVariant(QVariantMap()));
    return list;
}

QStringList CustomWebView::injectCustomJS()
{
    return fileManagement->injectCustomJS();
}

void CustomWebView::linkClicked(QUrl url)
{
    qDebug() << "Clicked URL is: " << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    if (url.path(QUrl::FullyDecoded).endsWith(QLatin1String(".pdf"))) {
        const QFileInfo file(url.toLocalFile());
        const QString root = QFileInfo(BookUrl::bookRoot(currentBookFolder)).canonicalFilePath();
        if (url.isLocalFile() && BookUrl::isInside(url, currentBookFolder) && file.isFile() && !file.isSymLink()
                && !root.isEmpty() && file.canonicalFilePath().startsWith(root + QLatin1Char('/')))
            QDesktopServices::openUrl(QUrl::fromLocalFile(file.canonicalFilePath()));
        else
            qWarning() << "not opening a PDF that is not a file of the book";
        return;
    }
    if (url.scheme() == QLatin1String("file")) {
        const QString href = BookUrl::hrefOf(url, currentBookFolder);
        if (href.isEmpty()) {
            qWarning() << "not following a link out of the book";
            return;
        }
        const int id = mainWindow ? mainWindow->tocIdByFile.value(href, 0) : 0;
        qDebug() << "Resulted URL" << href << id;
        if (id > 0 && mainWindow)
            mainWindow->selectTOCRowByChapterId(id);
        currentChapterId = qMax(id, 0);
        setUrl(url);
        return;
    }
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        network->allowNavigation(url);
        setUrl(url);
        return;
    }
    qWarning() << "not following a link of scheme" << url.scheme();
}

void CustomWebView::setCurrentURL(const QUrl &url)
{
    qDebug() << "Set Current URL to " << url;
    if (url != this->url()) {
        setUrl(url);
        return;
    }
    setVisible(true);
    scrollToSavedPosition();
}

bool CustomWebView::navigateForward(bool forward)
{
    if (pagedScrollRange <= 0)
        return false;
    qDebug() << "ScrollSize " << pagedScrollRange << " Scroll Value: " << pagedScrollValue;
    if (forward) {
        if (pagedScrollValue >= pagedScrollRange)
            return false;
        pagedScrollValue += height();
    } else {
        if (pagedScrollValue <= 5)
            return false;
        pagedScrollValue -= height();
    }
    QWebFrame *frame = page()->mainFrame();
    frame->setScrollPosition(QPoint(frame->scrollPosition().x(), pagedScrollValue));
    return true;
}

void CustomWebView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (isSvgPage && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        emit keyNavigation(Qt::Key(key));
        event->accept();
        return;
    }
    QWebView::keyPressEvent(event);
}

void CustomWebView::resizeEvent(QResizeEvent *event)
{
    QWebView::resizeEvent(event);
    emit browserResized();
}

QWebView *CustomWebView::createWindow(QWebPage::WebWindowType type)
{
    qDebug() << "Create window";
    QWebView *view = new QWebView(this);
    // What a page opens reaches no more than the page itself.
    view->page()->setNetworkAccessManager(network);
    view->page()->settings()->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    view->hide();
    return view;
}

// Annotations: the context menu, highlights, notes and their deletion.

void CustomWebView::contextMenuEvent(QContextMenuEvent *event)
{
    event->ignore();
}

void CustomWebView::createContextMenu()
{
}

void CustomWebView::disableMenuActions()
{
}

void CustomWebView::addHighlightFromSelection()
{
}

void CustomWebView::showHighlightDialog(QVariantMap data)
{
}

void CustomWebView::addNoteFromSelection()
{
}

void CustomWebView::showNoteDialog(QVariantMap data)
{
}

void CustomWebView::deleteAnnotation(qlonglong id, QString type)
{
}

void CustomWebView::customizeHighlightWithData(QVariantMap data)
{
}

void CustomWebView::customizeNoteWithData(QVariantMap data, bool fromEditing)
{
}

void CustomWebView::highlightSavedWithColor(int category, qlonglong id, QVariantMap data)
{
}

void CustomWebView::noteSavedWithColor(int category, qlonglong id, QVariantMap data)
{
}

void CustomWebView::convertToNoteClicked(QString id)
{
}

void CustomWebView::menuDeleteAnotation()
{
}

void CustomWebView::menuEditNote()
{
}
