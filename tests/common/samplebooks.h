#ifndef SAMPLEBOOKS_H
#define SAMPLEBOOKS_H

#include <QByteArray>
#include <QMap>
#include <QString>

// Chapters shaped like the published EPUB 3 samples, each book's files by
// name in one folder: what real books do with writing modes, scripts, fixed
// layout, sections, shadows and columns, at the sizes books use them.
namespace SampleBooks {

QMap<QString, QByteArray> verticalJapanese();
QMap<QString, QByteArray> arabic();
QMap<QString, QByteArray> fixedLayout();
QMap<QString, QByteArray> poem();
QMap<QString, QByteArray> shadowsAndColumns();

} // namespace SampleBooks

#endif // SAMPLEBOOKS_H
