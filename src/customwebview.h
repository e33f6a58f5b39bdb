#ifndef CUSTOMWEBVIEW_H
#define CUSTOMWEBVIEW_H

#include "epubrendition.h"
#include "page/userlinkclick.h"
#include "store/jsonserializer.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QWebPage>
#include <QWebView>

class BookEncryption;
class BookNetworkAccessManager;
class FileManagement;
class MainWindow;
class QKeyEvent;
class QMenu;
class QMessageBox;
class QWebFrame;
class ResourceFallbacks;
class TmpAppSettings;
class WebViewCPPBinding;

// The reader's web view: shows one chapter of the open book at a time. After
// each load of a book page it runs the page scripts, hands the page the book's
// highlights and notes, and applies a pending search hit or scroll position.
// Pages reach nothing but their book (BookNetworkAccessManager); the bridge
// "qml" and the page scripts are given only to the book's own pages. No
// script of a book runs: scripts are off while a page loads and are switched
// on, for the reader's own page scripts, only on a page the network manager
// served from the book with the policy in place. A link leaves the page only
// when the user has just clicked that very link (or pressed Return on it).
class CustomWebView : public QWebView
{
    Q_OBJECT

public:
    explicit CustomWebView(QWidget *parent = nullptr);
    ~CustomWebView() override;

    // Makes the view's page, with its network manager, settings and bridge,
    // unless it is made already. A view made at the program's start gets it
    // after the first frame (WebPageStart); whoever uses the page sooner
    // calls this first.
    void preparePage();

    bool isSvgPage;
    int currentChapterId;
    int bookId;
    QVariantMap highlights;
    QVariantMap notes;
    int searchHitIndex;
    TmpAppSettings *settings;
    float pendingScrollPct;
    JsonSerializer serializer;
    QPointer<WebViewCPPBinding> binding;
    MainWindow *mainWindow;
    FileManagement *fileManagement;
    QMenu *menu;
    QString menuAnnotationId;
    QString menuAnnotationType;
    bool paginationMode;
    // The paged view: how far the text can be read on along its block axis,
    // and where the page shown starts (pixels from the text's start).
    int pagedScrollRange;
    int pagedScrollValue;

    void setMainWindow(MainWindow *window);
    // What the open book's package says about showing its pages, and how its
    // encrypted files are read.
    void setBookContent(const EpubRendition &rendition, const BookEncryption &encryption);
    // The open book's files of a foreign type and what is served for them.
    void setResourceFallbacks(const ResourceFallbacks &fallbacks);
    // The key the open book's position and data are kept under (bookkey.h).
    void setBookKey(const QString &key);
    QString bookKey() const;
    void setPaginationMode(bool on);
    float getScrollPercentage();
    void centerHorizontalScroll();
    // A position (percent 0..100 of the vertical range) applied once, after the
    // next load or setCurrentURL; 0 is a position too.
    void setPendingScroll(float percent);
    bool hasPendingScroll() const;
    // With a pending scroll: the place to return to instead, a count of the
    // page's characters before the one at the start of the view, and the
    // pixels that character stood from the view's start (textPlaceAtStart).
    // Once there the view holds it: a later layout (a resize, pictures or
    // fonts coming in) does not move it until the reader moves on.
    void setPendingTextPlace(int count, double start = 0);
    void scrollToSavedPosition();
    // The count of the page's characters before the first one at the start
    // of the view (its top; in vertical writing the side the first line
    // stands on); -1 on a page without text or scripts. start, when given,
    // takes the pixels from the view's start to that character's box (below
    // 0 when its line is cut there).
    int textPlaceAtStart(double *start = nullptr);
    // In the paged view, the part of the view the page shown covers, in the
    // view's coordinates: from its block-start edge to just before the first
    // line that did not fit whole; the rest shows the page's background.
    // The whole view elsewhere.
    QRect pageArea() const;
    // Text zoom that keeps the text at the start of the view where it is.
    void setTextZoom(qreal multiplier);
    QVariant runJavaScript(const QString &script);
    static QVariantList mapToList(const QVariantMap &map);
    QStringList injectCustomJS();

    void setCurrentURL(const QUrl &url);
    bool navigateForward(bool forward);

    void createContextMenu();
    void disableMenuActions();
    void addHighlightFromSelection();
    void showHighlightDialog(QVariantMap data);
    void addNoteFromSelection();
    void showNoteDialog(QVariantMap data);

    // Empties the history once the page being loaded has arrived, so back
    // and forward start with it.
    void clearHistoryAfterLoad();
    // A step back (or forward) through the history. The place left is kept
    // with its entry, and the place kept with the entry reached is returned
    // to: at once when the entry is a place in the page shown, which loads
    // nothing, else once its page has loaded. The entry's URL is empty when
    // there was no step.
    struct HistoryStep {
        QUrl url;
        int spineEntry = -1; // the main window's, when the entry was left
        bool loads = false;
    };
    HistoryStep stepThroughHistory(bool back);

    // Whether the main frame shows a page of the open book, the only pages
    // that get the bridge and the page scripts.
    bool showsBookPage() const;

