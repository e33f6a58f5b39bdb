#ifndef LINEEDIT_H
#define LINEEDIT_H

#include <QLineEdit>

class QToolButton;

// A line edit with a small clear button inside its right edge, shown while the
// field holds text.
class LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    LineEdit(QWidget *parent = 0);

    QToolButton *clearButton;

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateCloseButton(const QString &text);

private:
    int frameWidth() const;
};

#endif // LINEEDIT_H
