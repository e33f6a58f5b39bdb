#ifndef TREEITEM_H
#define TREEITEM_H

#include <QList>
#include <QVariant>

// One row of the table of contents; owns its children, at any depth.
class TreeItem
{
public:
    TreeItem(const QList<QVariant> &data, TreeItem *parent = nullptr);
    ~TreeItem();

    void appendChild(TreeItem *item);

    TreeItem *child(int row);
    int childCount() const;
    int columnCount() const;
    QVariant data(int column) const;
    TreeItem *parent();
    int row() const;

private:
    QList<TreeItem *> childItems;
    QList<QVariant> itemData;
    TreeItem *parentItem;
};

#endif // TREEITEM_H
