#ifndef BOOKSLISTING_H
#define BOOKSLISTING_H

#include "store/jsonparser.h"

#include <QList>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class FileManagement;
class ListViewCell;
class QListWidgetItem;
class TmpAppSettings;

namespace Ui {
class BooksListing;
}

// The library page: imported books and downloaded books whose archive is on
// disk, as a list (filtered by the search field) and as a grid. A click opens
// a book; a list row's delete button removes it after a question.
class BooksListing : public QWidget
{
    Q_OBJECT

public:
    explicit BooksListing(QWidget *parent = 0);
    ~BooksListing() override;

signals:
    void openBookRequest(QString openURL, int bookId);

public slots:
    void processBooksData();

private slots:
    void on_btnListView_clicked();
    void on_btnGridView_clicked();
    void on_lstListView_itemClicked(QListWidgetItem *item);
    void on_txtSearchBook_textChanged(QString arg1);
    void removeBookFromList(QListWidgetItem *item);
    void on_tblGridView_cellPressed(int row, int column);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void addRow(QVariantMap *record);
    void layoutGrid();
    bool passesFilter(const QVariantMap &record) const;
    int findRow(ListViewCell *cell, int row, int bookId, bool local, const QString &openURL) const;
    ListViewCell *cellAt(int row) const;

    Ui::BooksListing *ui;
    TmpAppSettings *settings;
    std::unique_ptr<FileManagement> fileManager;
    QVariantList onlineBooks;
    QList<QVariantMap *> bookRecords;
    int gridColumns;
    bool gridLocked;
    bool m_rebuilding;
    bool m_rebuildPending;
    JsonParser parser;
};

#endif // BOOKSLISTING_H
