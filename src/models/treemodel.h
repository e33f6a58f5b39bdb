#ifndef TREEMODEL_H
#define TREEMODEL_H

#include <QAbstractItemModel>
#include <QStringList>
#include <QVariantList>

class TreeItem;

// The book's table of contents: name, href and chapter id per row, nested by
// the entries' levels. Filled once, before a view shows it.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TreeModel(QObject *parent = nullptr);
    ~TreeModel() override;

    void setModelData(QVariantList entries);
    QVariant contentData(const QModelIndex &index, int role) const;
    QVariant tocIdData(const QModelIndex &index, int role) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setupModelData(const QVariantList &entries, TreeItem *parent);
    void setupModelData(const QStringList &lines, TreeItem *parent);

private:
    TreeItem *itemFor(const QModelIndex &index) const;
    QVariant columnData(const QModelIndex &index, int role, int column) const;

    TreeItem *rootItem;
};

#endif // TREEMODEL_H
