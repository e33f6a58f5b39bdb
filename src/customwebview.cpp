#include "customwebview.h"
#include "log/logcategories.h"

#include "addhighlightdialog.h"
#include "addnotesdialog.h"
#include "annotation/annotations.h"
#include "appglobals.h"
#include "archive/booklimits.h"
#include "bookencryption.h"
#include "filebrowser.h"
#include "filemanagement.h"
#include "mainwindow.h"
#include "page/booknetworkaccessmanager.h"
#include "page/bookpage.h"
#include "book/bookurl.h"
#include "page/desktopopener.h"
#include "page/scriptliteral.h"
#include "page/webkittextmeasure.h"
#include "singleton.h"
#include "startup/webpagestart.h"
#include "text/markuptext.h"
#include "tmpappsettings.h"
#include "webviewcppbinding.h"
#include "window/messageboxqueue.h"
#include "window/texttooltip.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDebug>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebHitTestResult>
#include <QWebSettings>
#include <QWheelEvent>
#include <QtMath>

#include <memory>

namespace {

// This much of a line past a page's edge is not seen (the page scripts'
// pages.tolerance).
constexpr double kLineTolerance = 1;
// The farthest a saved place may stand from the view's start, in pixels.
constexpr double kFarthestStart = 100000;
// What a history entry keeps of the place read (rememberPlace).
const QString kPlaceScroll = QStringLiteral("scroll");
const QString kPlaceCount = QStringLiteral("textOffset");
const QString kPlaceStart = QStringLiteral("textStart");
const QString kPlaceSpineEntry = QStringLiteral("spineEntry");

QString scriptNumber(double value)
{
    return QString::number(value, 'g', 17);
}

} // namespace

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
    , historyToClear(false)
    , loadsStarted(0)
    , loadFailureBox(nullptr)
{
    network = new BookNetworkAccessManager(this);
    fileManagement = new FileManagement(this);
    connect(this, SIGNAL(loadStarted()), this, SLOT(loadStarted()));
    WebPageStart::makePage(this, [this] { preparePage(); });
}

CustomWebView::~CustomWebView() = default;

void CustomWebView::preparePage()
{
    if (m_pagePrepared)
        return;
    m_pagePrepared = true;
    auto *bookPage = new BookPage(network, this);
    bookPage->setImageViewer([this](QWebFrame *frame, const QUrl &url) { showImage(frame, url); });
    setPage(bookPage);
    page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(page(), &QWebPage::linkClicked, this, &CustomWebView::pageLinkClicked);
    connect(page(), SIGNAL(loadFinished(bool)), this, SLOT(pageLoadCompleted(bool)));

    bridge();
    // A chapter may not read local files by script, whatever the global settings say.
    QWebSettings *pageSettings = page()->settings();
    pageSettings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    pageSettings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    pageSettings->setAttribute(QWebSettings::PluginsEnabled, false);
    pageSettings->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    static const bool measuresTextRight = [] {
        const bool active = WebKitTextMeasure::isActive();
        if (!active)
            qWarning() << "QtWebKit's text measure is not corrected: lines of Arabic may run past the page";
        return active;
    }();
    Q_UNUSED(measuresTextRight)
    setScriptsEnabled(false);

    connect(page()->mainFrame(), SIGNAL(javaScriptWindowObjectCleared()),
            this, SLOT(mainFrame_javaScriptWindowObjectCleared()));
    connect(page()->mainFrame(), &QWebFrame::contentsSizeChanged, this, [this] { queueLayoutChange(); });
}

void CustomWebView::setMainWindow(MainWindow *window)
{
    mainWindow = window;
    createContextMenu();
}

void CustomWebView::setBookKey(const QString &key)
{
    m_bookKey = key;
}

QString CustomWebView::bookKey() const
{
    return m_bookKey;
}

void CustomWebView::showImage(QWebFrame *frame, const QUrl &url)
{
    const QUrl page = mainWindow ? mainWindow->imagePage(url) : QUrl();
    if (page.isEmpty()) {
        qWarning() << "an image of the book cannot be shown";
        setVisible(true);
        return;
    }
    frame->setUrl(page);
}

void CustomWebView::setBookContent(const EpubRendition &bookRendition, const BookEncryption &encryption)
{
    rendition = bookRendition;
    network->setEncryption(encryption);
}

void CustomWebView::setResourceFallbacks(const ResourceFallbacks &fallbacks)
{
    network->setFallbacks(fallbacks);
}

bool CustomWebView::showsBookPage() const
{
    const QUrl shown = page()->mainFrame()->url();
    return BookUrl::isInside(shown, currentBookFolder) && network->servedAsBookPage(shown);
}

WebViewCPPBinding *CustomWebView::bridge()
{
    if (!binding) {
        binding = new WebViewCPPBinding(this);
        binding->setLimits(BookLimits::fromSettings());
        connect(binding, SIGNAL(highlightAddedWithData(QVariantMap)), this,
                SLOT(customizeHighlightWithData(QVariantMap)));
        connect(binding, SIGNAL(noteAddedWithData(QVariantMap, bool)), this,
                SLOT(customizeNoteWithData(QVariantMap, bool)));
    }
    return binding;
}

void CustomWebView::setScriptsEnabled(bool on)
{
    page()->settings()->setAttribute(QWebSettings::JavascriptEnabled, on);
}

void CustomWebView::mainFrame_javaScriptWindowObjectCleared()
{
    if (showsBookPage())
        page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("qml"), bridge());
}

void CustomWebView::loadStarted()
{
    // Nothing of a page runs while it loads, whatever it is.
    setScriptsEnabled(false);
    if (binding)
        binding->newPage();
    ++loadsStarted;
    m_loadedBookPage.clear();
    page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAsNeeded);
    page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAsNeeded);
    m_blockAxis = BlockAxis::Down;
    letPlaceGo();
    m_atTextEnd = false;
    m_pageEnd = 0;
    m_pageRoom = 0;
    m_pageBand = QRect();
}

void CustomWebView::clearHistoryAfterLoad()
{
    history()->clear();
    historyToClear = true;
}

void CustomWebView::pageLoadCompleted(bool ok)
{
    if (historyToClear) {
        historyToClear = false;
        history()->clear();
    }
    if (!ok) {
        showLoadFailure();
        return;
    }
    const bool bookPage = showsBookPage();
    isSvgPage = false;
    fittedPage = false;
    if (bookPage) {
        setScriptsEnabled(true);
        page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("qml"), bridge());
        for (const QString &script : injectCustomJS())
            runJavaScript(script);
        // A fallback is shown as the spine item it stands for.
        const QUrl shown = page()->mainFrame()->url();
        const QString path = BookUrl::containerPath(mainWindow ? mainWindow->spineItemPage(shown) : shown,
                                                    currentBookFolder);
        showAsPackageSays(path);
        followItemFlow(path);
        readBlockAxis();
    }
    if (isSvgPage) {
        const int zoom = mainWindow ? mainWindow->zoomLevel : 3;
        runJavaScript(QStringLiteral("zoom.setSize(") + QString::number(zoom) + QStringLiteral(",true)"));
        centerHorizontalScroll();
    }
    // The keys that turn pages reach the page.
    if (isSvgPage || (bookPage && paginationMode))
        setFocus(Qt::OtherFocusReason);
    if (mainWindow) {
        mainWindow->setSVGMode(isSvgPage);
        mainWindow->showPageButtons(isSvgPage || paginationMode);
    }
    setVisible(true);
    if (bookPage)
        runJavaScript(QStringLiteral("appLevelUsername = ") + scriptStringLiteral(loggedInUserName()));
    m_loadedBookPage = bookPage ? url() : QUrl();
    m_annotationsPassed = bookPage && onChapterPage();
    if (m_annotationsPassed)
        passAnnotations();
    applySearchHitOrPosition();
    if (bookPage)
        applyViewMode();
    emit pageShown(url());
}

