/*
 * Builds the contents tree from the entries. It then flattens the tree depth first into parallel
 * lists of rows, files and fragments, and numbers each distinct href by its first place in the
 * entry list.
 */
#include "contentstree.h"

#include "treemodel.h"

#include "book/bookurl.h"

#include <QUrl>

namespace {

// Every row below root, depth first, with the file and fragment it names.
void addRows(TreeItem *root, ContentsTree *tree)
{
    // An explicit work list stands in for recursion. Children are pushed last to first, so the
    // first child is taken next and the rows come out in pre-order.
    QList<TreeItem *> pending{root};
    while (!pending.isEmpty()) {
        TreeItem *item = pending.takeLast();
        if (item != root) {
            const QString href = item->data(1).toString();
            tree->rows << item;
            tree->files << BookUrl::fileOfHref(href);
            tree->fragments << QUrl(href).fragment(QUrl::FullyDecoded);
        }
        for (int row = item->childCount() - 1; row >= 0; --row)
            pending << item->child(row);
    }
}

void numberChapters(const QVariantList &entries, ContentsTree *tree)
{
    for (int i = 0; i < entries.size(); ++i) {
        const QString href = entries.at(i).toMap().value(QStringLiteral("content")).toString();
        // With hrefs a, b, a the result is a→1 and b→2; the repeated a keeps 1, and number 3 goes
        // unused.
        if (href.isEmpty() || tree->chapterIds.contains(href))
            continue;
        tree->chapterIds.insert(href, i + 1);
        tree->chapterHrefs.insert(i + 1, href);
    }
}

} // namespace

ContentsTree ContentsTree::build(const QVariantList &entries)
{
    ContentsTree tree;
    tree.root = TreeModel::buildTree(entries);
    addRows(tree.root.get(), &tree);
    numberChapters(entries, &tree);
    return tree;
}
