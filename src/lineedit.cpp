/*
 * Places a borderless clear button inside the right edge of a line edit. Right-hand padding keeps
 * the text from running under the button, each resize moves the button back to the right edge and
 * centres it vertically, and each text change shows it only while the field is not empty.
 */
#include "lineedit.h"

#include <QStyle>
#include <QToolButton>

LineEdit::LineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    clearButton = new QToolButton(this);
    clearButton->setIcon(QIcon(QStringLiteral(":/images/close.jpg")));
    clearButton->setIconSize(QSize(16, 16));
    clearButton->setCursor(Qt::ArrowCursor);
    clearButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    clearButton->hide();

    connect(clearButton, SIGNAL(clicked()), this, SLOT(clear()));
    connect(this, SIGNAL(textChanged(const QString &)), this, SLOT(updateCloseButton(const QString &)));

    const int frame = frameWidth();
    const QSize button = clearButton->sizeHint();
    // The padding is the frame width plus the button width plus one pixel.
    setStyleSheet(QStringLiteral("QLineEdit { padding-right: %1px; } ").arg(frame + button.width() + 1));
    const QSize hint = minimumSizeHint();
    // Never smaller than the button plus a frame on both sides and two spare pixels.
    setMinimumSize(qMax(hint.width(), button.height() + frame * 2 + 2),
                   qMax(hint.height(), button.height() + frame * 2 + 2));
}

int LineEdit::frameWidth() const
{
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

void LineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const QSize button = clearButton->sizeHint();
    clearButton->move(rect().right() - frameWidth() - button.width(),
                      (rect().bottom() + 1 - button.height()) / 2);
}

void LineEdit::updateCloseButton(const QString &text)
{
    clearButton->setVisible(!text.isEmpty());
}