// A page the package declares pre-paginated is a fixed-layout page, one it
// declares reflowable is not; without a declaration a page whose body holds
// an svg counts as one.
void CustomWebView::showAsPackageSays(const QString &containerPath)
{
    switch (rendition.layoutOf(containerPath)) {
    case EpubRendition::Layout::PrePaginated:
        isSvgPage = true;
        fittedPage = runJavaScript(QStringLiteral("zoom.fitPage()")).toBool();
        break;
    case EpubRendition::Layout::Reflowable:
        runJavaScript(QStringLiteral("showAsTextPage()"));
        break;
    case EpubRendition::Layout::Unspecified:
        isSvgPage = runJavaScript(QStringLiteral("getPageType()")).toBool();
        break;
    }
}

// A spine item asking for the paged or the scrolled view gets it.
void CustomWebView::followItemFlow(const QString &containerPath)
{
    const EpubRendition::Flow flow = rendition.itemFlow(containerPath);
    if (flow == EpubRendition::Flow::Auto || isSvgPage)
        return;
    const bool paged = flow == EpubRendition::Flow::Paginated;
    if (mainWindow)
        mainWindow->showViewMode(paged);
    paginationMode = paged;
}

void CustomWebView::chapterIdFound()
{
    if (m_annotationsPassed || m_loadedBookPage.isEmpty() || m_loadedBookPage != url() || !onChapterPage())
        return;
    m_annotationsPassed = true;
    passAnnotations();
}

// Element ids repeat from chapter to chapter: only the chapter's own
// annotations go to the page.
void CustomWebView::passAnnotations()
{
    qCDebug(lcReader) << "currentChapterId " << currentChapterId;
    const QString chapter = scriptStringLiteral(QString::number(currentChapterId));
    const QString highlightList = QString::fromUtf8(serializer.serialize(chapterAnnotations(highlights)));
    runJavaScript(QStringLiteral("setHighlights(") + scriptStringLiteral(highlightList) + QLatin1Char(',') + chapter
                  + QLatin1Char(')'));
    // The page is told whose each note is, by the annotation room's rule; it does not judge by names.
    QVariantList chapterNotes = chapterAnnotations(notes);
    const QString userName = loggedInUserName();
    for (QVariant &value : chapterNotes) {
        QVariantMap record = value.toMap();
        record.insert(QStringLiteral("otherUsersNote"), Annotations::isOtherUsersNote(record, userName));
        value = record;
    }
    const QString noteList = QString::fromUtf8(serializer.serialize(chapterNotes));
    runJavaScript(QStringLiteral("setNotes(") + scriptStringLiteral(noteList) + QLatin1Char(',') + chapter
                  + QLatin1Char(')'));
}

// The history entry of the page shown keeps the place read: the text at the
// view's start, which outlives another layout (the other view, another text
// size), the scroll position for a page without text, and the main window's
// spine entry, which tells apart the occurrences of an item the spine holds
// more than once.
void CustomWebView::rememberPlace()
{
    QWebHistoryItem item = history()->currentItem();
    if (!item.isValid())
        return;
    QVariantMap place{{kPlaceScroll, page()->mainFrame()->scrollPosition()},
                      {kPlaceSpineEntry, mainWindow ? mainWindow->spineEntryShown() : -1}};
    double start = 0;
    const int count = textPlaceAtStart(&start);
    if (count >= 0) {
        place.insert(kPlaceCount, count);
        place.insert(kPlaceStart, start);
    }
    item.setUserData(place);
}

// The place kept with a history entry; an entry kept none keeps the view
// where the history put it.
void CustomWebView::goToPlace(const QVariantMap &place)
{
    bool ok = false;
    const int count = place.value(kPlaceCount).toInt(&ok);
    const double start = place.value(kPlaceStart).toDouble();
    if (ok && count >= 0 && qIsFinite(start)
        && shiftToPlace(runJavaScript(
                QStringLiteral("textPlace.shiftTo(%1, %2)").arg(count).arg(scriptNumber(start))))) {
        holdPlace(count, start);
        return;
    }
    if (place.contains(kPlaceScroll))
        page()->mainFrame()->setScrollPosition(place.value(kPlaceScroll).toPoint());
}

CustomWebView::HistoryStep CustomWebView::stepThroughHistory(bool back)
{
    QWebHistory *steps = history();
    if (back ? !steps->canGoBack() : !steps->canGoForward())
        return {};
    const QWebHistoryItem item = back ? steps->backItem() : steps->forwardItem();
    const QVariantMap place = item.userData().toMap();
    HistoryStep step{item.url(), place.value(kPlaceSpineEntry, -1).toInt(), false};
    if (step.url.isEmpty())
        return {};
    rememberPlace();
    m_pendingPlace = place;
    const int started = loadsStarted;
    if (back)
        steps->back();
    else
        steps->forward();
    if (loadsStarted != started) {
        step.loads = true;
        return step;
    }
    m_pendingPlace.clear();
    if (url() != step.url)
        return {};
    // An entry of the page shown: the page's own history moved to it at once.
    if (!m_loadedBookPage.isEmpty()) {
        m_loadedBookPage = url();
        startJump();
        goToPlace(place);
        endJump();
    }
    return step;
}

void CustomWebView::applySearchHitOrPosition()
{
    if (!m_pendingPlace.isEmpty()) {
        const QVariantMap place = m_pendingPlace;
        m_pendingPlace.clear();
        pendingScrollSet = false;
        goToPlace(place);
        return;
    }
    if (searchHitIndex < 0) {
        scrollToSavedPosition();
        return;
    }
    const QString text = mainWindow ? mainWindow->getSearchText() : QString();
    for (int i = 0; i <= searchHitIndex; ++i)
        findText(text);
    searchHitIndex = -1;
}

// The paged view turns pages of whole lines from the position the page has
// after the restored position, search hit or fragment. That place is held
// first: the lines are longer without the scroll bar.
void CustomWebView::applyViewMode()
{
    QWebFrame *frame = page()->mainFrame();
    if (m_heldCount < 0 && !isSvgPage)
        holdPlaceAtStart();
    if (paginationMode) {
        if (m_blockAxis != BlockAxis::Down)
            runJavaScript(QStringLiteral("document.body.style.overflow = 'hidden';"));
        pagedScrollRange = blockRange();
        pagedScrollValue = blockProgress();
        qCDebug(lcReader) << "ScrollSize " << pagedScrollRange << " Scroll Value: " << pagedScrollValue;
        runJavaScript(QStringLiteral("document.body.style.overflow = 'hidden';"));
        frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
        if (!isSvgPage)
            layPagedView(true);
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
        const QUrl requested = page()->mainFrame()->requestedUrl();
        qWarning().noquote() << "page not loaded:" << requested.toString(QUrl::RemoveQuery);
        if (!loadFailureBox) {
            loadFailureBox = new QMessageBox(QMessageBox::Warning, tr("Page not shown"), QString(), QMessageBox::Ok, this);
            loadFailureBox->setObjectName(QStringLiteral("loadFailureBox"));
            // It names a file of the book: the name is shown as written.
            loadFailureBox->setTextFormat(Qt::PlainText);
        }
        // The book's own name of the file, never the folder it was unpacked to.
        QString name = BookUrl::hrefOf(requested, currentBookFolder);
        if (name.isEmpty())
            name = requested.fileName();
        loadFailureBox->setText(name.isEmpty() ? tr("This page of the book could not be loaded.")
                                               : tr("This page of the book could not be loaded: %1").arg(name));
        MessageBoxQueue::show(loadFailureBox);
    });
}

// The text read stays at the view's start in the other view.
void CustomWebView::setPaginationMode(bool on)
{
    double start = 0;
    const int count = textPlaceAtStart(&start);
    const float percent = getScrollPercentage();
    if (mainWindow)
        mainWindow->showPageButtons(on);
    paginationMode = on;
    if (count >= 0) {
        setPendingScroll(percent);
        setPendingTextPlace(count, start);
    }
    reload();
}

