#ifndef LOADINGDIALOG_H
#define LOADINGDIALOG_H

#include <QDialog>

namespace Ui {
class LoadingDialog;
}

// The busy box shown while a book is prepared. While it is up no click or
// key reaches the program's other windows, as under an application-modal
// dialog, but unlike under one a window's close from the window system (its
// title bar, Alt+F4) still reaches that window; closing the box itself so
// closes the window it belongs to. Escape only hides it.
class LoadingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoadingDialog(QWidget *parent = nullptr);
    ~LoadingDialog() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isOwnWindow(QObject *object) const;

    Ui::LoadingDialog *ui;
};

#endif // LOADINGDIALOG_H
