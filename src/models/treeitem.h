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
    // Where appendChild put this item among its parent's children: a view
    // asks for the row of an item's parent at every step, and a search of
    // the siblings makes a long flat table of contents quadratic.
    int m_row = -1;
};

#endif // TREEITEM_H
