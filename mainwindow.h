#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class BookSeach;
class FileBrowser;
class FileManagement;
class LoadingDialog;
class QListWidgetItem;
class QPushButton;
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

    void setSVGMode(bool svg);
    void savePositionOnPage();

    int zoomLevel;
    QMap<QString, int> tocIdByFile;
    QPushButton *btnSVGPrev;
    QPushButton *btnSVGNext;

public slots:
    void openBook(QString path, int bookId, int chapterId = 0, float percentage = 0);
    void requestAddHighlight();
    void requestAddNote();
    void on_btnPrev_clicked();
    void on_btnFwd_clicked();
    void keyPressed(Qt::Key key);
    void appCanBeClose();
    void deleteAnnotationFromList(qlonglong id, QString type);
    void deleteAnnotationFromMenu(qlonglong id, QString type);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void setButtonsPositions();
    void splitterMoved(int pos, int index);
    void on_btnHighLight_clicked();
    void on_btnNotes_clicked();
    void filePrepareCompleted(QString ebookFileName, bool isLocal, int bookId, int myChapter,
                              bool showFirstPage, float percentage);
    void on_tabChapters_currentChanged(int index);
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
    void connectSignals();
    void applyWebSettings();
    QPushButton *makePageButton(const char *name);

    Ui::MainWindow *ui;
    FileBrowser *fileBrowser;
    FileManagement *fileManagement;
    TreeModel *tocModel;
    QMap<int, QString> fileByTocId;
    QListWidgetItem *currentAnnotationItem;
    QModelIndex currentTocIndex;
    BookSeach *bookSearch;
    LoadingDialog *loadingDialog;
    bool canClose;
    int paginationMode;
};

#endif // MAINWINDOW_H
