#include "treeitem.h"

TreeItem::TreeItem(const QList<QVariant> &data, TreeItem *parent)
    : itemData(data)
    , parentItem(parent)
{
}

// Takes the subtree apart with a work list: a table of contents nested deep
// enough would overflow the stack if each item deleted its children itself.
TreeItem::~TreeItem()
{
    QList<TreeItem *> pending;
    pending.swap(childItems);
    while (!pending.isEmpty()) {
        TreeItem *item = pending.takeLast();
        pending.append(item->childItems);
        item->childItems.clear();
        delete item;
    }
}

void TreeItem::appendChild(TreeItem *item)
{
    item->m_row = childItems.size();
    childItems.append(item);
}

TreeItem *TreeItem::child(int row)
{
    return childItems.value(row, nullptr);
}

int TreeItem::childCount() const
{
    return childItems.count();
}

int TreeItem::columnCount() const
{
    return itemData.count();
}

QVariant TreeItem::data(int column) const
{
    return itemData.value(column);
}

TreeItem *TreeItem::parent()
{
    return parentItem;
}

int TreeItem::row() const
{
    if (!parentItem)
        return 0;
    if (parentItem->childItems.value(m_row) == this)
        return m_row;
    return parentItem->childItems.indexOf(const_cast<TreeItem *>(this));
}
