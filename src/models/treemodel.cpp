/*
 * Builds a read-only Qt item model of a table of contents, either from a list of entry maps or
 * from lines indented with spaces. Both setup paths walk their input once. They keep a stack of
 * parent items with the levels they were opened at, which placeRow pushes and pops so that each
 * row lands under the last row of a shallower level. An index carries its TreeItem as its internal
 * pointer, and the invalid index stands for the root item, whose columns also serve as the header.
 * Rows made from entries hold display text, content and toc id in columns 0, 1 and 2.
 */
#include "treemodel.h"

#include "treeitem.h"

#include "archive/booklimits.h"
#include "archive/bookopenlog.h"
#include "archive/poolrelease.h"
#include "text/markuptext.h"

#include <QDebug>

#include <algorithm>

namespace {

// Caps nesting. With kMaxDepth 2, rows at levels 1, 2, 3 and 4 each step one deeper until parents
// holds three items; the level-4 row then joins the level-3 row as a sibling.
const int kMaxDepth = BookLimits().maxTocDepth;

const QString kRootText = QStringLiteral("TOC");

// One hook for the whole process, not per model; it runs on whatever thread calls the entry-based
// setupModelData.
std::function<void(int)> rowsHook;

// Places a row of the given level: one level deeper nests under the last row
// of the current parent; a shallower level climbs back up.
void placeRow(const QList<QVariant> &columns, int level, QList<TreeItem *> &parents, QList<int> &levels)
{
    // A deeper level nests only one step, however large the jump. Levels 0, 1, 1, 0 give row A
    // under the root, B and C under A (A pushed, levels [0,1]), then D back under the root once
    // the pop restores [0].
    if (level > levels.last()) {
        TreeItem *current = parents.last();
        // Beyond the deepest level a view can use, rows stay siblings.
        if (current->childCount() > 0 && parents.size() <= kMaxDepth) {
            parents << current->child(current->childCount() - 1);
            levels << level;
        }
    } else {
        // The root is never popped. Climbing stops at the first recorded level not deeper than the
        // row, so a level between two recorded ones joins the shallower one's children.
        while (level < levels.last() && parents.size() > 1) {
            parents.removeLast();
            levels.removeLast();
        }
    }
    parents.last()->appendChild(new TreeItem(columns, parents.last()));
}

} // namespace

// The root's single column "TOC" is the header text, and its column count limits the columns of
// top-level indexes.
TreeModel::TreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , rootItem(new TreeItem({kRootText}))
{
}

// A null root falls back to an empty one, so rootItem is never null.
TreeModel::TreeModel(std::unique_ptr<TreeItem> root, QObject *parent)
    : QAbstractItemModel(parent)
    , rootItem(root ? root.release() : new TreeItem({kRootText}))
{
}

TreeModel::~TreeModel()
{
    // The tree is wrapped back into a unique_ptr and handed to ReleaseOnPool rather than deleted
    // here.
    ReleaseOnPool(std::unique_ptr<TreeItem>(rootItem));
}

// Touches no model state, only the fresh root and rowsHook, so it can run apart from any model;
// its result feeds the constructor that takes a root.
std::unique_ptr<TreeItem> TreeModel::buildTree(const QVariantList &entries)
{
    auto root = std::make_unique<TreeItem>(QList<QVariant>{kRootText});
    setupModelData(entries, root.get());
    return root;
}

// Appends under the existing root and emits no model signals, so it belongs before a view is
// attached.
void TreeModel::setModelData(QVariantList entries)
{
    setupModelData(entries, rootItem);
}

TreeItem *TreeModel::itemFor(const QModelIndex &index) const
{
    // Every lookup relies on this mapping of the invalid index to the root.
    return index.isValid() ? static_cast<TreeItem *>(index.internalPointer()) : rootItem;
}

QVariant TreeModel::columnData(const QModelIndex &index, int role, int column) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return itemFor(index)->data(column);
}

QVariant TreeModel::contentData(const QModelIndex &index, int role) const
{
    // Reads column 1 whatever column the index has; top-level indexes exist only for the root's
    // column count, often just column 0.
    return columnData(index, role, 1);
}

QModelIndex TreeModel::rowIndex(TreeItem *item) const
{
    // Null and the root both map to the invalid index, mirroring itemFor.
    if (!item || item == rootItem)
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

QVariant TreeModel::tocIdData(const QModelIndex &index, int role) const
{
    return columnData(index, role, 2);
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    return columnData(index, role, index.column());
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return rootItem->data(section);
    return QVariant();
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // The bounds are checked against the parent's own counts before child() is dereferenced.
    if (row < 0 || column < 0 || row >= rowCount(parent) || column >= columnCount(parent))
        return QModelIndex();
    TreeItem *child = itemFor(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeItem *parentItem = itemFor(index)->parent();
    // Top-level rows report the invalid index as their parent, as Qt expects.
    if (!parentItem || parentItem == rootItem)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, by Qt convention.
    if (parent.column() > 0)
        return 0;
    return itemFor(parent)->childCount();
}

int TreeModel::columnCount(const QModelIndex &parent) const
{
    return itemFor(parent)->columnCount();
}

void TreeModel::setupModelData(const QVariantList &entries, TreeItem *parent)
{
    QList<TreeItem *> parents{parent};
    QList<int> levels{0};
    int rows = 0;
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        const QString name = entry.value(QStringLiteral("name")).toString();
        // Nameless entries are skipped and not counted in rows.
        if (name.isEmpty())
            continue;
        // A name is read as HTML that loads nothing: what it names is never fetched.
        const QList<QVariant> columns{PlainTextOfMarkup(name), entry.value(QStringLiteral("content")).toString(),
                                      entry.value(QStringLiteral("tocId")).toInt()};
        // Negative menu levels are clamped to 0.
        placeRow(columns, std::max(0, entry.value(QStringLiteral("menuLevel")).toInt()), parents, levels);
        ++rows;
    }
    // The hook gets the number of rows placed, including 0 for an empty list.
    if (rowsHook)
        rowsHook(rows);
}

void TreeModel::setRowsHook(std::function<void(int rows)> hook)
{
    rowsHook = std::move(hook);
}

void TreeModel::setupModelData(const QStringList &lines, TreeItem *parent)
{
    qCDebug(lcBookOpen) << "Data: " << lines;
    qCDebug(lcBookOpen) << "Line Count: " << lines.count();
    QList<TreeItem *> parents{parent};
    QList<int> levels{0};
    for (const QString &line : lines) {
        int level = 0;
        // The level is the count of leading spaces; tabs do not count.
        while (level < line.size() && line.at(level) == QLatin1Char(' '))
            ++level;
        const QString text = line.mid(level).trimmed();
        if (text.isEmpty())
            continue;
        QList<QVariant> columns;
        // Empty fields are dropped, so "a\t\tb" gives two columns, not three.
        for (const QString &part : text.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
            columns << part;
        placeRow(columns, level, parents, levels);
    }
}
