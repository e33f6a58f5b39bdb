#ifndef MESSAGEBOXQUEUE_H
#define MESSAGEBOXQUEUE_H

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

// Message boxes one at a time: a box raised while another is open waits
// until that one is closed, so no box ever covers another. Every message box
// of the program goes through here.
class MessageBoxQueue : public QObject
{
    Q_OBJECT

public:
    // As QMessageBox's critical, warning, information and question, by their
    // icon. The box is made once its turn has come; NoButton when its parent
    // went meanwhile or the program quit first.
    static QMessageBox::StandardButton ask(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                           const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Runs the box modally once no other box is open, as QMessageBox::exec;
    // -1 when the box went or the program quit before its turn.
    static int exec(QMessageBox *box);

    // Shows the box at once, or once the box open now is closed; returns at
    // once. A box already open or waiting is not queued twice.
    static void show(QMessageBox *box);

    // Whether a box is on screen now.
    static bool isBoxOpen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Waiter;

    MessageBoxQueue() = default;
    static MessageBoxQueue &instance();
    bool waitForTurn();
    void open(QMessageBox *box);
    void boxGone(QObject *box);
    void next();

    QMessageBox *m_open = nullptr;
    QList<QPointer<QMessageBox>> m_shownLater;
    QList<Waiter *> m_waiters;
};

#endif // MESSAGEBOXQUEUE_H
