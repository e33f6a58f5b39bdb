#ifndef MEMORYBOOKFILES_H
#define MEMORYBOOKFILES_H

#include "page/svgusegraph.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QUrl>

// The files of a book kept in memory, by their paths below the book's folder
// "file:///book/", for the counts of SVG use copies that read a book's
// files: a URL names a file when it lies in that folder and the file is
// there. Each read is counted.
class MemoryBookFiles
{
public:
    explicit MemoryBookFiles(const QMap<QString, QByteArray> &files = {});

    static QUrl urlOf(const QString &path);

    // A graph that reads these files; it must not outlive them.
    SvgUseGraph graph();
    int reads(const QString &path) const;

private:
    QMap<QString, QByteArray> m_files;
    QHash<QString, int> m_reads;
};

#endif // MEMORYBOOKFILES_H
