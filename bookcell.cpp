/*
 * Fills a book row's labels. The texts go in as plain text, title and author each get their
 * package direction, and the cover is read and scaled into its label, with the application logo as
 * the fallback. setTextDirection works on the label's current text, so showTexts sets each text
 * before its direction.
 */
#include "bookcell.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>

namespace BookCell {

void showTexts(const QVariantMap &record, QLabel *title, QLabel *author, QLabel *publisher)
{
    for (QLabel *label : {title, author, publisher})
        label->setTextFormat(Qt::PlainText);
    title->setText(record.value(QStringLiteral("title")).toString());
    author->setText(record.value(QStringLiteral("author")).toString());
    setTextDirection(title, record.value(QStringLiteral("titleDir")).toString());
    setTextDirection(author, record.value(QStringLiteral("authorDir")).toString());
    publisher->setText(QStringLiteral("Publisher: ") + record.value(QStringLiteral("publisher")).toString());
}

void showCover(const QVariantMap &record, QLabel *image)
{
    // Bounded by the label's own minimum and maximum size.
    image->setGeometry(0, 0, 100, 100);
    // Scaled to the size the label ended up with after its limits, not to 100×100.
    image->setPixmap(coverPixmap(record.value(QStringLiteral("bookImageURL")).toString(), image->size()));
}

QPixmap coverPixmap(const QString &file, const QSize &size)
{
    QImage cover;
    if (!file.isEmpty()) {
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        cover = reader.read();
    }
    // An empty name and an unreadable file both fall back to the logo. Scaling keeps the aspect
    // ratio, so a 200×300 cover in a 100×100 label becomes about 67×100.
    QPixmap pixmap = cover.isNull() ? QPixmap(QStringLiteral(":/images/app_logo.png")) : QPixmap::fromImage(cover);
    return pixmap.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
}

// A plain-text label runs and aligns its text by the text's first strong
// character, whatever its own layout direction: a mark in front gives it the
// direction the package names.
void setTextDirection(QLabel *label, const QString &dir)
{
    const QChar rightToLeftMark(0x200F);
    const QChar leftToRightMark(0x200E);
    QString text = label->text();
    // Any existing mark is removed first, so repeated calls never stack marks.
    if (text.startsWith(rightToLeftMark) || text.startsWith(leftToRightMark))
        text.remove(0, 1);
    QChar mark;
    if (dir == QLatin1String("rtl")) {
        label->setLayoutDirection(Qt::RightToLeft);
        mark = rightToLeftMark;
    } else if (dir == QLatin1String("ltr")) {
        label->setLayoutDirection(Qt::LeftToRight);
        mark = leftToRightMark;
    } else {
        label->setLayoutDirection(QApplication::layoutDirection());
    }
    // An empty text gets no mark, and a direction other than "rtl" or "ltr" leaves the text
    // unmarked.
    if (!mark.isNull() && !text.isEmpty())
        text.prepend(mark);
    if (text != label->text())
        label->setText(text);
}

} // namespace BookCell