// Vertical writing runs its lines from right to left (or left to right): the
// text goes on sideways, and so do the scroll position and the paged view.
void CustomWebView::readBlockAxis()
{
    const QString mode = runJavaScript(QStringLiteral("textPlace.writingMode()")).toString();
    m_blockAxis = mode == QLatin1String("vertical-rl") ? BlockAxis::Left
            : mode == QLatin1String("vertical-lr")     ? BlockAxis::Right
                                                       : BlockAxis::Down;
}

// Sideways the page's own measures are used: they hold with the scroll bar
// hidden and in quirks mode, and count from the text's start (scrollX is 0 at
// the right edge of right-to-left lines and falls to the left).
int CustomWebView::blockRange() const
{
    QWebFrame *frame = page()->mainFrame();
    if (m_blockAxis == BlockAxis::Down)
        return frame->scrollBarMaximum(Qt::Vertical) - frame->scrollBarMinimum(Qt::Vertical);
    return frame->evaluateJavaScript(QStringLiteral("textPlace.sidewaysRange()")).toInt();
}

// How far the text is read along its block direction, in pixels.
int CustomWebView::blockProgress() const
{
    QWebFrame *frame = page()->mainFrame();
    if (m_blockAxis == BlockAxis::Down)
        return frame->scrollPosition().y();
    const int x = qRound(frame->evaluateJavaScript(QStringLiteral("window.scrollX")).toDouble());
    return m_blockAxis == BlockAxis::Left ? -x : x;
}

void CustomWebView::showBlockProgress(int value)
{
    QWebFrame *frame = page()->mainFrame();
    if (m_blockAxis == BlockAxis::Down) {
        frame->setScrollPosition(QPoint(frame->scrollPosition().x(), value));
        return;
    }
    frame->evaluateJavaScript(QStringLiteral("window.scrollTo(%1, window.scrollY)")
                                      .arg(m_blockAxis == BlockAxis::Left ? -value : value));
}

float CustomWebView::getScrollPercentage()
{
    QWebFrame *frame = page()->mainFrame();
    int range = blockRange();
    int value = blockProgress();
    // Without its scroll bar the paged view keeps its own range.
    if (paginationMode && frame->scrollBarPolicy(Qt::Vertical) == Qt::ScrollBarAlwaysOff) {
        range = pagedScrollRange;
        value = blockProgress();
    }
    if (range <= 0)
        return 0;
    return float(qBound(0, value, range) * 100 / range); // NOLINT(bugprone-integer-division): whole percent, held as a float
}

void CustomWebView::centerHorizontalScroll()
{
    QWebFrame *frame = page()->mainFrame();
    // A zoom just set by script takes effect on the scroll range at the next layout.
    frame->evaluateJavaScript(QStringLiteral("document.documentElement && document.documentElement.scrollWidth"));
    frame->setScrollBarValue(Qt::Horizontal,
                             (frame->scrollBarMaximum(Qt::Horizontal) - frame->scrollBarMinimum(Qt::Horizontal)) / 2);
}

void CustomWebView::setPendingScroll(float percent)
{
    pendingScrollPct = percent;
    pendingScrollSet = !qIsNaN(percent);
    m_pendingTextPlace = -1;
    m_pendingTextStart = 0;
}

void CustomWebView::setPendingTextPlace(int count, double start)
{
    m_pendingTextPlace = pendingScrollSet ? count : -1;
    m_pendingTextStart = qIsFinite(start) ? qBound(-kFarthestStart, start, kFarthestStart) : 0;
}

int CustomWebView::textPlaceAtStart(double *start)
{
    if (!showsBookPage())
        return -1;
    const QVariantList place = runJavaScript(QStringLiteral("textPlace.countAndStart()")).toList();
    bool ok = false;
    const int count = place.value(0).toInt(&ok);
    if (!ok || count < 0)
        return -1;
    if (start) {
        const double pixels = place.value(1).toDouble();
        *start = qIsFinite(pixels) ? pixels : 0;
    }
    return count;
}

// Scrolls on along the block axis by a distance the page scripts measured;
// false without one.
bool CustomWebView::shiftToPlace(const QVariant &shift)
{
    bool ok = false;
    const double pixels = shift.toDouble(&ok);
    if (!ok || !shift.isValid() || shift.isNull() || !qIsFinite(pixels) || qAbs(pixels) > 1e9)
        return false;
    showBlockProgress(blockProgress() + qRound(pixels));
    return true;
}

// The paged view measures its range with the scroll bar off, and without
// the room it leaves after the text.
void CustomWebView::readPagedRange()
{
    QWebFrame *frame = page()->mainFrame();
    const int range = m_blockAxis == BlockAxis::Down
            ? qMax(0, frame->contentsSize().height() - frame->geometry().height())
            : blockRange();
    pagedScrollRange = qMax(0, range - m_pageRoom);
    pagedScrollValue = blockProgress();
}

void CustomWebView::setTextZoom(qreal multiplier)
{
    const bool kept = showsBookPage() && runJavaScript(QStringLiteral("textPlace.keep()")).toBool();
    setTextSizeMultiplier(multiplier);
    if (kept) {
        shiftToPlace(runJavaScript(QStringLiteral("textPlace.shiftToKept()")));
        holdPlaceAtStart();
    }
    if (paginationMode && m_pageEnd > 0)
        layPagedView(true);
    else if (paginationMode && page()->mainFrame()->scrollBarPolicy(Qt::Vertical) == Qt::ScrollBarAlwaysOff)
        readPagedRange();
}

// The paged view's page: from a start where no line is cut to just before
// the first line that does not fit whole. The view is as long as a page.
int CustomWebView::pageSize() const
{
    return m_blockAxis == BlockAxis::Down ? height() : width();
}

// A number the page scripts measured; false on a page without them.
bool CustomWebView::pageScriptNumber(const QString &call, double *value)
{
    const QVariant result = runJavaScript(call);
    if (!result.isValid() || result.isNull() || result.type() == QVariant::String || result.type() == QVariant::Bool)
        return false;
    bool ok = false;
    const double number = result.toDouble(&ok);
    if (!ok || !qIsFinite(number))
        return false;
    *value = number;
    return true;
}

// Lays the page at the place held, else at the view's start; aligned, with
// the line the start cuts shown whole. At the end of the text its last page.
// The place at the page's start is held then.
void CustomWebView::layPagedView(bool align)
{
    const int size = pageSize();
    // The page measures its glyphs in a canvas, whose text takes the text zoom too.
    runJavaScript(QStringLiteral("glyphInk.textZoom = %1").arg(scriptNumber(textSizeMultiplier())));
    if (m_pageRoom != size && runJavaScript(QStringLiteral("pages.leaveRoom(%1); true").arg(size)).toBool())
        m_pageRoom = size;
    const QVariantList colour = runJavaScript(QStringLiteral("pages.background()")).toList();
    if (colour.size() == 3)
        m_pageBackground = QColor(qBound(0, colour.at(0).toInt(), 255), qBound(0, colour.at(1).toInt(), 255),
                                  qBound(0, colour.at(2).toInt(), 255));
    returnToHeldPlace();
    readPagedRange();
    if (m_atTextEnd)
        layLastPage();
    else if (align || m_heldCount < 0)
        layPageAtLine();
    else
        layPageFrom(blockProgress());
    holdPlaceAtStart();
}

// The page at the view's start, moved back to the start of the line the
// view's start cuts.
void CustomWebView::layPageAtLine()
{
    double cut = 0;
    const int top = blockProgress();
    layPageFrom(pageScriptNumber(QStringLiteral("pages.lineAtStart(%1)").arg(pageSize()), &cut) ? qFloor(top + cut)
                                                                                                : top);
}

void CustomWebView::layPage(int top, double end)
{
    showBlockProgress(qMax(0, top));
    pagedScrollValue = blockProgress();
    m_pageEnd = end;
    markPageEnd();
}

void CustomWebView::layPageFrom(int top)
{
    showBlockProgress(qMax(0, top));
    const int at = blockProgress();
    double end = pageSize();
    pageScriptNumber(QStringLiteral("pages.end(0, %1)").arg(pageSize()), &end);
    layPage(at, at + qMax(1.0, end));
}

