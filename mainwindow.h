#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "epubreader.h"
#include "epubrendition.h"
#include "book/readingorder.h"

#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <optional>

class BookSeach;
struct ContentsTree;
class FileBrowser;
class FileManagement;
class LoadingDialog;
class MainScreen;
class NotesHighlightsCell;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTimer;
class ThreadGroupTime;
class TreeModel;

namespace Ui {
class MainWindow;
}

// The program's main window: the home screen and the reader stacked in one
// form. Closing while logged in hides the window and quits only after the
// home screen's last synchronisation has ended.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(QWidget *parent = 0);
    ~MainWindow() override;

    // From now on windows build their reader once their first frame is on
    // the screen, or sooner when it is needed; called at the program's start.
    static void buildReaderAfterFirstFrame();
    // From now on a window readies the surface of its first frame while its
    // widgets are made; called at the program's start.
    static void warmUpSurfaceWhileBuilt();
    bool isReaderBuilt() const;

    void setSVGMode(bool svg);
    // The view mode button and state for the paged (or scrolled) view; the
    // page is not reloaded.
    void showViewMode(bool paged);
    // Shows or hides the page buttons; while shown the page leaves them a
    // margin of their own, so that they cover none of its text.
    void showPageButtons(bool shown);
    void savePositionOnPage();

    // The in-book search text when it has more than two characters, else "".
    QString getSearchText();
    void selectTOCRowByChapterId(int chapterId);
    bool recuirsiveSelectTOCRowByStructure(int chapterId, QModelIndex parent);
    void generateTOCHelper(QVariantList serverToc, QVariantList epubToc);
    int findTocIdByDestination(QVariantList toc, QString destination);
    // Whether the page is the file the chapter's contents entry names, the
    // only page its annotations belong to.
    bool isPageOfChapter(const QUrl &url, int chapterId) const;
    // The chapter of a page of the book, found by its file: the current one
    // when it names the file, else that of the first contents row naming
    // it; 0 when none has one.
    int chapterIdOfPage(const QUrl &url) const;
    // After a jump inside the page shown, the contents row names the place read.
    void followPlaceRead();
    // The spine entry shown, or the last one shown; -1 before the first.
    int spineEntryShown() const;
    // The reader's page showing an image of the book; invalid when it cannot be made.
    QUrl imagePage(const QUrl &imageUrl) const;
    // The page shown where url is reached: a spine item's shows its fallback
    // when the reader cannot show the item (ReadingOrder::shownFile).
    QUrl shownPage(const QUrl &url) const;
    // The spine item a page is shown for (the item whose fallback or picture
    // page it is), laid out as that item; the page itself otherwise.
    QUrl spineItemPage(const QUrl &url) const;
    // Removes a folder with everything in it; links are removed, never
    // followed. False for an empty name and at the first entry that stays.
    bool removeDir(const QString &dirName);
    // The annotation list beside the page.
    void addElementsToAnnotation(QVariantMap annotations, int kind);
    void addAnnotationCell(QVariantMap record);
    void updateCurrentAnnotationCell(QVariantMap record);
    void updateCategoryColor(int category);
    void refreshAnnotationsScreen();
    // The rows of one annotation: made the row the next save redraws, removed
    // or hidden by kind (an empty kind removes every row of the id).
    void makeAnnotationCellCurrent(qlonglong anchorId);
    void removeAnnotationCells(qlonglong id, const QString &type);
    void setAnnotationCellsHidden(qlonglong id, const QString &type, bool hidden);

    int zoomLevel;
    QMap<QString, int> tocIdByFile;
    QPushButton *btnSVGPrev;
    QPushButton *btnSVGNext;

signals:
    // The book at path was prepared and its first page is being shown.
    void bookOpened(const QString &path);
    // A book is being opened (its title empty until its package is read) or
    // has told its title; and no book is open any more. The watchdog of the
    // page follows them.
    void bookWatchStarts(const QString &path, const QString &title);
    void bookWatchEnds();
    // The unpacking of the book being opened has begun; work counts it.
    void preparationWatchStarts(std::shared_ptr<const ThreadGroupTime> work);

public slots:
    void openBook(QString path, int bookId, int chapterId = 0, float percentage = 0);
    void requestAddHighlight();
    void requestAddNote();
    void on_btnPrev_clicked();
    void on_btnFwd_clicked();
    void keyPressed(Qt::Key key);
    void stepForward();
    void stepBackward();
    void appCanBeClose();
    void deleteAnnotationFromList(qlonglong id, QString type);
    void deleteAnnotationFromMenu(qlonglong id, QString type);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void setButtonsPositions();
    void splitterMoved(int pos, int index);
    void on_btnHighLight_clicked();
    void on_btnNotes_clicked();
    void filePrepareCompleted(QString ebookFileName, bool isLocal, int bookId, int myChapter,
                              bool showFirstPage, float percentage);
    void contentsPrepared(QString ebookFileName, int bookId);
    void on_tabChapters_currentChanged(int index);
    void bookPreparationFailed(QString ebookFileName, int bookId);
    void on_treTOC_clicked(QModelIndex index);
    void on_btnNavHome_clicked();
    void on_btnNavBack_clicked();
    void on_btnNavForwared_clicked();
    void on_btnZoomIn_clicked();
    void on_btnZoomOut_clicked();
    void on_btnViewMode_clicked();
    void on_txtSearchInPage_textChanged(QString arg1);
    void on_lstSearchResult_itemClicked(QListWidgetItem *item);
    void on_lstSearchResult_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void newAnnotationAdded(QVariantMap data, int type);
    void selectedAnnotation(int tocId, QString data, float percentage);

