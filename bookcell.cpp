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
    QPixmap pixmap = cover.isNull() ? QPixmap(QStringLiteral(":/images/app_logo.png")) : QPixmap::fromImage(cover);
    return pixmap.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
}

void setTextDirection(QLabel *label, const QString &dir)
{
    if (dir == QLatin1String("rtl"))
        label->setLayoutDirection(Qt::RightToLeft);
    else if (dir == QLatin1String("ltr"))
        label->setLayoutDirection(Qt::LeftToRight);
    else
        label->setLayoutDirection(QApplication::layoutDirection());
}

} // namespace BookCell
