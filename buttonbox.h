#ifndef BUTTONBOX_H
#define BUTTONBOX_H

#include <QWidget>

namespace Ui {
class uiBox;
}

// A titled panel with a free content area and one action button at the
// bottom right; the owner fills the area and listens to buttonPressed.
class ButtonBox : public QWidget
{
    Q_OBJECT

public:
    explicit ButtonBox(QWidget *parent = 0);
    ~ButtonBox() override;

    void setTitle(const QString &text);
    void setButtonText(const QString &text);
    QWidget *contentWidget();

signals:
    void buttonPressed();

private slots:
    void on_btnAction_clicked();

private:
    Ui::uiBox *ui;
};

#endif // BUTTONBOX_H