private:
    void buildHomeScreen();
    // The reader's page; done once, whenever first asked.
    void buildReader();
    void connectSignals();
    // The web settings and the reader's page: made once, before the first book.
    void prepareWebPages();
    void applyWebSettings();
    QPushButton *makePageButton(const char *name);
    void connectAnnotationList();
    QListWidgetItem *appendAnnotationRow(const QVariantMap &record, const QVariant &anchorId);
    NotesHighlightsCell *annotationCell(QListWidgetItem *item) const;
    void fitAnnotationRow(QListWidgetItem *item, const NotesHighlightsCell *cell);
    void fitAnnotationRows();
    void updateAnnotationActions();
    bool isBookPrepared() const;
    void closeLoadingDialog();
    void stopOpening();
    void showBookNotOpened();
    void tellOfRestart();
    bool mayOpenAfterStop(const QString &path);
    void showReaderRestarted(const QString &text);
    bool askToOpenAgain(const QString &text);
    void showImportedFileMissing(const QString &path);
    void openFirstPage();
    void showContents();
    bool firstPageNeedsContents() const;
    void showBookContent();
    QVariantMap savedMark(int bookId) const;
    bool openSavedPosition(const QVariantMap &mark, int bookId);
    void takeSavedPlace(const QVariantMap &mark, const QUrl &url);
    QString pageFile(const QString &href) const;
    QModelIndex nextRowInTree(const QModelIndex &row) const;
    void readPackage();
    QUrl savedPageUrl(const QString &pageUrl, int bookId) const;
    void prepareReadingOrder();
    void expandContents(const ContentsTree &contents);
    void placeContentsRows(const ContentsTree &contents);
    QUrl pageUrl(const QString &file) const;
    void loadSpineEntry(int index, bool atEnd = false);
    void followPage(const QUrl &url);
    void selectRow(const QModelIndex &row);
    void pageShown(const QUrl &url);
    void selectRowByPlace();
    int chapterIdOfFile(const QString &file) const;
    QString spineItemFile(const QString &file) const;
    void loadHref(const QString &href);
    void loadRow(const QModelIndex &row);
    void closeBook();
    void keepPlaceRead();
    void removeBookFolder();
    void zoomFixedLayout(const QString &call);
    void zoomText(int tenthsStep);
    void addSearchResult(const QVariantMap &result);
    void addSearchMessage(const QString &text);
    void followHistory(bool back);
    void openSearchIndexAfterFirstPage(int bookId);
    void openSearchIndex(int bookId);

    QStackedWidget *m_stkMain = nullptr;
    MainScreen *m_mainScreen = nullptr;
    QWidget *m_bookReader = nullptr;
    Ui::MainWindow *ui; // the reader's page; null until it is built
    FileBrowser *fileBrowser;
    FileManagement *fileManagement;
    TreeModel *tocModel;
    QMap<int, QString> fileByTocId;
    QListWidgetItem *currentAnnotationItem;
    QModelIndex currentTocIndex;
    BookSeach *bookSearch;
    LoadingDialog *loadingDialog;
    bool canClose;
    bool m_preparerStopped = false; // for good, by the window's close
    QTimer *m_placeCheck = nullptr; // while a book is open
    std::optional<QPoint> m_keptPlace; // the place of the page shown last kept
    int paginationMode;
    bool bookPrepared;
    int searchGeneration;
    QMetaObject::Connection searchIndexOpening;
    bool m_searchIndexOpen = false;
    QString m_watchedPath; // the book being opened or open, as its page is watched
    bool m_webPagesPrepared = false;
    EpubPackage m_package;
    ReadingOrder m_order;
    EpubRendition m_rendition;
    int m_spineIndex = -1; // the spine entry shown, or the last one shown
    // The rows of the contents model shown, which never changes while it is:
    // its indexes stay valid until the rows are placed anew for the next model.
    struct ContentsRow {
        QModelIndex index;
        QString file;
        int place = -1;
        QString fragment;
    };
    const ContentsRow *contentsRow(const QModelIndex &row) const;
    QVector<ContentsRow> m_contentsRows;
    // The first page of the book being opened, while it waits for the contents.
    struct FirstPage {
        int bookId = 0;
        int chapterId = 0;
        bool showFirstPage = true;
        bool pending = false;
    };
    FirstPage m_firstPage;
    QVariantMap m_savedMark;
    QVariantList m_serviceContents; // the service's contents of the book, till its own are read
    bool m_contentsShown = false;
    // The page shown came from the spine before the contents gave it a chapter.
    bool m_chapterAwaitsContents = false;
    // The page opened at a saved place: once shown, the place decides which
    // of the rows naming its file is selected.
    QUrl m_rowByPlace;
    QUrl m_shownPage; // the page last shown with its position
};

#endif // MAINWINDOW_H