    // Highlights and notes can be made only where they can be kept: in a book
    // with a data file (a service book's, or an imported book's under its key),
    // on a page of a known chapter.
    bool annotationsAllowed() const;
    bool onChapterPage() const;
    // The page shown has been given its chapter id after it loaded (the
    // contents came later): its chapter's annotations are drawn now, once.
    void chapterIdFound();
    // Deletes an annotation from the data file first, then from the page and
    // the maps; false (with a message) when the data file could not be written.
    bool removeAnnotation(qlonglong id, const QString &type);

signals:
    void newAnnotationAdded(QVariantMap data, int kind);
    void deleteAnnotationFromList(qlonglong id, QString type);
    void keyNavigation(Qt::Key key);
    void browserResized();
    // A page has loaded and taken its annotations and its position.
    void pageShown(const QUrl &url);

public slots:
    void linkClicked(QUrl url);
    void deleteAnnotation(qlonglong id, QString type);

private slots:
    void pageLoadCompleted(bool ok);
    void mainFrame_javaScriptWindowObjectCleared();
    void customizeHighlightWithData(QVariantMap data);
    void customizeNoteWithData(QVariantMap data, bool fromEditing);
    void highlightSavedWithColor(int category, qlonglong id, QVariantMap data);
    void noteSavedWithColor(int category, qlonglong id, QVariantMap data);
    void convertToNoteClicked(QString id);
    void menuDeleteAnotation();
    void menuEditNote();
    void loadStarted();
    void pageLinkClicked(const QUrl &url);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QWebView *createWindow(QWebPage::WebWindowType type) override;

private:
    // The bridge, made anew should it ever be gone.
    WebViewCPPBinding *bridge();
    void setScriptsEnabled(bool on);
    static Qt::Key pageTurnOf(const QKeyEvent *event);
    bool typingInPage();
    bool acceptsFromPage(const QVariantMap &data, const QString &attribute, qlonglong anchorId);
    void passAnnotations();
    QVariantList chapterAnnotations(const QVariantMap &map) const;
    bool isShownChapter(int chapterId) const;
    bool jumpInPage(const QUrl &url, bool step);
    void takeHistoryStep(const QUrl &url);
    void rememberPlace();
    void goToPlace(const QVariantMap &place);
    void startJump();
    void endJump();
    void applySearchHitOrPosition();
    void applyViewMode();
    void showAsPackageSays(const QString &containerPath);
    void followItemFlow(const QString &containerPath);
    void showLoadFailure();
    void showImage(QWebFrame *frame, const QUrl &url);
    void readBlockAxis();
    int blockRange() const;
    int blockProgress() const;
    void showBlockProgress(int value);
    bool shiftToPlace(const QVariant &shift);
    void readPagedRange();
    int pageSize() const;
    bool pageScriptNumber(const QString &call, double *value);
    void layPagedView(bool align);
    void layPageAtLine();
    void layPage(int top, double end);
    void layPageFrom(int top);
    void layLastPage();
    int pageStartBefore(double end);
    void followMovedPage();
    void markPageEnd();
    void holdPlace(int count, double start);
    void holdPlaceAtStart();
    void letPlaceGo();
    void returnToHeldPlace();
    void queueLayoutChange();
    void layoutChanged();

    // Annotations
    QString loggedInUserName() const;
    QString dataKey() const;
    QVariant annotationPosition(const QString &attribute, qlonglong anchorId);
    void reportStoreFailure();
    void reportUnanchoredSelection();
    QVariantMap storedNote(qlonglong anchorId) const;
    bool isOtherUsersNote(qlonglong anchorId) const;
    void discardUnsavedHighlight(qlonglong anchorId);
    void restoreConvertedHighlight(qlonglong anchorId);
    void discardUnsavedNote(qlonglong anchorId);
    static qlonglong noteAnchorId(const QVariantMap &record);
    void finishConversion(qlonglong anchorId);
    static void markDeleted(QVariantMap &annotations, qlonglong anchorId);
    void enableMenuActions(const QVariantMap &hit);
    void deleteFromDialog(qlonglong id, const QString &type);

    // Highlights being turned into notes, by anchor id: kept until the note is saved.
    QSet<qlonglong> pendingConversions;
    int noteDialogsOpened = 0;

    BookNetworkAccessManager *network;
    QString m_bookKey;
    // The direction the text's lines follow one another in.
    enum class BlockAxis { Down,
                           Left,
                           Right };
    BlockAxis m_blockAxis = BlockAxis::Down;
    QVariantMap m_pendingPlace; // of the history entry being loaded
    QUrl m_loadedBookPage; // the book page last loaded, while it is shown
    bool m_annotationsPassed = false;
    bool pendingScrollSet;
    int m_pendingTextPlace = -1;
    double m_pendingTextStart = 0;
    // The place the view holds through later layouts: a count of characters
    // and the pixels from the view's start (textPlaceAtStart); -1 for none.
    int m_heldCount = -1;
    double m_heldStart = 0;
    bool m_layoutChangeQueued = false;
    // The pending position asks for the end of the text: in the paged view
    // its last page.
    bool m_atTextEnd = false;
    // The paged view's page: where it ends along the block axis (0 before
    // one is laid), the room left after the text, the band of the view past
    // the page's end, the scroll position it was measured at, and the colour
    // the band shows.
    double m_pageEnd = 0;
    int m_pageRoom = 0;
    QRect m_pageBand;
    QPoint m_bandScroll;
    QColor m_pageBackground = Qt::white;
    bool historyToClear;
    int loadsStarted;
    QMessageBox *loadFailureBox;
    UserLinkClick m_userLink;
    EpubRendition rendition;
    // The page is laid out at the size it declares and scaled to the view.
    bool fittedPage = false;
    bool m_pagePrepared = false;
};

#endif // CUSTOMWEBVIEW_H