// The last page ends with the text's last line.
void CustomWebView::layLastPage()
{
    m_atTextEnd = false;
    double last = 0;
    if (!pageScriptNumber(QStringLiteral("pages.lastEnd()"), &last)) {
        layPageFrom(blockProgress());
        return;
    }
    const double end = blockProgress() + last;
    layPage(pageStartBefore(end), end);
}

// Where the page that ends at end starts; the page reaching the text's start
// starts there.
int CustomWebView::pageStartBefore(double end)
{
    const int size = pageSize();
    if (end - size <= 0)
        return 0;
    const int at = blockProgress();
    double start = 0;
    if (!pageScriptNumber(QStringLiteral("pages.start(%1, %2)").arg(scriptNumber(end - at)).arg(size), &start))
        start = end - size - at;
    const int top = qFloor(at + start);
    return top < end ? top : qFloor(end) - size;
}

// Something else moved the view (a search hit, a link to a place in the
// page): the page is taken from where it stands now.
void CustomWebView::followMovedPage()
{
    if (m_pageEnd > 0 && page()->mainFrame()->scrollPosition() != m_bandScroll)
        layPageAtLine();
}

// The band of the view past the page's end, painted over in the page's
// colour, while the view stands where the page was laid.
void CustomWebView::markPageEnd()
{
    QRect band;
    if (paginationMode && !isSvgPage && m_pageEnd > 0) {
        const double end = m_pageEnd - blockProgress();
        if (m_blockAxis == BlockAxis::Down)
            band = QRect(0, qFloor(end), width(), height());
        else if (m_blockAxis == BlockAxis::Left)
            band = QRect(0, 0, qCeil(width() - end), height());
        else
            band = QRect(qFloor(end), 0, width(), height());
        band &= rect();
    }
    m_bandScroll = page()->mainFrame()->scrollPosition();
    if (band != m_pageBand) {
        m_pageBand = band;
        update();
    }
}

QRect CustomWebView::pageArea() const
{
    if (m_pageBand.isEmpty() || page()->mainFrame()->scrollPosition() != m_bandScroll)
        return rect();
    if (m_blockAxis == BlockAxis::Down)
        return QRect(0, 0, width(), m_pageBand.top());
    if (m_blockAxis == BlockAxis::Left)
        return QRect(m_pageBand.right() + 1, 0, width() - m_pageBand.width(), height());
    return QRect(0, 0, m_pageBand.left(), height());
}

void CustomWebView::holdPlace(int count, double start)
{
    m_heldCount = count;
    m_heldStart = start;
}

void CustomWebView::holdPlaceAtStart()
{
    double start = 0;
    const int count = textPlaceAtStart(&start);
    if (count >= 0)
        holdPlace(count, start);
    else
        letPlaceGo();
}

void CustomWebView::letPlaceGo()
{
    m_heldCount = -1;
}

void CustomWebView::returnToHeldPlace()
{
    if (m_heldCount >= 0)
        shiftToPlace(runJavaScript(
                QStringLiteral("textPlace.shiftTo(%1, %2)").arg(m_heldCount).arg(scriptNumber(m_heldStart))));
}

void CustomWebView::queueLayoutChange()
{
    if (m_layoutChangeQueued)
        return;
    m_layoutChangeQueued = true;
    QTimer::singleShot(0, this, [this] { layoutChanged(); });
}

// The page shown was laid out anew (another size of the view, pictures or
// fonts that came in late): the place held stays at the view's start, and
// the paged view lays its page again from there.
void CustomWebView::layoutChanged()
{
    m_layoutChangeQueued = false;
    if (m_loadedBookPage.isEmpty() || m_loadedBookPage != url() || isSvgPage)
        return;
    if (paginationMode && m_pageEnd > 0)
        layPagedView(false);
    else
        returnToHeldPlace();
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
    letPlaceGo();
    const double percent = pendingScrollPct;
    pendingScrollPct = 0;
    const int textPlace = m_pendingTextPlace;
    const double textStart = m_pendingTextStart;
    m_pendingTextPlace = -1;
    if (textPlace >= 0
        && shiftToPlace(runJavaScript(
                QStringLiteral("textPlace.shiftTo(%1, %2)").arg(textPlace).arg(scriptNumber(textStart))))) {
        holdPlace(textPlace, textStart);
        return;
    }
    m_atTextEnd = percent >= 100;
    if (m_blockAxis == BlockAxis::Down) {
        QWebFrame *frame = page()->mainFrame();
        // Without its scroll bar the paged view keeps its own range.
        if (paginationMode && frame->scrollBarPolicy(Qt::Vertical) == Qt::ScrollBarAlwaysOff) {
            showBlockProgress(int(double(pagedScrollRange) * percent / 100.0));
            return;
        }
        const int range = frame->scrollBarMaximum(Qt::Vertical) - frame->scrollBarMinimum(Qt::Vertical);
        page()->currentFrame()->setScrollBarValue(Qt::Vertical, int(double(range) * percent / 100.0));
        return;
    }
    showBlockProgress(int(double(blockRange()) * percent / 100.0));
}

QVariant CustomWebView::runJavaScript(const QString &script)
{
    return page()->mainFrame()->evaluateJavaScript(script);
}

QVariantList CustomWebView::mapToList(const QVariantMap &map)
{
    QVariantList list;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        list.append(it.value().type() == QVariant::Map ? it.value() : QVariant(QVariantMap()));
    return list;
}

// An annotation belongs to the file of its chapter id, whichever contents
// entry of that file it was made under; one without an id to the page its
// "chapter_name" names.
QVariantList CustomWebView::chapterAnnotations(const QVariantMap &map) const
{
    const QString shownFile = BookUrl::hrefOf(page()->mainFrame()->url(), currentBookFolder);
    QVariantList list;
    for (const QVariant &value : mapToList(map)) {
        const QVariantMap record = value.toMap();
        const int chapter = record.value(QStringLiteral("tocId")).toInt();
        const QString pageName = record.value(QStringLiteral("chapter_name")).toString();
        if (chapter > 0 ? isShownChapter(chapter) : !pageName.isEmpty() && pageName == shownFile)
            list.append(value);
    }
    return list;
}

bool CustomWebView::isShownChapter(int chapterId) const
{
    return mainWindow ? mainWindow->isPageOfChapter(page()->mainFrame()->url(), chapterId)
                      : chapterId == currentChapterId;
}

QStringList CustomWebView::injectCustomJS()
{
    return fileManagement->injectCustomJS();
}

// What a page's script clicks is not the user's click.
void CustomWebView::pageLinkClicked(const QUrl &url)
{
    if (!m_userLink.isUsersLink(url)) {
        qWarning() << "not following a link the user did not click";
        return;
    }
    linkClicked(url);
}

void CustomWebView::linkClicked(QUrl url)
{
    const QUrl inContainer = BookUrl::containerUrl(url, currentBookFolder, &FileBrowser::isBookFile);
    if (inContainer.isValid())
        url = inContainer;
    qCDebug(lcReader) << "Clicked URL is: " << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    if (url.path(QUrl::FullyDecoded).endsWith(QLatin1String(".pdf"))) {
        // A PDF of the book not out yet is handed over once it is.
        if (url.isLocalFile() && FileBrowser::isComing(url.toLocalFile())) {
            FileBrowser::whenOut(url.toLocalFile(), this, [this, url](bool out) {
                if (out)
                    linkClicked(url);
            });
            return;
        }
        const QFileInfo file(url.toLocalFile());
        const QString root = QFileInfo(BookUrl::bookRoot(currentBookFolder)).canonicalFilePath();
        if (url.isLocalFile() && BookUrl::isInside(url, currentBookFolder) && file.isFile() && !file.isSymLink()
            && !root.isEmpty() && file.canonicalFilePath().startsWith(root + QLatin1Char('/')))
            DesktopOpener::open(QUrl::fromLocalFile(file.canonicalFilePath()));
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
        const int id = mainWindow ? mainWindow->chapterIdOfPage(url) : 0;
        qCDebug(lcReader) << "Resulted URL" << href << id;
        // A page without a chapter of its own keeps the chapter id.
        if (id > 0 && mainWindow) {
            mainWindow->selectTOCRowByChapterId(id);
            currentChapterId = id;
        }
        const QUrl page = mainWindow ? mainWindow->shownPage(url) : url;
        // Every link is a step back returns from, also one inside the page shown.
        if (jumpInPage(page, true)) {
            if (mainWindow)
                mainWindow->followPlaceRead();
            return;
        }
        rememberPlace();
        setUrl(page);
        return;
    }
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        network->allowNavigation(url);
        rememberPlace();
        setUrl(url);
        return;
    }
    qWarning() << "not following a link of scheme" << url.scheme();
}

