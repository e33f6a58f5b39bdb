#ifndef GRIDVIEWCELL_H
#define GRIDVIEWCELL_H

#include <QVariantMap>
#include <QWidget>

namespace Ui {
class GridViewCell;
}

// One tile of the library's grid: cover, title, author and publisher of a
// record the library owns and keeps.
class GridViewCell : public QWidget
{
    Q_OBJECT

public:
    explicit GridViewCell(QWidget *parent = 0);
    ~GridViewCell() override;

    void setData(QVariantMap *record);
    int getBookId();
    QString getOpenURL();

private:
    Ui::GridViewCell *ui;
    QVariantMap *record;
};

#endif // GRIDVIEWCELL_H
