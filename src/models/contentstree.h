#ifndef CONTENTSTREE_H
#define CONTENTSTREE_H

#include "treeitem.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <memory>

// The rows of a table of contents made for the tree, with what the reader
// reads of each: made on the book preparer's thread, so that opening a long
// table of contents costs the GUI thread no work of its own per row.
struct ContentsTree {
    // The root item and its rows (TreeModel::buildTree); null when not made.
    std::unique_ptr<TreeItem> root;
    // Per row, in the tree's depth-first order: the row (owned by root), the
    // file its href names (BookUrl::fileOfHref) and its fragment, decoded.
    QVector<TreeItem *> rows;
    QStringList files;
    QStringList fragments;
    // A book without the service's contents numbers its chapters itself:
    // each href's id is the place of its first entry, counted from 1, the same
    // in every run; an empty href has none.
    QMap<QString, int> chapterIds;
    QMap<int, QString> chapterHrefs;

    // Any thread.
    static ContentsTree build(const QVariantList &entries);
};

#endif // CONTENTSTREE_H
