#ifndef DOCUMENTSIZES_H
#define DOCUMENTSIZES_H

#include "archive/booklimits.h"

#include <QPair>
#include <QString>
#include <QVector>

// Sizes of a document no real book has, which keep the engine busy for
// seconds: fed its elements in order (XML or HTML, names in any case), it
// tells the first bound of BookLimits they pass: elements in all, cells of
// one table, primitives of one filter, the order of a convolution, segments
// of one path, polyline or polygon, shapes drawn dashed.
class DocumentSizes
{
public:
    using Attributes = QVector<QPair<QString, QString>>; // name as written, value

    explicit DocumentSizes(const BookLimits &limits);

    void startElement(const QString &name, const Attributes &attributes);
    void endElement(const QString &name);
    // The text of a style element: a rule there may dash any shape.
    void styleText(const QString &text);

    // False, saying which bound the document passes, once it passes one.
    bool within(QString *error) const;

    // The segments the path data d draws: a command's arguments taken again
    // draw another segment each.
    static qint64 pathSegments(const QString &d);

private:
    void failWith(const QString &why);

    const BookLimits m_limits;
    QString m_failure;
    qint64 m_elements = 0;
    QVector<qint64> m_tables; // the cells of each table open
    QVector<int> m_filters; // the primitives of each filter open
    qint64 m_shapes = 0;
    qint64 m_dashed = 0;
    bool m_dashesInStyles = false;
};

#endif // DOCUMENTSIZES_H
