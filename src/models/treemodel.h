#ifndef TREEMODEL_H
#define TREEMODEL_H

#include <QAbstractItemModel>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class TreeItem;

// The book's table of contents: name, href and chapter id per row, nested by
// the entries' levels. Filled once, before a view shows it.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TreeModel(QObject *parent = nullptr);
    // A model of the rows made already by buildTree.
    TreeModel(std::unique_ptr<TreeItem> root, QObject *parent);
    ~TreeModel() override;

    // The root item ("TOC") and the rows of the entries under it, as
    // setModelData makes them; on any thread.
    static std::unique_ptr<TreeItem> buildTree(const QVariantList &entries);

    void setModelData(QVariantList entries);
    QVariant contentData(const QModelIndex &index, int role) const;
    // The index of column 0 of a row of this model; invalid for the root.
    QModelIndex rowIndex(TreeItem *item) const;
    QVariant tocIdData(const QModelIndex &index, int role) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static void setupModelData(const QVariantList &entries, TreeItem *parent);
    void setupModelData(const QStringList &lines, TreeItem *parent);

    // Called on the thread that made rows from entries, with their number
    // (tests see where the rows of a book are made). Set while no book is
    // opened.
    static void setRowsHook(std::function<void(int rows)> hook);

private:
    TreeItem *itemFor(const QModelIndex &index) const;
    QVariant columnData(const QModelIndex &index, int role, int column) const;

    TreeItem *rootItem;
};

#endif // TREEMODEL_H