void CustomWebView::setCurrentURL(const QUrl &asked)
{
    const QUrl url = mainWindow ? mainWindow->shownPage(asked) : asked;
    qCDebug(lcReader) << "Set Current URL to " << url;
    if (jumpInPage(url, url != this->url()))
        return;
    if (url != this->url()) {
        rememberPlace();
        setUrl(url);
        return;
    }
    setVisible(true);
    scrollToSavedPosition();
}

// A place in the page shown is reached without loading the page again: the
// view goes to the search hit, else the pending position, else the fragment
// (the start of the text without one); the paged view lays its page from
// there, and the place at the view's start is held. With step the page's own
// history takes a step to url first. False when url names another page, or
// while a page loads.
bool CustomWebView::jumpInPage(const QUrl &url, bool step)
{
    const QUrl document = m_loadedBookPage.adjusted(QUrl::RemoveFragment);
    if (m_loadedBookPage.isEmpty() || url.adjusted(QUrl::RemoveFragment) != document
        || this->url().adjusted(QUrl::RemoveFragment) != document)
        return false;
    if (step)
        takeHistoryStep(url);
    startJump();
    QWebFrame *frame = page()->mainFrame();
    const QString fragment = url.fragment(QUrl::FullyDecoded);
    if (searchHitIndex >= 0) {
        // The hits are counted from the start of the page.
        runJavaScript(QStringLiteral("window.getSelection().removeAllRanges()"));
        applySearchHitOrPosition();
    } else if (pendingScrollSet) {
        scrollToSavedPosition();
    } else if (!fragment.isEmpty()) {
        frame->scrollToAnchor(fragment);
    } else {
        showBlockProgress(0);
    }
    endJump();
    return true;
}

// The page's own history takes an entry for url, a place in the page shown,
// without a load: back returns to the place left.
void CustomWebView::takeHistoryStep(const QUrl &url)
{
    rememberPlace();
    const QString push = QStringLiteral("(function (url) { try { history.pushState(null, '', url); return true; }"
                                        " catch (e) { return false; } })(%1)")
                                 .arg(scriptStringLiteral(url.toString(QUrl::FullyEncoded)));
    if (runJavaScript(push).toBool())
        m_loadedBookPage = this->url();
    else
        qWarning() << "no history step to a place in the page shown";
}

void CustomWebView::startJump()
{
    setVisible(true);
    letPlaceGo();
    m_atTextEnd = false;
}

// After a jump in the page shown the paged view lays its page from where the
// view stands, and the place at its start is held.
void CustomWebView::endJump()
{
    if (paginationMode && m_pageEnd > 0 && !isSvgPage && m_atTextEnd)
        layLastPage();
    else if (paginationMode && m_pageEnd > 0 && !isSvgPage)
        layPageAtLine();
    else if (paginationMode)
        pagedScrollValue = blockProgress();
    holdPlaceAtStart();
}

// A page ends just before the first line that does not fit whole and the
// next starts with it; back, the page before ends just before the first line
// of the page shown and starts just after the last line that does not fit
// whole. A line longer than the view is gone through by the view's length.
bool CustomWebView::navigateForward(bool forward)
{
    if (pagedScrollRange <= 0)
        return false;
    qCDebug(lcReader) << "ScrollSize " << pagedScrollRange << " Scroll Value: " << pagedScrollValue;
    followMovedPage();
    double textEnd = 0;
    if (m_pageEnd > 0 && pageScriptNumber(QStringLiteral("pages.lastEnd()"), &textEnd)) {
        const int size = pageSize();
        const int at = blockProgress();
        if (forward) {
            if (m_pageEnd >= at + textEnd - kLineTolerance)
                return false;
            int top = qFloor(m_pageEnd);
            if (top <= pagedScrollValue)
                top = pagedScrollValue + size;
            layPageFrom(top);
        } else {
            if (pagedScrollValue <= 5)
                return false;
            const int end = pagedScrollValue;
            layPage(pageStartBefore(end), end);
        }
        holdPlaceAtStart();
        return true;
    }
    // A page without the page scripts tells no lines: a step is the view's length.
    const int step = m_blockAxis == BlockAxis::Down ? height() : width();
    if (forward) {
        if (pagedScrollValue >= pagedScrollRange)
            return false;
        pagedScrollValue += step;
    } else {
        if (pagedScrollValue <= 5)
            return false;
        pagedScrollValue -= step;
    }
    showBlockProgress(pagedScrollValue);
    return true;
}

// What the reader does in the scrolled view moves it on from a place held.
void CustomWebView::mousePressEvent(QMouseEvent *event)
{
    if (!paginationMode)
        letPlaceGo();
    QWebView::mousePressEvent(event);
}

void CustomWebView::wheelEvent(QWheelEvent *event)
{
    if (!paginationMode)
        letPlaceGo();
    QWebView::wheelEvent(event);
}

void CustomWebView::paintEvent(QPaintEvent *event)
{
    QWebView::paintEvent(event);
    const QRect band = m_pageBand & event->rect();
    if (band.isEmpty() || page()->mainFrame()->scrollPosition() != m_bandScroll)
        return;
    QPainter painter(this);
    painter.fillRect(band, m_pageBackground);
}

void CustomWebView::mouseReleaseEvent(QMouseEvent *event)
{
    m_userLink.mouseReleased(page(), event->pos());
    QWebView::mouseReleaseEvent(event);
}

void CustomWebView::keyPressEvent(QKeyEvent *event)
{
    m_userLink.keyPressed(page(), event);
    if (!paginationMode)
        letPlaceGo();
    const int key = event->key();
    if (isSvgPage && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        emit keyNavigation(Qt::Key(key));
        event->accept();
        return;
    }
    const Qt::Key turn = paginationMode && !isSvgPage ? pageTurnOf(event) : Qt::Key_unknown;
    if (turn != Qt::Key_unknown && !typingInPage()) {
        emit keyNavigation(turn);
        event->accept();
        return;
    }
    QWebView::keyPressEvent(event);
}

// The paged page has no scroll bar: its keys turn pages as the page buttons
// do, Left and Right as the header's buttons do (in a right-to-left book
// Left goes on). PageDown stands for every key going on, PageUp for every
// key going back.
Qt::Key CustomWebView::pageTurnOf(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        return modifiers == Qt::NoModifier       ? Qt::Key_PageDown
                : modifiers == Qt::ShiftModifier ? Qt::Key_PageUp
                                                 : Qt::Key_unknown;
    case Qt::Key_PageDown:
    case Qt::Key_Down:
        return modifiers == Qt::NoModifier ? Qt::Key_PageDown : Qt::Key_unknown;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
        return modifiers == Qt::NoModifier ? Qt::Key_PageUp : Qt::Key_unknown;
    case Qt::Key_Left:
    case Qt::Key_Right:
        return modifiers == Qt::NoModifier ? Qt::Key(event->key()) : Qt::Key_unknown;
    default:
        return Qt::Key_unknown;
    }
}

// A field of the page (a form's, an editable element) takes its keys.
bool CustomWebView::typingInPage()
{
    return runJavaScript(QStringLiteral(
                                 "(function () { var e = document.activeElement;"
                                 " return !!e && (e.isContentEditable || /^(input|textarea|select)$/i.test(e.localName)); })()"))
            .toBool();
}

