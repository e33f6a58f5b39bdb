/*
 * Builds small markup whose cost grows far beyond its size: deeply nested divs, and SVG use
 * fan-outs inside one drawing or spread across files. Each function only returns text and shares
 * no state.
 */
#include "hostiledocuments.h"

namespace HostileDocuments {

QByteArray nestedDivs(int depth)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Deep</title></head>"
           "<body><p uid=\"p1\">Deep text.</p>"
            + QByteArray("<div>").repeated(depth) + QByteArray("</div>").repeated(depth) + "</body></html>";
}

QString useFanOut(int perLevel, int levels)
{
    QString groups = QStringLiteral("<g id=\"l%1\"><rect width=\"2\" height=\"2\"/></g>").arg(levels);
    // Groups are written from the deepest, which holds the rect, up to l0. Each group l<k> holds
    // perLevel uses of l<k+1>, so perLevel 3 with levels 2 expands to 9 rects.
    for (int level = levels - 1; level >= 0; --level)
        groups += QStringLiteral("<g id=\"l%1\">").arg(level)
                + QStringLiteral("<use xlink:href=\"#l%1\" x=\"1\"/>").arg(level + 1).repeated(perLevel) + QStringLiteral("</g>");
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"200\" height=\"100\"><defs>%1</defs><use xlink:href=\"#l0\"/></svg>")
            .arg(groups);
}

QMap<QString, QByteArray> useFanOutFiles(int perLevel, int files)
{
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
    QMap<QString, QByteArray> drawings;
    for (int file = 1; file <= files; ++file) {
        // Only the last file holds the rect; every other file points perLevel times at the next
        // file's g.
        const QByteArray group = file == files
                ? QByteArray("<rect width=\"2\" height=\"2\"/>")
                : QByteArray("<use xlink:href=\"fan" + QByteArray::number(file + 1) + ".svg#g\" x=\"1\"/>").repeated(perLevel);
        drawings.insert(QStringLiteral("fan%1.svg").arg(file), svg + "<defs><g id=\"g\">" + group + "</g></defs></svg>");
    }
    return drawings;
}

} // namespace HostileDocuments
