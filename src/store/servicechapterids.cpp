#include "store/servicechapterids.h"

// The search takes the first entry naming the destination at the top level
// whatever its id; below, only an id above 0 counts, and one that does not
// ends the search in that entry's list and in what lies below the rest of
// it: the search goes on after the list's parent.
ServiceChapterIds::ServiceChapterIds(const QVariantList &toc)
{
    walk(toc, 0, 0, 0);
    for (auto it = m_occurrences.cbegin(); it != m_occurrences.cend(); ++it) {
        int from = 0;
        for (const Occurrence &occurrence : it.value()) {
            if (occurrence.index < from)
                continue;
            if (occurrence.depth == 0 || occurrence.id > 0) {
                m_ids.insert(it.key(), occurrence.id);
                break;
            }
            from = occurrence.resume;
        }
    }
    m_occurrences.clear();
}

// Numbers the entries of the list and below in depth-first order from index;
// resume: the index after the list's parent and all below it (filled in once
// known). Gives the index after the list.
int ServiceChapterIds::walk(const QVariantList &entries, int depth, int resume, int index)
{
    QList<QPair<QString, int>> here; // destination and place in its occurrences
    for (const QVariant &item : entries) {
        const QVariantMap entry = item.toMap();
        const QString destination = entry.value(QStringLiteral("destination")).toString();
        QList<Occurrence> &occurrences = m_occurrences[destination];
        here.append({destination, occurrences.size()});
        occurrences.append({index++, depth, entry.value(QStringLiteral("id")).toInt(), resume});
        if (entry.contains(QStringLiteral("children")))
            index = walk(entry.value(QStringLiteral("children")).toList(), depth + 1, -1, index);
    }
    // The entries of this list resume after its parent's subtree, which ends
    // where this list's walk ends.
    for (const auto &entry : here) {
        Occurrence &occurrence = m_occurrences[entry.first][entry.second];
        if (occurrence.resume < 0)
            occurrence.resume = index;
    }
    return index;
}
