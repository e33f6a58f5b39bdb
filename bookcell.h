#ifndef BOOKCELL_H
#define BOOKCELL_H

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariantMap>

class QLabel;

// What the library's list row and grid tile share: the texts of a book
// record and its cover.
namespace BookCell {

// Title, author and publisher as plain text, so markup in a book's details
// is shown as typed, never rendered.
void showTexts(const QVariantMap &record, QLabel *title, QLabel *author, QLabel *publisher);

// The cover named by "bookImageURL" (its format read from the content, covers
// end in ".cow"), or the application logo, scaled into the label.
void showCover(const QVariantMap &record, QLabel *image);

QPixmap coverPixmap(const QString &file, const QSize &size);

// A book's title or creator, already in the label, shown in the direction
// its package gives ("rtl" or "ltr"): it runs and aligns so. Else in the
// program's.
void setTextDirection(QLabel *label, const QString &dir);

} // namespace BookCell

#endif // BOOKCELL_H
