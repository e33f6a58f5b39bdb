#ifndef LISTVIEWCELL_H
#define LISTVIEWCELL_H

#include <QVariantMap>
#include <QWidget>

class QListWidgetItem;

namespace Ui {
class ListViewCell;
}

// One row of the library's list: cover, title, author, publisher and a
// delete button. Shows a record the library owns and keeps.
class ListViewCell : public QWidget
{
    Q_OBJECT

public:
    explicit ListViewCell(QWidget *parent = 0);
    ~ListViewCell() override;

    int local;
    QListWidgetItem *item;

    void setData(QVariantMap *record);
    int getBookId();
    QString getOpenURL();

signals:
    void deleteBook(QListWidgetItem *item);

private slots:
    void on_btnDeleteBook_clicked();

private:
    Ui::ListViewCell *ui;
    QVariantMap *record;
};

#endif // LISTVIEWCELL_H
