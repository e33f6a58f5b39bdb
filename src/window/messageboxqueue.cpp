#include "window/messageboxqueue.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

// A caller of exec or of the functions above while another box is open: it
// runs the event loop until a box closes, then looks again.
struct MessageBoxQueue::Waiter {
    QEventLoop loop;
    bool released = false;
};

MessageBoxQueue &MessageBoxQueue::instance()
{
    static MessageBoxQueue queue;
    return queue;
}

// The box QMessageBox's own functions build: the buttons in their order, the
// default one given or else the first that accepts.
QMessageBox::StandardButton MessageBoxQueue::ask(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                                 const QString &text, QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    const QPointer<QWidget> owner(parent);
    if (!instance().waitForTurn() || owner.data() != parent)
        return QMessageBox::NoButton;
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    // The texts name books and files: shown as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    auto *buttonBox = box.findChild<QDialogButtonBox *>();
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const uint standard = buttons & mask;
        if (!standard)
            continue;
        QPushButton *button = box.addButton(QMessageBox::StandardButton(standard));
        if (box.defaultButton())
            continue;
        if ((defaultButton == QMessageBox::NoButton && buttonBox
             && buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole)
            || (defaultButton != QMessageBox::NoButton && standard == uint(defaultButton)))
            box.setDefaultButton(button);
    }
    instance().open(&box);
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

int MessageBoxQueue::exec(QMessageBox *box)
{
    const QPointer<QMessageBox> guard(box);
    if (!box || !instance().waitForTurn() || !guard)
        return -1;
    instance().open(box);
    return box->exec();
}

void MessageBoxQueue::show(QMessageBox *box)
{
    MessageBoxQueue &queue = instance();
    if (!box)
        return;
    if (box == queue.m_open || !isBoxOpen()) {
        queue.open(box);
        box->show();
        return;
    }
    if (!queue.m_shownLater.contains(box))
        queue.m_shownLater.append(box);
}

bool MessageBoxQueue::isBoxOpen()
{
    const MessageBoxQueue &queue = instance();
    return queue.m_open && queue.m_open->isVisible();
}

// False when the program quits before the turn comes.
bool MessageBoxQueue::waitForTurn()
{
    while (isBoxOpen()) {
        Waiter waiter;
        m_waiters.append(&waiter);
        waiter.loop.exec();
        m_waiters.removeOne(&waiter);
        if (!waiter.released)
            return false;
    }
    return true;
}

void MessageBoxQueue::open(QMessageBox *box)
{
    if (m_open == box)
        return;
    if (m_open)
        boxGone(m_open);
    m_open = box;
    box->installEventFilter(this);
    connect(box, &QObject::destroyed, this, &MessageBoxQueue::boxGone);
}

bool MessageBoxQueue::eventFilter(QObject *watched, QEvent *event)
{
    // A window minimized with its box keeps the box open.
    if (watched == m_open && event->type() == QEvent::Hide && !m_open->isVisible())
        boxGone(m_open);
    return QObject::eventFilter(watched, event);
}

void MessageBoxQueue::boxGone(QObject *box)
{
    if (box != m_open)
        return;
    m_open->removeEventFilter(this);
    disconnect(m_open, &QObject::destroyed, this, &MessageBoxQueue::boxGone);
    m_open = nullptr;
    // After the box has finished closing.
    QTimer::singleShot(0, this, &MessageBoxQueue::next);
}

// The next box shown later comes first; without one, every waiting caller
// looks again, the innermost first.
void MessageBoxQueue::next()
{
    if (isBoxOpen())
        return;
    while (!m_shownLater.isEmpty()) {
        const QPointer<QMessageBox> box = m_shownLater.takeFirst();
        if (!box)
            continue;
        open(box);
        box->show();
        return;
    }
    for (Waiter *waiter : qAsConst(m_waiters)) {
        waiter->released = true;
        waiter->loop.quit();
    }
}