void CustomWebView::resizeEvent(QResizeEvent *event)
{
    QWebView::resizeEvent(event);
    if (fittedPage)
        runJavaScript(QStringLiteral("zoom.scaleSvg()"));
    queueLayoutChange();
    emit browserResized();
}

// The engine gives the title of what the pointer is over (the book's text)
// as one escaped paragraph, which Qt lays out as wide as its longest run
// without a break, off the screen for a long word.
bool CustomWebView::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip || toolTip().isEmpty())
        return QWebView::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    QToolTip::showText(help->globalPos(), TextToolTip(PlainTextOfMarkup(toolTip()), this), this);
    return true;
}

QWebView *CustomWebView::createWindow(QWebPage::WebWindowType type)
{
    qCDebug(lcReader) << "Create window";
    QWebView *view = new QWebView(this);
    // What a page opens reaches no more than the page itself.
    view->page()->setNetworkAccessManager(network);
    view->page()->settings()->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    view->page()->settings()->setAttribute(QWebSettings::JavascriptEnabled, false);
    view->hide();
    return view;
}

// Annotations: the context menu, highlights, notes and their deletion.

namespace {

bool hasValue(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

} // namespace

bool CustomWebView::annotationsAllowed() const
{
    return (bookId > 0 || !m_bookKey.isEmpty()) && onChapterPage();
}

// The book data file the open book's annotations are kept in: a service
// book's, or an imported book's own under its key.
QString CustomWebView::dataKey() const
{
    return m_bookKey.isEmpty() ? QString::number(bookId) : m_bookKey;
}

// A page outside the contents keeps the last chapter id for the reading
// position; that chapter's annotations are not its own.
bool CustomWebView::onChapterPage() const
{
    return currentChapterId > 0 && (!mainWindow || mainWindow->isPageOfChapter(url(), currentChapterId));
}

QString CustomWebView::loggedInUserName() const
{
    return settings->credentials().value(QStringLiteral("username")).toString();
}

// Where the first drawn element of an annotation sits, as a fraction of the
// chapter's scroll range measured from the document's top; no value when the
// page draws nothing for it.
QVariant CustomWebView::annotationPosition(const QString &attribute, qlonglong anchorId)
{
    const QVariantMap rects = runJavaScript(QStringLiteral("getElementsByAttribute(document,\"*\", \"%1\", \"%2\")[0]"
                                                           ".getClientRects()")
                                                    .arg(attribute)
                                                    .arg(anchorId))
                                      .toMap();
    qCDebug(lcReader) << "Annotation rectangles" << rects;
    if (rects.value(QStringLiteral("length")).toInt() == 0)
        return QVariant();
    QWebFrame *frame = page()->mainFrame();
    const int range = frame->scrollBarMaximum(Qt::Vertical) - frame->scrollBarMinimum(Qt::Vertical);
    if (range <= 0)
        return 0.0f;
    const double top = rects.value(QStringLiteral("0")).toMap().value(QStringLiteral("top")).toDouble()
            + frame->scrollBarValue(Qt::Vertical);
    return float(qBound(0.0, top / range, 1.0));
}

void CustomWebView::reportStoreFailure()
{
    MessageBoxQueue::ask(QMessageBox::Warning, this, tr("Annotation not stored"),
                         tr("The book's data file could not be written, so the annotation was left as it was."));
}

QVariantMap CustomWebView::storedNote(qlonglong anchorId) const
{
    const QString key = QString::number(anchorId);
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        const QVariantMap record = it.value().toMap();
        if (Annotations::anchorIdText(record.value(QStringLiteral("data"))) == key)
            return record;
    }
    return QVariantMap();
}

bool CustomWebView::isOtherUsersNote(qlonglong anchorId) const
{
    return Annotations::isOtherUsersNote(storedNote(anchorId), loggedInUserName());
}

// Highlights ---------------------------------------------------------------------

void CustomWebView::addHighlightFromSelection()
{
    if (annotationsAllowed() && !runJavaScript(QStringLiteral("addHighlightFromUserSelection()")).toBool())
        reportUnanchoredSelection();
}

// Text the page cannot anchor (outside every element that carries an
// anchor) is not silently left as it was.
void CustomWebView::reportUnanchoredSelection()
{
    if (selectedText().trimmed().isEmpty())
        return;
    MessageBoxQueue::ask(QMessageBox::Information, this, tr("Nothing annotated"),
                         tr("The selected text lies outside every part of this page that a highlight or note "
                            "can be attached to, so nothing was made."));
}

// A record from the page is taken only while a book page is shown, and only
// for an annotation drawn in it.
bool CustomWebView::acceptsFromPage(const QVariantMap &data, const QString &attribute, qlonglong anchorId)
{
    if (!showsBookPage()) {
        qWarning() << "A bridge call while no book page is shown is ignored";
        return false;
    }
    if (!WebViewCPPBinding::isPlainRecord(data, bridge()->limits()) || anchorId <= 0) {
        qWarning() << "A bridge call without a usable record is ignored";
        return false;
    }
    const QVariant drawn = runJavaScript(QStringLiteral("document.querySelector('[%1=\"%2\"]') !== null")
                                                 .arg(attribute)
                                                 .arg(anchorId));
    if (!drawn.toBool()) {
        qWarning() << "A bridge call for an annotation the page does not show is ignored:" << anchorId;
        return false;
    }
    return true;
}

void CustomWebView::customizeHighlightWithData(QVariantMap data)
{
    qCDebug(lcReader) << "Highlight from the page" << data;
    if (!mainWindow)
        return;
    const QString fromSignature = Annotations::anchorIdText(data.value(QStringLiteral("data")));
    const qlonglong anchorId = fromSignature.isEmpty() ? data.value(QStringLiteral("id")).toLongLong()
                                                       : fromSignature.toLongLong();
    if (!acceptsFromPage(data, QStringLiteral("hid"), anchorId))
        return;
    data.insert(QStringLiteral("tocId"), currentChapterId);
    data.insert(QStringLiteral("percentage"),
                annotationPosition(QStringLiteral("hid"), data.value(QStringLiteral("id")).toLongLong()));
    emit newAnnotationAdded(data, 1);
    showHighlightDialog(data);
}

void CustomWebView::showHighlightDialog(QVariantMap record)
{
    auto *dialog = new AddHighlightDialog(record, this);
    // The list loses the row only once the deletion was stored.
    connect(dialog, &AddHighlightDialog::deleteAnnotation, this, &CustomWebView::deleteFromDialog);
    connect(dialog, SIGNAL(highlightSavedWithColor(int, qlonglong, QVariantMap)), this,
            SLOT(highlightSavedWithColor(int, qlonglong, QVariantMap)));
    connect(dialog, SIGNAL(convertToNoteClicked(QString)), this, SLOT(convertToNoteClicked(QString)));
    if (hasValue(record.value(QStringLiteral("cType"))))
        return;
    // A new highlight closed without an answer leaves no unsaved mark or row.
    const qlonglong id = record.value(QStringLiteral("id")).toLongLong();
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered] { *answered = true; };
    connect(dialog, &AddHighlightDialog::deleteAnnotation, this, answer);
    connect(dialog, &AddHighlightDialog::highlightSavedWithColor, this, answer);
    connect(dialog, &AddHighlightDialog::convertToNoteClicked, this, answer);
    connect(dialog, &QDialog::finished, this, [this, answered, id] {
        if (!*answered)
            discardUnsavedHighlight(id);
    });
}

void CustomWebView::discardUnsavedHighlight(qlonglong anchorId)
{
    runJavaScript(QStringLiteral("removeHighlight(%1)").arg(anchorId));
    mainWindow->removeAnnotationCells(anchorId, QStringLiteral("highlight"));
}

