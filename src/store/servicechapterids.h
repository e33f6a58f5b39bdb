#ifndef SERVICECHAPTERIDS_H
#define SERVICECHAPTERIDS_H

#include <QHash>
#include <QString>
#include <QVariantList>

// The chapter ids of the service's table of contents of a book, by the
// destination each entry names, found as MainWindow::findTocIdByDestination
// finds one (its depth-first search, with what it passes over), for every
// destination in one walk of the table.
class ServiceChapterIds
{
public:
    explicit ServiceChapterIds(const QVariantList &toc);

    // -1 when no entry names destination.
    int idOf(const QString &destination) const { return m_ids.value(destination, -1); }

private:
    struct Occurrence {
        int index; // in depth-first order
        int depth;
        int id;
        int resume; // where the search goes on when this entry's id is passed over
    };
    int walk(const QVariantList &entries, int depth, int resume, int index);

    QHash<QString, QList<Occurrence>> m_occurrences;
    QHash<QString, int> m_ids;
};

#endif // SERVICECHAPTERIDS_H
