#ifndef SVGUSEGRAPH_H
#define SVGUSEGRAPH_H

#include <QHash>
#include <QString>
#include <QVector>

class QXmlStreamReader;

// The elements of an XML document as far as SVG use elements copy them: fed
// the document's start and end tags in order, it tells how many element
// copies all its use elements make together, each use copying the element
// its "#id" reference names with everything below it, the use elements in
// there included. A use that reaches itself again, through its own element or
// the copies of another use, would copy without end; a reference to another
// document is not followed.
class SvgUseGraph
{
public:
    SvgUseGraph();

    void startElement(const QXmlStreamReader &reader);
    // An element by its id and, for a use element, the id it names (each
    // empty when it has none).
    void startElement(const QString &id, const QString &reference);
    void endElement();

    // The number of copies, or limit + 1 once it is over limit.
    qint64 expansion(qint64 limit) const;

private:
    // An element with an id, or the document: what lies below it up to the
    // next elements with an id.
    struct Node {
        qint64 elements = 0; // all of them, those below nested nodes included
        QVector<QString> uses; // the ids the use elements here name
        QVector<int> children; // the nested nodes
    };

    int targetOf(const QString &id) const;

    QVector<Node> m_nodes;
    QHash<QString, int> m_ids;
    QVector<int> m_open; // per open element the node it opened, or -1
    QVector<int> m_path; // the open nodes, the document first
};

#endif // SVGUSEGRAPH_H