void CustomWebView::highlightSavedWithColor(int category, qlonglong id, QVariantMap data)
{
    const QString key = QString::number(id);
    data.insert(QStringLiteral("category"), category);
    data.insert(QStringLiteral("id"), QString::number(data.value(QStringLiteral("id")).toLongLong()));
    data.insert(QStringLiteral("text"), data.value(QStringLiteral("name")).toString());
    qCDebug(lcReader) << "Highlight to store" << data;

    if (hasValue(data.value(QStringLiteral("cType")))) {
        if (!fileManagement->updateHighlightToDisk(dataKey(), key, data, true)) {
            reportStoreFailure();
            return;
        }
        for (auto it = highlights.begin(); it != highlights.end(); ++it) {
            QVariantMap record = it.value().toMap();
            if (Annotations::anchorIdText(record.value(QStringLiteral("data"))) != key)
                continue;
            record.insert(QStringLiteral("category"), category);
            it.value() = record;
        }
    } else {
        data.remove(QStringLiteral("cType"));
        data.remove(QStringLiteral("addedType"));
        data.insert(QStringLiteral("deleted"), false);
        data.insert(QStringLiteral("bookId"), bookId);
        if (!fileManagement->saveHighlightToDisk(dataKey(), data, true)) {
            reportStoreFailure();
            discardUnsavedHighlight(id);
            return;
        }
        data.insert(QStringLiteral("modified"), fileManagement->getCurrentDateTime());
        highlights.insert(key, data);
    }
    runJavaScript(QStringLiteral("updateHighlightData(%1,%2)").arg(category).arg(id));
    // The selection can outlive the drawing (one starting in bold words does) and would show over the colour.
    triggerPageAction(QWebPage::Unselect);
    mainWindow->updateCategoryColor(category);
    mainWindow->refreshAnnotationsScreen();
}

// The highlight stays, hidden from the list, until the note that replaces it
// is saved; cancelling the note brings it back.
void CustomWebView::convertToNoteClicked(QString id)
{
    const qlonglong anchorId = id.toLongLong();
    mainWindow->setAnnotationCellsHidden(anchorId, QStringLiteral("highlight"), true);
    pendingConversions.insert(anchorId);
    const int dialogsBefore = noteDialogsOpened;
    runJavaScript(QStringLiteral("convertToNote('%1')").arg(anchorId));
    if (noteDialogsOpened == dialogsBefore) {
        pendingConversions.remove(anchorId);
        mainWindow->setAnnotationCellsHidden(anchorId, QStringLiteral("highlight"), false);
    }
    qCDebug(lcReader) << "Ready to reprocess " << anchorId;
}

void CustomWebView::restoreConvertedHighlight(qlonglong anchorId)
{
    const QString key = QString::number(anchorId);
    for (auto it = highlights.cbegin(); it != highlights.cend(); ++it) {
        const QVariantMap record = it.value().toMap();
        if (Annotations::anchorIdText(record.value(QStringLiteral("data"))) != key
            || Annotations::readsTrue(record.value(QStringLiteral("deleted"))))
            continue;
        const QString list = QString::fromUtf8(serializer.serialize(QVariantList{record}));
        runJavaScript(QStringLiteral("setHighlights(%1,%2)").arg(scriptStringLiteral(list), scriptStringLiteral(QString::number(currentChapterId))));
        mainWindow->setAnnotationCellsHidden(anchorId, QStringLiteral("highlight"), false);
        return;
    }
    // Never stored: nothing to bring back.
    mainWindow->removeAnnotationCells(anchorId, QStringLiteral("highlight"));
}

// Notes --------------------------------------------------------------------------

void CustomWebView::addNoteFromSelection()
{
    if (annotationsAllowed() && !runJavaScript(QStringLiteral("addNoteFromUserSelection()")).toBool())
        reportUnanchoredSelection();
}

void CustomWebView::customizeNoteWithData(QVariantMap data, bool fromEditing)
{
    qCDebug(lcReader) << "Note from the page" << data;
    if (!mainWindow)
        return;
    if (!acceptsFromPage(data, QStringLiteral("nid"), noteAnchorId(data)))
        return;
    const qlonglong anchorId = data.value(QStringLiteral("id")).toLongLong();
    // A save finds the note by its signature, whatever id the record gives.
    if (isOtherUsersNote(anchorId) || isOtherUsersNote(noteAnchorId(data))) {
        qCDebug(lcReader) << "Another user's public note is shown, not edited:" << anchorId;
        return;
    }
    data.insert(QStringLiteral("userName"), loggedInUserName());
    const QVariant position = annotationPosition(QStringLiteral("nid"), anchorId);
    if (position.isValid())
        data.insert(QStringLiteral("percentage"), position);
    emit newAnnotationAdded(data, 2);
    showNoteDialog(data);
}

void CustomWebView::showNoteDialog(QVariantMap record)
{
    auto *dialog = new AddNotesDialog(record, this);
    ++noteDialogsOpened;
    connect(dialog, &AddNotesDialog::deleteAnnotation, this, &CustomWebView::deleteFromDialog);
    connect(dialog, SIGNAL(noteSavedWithColor(int, qlonglong, QVariantMap)), this,
            SLOT(noteSavedWithColor(int, qlonglong, QVariantMap)));
    const qlonglong anchorId = noteAnchorId(record);
    if (!Annotations::readsTrue(record.value(QStringLiteral("isNew"))) || notes.contains(QString::number(anchorId)))
        return;
    // A new note closed without an answer leaves no unsaved mark or row, and a
    // highlight it was converted from comes back.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered] { *answered = true; };
    connect(dialog, &AddNotesDialog::deleteAnnotation, this, answer);
    connect(dialog, &AddNotesDialog::noteSavedWithColor, this, answer);
    connect(dialog, &QDialog::finished, this, [this, answered, anchorId] {
        if (!*answered)
            discardUnsavedNote(anchorId);
    });
}

void CustomWebView::discardUnsavedNote(qlonglong anchorId)
{
    runJavaScript(QStringLiteral("removeNote(%1)").arg(anchorId));
    mainWindow->removeAnnotationCells(anchorId, QStringLiteral("note"));
    if (pendingConversions.remove(anchorId))
        restoreConvertedHighlight(anchorId);
}

// A note's anchor id is the second field of its signature; the ids the page
// and the dialogs carry are only used when the signature has none.
qlonglong CustomWebView::noteAnchorId(const QVariantMap &record)
{
    const QString fromSignature = Annotations::anchorIdText(record.value(QStringLiteral("data")));
    if (!fromSignature.isEmpty())
        return fromSignature.toLongLong();
    const bool editing = Annotations::readsTrue(record.value(QStringLiteral("fromEditing")));
    return record.value(editing ? QStringLiteral("noteId") : QStringLiteral("id")).toLongLong();
}

void CustomWebView::menuEditNote()
{
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        const QVariantMap record = it.value().toMap();
        if (Annotations::anchorIdText(record.value(QStringLiteral("data"))) != menuAnnotationId
            || menuAnnotationId.isEmpty())
            continue;
        if (Annotations::isOtherUsersNote(record, loggedInUserName()))
            continue;
        QVariantMap copy = record;
        copy.insert(QStringLiteral("id"), menuAnnotationId);
        mainWindow->makeAnnotationCellCurrent(menuAnnotationId.toLongLong());
        showNoteDialog(copy);
    }
}

void CustomWebView::noteSavedWithColor(int category, qlonglong id, QVariantMap data)
{
    Q_UNUSED(id)
    const qlonglong anchorId = noteAnchorId(data);
    const QString key = QString::number(anchorId);
    const QString userName = loggedInUserName();
    QVariantMap saved;
    saved.insert(QStringLiteral("userText"), data.value(QStringLiteral("userText")));
    saved.insert(QStringLiteral("category"), category);
    saved.insert(QStringLiteral("fromEditing"), true);
    saved.insert(QStringLiteral("isPublic"), data.value(QStringLiteral("isPublic")));
    saved.insert(QStringLiteral("tmpId"), anchorId);
    saved.insert(QStringLiteral("editMode"), data.value(QStringLiteral("fromEditing")));
    saved.insert(QStringLiteral("tocId"), currentChapterId);
    saved.insert(QStringLiteral("text"), data.value(QStringLiteral("text")));
    saved.insert(QStringLiteral("data"), data.value(QStringLiteral("data")));
    saved.insert(QStringLiteral("percentage"), data.value(QStringLiteral("percentage")));
    saved.insert(QStringLiteral("bookId"), bookId);
    saved.insert(QStringLiteral("id"), anchorId);
    saved.insert(QStringLiteral("user"), userName);
    saved.insert(QStringLiteral("userName"), userName);
    saved.insert(QStringLiteral("type"), QStringLiteral("note"));
    qCDebug(lcReader) << "Note to store" << saved;

    if (Annotations::readsTrue(data.value(QStringLiteral("isNew")))) {
        const bool wasStored = notes.contains(key);
        if (!fileManagement->saveHighlightToDisk(dataKey(), saved, false)) {
            reportStoreFailure();
            if (!wasStored)
                discardUnsavedNote(anchorId);
            return;
        }
        if (pendingConversions.remove(anchorId))
            finishConversion(anchorId);
        data.remove(QStringLiteral("cType"));
        data.remove(QStringLiteral("addedType"));
        data.insert(QStringLiteral("category"), category);
        data.insert(QStringLiteral("deleted"), false);
        data.insert(QStringLiteral("modified"), fileManagement->getCurrentDateTime());
        data.insert(QStringLiteral("bookId"), bookId);
        // The note is drawn again whenever its chapter is shown.
        data.insert(QStringLiteral("tocId"), currentChapterId);
        notes.insert(key, data);
    } else {
        QStringList matching;
        for (auto it = notes.cbegin(); it != notes.cend(); ++it)
            if (Annotations::anchorIdText(it.value().toMap().value(QStringLiteral("data"))) == key)
                matching << it.key();
        if (!matching.isEmpty()) {
            QVariantMap last = notes.value(matching.last()).toMap();
            last.insert(QStringLiteral("category"), category);
            last.insert(QStringLiteral("userText"), data.value(QStringLiteral("userText")));
            last.insert(QStringLiteral("isPublic"), data.value(QStringLiteral("isPublic")));
            if (!fileManagement->updateHighlightToDisk(dataKey(), key, last, false)) {
                reportStoreFailure();
                return;
            }
            for (const QString &matchKey : matching) {
                QVariantMap record = notes.value(matchKey).toMap();
                record.insert(QStringLiteral("category"), category);
                record.insert(QStringLiteral("userText"), data.value(QStringLiteral("userText")));
                record.insert(QStringLiteral("isPublic"), data.value(QStringLiteral("isPublic")));
                notes.insert(matchKey, record);
            }
        }
    }
    const bool isPublic = Annotations::readsTrue(data.value(QStringLiteral("isPublic")));
    runJavaScript(QStringLiteral("updateNoteData(%1,%2,%3,%4)")
                          .arg(category)
                          .arg(anchorId)
                          .arg(isPublic ? 1 : 0)
                          .arg(scriptStringLiteral(data.value(QStringLiteral("userText")).toString())));
    triggerPageAction(QWebPage::Unselect);
    mainWindow->updateCurrentAnnotationCell(saved);
    mainWindow->refreshAnnotationsScreen();
}

// The highlight a saved note replaces is deleted now, in the file first.
void CustomWebView::finishConversion(qlonglong anchorId)
{
    if (!fileManagement->deleteHighlightFromDisk(dataKey(), QString::number(anchorId), true))
        qWarning() << "The highlight turned into note" << anchorId << "could not be marked deleted";
    markDeleted(highlights, anchorId);
    mainWindow->removeAnnotationCells(anchorId, QStringLiteral("highlight"));
}

// Deleting -----------------------------------------------------------------------

void CustomWebView::markDeleted(QVariantMap &annotations, qlonglong anchorId)
{
    const QString key = QString::number(anchorId);
    for (auto it = annotations.begin(); it != annotations.end(); ++it) {
        QVariantMap record = it.value().toMap();
        qCDebug(lcReader) << "Compare:" << Annotations::anchorIdText(record.value(QStringLiteral("data"))) << key;
        if (Annotations::anchorIdText(record.value(QStringLiteral("data"))) != key)
            continue;
        record.insert(QStringLiteral("deleted"), true);
        it.value() = record;
    }
}

void CustomWebView::deleteAnnotation(qlonglong id, QString type)
{
    removeAnnotation(id, type);
}

void CustomWebView::deleteFromDialog(qlonglong id, const QString &type)
{
    if (removeAnnotation(id, type))
        emit deleteAnnotationFromList(id, type);
}

bool CustomWebView::removeAnnotation(qlonglong id, const QString &type)
{
    const bool isHighlight = type == QLatin1String("highlight");
    if (!isHighlight && isOtherUsersNote(id)) {
        qWarning() << "Another user's public note is not deleted:" << id;
        return false;
    }
    if (!fileManagement->deleteHighlightFromDisk(dataKey(), QString::number(id), isHighlight)) {
        reportStoreFailure();
        return false;
    }
    const QVariant result = runJavaScript((isHighlight ? QStringLiteral("removeHighlight(%1)")
                                                       : QStringLiteral("removeNote(%1)"))
                                                  .arg(id));
    qCDebug(lcReader) << "Remove annotation" << id << type << "from the page:" << result;
    if (isHighlight) {
        markDeleted(highlights, id);
    } else {
        markDeleted(notes, id);
        notes.remove(QString::number(id));
    }
    // A note deleted while it replaces a highlight takes the highlight along.
    if (!isHighlight && pendingConversions.remove(id))
        finishConversion(id);
    return true;
}

void CustomWebView::menuDeleteAnotation()
{
    const qlonglong id = menuAnnotationId.toLongLong();
    if (removeAnnotation(id, menuAnnotationType))
        emit deleteAnnotationFromList(id, QString());
}

// The context menu -------------------------------------------------------------

void CustomWebView::createContextMenu()
{
    menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuBrowserMenu"));
    auto addAction = [this](const QString &text, QObject *receiver, const char *slot) {
        auto *action = new QAction(text, this);
        connect(action, SIGNAL(triggered()), receiver, slot);
        menu->addAction(action);
        return action;
    };
    addAction(tr("Add Highlight"), mainWindow, SLOT(requestAddHighlight()));
    addAction(tr("Remove Highlight"), this, SLOT(menuDeleteAnotation()));
    menu->addSeparator();
    addAction(tr("Add Note"), mainWindow, SLOT(requestAddNote()));
    addAction(tr("Edit Note"), this, SLOT(menuEditNote()));
    addAction(tr("Remove Note"), this, SLOT(menuDeleteAnotation()));
    disableMenuActions();
}

void CustomWebView::disableMenuActions()
{
    for (QAction *action : menu->actions())
        action->setEnabled(false);
}

void CustomWebView::enableMenuActions(const QVariantMap &hit)
{
    const QList<QAction *> actions = menu->actions();
    disableMenuActions();
    if (!selectedText().isEmpty() && annotationsAllowed()) {
        actions.at(0)->setEnabled(true);
        actions.at(3)->setEnabled(true);
    }
    const int type = hit.value(QStringLiteral("type")).toInt();
    if (type <= 0)
        return;
    menuAnnotationId = hit.value(QStringLiteral("id")).toString();
    if (type == 1) {
        actions.at(1)->setEnabled(true);
        menuAnnotationType = QStringLiteral("highlight");
    } else if (type == 2) {
        menuAnnotationType = QStringLiteral("note");
        const bool ownNote = !isOtherUsersNote(menuAnnotationId.toLongLong());
        actions.at(4)->setEnabled(ownNote);
        actions.at(5)->setEnabled(ownNote);
    }
}

void CustomWebView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!menu) {
        event->ignore();
        return;
    }
    const int x = event->pos().x();
    const int y = event->pos().y();
    qCDebug(lcReader) << "Element Clicked: " << x << " and " << y;
    const QVariantMap hit =
            runJavaScript(QStringLiteral("getElementAnnotationAtPosition(%1,%2)").arg(x).arg(y)).toMap();
    enableMenuActions(hit);
    qCDebug(lcReader) << "element" << page()->mainFrame()->hitTestContent(event->pos()).element().tagName();
    menu->exec(event->globalPos());
}
